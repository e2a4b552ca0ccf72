#include "elf/attributes_section.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "elf/elf_format.h"
#include "elf/elf_image_builder.h"
#include "runtime/input_file.h"

namespace {

struct find_case {
    const char* what;
    uint16_t e_machine;
    uint8_t ei_osabi;
    std::vector<uint32_t> types;  // attributes-like sections in section order
    int found;                    // index into types of the one found, -1: none
};

// EM_MIPS, which only the GNU attributes section serves.
constexpr uint16_t em_mips = 8;

const find_case find_cases[] = {
    {"ARM, ARM attributes", em_arm, 0, {sht_arm_attributes}, 0},
    {"ARM, GNU attributes", em_arm, 0, {sht_gnu_attributes}, 0},
    {"ARM, ARM attributes, EI_OSABI 6", em_arm, 6, {sht_arm_attributes}, 0},
    {"ARM, GNU attributes, EI_OSABI 6", em_arm, 6, {sht_gnu_attributes}, -1},
    {"MIPS, GNU attributes", em_mips, 0, {sht_gnu_attributes}, 0},
    {"MIPS, GNU attributes, EI_OSABI 6", em_mips, 6, {sht_gnu_attributes}, -1},
    {"MIPS, ARM attributes", em_mips, 0, {sht_arm_attributes}, -1},
    {"the first of two", em_arm, 0, {sht_gnu_attributes, sht_arm_attributes}, 0},
    {"the first that counts", em_mips, 0, {sht_arm_attributes, sht_gnu_attributes}, 1},
    {"none", em_arm, 0, {}, -1},
};

TEST(AttributesSection, FindsTheFirstThatCountsForTheMachine) {
    for (const find_case& c : find_cases) {
        SCOPED_TRACE(c.what);
        elf_image_builder b;
        b.e_machine = c.e_machine;
        b.ei_osabi = c.ei_osabi;
        std::vector<uint32_t> indexes;
        // Sections told apart by their size: 4, then 5 bytes.
        for (size_t i = 0; i < c.types.size(); ++i) {
            elf_test_section s;
            s.name = ".attributes";
            s.sh_type = c.types[i];
            s.contents = std::string(4 + i, 'A');
            indexes.push_back(b.add(s));
        }
        elf_image_layout layout;
        elf_test_reader r(b.build(&layout));
        ASSERT_TRUE(r.load());
        const elf_attributes_location where = elf_find_attributes(r.ctx);
        EXPECT_EQ(elf_attributes_present(where), c.found >= 0);
        if (c.found >= 0) {
            EXPECT_EQ(where.offset, layout.sh_offsets[indexes[static_cast<size_t>(c.found)]]);
            EXPECT_EQ(where.size, 4u + static_cast<uint32_t>(c.found));
        }
    }
}

TEST(AttributesSection, NoneWithoutLoadedSections) {
    elf_image_builder b;
    b.add({".attributes", sht_arm_attributes, "A"});
    elf_test_reader r(b.build());
    ASSERT_TRUE(r.open());
    EXPECT_FALSE(elf_attributes_present(elf_find_attributes(r.ctx)));
}

// Where the section lies against the image, and what the read does about
// it: nothing, a warning, or a read of the bytes that exist.
TEST(AttributesSection, ReadsWhatLiesInsideTheImage) {
    const std::string section("A\x11\0\0\0aeabi\0\x01\x07\0\0\0\x06\x0a", 18);
    const std::string image = std::string(16, 'x') + section;
    const auto n = static_cast<uint32_t>(section.size());  // 18
    const uint32_t image_size = n + 16;
    struct read_case {
        const char* what;
        elf_attributes_location where;
        uint64_t image_size_add;  // moves the context's image end past the input
        bool read;
        uint32_t size_read;
        std::string messages;
    };
    const read_case cases[] = {
        {"offset 0", {0, n}, 0, false, 0, ""},
        {"size 0", {16, 0}, 0, false, 0, ""},
        {"whole section", {16, n}, 0, true, n, ""},
        {"section past the end is cut", {16, n + 3}, 0, true, n,
         "Warning: attribute section runs past file end; truncating to 18 bytes.\n"},
        {"size that would wrap 32 bits", {16, 0xFFFFFFF0}, 0, true, n,
         "Warning: attribute section runs past file end; truncating to 18 bytes.\n"},
        {"section starting at the image end", {image_size, 4}, 0, false, 0,
         "Warning: attribute section is past file end (34)\n"},
        {"section starting past the image end", {0xFFFFFFFF, 4}, 0, false, 0,
         "Warning: attribute section is past file end (4294967295)\n"},
        {"image end past the real input", {16, n + 5}, 10, false, 0,
         "Warning: File error when trying to read attributes section\n"},
    };
    for (const read_case& c : cases) {
        SCOPED_TRACE(c.what);
        elf_test_reader r(image);
        r.ctx.image_size += c.image_size_add;
        linput_seek(r.input, 3, seek_set);
        elf_attributes_bytes bytes;
        EXPECT_EQ(elf_read_attributes(r.ctx, c.where, bytes), c.read);
        EXPECT_EQ(r.reported.transcript(), c.messages);
        EXPECT_EQ(linput_seek(r.input, 0, seek_cur), 3);
        if (c.read) {
            ASSERT_EQ(bytes.size, c.size_read);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data.data), bytes.size),
                      section.substr(0, c.size_read));
        }
    }
}

// The records are decoded in the order EI_DATA states, not the one a
// machine correction settled on for the rest of the image.
TEST(AttributesSection, ByteOrderFollowsEiData) {
    for (uint8_t order : {elfdata2msb, elfdata2lsb}) {
        elf_test_reader r(std::string(16, 'x') + "A");
        r.ctx.e_ident[ei_data] = order;
        r.ctx.big_endian = order != elfdata2msb;
        elf_attributes_bytes bytes;
        ASSERT_TRUE(elf_read_attributes(r.ctx, {16, 1}, bytes));
        EXPECT_EQ(bytes.big_endian, order == elfdata2msb);
    }
}

// An input the platform cannot seek in: the warning, and nothing read.
TEST(AttributesSection, SeekFailure) {
    elf_test_reader r(std::string(40, 'x'));
    r.ctx.input = nullptr;
    elf_attributes_bytes bytes;
    EXPECT_FALSE(elf_read_attributes(r.ctx, {16, 18}, bytes));
    EXPECT_EQ(r.reported.transcript(), "Warning: Truncated file.\n");
    r.ctx.input = r.input;
}

}  // namespace
