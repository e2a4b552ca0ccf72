#include "pe/pe_image.h"

#include <gtest/gtest.h>

#include "pe_image_builder.h"
#include "pe_test_input.h"

namespace {

pe_build sample_build() {
    pe_build b;
    b.eat = {0x3000, 0x3010};
    b.names = {{"Alpha", 0}, {"Beta", 1}};
    return b;
}

struct image_case {
    const char* what;
    bytes image;
    bool is_image;
    const char* why;  // of pe_read_headers; "" when it succeeds
};

TEST(PeImage, TellsImagesFromOtherBytesAndChecksTheHeaders) {
    const pe_built s = build_pe(sample_build());
    const pe_layout& at = s.at;
    const bytes& img = s.image;
    pe_build plus_build = sample_build();
    plus_build.plus = true;
    plus_build.machine = 0x8664;
    const image_case cases[] = {
        {"PE32", img, true, ""},
        {"PE32+", build_pe(plus_build).image, true, ""},
        {"any machine", pe_with_u16(img, at.machine, 0xAA64), true, ""},
        {"no MZ", pe_with_u16(img, 0, 0x5A4E), false, "not a PE image"},
        {"e_lfanew past the end", pe_with_u32(img, at.e_lfanew, static_cast<uint32_t>(img.size())), false,
         "not a PE image"},
        {"e_lfanew wraps", pe_with_u32(img, at.e_lfanew, 0xFFFFFFF0), false, "not a PE image"},
        {"no PE signature", pe_with_u32(img, at.signature, 0x00004551), false, "not a PE image"},
        {"a ROM magic", pe_with_u16(img, at.magic, 0x107), false, "not a PE image"},
        {"no room for the magic", pe_with_u16(img, at.size_of_optional_header, 1), false, "not a PE image"},
        {"optional header past the end", pe_with_u16(img, at.size_of_optional_header, 0xFFFF), true,
         "the optional header (SizeOfOptionalHeader 65535) runs past the end of the file"},
        {"section table past the end", pe_with_u16(img, at.number_of_sections, 0xFFFF), true,
         "the section table (NumberOfSections 65535) runs past the end of the file"},
        {"the export entry past the optional header", pe_with_u16(img, at.size_of_optional_header, 96 + 4),
         true, "the export directory's entry lies past the optional header (SizeOfOptionalHeader 100)"},
        {"no room for NumberOfRvaAndSizes", pe_with_u16(img, at.size_of_optional_header, 92), true, ""},
        {"only the first bytes", bytes(img.begin(), img.begin() + 0x40), false, "not a PE image"},
        {"empty", bytes(), false, "not a PE image"},
    };
    for (const image_case& c : cases) {
        SCOPED_TRACE(c.what);
        pe_test_input input(c.image);
        EXPECT_EQ(pe_is_image(input.get()), c.is_image);
        EXPECT_EQ(input.get()->position, 0);
        pe_image image;
        std::string why;
        EXPECT_EQ(pe_read_headers(input.get(), image, why), *c.why == '\0');
        EXPECT_EQ(why, c.why);
    }
}

struct directory_case {
    const char* what;
    uint32_t count_field;  // NumberOfRvaAndSizes
    uint32_t export_rva;
    bool has_export_entry;
    uint32_t counted;
};

TEST(PeImage, ReadsTheExportEntryWhenTheDirectoriesHoldIt) {
    const pe_built s = build_pe(sample_build());
    const directory_case cases[] = {
        {"sixteen directories", 16, 0x1000, true, 16},
        {"one directory", 1, 0x1000, true, 1},
        {"no directories", 0, 0x1000, false, 0},
        {"more than sixteen count as sixteen", 0xFFFFFFFF, 0x1000, true, 16},
        {"an export RVA of 0 is no table", 16, 0, false, 16},
    };
    for (const directory_case& c : cases) {
        SCOPED_TRACE(c.what);
        bytes img = pe_with_u32(s.image, s.at.number_of_rva_and_sizes, c.count_field);
        img = pe_with_u32(img, s.at.export_entry, c.export_rva);
        pe_test_input input(img);
        pe_image image;
        std::string why;
        ASSERT_TRUE(pe_read_headers(input.get(), image, why)) << why;
        EXPECT_EQ(image.has_export_entry, c.has_export_entry);
        EXPECT_EQ(image.NumberOfRvaAndSizes, c.counted);
    }
}

// An image over file bytes 0..0x4FF holding b[i] = i & 0xFF, with the given
// sections, for the mapping of RVAs alone.
pe_image mapping_image(linput* input, std::vector<pe_section_header> sections) {
    pe_image image;
    image.input = input;
    image.file_size = linput_size(input);
    image.sections = std::move(sections);
    return image;
}

bytes counting_bytes() {
    bytes b(0x500);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i);
    return b;
}

struct rva_case {
    const char* what;
    std::vector<pe_section_header> sections;
    uint64_t rva, n;
    pe_read_status status;
    bytes expected;
};

TEST(PeImage, MapsRvasThroughTheFirstSectionHoldingThem) {
    // VirtualSize, VirtualAddress, SizeOfRawData, PointerToRawData.
    const rva_case cases[] = {
        {"inside a section", {{0x100, 0x1000, 0x100, 0x200}}, 0x1010, 3, pe_read_ok, {0x10, 0x11, 0x12}},
        {"PointerToRawData is not rounded", {{0x100, 0x1000, 0x100, 0x201}}, 0x1000, 2, pe_read_ok,
         {0x01, 0x02}},
        {"past SizeOfRawData reads zeros", {{0x100, 0x1000, 0x2, 0x200}}, 0x1000, 4, pe_read_ok,
         {0x00, 0x01, 0x00, 0x00}},
        {"past the end of the file reads zeros", {{0x100, 0x1000, 0x100, 0x4FE}}, 0x1000, 4, pe_read_ok,
         {0xFE, 0xFF, 0x00, 0x00}},
        {"file data wholly past the end", {{0x100, 0x1000, 0x100, 0x900}}, 0x1000, 2, pe_read_ok, {0, 0}},
        {"VirtualSize 0 maps SizeOfRawData", {{0, 0x1000, 0x10, 0x200}}, 0x100F, 1, pe_read_ok, {0x0F}},
        {"VirtualSize 0, past SizeOfRawData", {{0, 0x1000, 0x10, 0x200}}, 0x1010, 1, pe_read_unmapped, {}},
        {"past VirtualSize", {{0x10, 0x1000, 0x100, 0x200}}, 0x1010, 1, pe_read_unmapped, {}},
        {"a range running out of its section", {{0x10, 0x1000, 0x100, 0x200}}, 0x100E, 4,
         pe_read_unmapped, {}},
        {"in the headers only", {{0x100, 0x1000, 0x100, 0x200}}, 0x10, 1, pe_read_unmapped, {}},
        {"no sections", {}, 0x1000, 1, pe_read_unmapped, {}},
        {"the first section wins",
         {{0x100, 0x1000, 0x100, 0x300}, {0x100, 0x1000, 0x100, 0x200}}, 0x1000, 1, pe_read_ok, {0x00}},
        {"a later section maps what the first does not",
         {{0x10, 0x1000, 0x10, 0x300}, {0x100, 0x1000, 0x100, 0x200}}, 0x1020, 1, pe_read_ok, {0x20}},
        {"a section ending past 2^32 does not wrap",
         {{0x2000, 0xFFFFF000, 0x2000, 0x200}}, 0xFFFFF001, 1, pe_read_ok, {0x01}},
        {"nor does a range past 2^32", {{0x1000, 0xFFFFF000, 0x1000, 0x200}}, 0xFFFFFFFF, 2,
         pe_read_unmapped, {}},
    };
    const bytes file = counting_bytes();
    for (const rva_case& c : cases) {
        SCOPED_TRACE(c.what);
        pe_test_input input(file);
        const pe_image image = mapping_image(input.get(), c.sections);
        std::vector<uint8_t> out;
        EXPECT_EQ(pe_read_rva(image, c.rva, c.n, out), c.status);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(PeImage, MappedSpanRunsToTheEndOfTheSection) {
    pe_test_input input(counting_bytes());
    const pe_image image = mapping_image(input.get(), {{0x100, 0x1000, 0x10, 0x200}});
    EXPECT_EQ(pe_mapped_span(image, 0x1000), 0x100u);
    EXPECT_EQ(pe_mapped_span(image, 0x10FF), 1u);
    EXPECT_EQ(pe_mapped_span(image, 0x1100), 0u);
    EXPECT_EQ(pe_mapped_span(image, 0xFFF), 0u);
}

}  // namespace
