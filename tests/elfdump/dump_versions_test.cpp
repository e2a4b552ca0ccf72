#include "elfdump/dump_versions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "elf/elf_image_builder.h"
#include "elf/elf_sections.h"
#include "elf/elf_symbols.h"
#include "support/version_images.h"
#include "runtime/input_file.h"
#include "runtime/output_writer.h"
#include "support/expected_file.h"
#include "support/memory_input.h"

namespace {

using namespace version_images;

// An odd position, so that a report that forgets to put it back shows.
constexpr int64_t parked_at = 5;

int64_t position_of(linput* input) { return linput_seek(input, 0, seek_cur); }

// Loads the sections and scans the symbol tables as the member driver does.
// Without a session the scan delivers nothing and has nowhere to print:
// the reader sink stays empty. Its warnings are not this report's.
void load_and_scan(elf_test_reader& r) {
    ASSERT_TRUE(r.open());
    if (r.ctx.e_shoff != 0 && r.ctx.e_shentsize != 0) {
        ASSERT_TRUE(elf_load_sections(r.ctx));
    }
    ASSERT_EQ(r.ctx.session, nullptr);
    if (const elf_section* s = elf_special_section(r.ctx, elf_slot_symtab))
        elf_scan_symbols(r.ctx, *s, elf_static_symbols);
    if (const elf_section* s = elf_special_section(r.ctx, elf_slot_dynsym))
        elf_scan_symbols(r.ctx, *s, elf_dynamic_symbols);
    EXPECT_TRUE(r.reported.messages.empty());
}

// The report over tables already collected, from the parked position; the
// position must be back there afterwards.
std::string dump_parked(elf_test_reader& r, const version_tables& tables) {
    linput_seek(r.input, parked_at, seek_set);
    string_writer out;
    dump_symbol_versions(r.ctx, tables, out);
    EXPECT_EQ(position_of(r.input), parked_at);
    return out.written;
}

// Collects and reports, as the member driver does.
std::string report(elf_test_reader& r) {
    version_tables tables;
    linput_seek(r.input, parked_at, seek_set);
    collect_version_tables(r.ctx, tables);
    EXPECT_EQ(position_of(r.input), parked_at);
    return dump_parked(r, tables);
}

std::string report(const std::string& image) {
    elf_test_reader r(image);
    load_and_scan(r);
    return report(r);
}

const std::string verdef_banner =
    "\n=============== VERDEF ===============\n"
    "vers flag ndx  cnt    hash     aux      next   aux_name aux_next\n"
    "---- ---- ---- ---- -------- -------- -------- -------- --------\n";

const std::string verneed_banner =
    "\n=============== VERNEED ==============\n"
    "vers cnt    file     aux      next   aux_hash flag othe aux_name aux_next\n"
    "---- ---- -------- -------- -------- -------- ---- ---- -------- --------\n";

const std::string versym_banner = "\n=============== VERSYM ===============\n";

// The rows of the small image's tables.
const std::string row_a =
    "0001 0001 0001 0001 11111111 00000014 0000001C 00000001 00000000 [libx.so]\n";
const std::string row_b =
    "0001 0000 0002 0001 22222222 00000014 0000001C 00000009 00000000 [V1]\n";
const std::string row_c =
    "0001 0000 0003 0002 33333333 00000014 00000000 0000000C 00000008 [V2]\n";
const std::string row_c_parent =
    "                                               00000009 00000000 [V1]\n";
const std::string row_libc =
    "0001 0002 0000000F 00000010 00000000                                      [libc.so.6]\n";
const std::string row_glibc20 =
    "                                     0D696910 0000 0004 00000019 00000010 [GLIBC_2.0]\n";
const std::string row_glibc21 =
    "                                     0D696911 0002 8005 00000023 00000000 [GLIBC_2.1]\n";

const std::string verdef_report = verdef_banner + row_a + row_b + row_c + row_c_parent;
const std::string verneed_report = verneed_banner + row_libc + row_glibc20 + row_glibc21;

// Symbol 0 has no name; entries 5 and 6 lie past the four symbols; index 7
// is defined nowhere and shows the first name, the first needed version.
const std::string versym_report = versym_banner +
                                 std::string("[    0] 0002 @@V1\n"
                                             "[    2] 0002 bar@@V1\n"
                                             "[    3] 8003 baz@V2\n"
                                             "[    4] 0004 qux@@GLIBC_2.0\n"
                                             "[    5] 0005 *BAD*@@GLIBC_2.1\n"
                                             "[    6] 0007 *BAD*@@GLIBC_2.0\n");

TEST(DumpVersions, SmallImageInBothByteOrdersAndClasses) {
    for (bool be : {false, true})
        for (bool is_64 : {false, true}) {
            SCOPED_TRACE(std::string(be ? "big" : "little") + (is_64 ? " 64" : " 32"));
            EXPECT_EQ(report(small_image(be, is_64).build()),
                      verdef_report + verneed_report + versym_report);
        }
}

TEST(DumpVersions, NoVersionSectionsPrintNothing) {
    small_image img;
    img.verdef.sh_type = img.verneed.sh_type = img.versym.sh_type = 0;
    EXPECT_EQ(report(img.build()), "");
    elf_image_builder bare;
    bare.section_table = false;
    EXPECT_EQ(report(bare.build()), "");
}

struct broken_case {
    const char* what;
    std::function<void(small_image&)> change;
    std::string expected;
};

void only_verdef(small_image& img) { img.verneed.sh_type = img.versym.sh_type = 0; }
void only_verneed(small_image& img) { img.verdef.sh_type = img.versym.sh_type = 0; }
void only_versym(small_image& img) { img.verdef.sh_type = img.verneed.sh_type = 0; }

// Each case changes one thing in the small image and keeps one table.
TEST(DumpVersions, BrokenSectionsReadOnlyWhatExists) {
    const broken_case cases[] = {
        {"a vd_next that would wrap back to the start in 32 bits",
         [](small_image& img) {
             only_verdef(img);
             img.put(img.verdef, verdef_c + vd_next_at, 0xFFFFFFC8, 4);
         },
         verdef_banner + row_a + row_b +
             "0001 0000 0003 0002 33333333 00000014 FFFFFFC8 0000000C 00000008 [V2]\n" +
             row_c_parent},
        // B's vd_next leads into B itself, to offset 32: that "entry" is
        // B's bytes from vd_ndx on. Its aux list runs into C. By then the
        // entries walked cover all 92 bytes of the section, so the chain
        // ends instead of going on to offset 41 and beyond. The .dynstr
        // table starts at 0x34.
        {"a vd_next pointing into the entry itself",
         [](small_image& img) {
             only_verdef(img);
             img.put(img.verdef, verdef_b + vd_next_at, 4, 4);
         },
         verdef_banner + row_a +
             "0001 0000 0002 0001 22222222 00000014 00000004 00000009 00000000 [V1]\n"
             "0002 0001 2222 2222 00000014 00000004 00000009 22222222 00000014 [bad offset 22222256]\n"
             "                                               00000001 00020003 [libx.so]\n"},
        {"a vn_next pointing outside the section",
         [](small_image& img) {
             only_verneed(img);
             img.put(img.verneed, vn_next_at, 0x1000, 4);
             img.verneed.sh_info = 2;
         },
         verneed_banner +
             "0001 0002 0000000F 00000010 00001000                                      [libc.so.6]\n" +
             row_glibc20 + row_glibc21 + "element count mismatch (should be 2, got 1)\n"},
        {"a vd_cnt past the section",
         [](small_image& img) {
             only_verdef(img);
             img.put(img.verdef, verdef_c + vd_cnt_at, 0x7FFF, 2);
             img.put(img.verdef, verdef_c_aux2 + 4, 8, 4);  // vda_next leads out
         },
         verdef_banner + row_a + row_b +
             "0001 0000 0003 7FFF 33333333 00000014 00000000 0000000C 00000008 [V2]\n"
             "                                               00000009 00000008 [V1]\n"},
        {"a vn_cnt past the section",
         [](small_image& img) {
             only_verneed(img);
             img.put(img.verneed, vn_cnt_at, 0xFFFF, 2);
             img.put(img.verneed, vernaux_2 + vna_next_at, 16, 4);
         },
         verneed_banner +
             "0001 FFFF 0000000F 00000010 00000000                                      [libc.so.6]\n" +
             row_glibc20 +
             "                                     0D696911 0002 8005 00000023 00000010 [GLIBC_2.1]\n"},
        {"sh_info larger than the chain",
         [](small_image& img) {
             only_verdef(img);
             img.verdef.sh_info = 5;
         },
         verdef_report + "element count mismatch (should be 5, got 3)\n"},
        {"sh_size claiming far more than the image",
         [](small_image& img) {
             only_verdef(img);
             img.verdef.sh_size = 0xFFFFFFFF;
         },
         verdef_report},
        {"sh_offset past the image",
         [](small_image& img) {
             only_verdef(img);
             img.verdef.sh_offset = 0x100000;
         },
         verdef_banner + std::string("element count mismatch (should be 3, got 0)\n")},
        {"sh_size cutting the last aux entry",
         [](small_image& img) {
             only_verdef(img);
             img.verdef.sh_size = verdef_c_aux2 + 7;
         },
         verdef_banner + row_a + row_b + row_c},
        {"sh_size cutting the last entry",
         [](small_image& img) {
             only_verdef(img);
             img.verdef.sh_size = verdef_c + 19;
         },
         verdef_banner + row_a + row_b + "element count mismatch (should be 3, got 2)\n"},
        {"a vd_aux outside the section leaves the row open",
         [](small_image& img) {
             only_verdef(img);
             img.put(img.verdef, verdef_b + vd_aux_at, 0x1000, 4);
         },
         verdef_banner + row_a + "0001 0000 0002 0001 22222222 00001000 0000001C" + row_c +
             row_c_parent},
        {"the string table link is 0",
         [](small_image& img) {
             only_verdef(img);
             img.verdef.sh_link = 0;
         },
         verdef_banner +
             std::string(
                 "0001 0001 0001 0001 11111111 00000014 0000001C 00000001 00000000 [{no string table}]\n"
                 "0001 0000 0002 0001 22222222 00000014 0000001C 00000009 00000000 [{no string table}]\n"
                 "0001 0000 0003 0002 33333333 00000014 00000000 0000000C 00000008 [{no string table}]\n"
                 "                                               00000009 00000000 [{no string table}]\n")},
        {"the string table link past the section count",
         [](small_image& img) {
             only_verneed(img);
             img.verneed.sh_link = 99;
         },
         verneed_banner +
             std::string(
                 "0001 0002 0000000F 00000010 00000000                                      [{no string table}]\n"
                 "                                     0D696910 0000 0004 00000019 00000010 [{no string table}]\n"
                 "                                     0D696911 0002 8005 00000023 00000000 [{no string table}]\n")},
        {"an odd versym sh_size, and no version names at all",
         [](small_image& img) {
             only_versym(img);
             img.versym.contents = versyms({0, 2, 0x8003}) + '\x04';
         },
         versym_banner + std::string("[    1] 0002 foo@@\n[    2] 8003 bar@\n")},
    };
    for (const broken_case& c : cases) {
        SCOPED_TRACE(c.what);
        small_image img;
        c.change(img);
        const std::string out = report(img.build());
        EXPECT_EQ(out, c.expected);
    }
}

// The versym entries belong to the static table when the section links to
// it; the static records lead the symbol list.
TEST(DumpVersions, VersymOfTheStaticTable) {
    for (bool to_static : {true, false}) {
        SCOPED_TRACE(to_static ? "linked to .symtab" : "linked to .dynsym");
        elf_image_builder b;
        elf_strings dynstr, strtab;
        elf_test_symbol dynamic_one, static_a, static_b;
        dynamic_one.st_name = dynstr.add("dynamic_one");
        static_a.st_name = strtab.add("static_a");
        static_b.st_name = strtab.add("static_b");
        const uint32_t str = b.add_strings(".strtab", strtab);
        const uint32_t symtab = b.add_symbols(".symtab", sht_symtab, str, {{}, static_a, static_b});
        const uint32_t dstr = b.add_strings(".dynstr", dynstr);
        const uint32_t dynsym = b.add_symbols(".dynsym", sht_dynsym, dstr, {{}, dynamic_one});
        b.add(version_section(".gnu.version", sht_gnu_versym, versyms({0, 2, 3}),
                              to_static ? symtab : dynsym, 0));
        EXPECT_EQ(report(b.build()),
                  versym_banner + std::string(to_static
                                                  ? "[    1] 0002 static_a@@\n[    2] 0003 static_b@@\n"
                                                  : "[    1] 0002 dynamic_one@@\n[    2] 0003 *BAD*@@\n"));
    }
}

// The rows are printed from the records alone: an input that can no
// longer be read changes nothing, and nothing warns. The versym rows show
// the symbol names read when the tables were collected.
TEST(DumpVersions, RowsComeFromTheRecords) {
    small_image img;
    elf_test_reader r(img.build());
    load_and_scan(r);
    version_tables tables;
    collect_version_tables(r.ctx, tables);
    ASSERT_EQ(tables.verdefs.size(), 3u);
    ASSERT_EQ(tables.verneeds.size(), 1u);
    tables.verdefs[1].vd_hash = 0xABCDEF01;
    tables.verneeds[0].aux[1].vna_flags = 7;
    r.ctx.input = nullptr;
    string_writer out;
    dump_symbol_versions(r.ctx, tables, out);
    r.ctx.input = r.input;
    EXPECT_EQ(out.written,
              verdef_banner + row_a +
                  "0001 0000 0002 0001 ABCDEF01 00000014 0000001C 00000009 00000000 [V1]\n" +
                  row_c + row_c_parent + verneed_banner + row_libc + row_glibc20 +
                  "                                     0D696911 0007 8005 00000023 00000000 "
                  "[GLIBC_2.1]\n" + versym_report);
    EXPECT_TRUE(r.reported.messages.empty());
}

// Tables that came from another member: indexes past the lists print
// empty names rather than reading outside them.
TEST(DumpVersions, NameIndexesPastTheListsPrintNothing) {
    small_image img;
    elf_test_reader r(img.build());
    load_and_scan(r);
    version_tables tables;
    collect_version_tables(r.ctx, tables);
    tables.names.clear();
    tables.file_names.clear();
    const std::string out = dump_parked(r, tables);
    EXPECT_NE(out.find("0001 0001 0001 0001 11111111 00000014 0000001C 00000001 00000000 []\n"),
              std::string::npos);
    EXPECT_NE(out.find("00000010 00000000                                      []\n"),
              std::string::npos);
    EXPECT_NE(out.find("[    3] 8003 baz@\n"), std::string::npos);
}

// ---- fixtures made by make-versioned-so.sh ---------------------------------

const char* const fixture_names[] = {"libversioned", "libbase-be", "libuser-be"};

// The expected reports were compared by hand with readelf -V when they were
// made. QUILLEX_UPDATE_EXPECTED=1 rewrites them.
TEST(DumpVersionsFixtures, MatchExpectedReports) {
    for (const char* name : fixture_names) {
        SCOPED_TRACE(name);
        const std::string base = std::string("versioned/") + name;
        const std::string image = read_test_data(base + ".so");
        ASSERT_FALSE(image.empty());
        expect_expected_file(report(image), base + ".expected");
    }
}

struct section_place {
    uint64_t offset, size;
};

// Where the fixture's version sections lie, and where their headers are.
void version_places(const std::string& image, std::vector<section_place>& contents,
                    std::vector<section_place>& headers) {
    elf_test_reader r(image);
    ASSERT_TRUE(r.load());
    for (int slot : {elf_slot_verdef, elf_slot_verneed, elf_slot_versym}) {
        const uint32_t index = r.ctx.special[slot];
        ASSERT_NE(index, 0u);
        contents.push_back({r.ctx.sections[index].sh_offset, r.ctx.sections[index].sh_size});
        headers.push_back({r.ctx.e_shoff + uint64_t{index} * r.ctx.e_shentsize, r.ctx.shent_size});
    }
}

// Any byte of the version sections, or of their section headers, may lie:
// set each in turn to 0xFF and to 0x00 (ASan and UBSan watch the reads).
TEST(DumpVersionsFixtures, LyingBytesAreSafe) {
    for (const char* name : {"libversioned", "libuser-be"}) {
        SCOPED_TRACE(name);
        const std::string image = read_test_data(std::string("versioned/") + name + ".so");
        std::vector<section_place> contents, headers;
        version_places(image, contents, headers);
        std::vector<uint64_t> places;
        for (const std::vector<section_place>* list : {&contents, &headers})
            for (const section_place& p : *list)
                for (uint64_t at = p.offset; at < p.offset + p.size && at < image.size(); ++at)
                    places.push_back(at);
        for (uint64_t at : places)
            for (char value : {'\xFF', '\0'}) {
                SCOPED_TRACE(at);
                std::string lying = image;
                lying[at] = value;
                const std::string out = report(lying);
                // Every row stands for at least two of the image's bytes.
                EXPECT_LT(static_cast<size_t>(std::count(out.begin(), out.end(), '\n')), 20 + image.size() / 2);
            }
    }
}

}  // namespace
