/*
 * Checks how the symbol-version sections of an ELF image become one version_tables value, in which
 * definition and need records refer by index to shared lists of names. Most tests build an image,
 * load it through an elf_test_reader and compare the collected tables; the later ones also call
 * the name lookup and the section-byte helper directly. Where sections are read they must be
 * loaded first. Several tests park the input position beforehand, because these functions share
 * the input with their caller and have to put it back.
 */
#include "elf/version_tables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "elf/elf_image_builder.h"
#include "elf/elf_sections.h"
#include "support/version_images.h"
#include "runtime/buffers.h"
#include "runtime/input_file.h"

namespace {

using namespace version_images;

// Not 0, so a function that merely rewinds the input is not mistaken for one that restores it.
constexpr int64_t parked_at = 7;

// Uses EXPECT because the ASSERT macros cannot be used in a function that returns a value. A
// failed load is therefore recorded, but the caller still gets its tables and has to check sizes
// before indexing them.
version_tables collect(elf_test_reader& r) {
    EXPECT_TRUE(r.load());
    version_tables tables;
    linput_seek(r.input, parked_at, seek_set);
    collect_version_tables(r.ctx, tables);
    EXPECT_EQ(linput_seek(r.input, 0, seek_cur), parked_at);
    return tables;
}

template <typename Aux>
std::vector<uint64_t> aux_offsets(const std::vector<Aux>& aux) {
    std::vector<uint64_t> out;
    for (const Aux& a : aux) out.push_back(a.offset);
    return out;
}

// An aux entry holds an index into t.names, not the text. at() throws for an index outside the
// list, so a wrong index fails the test instead of reading past the vector.
template <typename Aux>
std::vector<std::string> aux_names(const version_tables& t, const std::vector<Aux>& aux) {
    std::vector<std::string> out;
    for (const Aux& a : aux) out.push_back(t.names.at(a.name_index));
    return out;
}

TEST(VersionTables, SmallImage) {
    for (bool be : {false, true}) {
        SCOPED_TRACE(be ? "big-endian" : "little-endian");
        elf_test_reader r(small_image(be).build());
        const version_tables t = collect(r);

        ASSERT_EQ(t.verdefs.size(), 3u);
        EXPECT_EQ(t.verdefs[0].offset, 0u);
        EXPECT_EQ(t.verdefs[1].offset, verdef_b);
        EXPECT_EQ(t.verdefs[2].offset, verdef_c);
        EXPECT_EQ(t.verdefs[2].vd_ndx, 3u);
        // Aux offsets count from the start of the section, not from their entry. C lies at 56, its
        // vd_aux of 20 leads to 76, and the first vda_next of 8 leads on to 84.
        EXPECT_EQ(aux_offsets(t.verdefs[2].aux), (std::vector<uint64_t>{76, 84}));
        EXPECT_EQ(aux_names(t, t.verdefs[2].aux), (std::vector<std::string>{"V2", "V1"}));

        ASSERT_EQ(t.verneeds.size(), 1u);
        EXPECT_EQ(t.file_names.at(t.verneeds[0].file_index), "libc.so.6");
        EXPECT_EQ(aux_offsets(t.verneeds[0].aux), (std::vector<uint64_t>{16, 32}));

        // Needed versions are collected first, so names[0] is GLIBC_2.0.
        ASSERT_FALSE(t.names.empty());
        EXPECT_EQ(t.names[0], "GLIBC_2.0");
        std::map<uint16_t, std::string> map;
        for (const auto& entry : t.version_map) map[entry.first] = t.names.at(entry.second);
        // vna_other 0x8005 enters as 5.
        const std::map<uint16_t, std::string> expected = {
            {1, "libx.so"}, {2, "V1"}, {3, "V2"}, {4, "GLIBC_2.0"}, {5, "GLIBC_2.1"}};
        EXPECT_EQ(map, expected);
        // The versym words keep bit 15, as 0x8003 shows, and 7 stays in the list although the
        // version map has no entry for it.
        EXPECT_EQ(t.versyms, (std::vector<uint16_t>{2, 1, 2, 0x8003, 4, 5, 7}));
    }
}

// Every field of an entry is kept as stored, in both byte orders.
TEST(VersionTables, RecordsCarryEveryField) {
    for (bool be : {false, true}) {
        SCOPED_TRACE(be ? "big-endian" : "little-endian");
        elf_test_reader r(small_image(be).build());
        const version_tables t = collect(r);
        ASSERT_EQ(t.verdefs.size(), 3u);
        const verdef_record& c = t.verdefs[2];
        // Widening the fields to uint64_t lets members of different widths be compared as one
        // list, and a failure then prints the whole record.
        EXPECT_EQ(std::vector<uint64_t>({c.vd_version, c.vd_flags, c.vd_ndx, c.vd_cnt, c.vd_hash,
                                         c.vd_aux, c.vd_next}),
                  std::vector<uint64_t>({1, 0, 3, 2, 0x33333333, 20, 0}));
        ASSERT_EQ(c.aux.size(), 2u);
        EXPECT_EQ(std::vector<uint64_t>({c.aux[0].vda_name, c.aux[0].vda_next, c.aux[1].vda_name,
                                         c.aux[1].vda_next}),
                  std::vector<uint64_t>({s_v2, 8, s_v1, 0}));
        ASSERT_EQ(t.verneeds.size(), 1u);
        const verneed_record& n = t.verneeds[0];
        EXPECT_EQ(std::vector<uint64_t>({n.vn_version, n.vn_cnt, n.vn_file, n.vn_aux, n.vn_next}),
                  std::vector<uint64_t>({1, 2, s_libc, 16, 0}));
        ASSERT_EQ(n.aux.size(), 2u);
        const vernaux_record& weak = n.aux[1];
        // The record keeps vna_other as 0x8005; bit 15 is dropped only for the key in the version
        // map.
        EXPECT_EQ(std::vector<uint64_t>({weak.vna_hash, weak.vna_flags, weak.vna_other,
                                         weak.vna_name, weak.vna_next}),
                  std::vector<uint64_t>({0x0D696911, 2, 0x8005, s_glibc21, 0}));
    }
}

// A defined version replaces a needed one of the same index; vd_ndx enters
// as stored, with bit 15; a record without aux entries enters nothing.
TEST(VersionTables, VersionMapRules) {
    small_image img;
    img.put(img.verdef, vd_cnt_at, 0, 2);             // A: no aux entries
    // vd_ndx lies 4 bytes into an entry, after the two-byte vd_version and vd_flags, and is itself
    // two bytes wide.
    img.put(img.verdef, verdef_b + 4, 4, 2);          // B: vd_ndx 4, as GLIBC_2.0's
    img.put(img.verdef, verdef_c + 4, 0x8003, 2);     // C: vd_ndx 0x8003
    elf_test_reader r(img.build());
    const version_tables t = collect(r);
    std::map<uint16_t, std::string> map;
    for (const auto& entry : t.version_map) map[entry.first] = t.names.at(entry.second);
    // Index 1 is missing because A has no name to enter, and 2 and 3 because B and C were
    // renumbered. At 4, B's V1 has taken the place of GLIBC_2.0.
    const std::map<uint16_t, std::string> expected = {
        {4, "V1"}, {5, "GLIBC_2.1"}, {0x8003, "V2"}};
    EXPECT_EQ(map, expected);
}

// Chains whose entries overlap: every walk stops once its entries would
// cover more bytes than the section holds.
TEST(VersionTables, OverlappingChainsEndWithinTheSection) {
    // Every aligned word is 4: each Elf_Verdef links to the one 4 bytes on.
    std::string words;
    for (int i = 0; i < 100; ++i) words += uint_bytes(4, 4, false);
    // A verneed entry whose aux list steps 4 bytes at a time, as far as
    // vn_cnt 0xFFFF would let it.
    const std::string needs = verneed({1, 0xFFFF, 0, 16, 0}) + words;

    small_image img;
    img.verdef.contents = words;
    img.verneed.contents = needs;
    // Type 0 marks an unused section header, which leaves just the two chains to collect.
    img.versym.sh_type = 0;
    elf_test_reader r(img.build());
    const version_tables t = collect(r);
    // 400 bytes hold 20 entries of 20 bytes. Following the links alone would give 96, one at each
    // multiple of 4 up to 380.
    EXPECT_EQ(t.verdefs.size(), 400 / verdef_entry_size);
    ASSERT_EQ(t.verneeds.size(), 1u);
    // The section has 416 bytes. Without the 16-byte need entry, 400 remain, enough for 25 aux
    // entries of 16 bytes, far fewer than vn_cnt claims.
    EXPECT_EQ(t.verneeds[0].aux.size(), (needs.size() - verneed_entry_size) / vernaux_entry_size);
    // The second aux entry starts 4 bytes after the first, at 16 + 4, so the walk follows the
    // stored link and does not step by the entry size.
    EXPECT_EQ(t.verneeds[0].aux[1].offset, 20u);
}

std::string cut_name(const std::string& name) { return name.substr(0, max_name_length); }

struct name_case {
    const char* what;
    uint32_t link;         // of the version section
    uint32_t name_offset;  // into the linked table
    std::string expected;
};

TEST(VersionTables, NamesFromTheLinkedStringTable) {
    elf_strings strings;
    const uint32_t plain = strings.add("GLIBC_2.0");
    const std::string long_name(1500, 'n');
    const uint32_t long_at = strings.add(long_name);
    elf_image_builder b;
    const uint32_t str = b.add_strings(".dynstr", strings);
    elf_test_section unset = version_section("no offset", 3, "abc", 0, 0);
    unset.sh_offset = 0;
    const uint32_t unset_index = b.add(unset);
    const uint32_t verdef = b.add(version_section(".gnu.version_d", sht_gnu_verdef, "", 0, 0));
    elf_image_layout layout;
    const std::string image = b.build(&layout);
    char bad[32];
    // The message gives a file offset, the table's start plus the name offset. For a table at
    // 0x200 it would read "bad offset 00010200".
    std::snprintf(bad, sizeof bad, "bad offset %08x",
                  static_cast<unsigned>(layout.sh_offsets[str] + 0x10000));

    // The last byte of the table is the NUL of its final name. It is the highest offset still
    // inside, so it gives an empty name and not the bad-offset message.
    const name_case cases[] = {
        {"a name", str, plain, "GLIBC_2.0"},
        {"offset 0", str, 0, ""},
        {"a name of 1,500 characters is cut", str, long_at, cut_name(long_name)},
        {"an offset past the table", str, 0x10000, bad},
        {"the last byte of the table", str, static_cast<uint32_t>(strings.bytes.size() - 1), ""},
        {"link 0", 0, plain, "{no string table}"},
        {"a link past the section count", 99, plain, "{no string table}"},
        {"a linked section at offset 0", unset_index, plain, "{no string table}"},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.what);
        elf_test_reader r(image);
        ASSERT_TRUE(r.load());
        elf_section section = r.ctx.sections.at(verdef);
        // The section is a copy, so the changed link affects this lookup alone and the header in
        // r.ctx stays as loaded.
        section.sh_link = c.link;
        linput_seek(r.input, parked_at, seek_set);
        EXPECT_EQ(elfdump_version_name(r.ctx, section, c.name_offset), c.expected);
        EXPECT_EQ(linput_seek(r.input, 0, seek_cur), parked_at);
    }
}

// A string table whose last name has no zero byte before the end of the
// input: the name runs to the end.
TEST(VersionTables, ANameMayRunToTheEndOfTheInput) {
    elf_image_builder b;
    b.section_table = true;
    elf_strings strings;
    strings.add("ok");
    const uint32_t str = b.add_strings(".dynstr", strings);
    const uint32_t verdef = b.add(version_section(".gnu.version_d", sht_gnu_verdef, "", str, 0));
    std::string image = b.build();
    image += "tail";  // after the section headers
    elf_test_reader r(image);
    ASSERT_TRUE(r.load());
    elf_section section = r.ctx.sections.at(verdef);
    // A table placed at the last four bytes, claiming more.
    r.ctx.sections.at(str).sh_offset = image.size() - 4;
    r.ctx.sections.at(str).sh_size = 100;
    // Offset 1 is the "a" of "tail". Offset 4 is within the claimed size of 100 but exactly at the
    // end of the input, which gives an empty name and not an error.
    EXPECT_EQ(elfdump_version_name(r.ctx, section, 1), "ail");
    EXPECT_EQ(elfdump_version_name(r.ctx, section, 4), "");
}

struct bytes_case {
    const char* what;
    uint64_t sh_offset, sh_size;
    size_t expected_size;
};

TEST(VersionTables, SectionBytesAreThoseInsideTheImage) {
    const std::string image = small_image().build();
    const uint64_t size = image.size();
    // The expected size is the smaller of sh_size and what the image holds from sh_offset on. Two
    // cases wrap if offset and size are simply added: size - 10 plus UINT64_MAX gives size - 11,
    // and UINT64_MAX - 2 plus 4 gives 1.
    const bytes_case cases[] = {
        {"inside", 8, 16, 16},
        {"to the end", size - 10, 10, 10},
        {"past the end", size - 10, 11, 10},
        {"sh_size near 2^64", size - 10, UINT64_MAX, 10},
        {"at the end", size, 4, 0},
        {"far past the end", UINT64_MAX - 2, 4, 0},
        {"empty", 8, 0, 0},
    };
    for (const bytes_case& c : cases) {
        SCOPED_TRACE(c.what);
        elf_test_reader r(image);
        ASSERT_TRUE(r.load());
        elf_section s{};
        s.sh_offset = c.sh_offset;
        s.sh_size = c.sh_size;
        linput_seek(r.input, parked_at, seek_set);
        const std::vector<uint8_t> bytes = version_section_bytes(r.ctx, s);
        EXPECT_EQ(bytes.size(), c.expected_size);
        // substr throws when its start lies beyond the end of the string, so the case far past the
        // end must not reach it.
        if (!bytes.empty()) {
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
                      image.substr(c.sh_offset, c.expected_size));
        }
        EXPECT_EQ(linput_seek(r.input, 0, seek_cur), parked_at);
        EXPECT_TRUE(r.reported.messages.empty());
    }
}

TEST(VersionTables, NoSectionsNoTables) {
    elf_image_builder bare;
    bare.section_table = false;
    elf_test_reader r(bare.build());
    ASSERT_TRUE(r.open());
    version_tables t;
    // The stale name shows that collecting empties the tables even when there is no section to
    // fill them from.
    t.names.push_back("left over");
    collect_version_tables(r.ctx, t);
    EXPECT_TRUE(t.verdefs.empty() && t.verneeds.empty() && t.versyms.empty());
    EXPECT_TRUE(t.names.empty() && t.file_names.empty() && t.version_map.empty());
}

}  // namespace
