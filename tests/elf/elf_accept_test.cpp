/*
 * Checks which byte strings elf_accept takes for an ELF file and which it refuses. Images come
 * from elf_image_builder, are altered field by field or cut short, and go through accepts(), which
 * opens them as an in-memory input and closes it again. Header faults that can be repaired must
 * not lead to a refusal.
 */
#include "elf/elf_accept.h"

#include <gtest/gtest.h>

#include <string>

#include "elf/elf_image_builder.h"
#include "support/memory_input.h"

namespace {

elf_image_builder header_only(bool is_64 = false) {
    elf_image_builder b;
    b.is_64 = is_64;
    b.section_table = false;
    return b;
}

bool accepts(const std::string& bytes) {
    linput* input = linput_over_bytes(bytes);
    // The test is given nowhere to report, so whatever the member holds it
    // has nothing to print on.
    bool accepted = elf_accept(input);
    linput_close(input);
    return accepted;
}

TEST(ElfAccept, TakesExactlyTheReadableHeaders) {
    elf_image_builder x86 = header_only();
    // The image keeps its 52 bytes while its class claims ELF64, which needs 64, so accepting it
    // shows that machine and type outweigh EI_CLASS.
    x86.ei_class = 2, x86.e_type = 2, x86.e_machine = 3;
    elf_image_builder wide_pht = header_only(true);
    wide_pht.e_phoff = 64, wide_pht.e_phnum = 1, wide_pht.e_phentsize = 60;
    elf_image_builder narrow_pht = wide_pht;
    narrow_pht.e_phentsize = 40;
    elf_image_builder lying = header_only();
    // Several wrong fields at once: an unknown class and byte order, a header size of 1, and a
    // section table offset far past the 52 bytes.
    lying.ei_class = 0, lying.ei_data = 7, lying.e_ehsize = 1, lying.e_shoff = 999;
    const struct {
        const char* what;
        std::string bytes;
        bool accepted;
    } cases[] = {
        {"a 52-byte ELF32 header", header_only().build(), true},
        {"51 bytes", header_only().build().substr(0, 51), false},
        {"empty", "", false},
        {"a COFF object", std::string("\x4c\x01\x02\x00", 4) + std::string(60, '\0'), false},
        {"ELF64 cut to 52 bytes", header_only(true).build().substr(0, 52), false},
        {"ELF64 cut to 63 bytes", header_only(true).build().substr(0, 63), false},
        {"a full ELF64 header", header_only(true).build(), true},
        {"EI_CLASS 2 on an EM_386 executable of 52 bytes", x86.build(), true},
        {"program header entries larger than standard", wide_pht.build(), true},
        {"program header entries smaller than standard", narrow_pht.build(), false},
        {"repairable header faults", lying.build(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(accepts(c.bytes), c.accepted);
    }
}

TEST(ElfAccept, NullInputIsRefused) {
    EXPECT_FALSE(elf_accept(nullptr));
}

}  // namespace
