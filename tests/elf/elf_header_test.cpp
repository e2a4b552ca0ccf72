#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "elf/elf_context.h"
#include "elf/elf_image_builder.h"
#include "support/memory_input.h"

namespace {

using warnings = std::vector<elf_raised_warning>;
constexpr uint64_t failed = UINT64_MAX;  // the read result -1 as recorded

elf_image_builder header_only(bool is_64 = false, bool big_endian = false) {
    elf_image_builder b;
    b.is_64 = is_64;
    b.big_endian = big_endian;
    b.section_table = false;
    return b;
}

// Sections 0 (null), 1 .text, 2 .data, 3 .shstrtab; the table comes last.
elf_image_builder sectioned(bool is_64 = false, bool big_endian = false) {
    elf_image_builder b;
    b.is_64 = is_64;
    b.big_endian = big_endian;
    b.add({".text", 1, "code"});
    b.add({".data", 1, "data"});
    return b;
}

// Takes the builder by value, so a change stays within its own case.
std::string made(elf_image_builder b, const std::function<void(elf_image_builder&)>& change) {
    change(b);
    return b.build();
}

// Builds the image just for its layout, so that tests need not repeat the builder's arithmetic.
uint64_t table_offset(const elf_image_builder& b) {
    elf_image_layout layout;
    b.build(&layout);
    return layout.shoff;
}

std::string truncated(const std::string& image, size_t size) { return image.substr(0, size); }

// What a valid header settles.
struct settled {
    bool is_64;
    bool big_endian;
    uint32_t section_count;
    uint32_t section_name_index;
};

struct header_case {
    // If an image is not identified, nothing after that flag is compared; if validation refuses
    // it, the result is not compared. Such cases leave the unused members as {}.
    const char* what;
    std::string image;
    bool identified;
    bool valid;
    warnings raised;
    settled result;
};

// Offset and length for the unchanged 32-bit LSB image, the figures that its section table
// warnings carry.
const uint64_t shoff32 = table_offset(sectioned());
const uint64_t size32 = sectioned().build().size();

std::string huge_extended_count() {
    // Header 0 announces 70000 sections; the image is made long enough for
    // them, though only the first four carry anything.
    elf_image_builder b = sectioned();
    // A count of 0 sends the reader to sh_size of header 0, here 70000, and 0xFFFF sends it to
    // sh_link for the name table. That link is 0, so the index stays 65535, which is below 70000
    // and passes without a warning.
    b.e_shnum = 0;
    b.e_shstrndx = 0xFFFF;
    b.section0.sh_size = 70000;
    std::string image = b.build();
    // Four headers of 40 bytes are already there; the other 69996 add 2799840 zero bytes. Without
    // them the table would end past the image and be dropped.
    return image + std::string((70000 - 4) * 40, '\0');
}

// A warning is written as its code and three arguments. The ELF64 header cut at 52 bytes is
// identified, but validation wants 64 bytes; they run out at e_ehsize, a 2-byte field at offset
// 52, hence {19, 2, failed, 52}.
std::vector<header_case> header_cases() {
    const settled plain32{false, false, 0, 0};
    const settled table32{false, false, 4, 3};
    // With e_shnum 0 the count must come from header 0, so an e_shoff past the image first raises
    // a read error; with a nonzero count the bounds warning comes alone. In the wrapping case,
    // four 64-byte headers at UINT64_MAX - 100 would end at 155 after the wrap, which a plain
    // comparison of the sum with the image size would let through.
    return {
        {"a 52-byte ELF32 header without tables", header_only().build(), true, true, {}, plain32},
        {"51 bytes with the magic", truncated(header_only().build(), 51), false, false, {}, {}},
        {"15 bytes with the magic", truncated(header_only().build(), 15), false, false, {}, {}},
        {"wrong magic", made(header_only(), [](auto&) {}).replace(3, 1, "G"), false, false, {}, {}},
        {"a 64-bit header cut at 52 bytes", truncated(header_only(true).build(), 52), true, false,
         {{19, 2, failed, 52}}, {}},
        {"EI_CLASS 2 on a 52-byte EM_386 executable is read as ELF32",
         made(header_only(), [](auto& b) { b.ei_class = 2, b.e_type = 2, b.e_machine = 3; }), true,
         true, {}, plain32},
        {"EI_CLASS 0 reads as ELF32", made(header_only(), [](auto& b) { b.ei_class = 0; }), true,
         true, {{1, 0, 0, 0}}, plain32},
        {"EI_DATA 0 reads as LSB", made(header_only(), [](auto& b) { b.ei_data = 0; }), true, true,
         {{3, 0, 0, 0}}, plain32},
        {"class, byte sex and header size are warned in that order",
         made(header_only(), [](auto& b) { b.ei_class = 9, b.ei_data = 9, b.e_ehsize = 50; }), true,
         true, {{1, 9, 0, 0}, {3, 9, 0, 0}, {2, 50, 52, 0}}, plain32},
        {"an EM_386 executable whose EI_DATA claims MSB is read LSB",
         made(header_only(), [](auto& b) { b.ei_data = 2, b.e_type = 2, b.e_machine = 3; }), true,
         true, {{3, 2, 0, 0}}, plain32},
        {"EM_386 ET_DYN with EI_CLASS 2 is ELF32 without a warning",
         made(header_only(), [](auto& b) { b.ei_class = 2, b.e_type = 3, b.e_machine = 3; }), true,
         true, {}, plain32},
        {"EM_386 ET_REL with EI_CLASS 2 stays ELF64",
         made(header_only(true), [](auto& b) { b.e_type = 1, b.e_machine = 3; }), true, true, {},
         {true, false, 0, 0}},
        {"machine 6 ET_EXEC with EI_CLASS 2 is ELF32",
         made(header_only(), [](auto& b) { b.ei_class = 2, b.e_type = 2, b.e_machine = 6; }), true,
         true, {}, plain32},
        {"EM_X86_64 ET_EXEC stays ELF64",
         made(header_only(true), [](auto& b) { b.e_type = 2, b.e_machine = 62; }), true, true, {},
         {true, false, 0, 0}},
        {"EM_X86_64 ET_DYN claiming MSB is read LSB and stays ELF64",
         made(header_only(true), [](auto& b) { b.ei_data = 2, b.e_type = 3, b.e_machine = 62; }),
         true, true, {{3, 2, 0, 0}}, {true, false, 0, 0}},
        {"a real MSB EM_386 executable is left alone",
         made(header_only(false, true), [](auto& b) { b.e_type = 2, b.e_machine = 3; }), true, true,
         {}, {false, true, 0, 0}},
        {"EM_ARM ET_EXEC keeps EI_CLASS 2",
         made(header_only(true, true), [](auto& b) { b.e_type = 2; }), true, true, {},
         {true, true, 0, 0}},
        {"e_ehsize differs", made(header_only(), [](auto& b) { b.e_ehsize = 64; }), true, true,
         {{2, 64, 52, 0}}, plain32},
        {"ET_REL with a program header table",
         made(header_only(), [](auto& b) { b.e_phoff = 52, b.e_phnum = 1, b.e_phentsize = 32; }),
         true, true, {{18, 0, 0, 0}}, plain32},
        {"ET_REL whose program header table was dropped",
         made(header_only(), [](auto& b) { b.e_phoff = 52; }), true, true, {{5, 0, 52, 0}},
         plain32},

        {"ELF32 LSB section table", sectioned().build(), true, true, {}, table32},
        {"ELF32 MSB section table", sectioned(false, true).build(), true, true, {},
         {false, true, 4, 3}},
        {"ELF64 LSB section table", sectioned(true).build(), true, true, {}, {true, false, 4, 3}},
        {"ELF64 MSB section table", sectioned(true, true).build(), true, true, {},
         {true, true, 4, 3}},
        {"e_shnum without e_shoff", made(sectioned(), [](auto& b) { b.e_shoff = 0; }), true, true,
         {{7, 4, 0, size32}}, plain32},
        {"e_shoff with e_shnum 0 and an empty header 0",
         made(sectioned(), [](auto& b) { b.e_shnum = 0; }), true, true, {{7, 0, shoff32, size32}},
         plain32},
        {"e_shnum 0 and a header 0 that is not SHT_NULL",
         made(sectioned(), [](auto& b) { b.e_shnum = 0, b.section0.sh_type = 1, b.section0.sh_size = 4; }),
         true, true, {{7, 0, shoff32, size32}}, plain32},
        {"e_shnum 0 and e_shoff past the image",
         made(header_only(), [](auto& b) { b.e_shoff = 1000; }), true, true,
         {{19, 4, failed, 1000}, {7, 0, 1000, 52}}, plain32},
        {"e_shnum with e_shoff past the image",
         made(header_only(), [](auto& b) { b.e_shoff = 1000, b.e_shnum = 1, b.e_shentsize = 40; }),
         true, true, {{7, 1, 1000, 52}}, plain32},
        {"a larger e_shentsize is kept",
         made(sectioned(), [](auto& b) { b.e_shentsize = 48; }), true, true, {{6, 48, 40, 0}},
         table32},
        {"a smaller e_shentsize drops the table",
         made(sectioned(), [](auto& b) { b.e_shentsize = 39; }), true, true, {{6, 39, 40, 0}},
         plain32},
        {"a table ending one byte past the image", truncated(sectioned().build(), size32 - 1), true,
         true, {{7, 4, shoff32, size32 - 1}}, plain32},
        {"an e_shoff that wraps the table end around",
         made(sectioned(true), [](auto& b) { b.e_shoff = UINT64_MAX - 100; }), true, true,
         {{7, 4, UINT64_MAX - 100, sectioned(true).build().size()}}, {true, false, 0, 0}},
        {"e_shstrndx equal to the section count",
         made(sectioned(), [](auto& b) { b.e_shstrndx = 4; }), true, true, {{17, 4, 4, 0}},
         {false, false, 4, 0}},
        {"e_shstrndx 0 names no table", made(sectioned(), [](auto& b) { b.e_shstrndx = 0; }), true,
         true, {}, {false, false, 4, 0}},
        {"extended numbering through header 0",
         made(sectioned(true, true), [](auto& b) { b.extended_numbering = true; }), true, true, {},
         {true, true, 4, 3}},
        {"SHN_XINDEX without extended numbering is out of bounds",
         made(sectioned(), [](auto& b) { b.e_shstrndx = 0xFFFF; }), true, true,
         {{17, 0xFFFF, 4, 0}}, {false, false, 4, 0}},
        {"SHN_XINDEX with a zero sh_link in header 0 stays 0xFFFF",
         made(sectioned(),
              [](auto& b) { b.e_shnum = 0, b.e_shstrndx = 0xFFFF, b.section0.sh_size = 4; }),
         true, true, {{17, 0xFFFF, 4, 0}}, {false, false, 4, 0}},
        {"more than 65535 sections", huge_extended_count(), true, true, {},
         {false, false, 70000, 0xFFFF}},
    };
}

TEST(ElfHeader, IdentifyAndValidate) {
    for (const header_case& c : header_cases()) {
        SCOPED_TRACE(c.what);
        elf_test_reader r(c.image);
        ASSERT_EQ(elf_identify(r.ctx), c.identified);
        if (!c.identified) continue;
        EXPECT_EQ(elf_validate_header(r.ctx), c.valid);
        EXPECT_EQ(r.reported.warnings(), elf_warning_texts(c.raised));
        if (!c.valid) continue;
        EXPECT_EQ(r.ctx.is_64, c.result.is_64);
        EXPECT_EQ(r.ctx.big_endian, c.result.big_endian);
        EXPECT_EQ(r.ctx.section_count, c.result.section_count);
        EXPECT_EQ(r.ctx.section_name_index, c.result.section_name_index);
        // A dropped table leaves nothing for the section loader to follow.
        if (c.result.section_count == 0) {
            EXPECT_EQ(r.ctx.e_shoff, 0u);
            EXPECT_EQ(r.ctx.e_shnum, 0u);
        }
    }
}

TEST(ElfHeader, LayoutFollowsTheSettledClass) {
    for (bool is_64 : {false, true}) {
        SCOPED_TRACE(is_64);
        elf_test_reader r(sectioned(is_64).build());
        ASSERT_TRUE(r.open());
        // Addresses, offsets and word-sized fields widen together: 4 bytes in ELF32, 8 in ELF64.
        uint32_t w = is_64 ? 8 : 4;
        EXPECT_EQ(r.ctx.header_size, is_64 ? 64u : 52u);
        EXPECT_EQ(r.ctx.phent_size, is_64 ? 56u : 32u);
        EXPECT_EQ(r.ctx.shent_size, is_64 ? 64u : 40u);
        EXPECT_EQ(r.ctx.addr_width, w);
        EXPECT_EQ(r.ctx.off_width, w);
        EXPECT_EQ(r.ctx.word_width, w);
        EXPECT_EQ(r.ctx.e_shoff, table_offset(sectioned(is_64)));
    }
}

TEST(ElfHeader, MachineCorrectionRewritesTypeAndMachine) {
    // The bytes are written LSB while EI_DATA claims MSB. Read as claimed, e_type 2 would come out
    // as 0x0200, e_machine 3 as 0x0300 and e_entry as 0x00800408, so the correction has to see
    // through the swapped values and store the real ones.
    elf_test_reader r(made(header_only(), [](auto& b) {
        b.ei_data = 2, b.e_type = 2, b.e_machine = 3, b.e_entry = 0x08048000, b.e_flags = 0x11;
    }));
    ASSERT_TRUE(r.open());
    EXPECT_EQ(r.ctx.e_machine, 3);
    EXPECT_EQ(r.ctx.e_type, 2);
    // The fields after them are read in the corrected byte order.
    EXPECT_EQ(r.ctx.e_entry, 0x08048000u);
    EXPECT_EQ(r.ctx.e_flags, 0x11u);
}

TEST(ElfHeader, ProgramHeaderTableRepairs) {
    struct pht_case {
        const char* what;
        uint64_t e_phoff;
        uint16_t e_phnum, e_phentsize;
        bool valid;
        warnings raised;
        uint64_t phoff_after;
        uint16_t phnum_after, phentsize_after;
    };
    const pht_case cases[] = {
        {"standard entries", 64, 2, 56, true, {}, 64, 2, 56},
        {"larger entries fall back", 64, 2, 60, true, {{4, 60, 56, 0}}, 64, 2, 56},
        {"smaller entries are not ELF", 64, 2, 40, false, {{4, 40, 56, 0}}, 0, 0, 0},
        {"no entries but an offset", 64, 0, 40, true, {{5, 0, 64, 0}}, 0, 0, 40},
        {"entries but no offset", 0, 3, 56, true, {{5, 3, 0, 0}}, 0, 0, 56},
        {"no table at all", 0, 0, 7, true, {}, 0, 0, 7},
    };
    for (const pht_case& c : cases) {
        SCOPED_TRACE(c.what);
        elf_image_builder b = header_only(true);
        b.e_type = 2;
        b.e_phoff = c.e_phoff, b.e_phnum = c.e_phnum, b.e_phentsize = c.e_phentsize;
        elf_test_reader r(b.build());
        ASSERT_TRUE(elf_identify(r.ctx));
        EXPECT_EQ(elf_validate_header(r.ctx), c.valid);
        EXPECT_EQ(r.reported.warnings(), elf_warning_texts(c.raised));
        if (!c.valid) continue;
        EXPECT_EQ(r.ctx.e_phoff, c.phoff_after);
        EXPECT_EQ(r.ctx.e_phnum, c.phnum_after);
        EXPECT_EQ(r.ctx.e_phentsize, c.phentsize_after);
    }
}

TEST(ElfHeader, InputPositionIsPutBack) {
    // These leave the code at different points: success, a 64-bit header cut at 60 bytes, an
    // e_shoff past the end, and a bare magic. The magic is split into two literals because E is a
    // hex digit and would be absorbed into the escape before it.
    const std::string images[] = {sectioned().build(), truncated(header_only(true).build(), 60),
                                  made(header_only(), [](auto& b) { b.e_shoff = 1000; }),
                                  "\x7f" "ELF"};
    for (const std::string& image : images) {
        elf_test_reader r(image);
        // Position 3 is neither the start nor the end of any of these images, so neither rewinding
        // to 0 nor staying where a read stopped would pass.
        linput_seek(r.input, 3, seek_set);
        elf_identify(r.ctx);
        EXPECT_EQ(linput_seek(r.input, 0, seek_cur), 3);
        // Called even when identification failed, as with the bare magic; the position must hold
        // then too.
        elf_validate_header(r.ctx);
        EXPECT_EQ(linput_seek(r.input, 0, seek_cur), 3);
    }
}

TEST(ElfHeader, EveryPrefixIsSafe) {
    for (bool is_64 : {false, true}) {
        elf_image_builder b = sectioned(is_64, true);
        b.e_type = 2;
        b.e_phoff = 1, b.e_phnum = 1, b.e_phentsize = is_64 ? 56 : 32;
        const std::string image = b.build();
        // Runs up to and including the full length. The section table comes last, so cutting a
        // single byte already makes it incomplete.
        for (size_t n = 0; n <= image.size(); ++n) {
            SCOPED_TRACE(n);
            elf_test_reader r(image.substr(0, n));
            if (!r.open()) continue;
            // The count is widened to 64 bits first so that the product cannot wrap in 32. For a
            // dropped table both e_shoff and the count are 0, which makes the sum 0.
            EXPECT_LE(r.ctx.e_shoff + uint64_t{r.ctx.section_count} * r.ctx.e_shentsize, n);
            // The table is kept whole or dropped whole, so the uncut image alone has sections.
            EXPECT_EQ(r.ctx.section_count != 0, n == image.size());
        }
    }
}

TEST(ElfHeader, NullInputIsNotElf) {
    discarding_sink quiet;
    elf_context ctx;
    elf_init(ctx, nullptr, quiet);
    EXPECT_FALSE(elf_identify(ctx));
    elf_release(ctx);
}

}  // namespace
