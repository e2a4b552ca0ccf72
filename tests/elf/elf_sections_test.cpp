/*
 * Checks how section headers are loaded, how string tables and special sections are chosen from
 * them, and how names are then looked up. Most tests describe an image with elf_image_builder,
 * load it through elf_test_reader and compare the context with the layout that build() reports.
 * Some stop after open() and alter the context by hand, which reaches states that header
 * validation would not let through or that exist only before loading. The last test corrupts the
 * section header table one byte at a time and runs the lookups on whatever still loads.
 */
#include "elf/elf_sections.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <functional>
#include <string>

#include "elf/elf_image_builder.h"
#include "runtime/output_writer.h"
#include "support/run_failure.h"

namespace {

elf_image_builder image_of(bool is_64 = false, bool big_endian = false) {
    elf_image_builder b;
    b.is_64 = is_64;
    b.big_endian = big_endian;
    return b;
}

elf_test_section section(const char* name, uint32_t type, const std::string& contents,
                         uint32_t link = 0) {
    elf_test_section s;
    s.name = name;
    s.sh_type = type;
    s.contents = contents;
    s.sh_link = link;
    return s;
}

// 48 bytes make three ELF32 symbols of 16 bytes or two ELF64 symbols of 24, so the size is a whole
// number of entries in both classes.
const std::string some_symbols(48, '\1');  // contents only; never read here

// Loads an image, returning what loading reported.
std::string load_reporting(elf_test_reader& r, bool& loaded) {
    // The transcript is taken whether or not loading succeeded, so callers check `loaded`
    // themselves.
    loaded = r.load();
    return r.reported.transcript();
}

TEST(ElfSections, ReadsEveryFieldInBothClassesAndByteOrders) {
    for (bool is_64 : {false, true}) {
        for (bool big_endian : {false, true}) {
            SCOPED_TRACE(std::string(is_64 ? "ELF64" : "ELF32") + (big_endian ? " MSB" : " LSB"));
            // The bytes of the value all differ, so a wrong byte order or a cut to 32 bits shows
            // up. ELF32 gets a value that fits its four-byte fields. The additions of 1, 2 and 3
            // below keep the four word-sized fields distinct, so two fields read in the wrong
            // order would also fail.
            const uint64_t wide = is_64 ? 0x1122334455667788 : 0x11223344;
            elf_image_builder b = image_of(is_64, big_endian);
            elf_test_section s = section(".x", 0x7000ABCD, "payload", 0x01020304);
            s.sh_info = 0x05060708;
            s.sh_flags = wide;
            s.sh_addr = wide + 1;
            s.sh_addralign = wide + 2;
            s.sh_entsize = wide + 3;
            b.add(s);
            elf_image_layout layout;
            elf_test_reader r(b.build(&layout));
            ASSERT_TRUE(r.load());
            // Section 0, ".x" and the ".shstrtab" that build() appends.
            ASSERT_EQ(r.ctx.sections.size(), 3u);
            const elf_section& got = r.ctx.sections[1];
            EXPECT_EQ(got.sh_name, layout.sh_names[1]);
            EXPECT_EQ(got.sh_type, 0x7000ABCDu);
            EXPECT_EQ(got.sh_flags, wide);
            EXPECT_EQ(got.sh_addr, wide + 1);
            EXPECT_EQ(got.sh_offset, layout.sh_offsets[1]);
            EXPECT_EQ(got.sh_size, 7u);
            EXPECT_EQ(got.sh_link, 0x01020304u);
            EXPECT_EQ(got.sh_info, 0x05060708u);
            EXPECT_EQ(got.sh_addralign, wide + 2);
            EXPECT_EQ(got.sh_entsize, wide + 3);
            EXPECT_EQ(r.ctx.sections[2].sh_type, sht_strtab);
        }
    }
}

TEST(ElfSections, LargerEntrySizeIsTheStride) {
    for (bool is_64 : {false, true}) {
        SCOPED_TRACE(is_64);
        elf_image_builder b = image_of(is_64);
        // The headers stand 64 bytes apart in ELF32 (40 + 24) and 88 in ELF64 (64 + 24). A reader
        // stepping by the standard size would still find section 0 but land in the padding for
        // section 1, so the checks on sections 1 and 2 are the ones that prove the stride.
        b.e_shentsize = static_cast<uint16_t>(b.section_header_size() + 24);
        b.add(section(".a", 1, "aa"));
        b.add(section(".b", 7, "bbbb"));
        elf_test_reader r(b.build());
        ASSERT_TRUE(r.load());
        ASSERT_EQ(r.ctx.sections.size(), 4u);
        EXPECT_EQ(r.ctx.sections[1].sh_size, 2u);
        EXPECT_EQ(r.ctx.sections[2].sh_type, 7u);
        EXPECT_EQ(r.ctx.sections[2].sh_size, 4u);
        std::string name;
        elf_section_name(r.ctx, name, 2);
        EXPECT_EQ(name, ".b");
    }
}

// One image per case. In `out`, {n} stands for the sh_offset of section n
// as the warning prints it.
struct link_case {
    const char* what;
    std::function<void(elf_image_builder&)> add_sections;
    const char* out;
    // The indexes expected in ctx.special, 0 where the slot stays empty.
    uint32_t symtab, dynsym;
    int symbol_strings, dynamic_strings;  // section giving the slot, -1: absent
};

// Sections are numbered from 1 in the order they are added, and ".shstrtab" takes the number after
// the last, so links and expected indexes change when an add is moved. An image with one added
// section has a count of 3, which makes link 3 the first one out of range. An empty `out` means
// that loading must report nothing.
const link_case link_cases[] = {
    {"a symbol table links its strings",
     [](auto& b) {
         // The explicit length keeps the zero bytes; built from the literal alone, the string
         // would end at the first one and be empty.
         b.add(section(".strtab", sht_strtab, std::string("\0foo\0", 5)));
         b.add(section(".symtab", sht_symtab, some_symbols, 1));
     },
     "", 2, 0, 1, -1},
    {"an empty symbol table is none",
     [](auto& b) {
         b.add(section("strings", sht_strtab, std::string("\0foo\0", 5)));
         // With no contents the table takes no slot and its link is not followed, so the valid
         // string table at 1 stays unused. That table is not called ".strtab", so the name pass
         // does not pick it up either.
         b.add(section(".symtab", sht_symtab, "", 1));
     },
     "", 0, 0, -1, -1},
    {"a symbol table link equal to the section count",
     [](auto& b) { b.add(section(".symtab", sht_symtab, some_symbols, 3)); },
     "Illegal link section 3 of the string table for symbols\n", 1, 0, -1, -1},
    {"a bad link leaves the table named .strtab",
     [](auto& b) {
         // The count is 4 here, so link 4 is just out of range. The symbol table keeps its slot
         // although its link is refused, and the strings then come from section 2 by name.
         b.add(section(".symtab", sht_symtab, some_symbols, 4));
         b.add(section(".strtab", sht_strtab, std::string("\0a\0", 3)));
     },
     "Illegal link section 4 of the string table for symbols\n", 1, 0, 2, -1},
    {"a symbol table linked to a REL section",
     [](auto& b) {
         b.add(section(".rel.text", sht_rel, "12345678"));
         b.add(section(".symtab", sht_symtab, some_symbols, 1));
     },
     "Illegal type REL of the string table section\n", 2, 0, -1, -1},
    {"a symbol table linked to section 0",
     [](auto& b) { b.add(section(".symtab", sht_symtab, some_symbols, 0)); },
     "Illegal type NULL of the string table section\n", 1, 0, -1, -1},
    {"a string table at offset 0",
     [](auto& b) {
         elf_test_section s = section("strings", sht_strtab, std::string("\0a\0", 3));
         // Changes the header field alone; the contents stay where they were laid out. Offset 0
         // marks a string slot as unset, so a table claiming it cannot be recorded and is
         // reported.
         s.sh_offset = 0;
         b.add(s);
         b.add(section(".symtab", sht_symtab, some_symbols, 1));
     },
     "Illegal offset of the string table section\n", 2, 0, -1, -1},
    {"a link wins over a table only named .strtab",
     [](auto& b) {
         b.add(section(".strtab", sht_strtab, std::string("\0a\0", 3)));
         b.add(section(".symtab", sht_symtab, some_symbols, 3));
         // This table has no name, so it can be reached just through the link from section 2. The
         // warning prints its offset, the one kept, and not that of ".strtab".
         b.add(section("", sht_strtab, std::string("\0b\0", 3)));
     },
     "Warning: More than one string table for symbols, using one at offset {3}\n", 2, 0, 3, -1},
    {"of two linked tables the last wins",
     [](auto& b) {
         b.add(section("first", sht_strtab, std::string("\0a\0", 3)));
         b.add(section("second", sht_strtab, std::string("\0b\0", 3)));
         b.add(section(".symtab", sht_symtab, some_symbols, 1));
         // The later symbol table takes both the symbol slot (4) and the strings (2), and the
         // warning names the table that replaced the first.
         b.add(section(".symtab", sht_symtab, some_symbols, 2));
     },
     "Warning: More than one string table for symbols, using one at offset {2}\n", 4, 0, 2, -1},
    {"two links to the same table",
     [](auto& b) {
         b.add(section(".strtab", sht_strtab, std::string("\0a\0", 3)));
         b.add(section(".symtab", sht_symtab, some_symbols, 1));
         // A second link to the table already in use changes nothing and gives no warning; the
         // symbol slot still moves on to section 3.
         b.add(section(".symtab", sht_symtab, some_symbols, 1));
     },
     "", 3, 0, 1, -1},
    {"a table linked with size 0 counts as absent",
     [](auto& b) {
         // A slot of size 0 counts as unset, so the name pass can fill it from section 3 without a
         // warning about two tables.
         b.add(section("empty", sht_strtab, ""));
         b.add(section(".symtab", sht_symtab, some_symbols, 1));
         b.add(section(".strtab", sht_strtab, std::string("\0a\0", 3)));
     },
     "", 2, 0, 3, -1},
    {"a dynamic section linked to the dynamic symbols that follow it",
     [](auto& b) {
         // Handling .dynamic sets the link of the .dynsym it points at to 0. When .dynsym is
         // reached next, its link leads to section 0, hence the report of type NULL, and "dstr" is
         // not found by name. DynamicLinkToDynamicSymbolsIsCleared checks the links themselves.
         b.add(section(".dynamic", sht_dynamic, "dynamic!", 2));
         b.add(section(".dynsym", sht_dynsym, some_symbols, 3));
         b.add(section("dstr", sht_strtab, std::string("\0a\0", 3)));
     },
     "Illegal type NULL of the string table section\n", 0, 2, -1, -1},
    {"the same with a table named .dynstr",
     [](auto& b) {
         b.add(section(".dynamic", sht_dynamic, "dynamic!", 2));
         b.add(section(".dynsym", sht_dynsym, some_symbols, 3));
         // The link is lost just as in the case before, but this name is one the name pass knows,
         // so the strings are found after all.
         b.add(section(".dynstr", sht_strtab, std::string("\0a\0", 3)));
     },
     "Illegal type NULL of the string table section\n", 0, 2, -1, 3},
    {"a dynamic section linked to dynamic symbols before it",
     [](auto& b) {
         // With this order the link of .dynsym is followed before .dynamic is reached, so the
         // strings come from section 3 and nothing is reported.
         b.add(section(".dynsym", sht_dynsym, some_symbols, 3));
         b.add(section(".dynamic", sht_dynamic, "dynamic!", 1));
         b.add(section("dstr", sht_strtab, std::string("\0a\0", 3)));
     },
     "", 0, 1, -1, 3},
    {"dynamic symbols and dynamic section disagree",
     [](auto& b) {
         b.add(section("first", sht_strtab, std::string("\0a\0", 3)));
         b.add(section("second", sht_strtab, std::string("\0b\0", 3)));
         b.add(section(".dynsym", sht_dynsym, some_symbols, 1));
         // .dynamic may link straight to a string table. Coming after .dynsym, its table replaces
         // the one at section 1, with a warning.
         b.add(section(".dynamic", sht_dynamic, "dynamic!", 2));
     },
     "Warning: More than one string table for dynamic linking symbols, using one at offset {2}\n",
     0, 3, -1, 2},
    {".dynstr gives way to the linked table",
     [](auto& b) {
         b.add(section("linked", sht_strtab, std::string("\0a\0", 3)));
         b.add(section(".dynsym", sht_dynsym, some_symbols, 1));
         // Here the table found by name yields to the linked one, so the warning prints the offset
         // of section 1. Between two linked tables it is the later that stays.
         b.add(section(".dynstr", sht_strtab, std::string("\0b\0", 3)));
     },
     "Warning: More than one string table for dynamic linking symbols, using one at offset {1}\n",
     0, 2, -1, 1},
    {"a dynamic symbol table link out of range",
     [](auto& b) { b.add(section(".dynsym", sht_dynsym, some_symbols, 9)); },
     "Illegal link section 9 of the string table for dynamic linking symbols\n", 0, 1, -1, -1},
    {"a dynamic section link out of range",
     [](auto& b) { b.add(section(".dynamic", sht_dynamic, "dynamic!", 9)); },
     "Illegal link section 9 of the dynamic linking information section\n", 0, 0, -1, -1},
    {"a dynamic section linked to a symbol table",
     [](auto& b) {
         b.add(section(".dynamic", sht_dynamic, "dynamic!", 2));
         // The symbol table links to itself, so both sections lead to a SYMTAB where strings
         // should be, and the same line is reported once for .dynamic and once for .symtab.
         b.add(section(".symtab", sht_symtab, some_symbols, 2));
     },
     "Illegal type SYMTAB of the string table section\n"
     "Illegal type SYMTAB of the string table section\n",
     2, 0, -1, -1},
    {"tables found by name alone",
     [](auto& b) {
         b.add(section(".strtab", sht_strtab, std::string("\0a\0", 3)));
         b.add(section(".dynstr", sht_strtab, std::string("\0b\0", 3)));
     },
     "", 0, 0, 1, 2},
    {"an empty .strtab is skipped",
     [](auto& b) { b.add(section(".strtab", sht_strtab, "")); }, "", 0, 0, -1, -1},
    {"a .strtab of another type is not a string table",
     [](auto& b) { b.add(section(".strtab", 1, std::string("\0a\0", 3))); }, "", 0, 0, -1, -1},
    {"a name offset outside the name table names nothing",
     [](auto& b) {
         elf_test_section s = section(".strtab", sht_strtab, std::string("\0a\0", 3));
         // The name is still entered in the name table, but the header points far outside it.
         // Without a readable name the section is not recognised as ".strtab", and loading reports
         // nothing.
         s.sh_name = 0xFFFFFFF0;
         b.add(s);
     },
     "", 0, 0, -1, -1},
};

// Fills in the expected text from the actual layout, which differs between the classes. An offset
// of 52 turns "{1}" into "00000034": upper-case hex, at least eight digits.
std::string with_offsets(const char* out, const elf_image_layout& layout) {
    std::string text = out;
    for (size_t i = 0; i < layout.sh_offsets.size(); ++i) {
        std::string key = "{" + std::to_string(i) + "}";
        char hex[32];
        std::snprintf(hex, sizeof hex, "%08" PRIX64, layout.sh_offsets[i]);
        // The closing brace in the key keeps "{1}" from matching inside "{12}". The replacement
        // holds no braces, so searching again from the start comes to an end.
        for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), hex);
    }
    return text;
}

void expect_slot(const elf_string_slot& slot, int section, const elf_image_layout& layout,
                 const elf_context& ctx) {
    if (section < 0) {
        EXPECT_FALSE(elf_slot_set(slot));
        return;
    }
    // The offset is compared with what build() wrote and the size with the loaded header, so a
    // slot taken from another section fails on its offset.
    EXPECT_EQ(slot.offset, layout.sh_offsets[static_cast<size_t>(section)]);
    EXPECT_EQ(slot.size, ctx.sections[static_cast<size_t>(section)].sh_size);
}

TEST(ElfSections, LinkAndNamePasses) {
    for (const link_case& c : link_cases) {
        for (bool is_64 : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (is_64 ? " (ELF64 MSB)" : " (ELF32 LSB)"));
            // Passing is_64 twice pairs ELF64 with big-endian and ELF32 with little-endian, so two
            // runs per case cover both classes and both byte orders.
            elf_image_builder b = image_of(is_64, is_64);
            c.add_sections(b);
            elf_image_layout layout;
            elf_test_reader r(b.build(&layout));
            bool loaded = false;
            std::string out = load_reporting(r, loaded);
            ASSERT_TRUE(loaded);
            EXPECT_EQ(out, with_offsets(c.out, layout));
            EXPECT_EQ(r.ctx.special[elf_slot_symtab], c.symtab);
            EXPECT_EQ(r.ctx.special[elf_slot_dynsym], c.dynsym);
            expect_slot(r.ctx.symbol_strings, c.symbol_strings, layout, r.ctx);
            expect_slot(r.ctx.dynamic_strings, c.dynamic_strings, layout, r.ctx);
        }
    }
}

// What the section load reports reaches a writer as its lines and
// "Warning: " lines.
TEST(ElfSections, ReportsThroughAWriterSink) {
    elf_image_builder b = image_of();
    b.add(section(".strtab", sht_strtab, std::string("\0a\0", 3)));
    // The count is 6, so link 9 is out of range and gives a plain line. The second symbol table
    // then links to the unnamed section 3, which competes with ".strtab" and gives a "Warning: "
    // line, so both kinds of report are covered.
    b.add(section(".symtab", sht_symtab, some_symbols, 9));
    b.add(section("", sht_strtab, std::string("\0b\0", 3)));
    b.add(section(".symtab", sht_symtab, some_symbols, 3));
    elf_image_layout layout;
    elf_test_reader r(b.build(&layout));
    string_writer out;
    writer_sink printed(out);
    // Takes the place of the recorder set by the reader's constructor. It has to happen before
    // load(), which is what reports.
    r.ctx.messages = &printed;
    EXPECT_TRUE(r.load());
    EXPECT_EQ(out.written,
              with_offsets("Illegal link section 9 of the string table for symbols\n"
                           "Warning: More than one string table for symbols, using one at offset "
                           "{3}\n",
                           layout));
}

TEST(ElfSections, DynamicLinkToDynamicSymbolsIsCleared) {
    elf_image_builder b = image_of();
    b.add(section(".dynamic", sht_dynamic, "dynamic!", 2));
    b.add(section(".dynsym", sht_dynsym, some_symbols, 3));
    b.add(section(".dynstr", sht_strtab, std::string("\0a\0", 3)));
    elf_test_reader r(b.build());
    bool loaded = false;
    load_reporting(r, loaded);
    ASSERT_TRUE(loaded);
    // Section 2 was built with link 3. The link of .dynamic itself is left as it was.
    EXPECT_EQ(r.ctx.sections[2].sh_link, 0u);
    EXPECT_EQ(r.ctx.sections[1].sh_link, 2u);
}

TEST(ElfSections, SpecialSections) {
    elf_image_builder b = image_of(true);
    // The links to section 0 make loading report lines, which this test drops; the choice of
    // sections is its subject.
    uint32_t symtab = b.add(section(".symtab", sht_symtab, some_symbols, 0));
    uint32_t dynsym = b.add(section(".dynsym", sht_dynsym, some_symbols, 0));
    // Link 0 matches neither symbol table, so this section must not take an index slot.
    b.add(section("unlinked", sht_symtab_shndx, "1234", 0));
    uint32_t shndx = b.add(section(".symtab_shndx", sht_symtab_shndx, "1234", symtab));
    // Points at the symbol table but is empty, so the section before it must keep the slot.
    b.add(section("empty", sht_symtab_shndx, "", symtab));
    uint32_t dyn_shndx = b.add(section(".dynsym_shndx", sht_symtab_shndx, "1234", dynsym));
    // A link past the section count must be passed over, not used as an index.
    b.add(section("elsewhere", sht_symtab_shndx, "1234", 1000));
    b.add(section("verdef 1", sht_gnu_verdef, "v"));
    // Of two version definition sections the later wins, while the empty one that follows does not
    // displace it.
    uint32_t verdef = b.add(section("verdef 2", sht_gnu_verdef, "v"));
    b.add(section("verdef empty", sht_gnu_verdef, ""));
    uint32_t verneed = b.add(section("verneed", sht_gnu_verneed, "v"));
    uint32_t versym = b.add(section("versym", sht_gnu_versym, "v"));
    elf_test_reader r(b.build());
    bool loaded = false;
    load_reporting(r, loaded);
    ASSERT_TRUE(loaded);
    const struct {
        int slot;
        uint32_t index;
    } expected[] = {{elf_slot_symtab, symtab},        {elf_slot_dynsym, dynsym},
                    {elf_slot_symtab_shndx, shndx},   {elf_slot_dynsym_shndx, dyn_shndx},
                    {elf_slot_verdef, verdef},        {elf_slot_verneed, verneed},
                    {elf_slot_versym, versym}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.slot);
        EXPECT_EQ(r.ctx.special[e.slot], e.index);
        EXPECT_EQ(elf_special_section(r.ctx, e.slot), &r.ctx.sections[e.index]);
    }
    // Slots run from 1 to elf_slot_count inclusive, and one that was not filled gives null.
    // Numbers outside that range are an internal error, as the next test shows.
    EXPECT_EQ(elf_special_section(r.ctx, 1), nullptr);
    EXPECT_EQ(elf_special_section(r.ctx, elf_slot_count), nullptr);
    r.ctx.special[3] = 5000;  // past the table
    EXPECT_EQ(elf_special_section(r.ctx, 3), nullptr);
}

TEST(ElfSections, SpecialSectionMisuseIsInternalError) {
    struct misuse_case {
        const char* what;
        std::function<void(elf_context&)> call;
        int number;
    };
    const misuse_case cases[] = {
        {"slot 0", [](elf_context& ctx) { elf_special_section(ctx, 0); }, 20054},
        {"slot 26", [](elf_context& ctx) { elf_special_section(ctx, 26); }, 20054},
        {"a slot before loading",
         [](elf_context& ctx) {
             // The index has to be nonzero: an empty slot gives null even before loading, as
             // checked at the end of this test.
             ctx.special[elf_slot_symtab] = 1;
             elf_special_section(ctx, elf_slot_symtab);
         },
         20099},
        {"a section name before loading",
         [](elf_context& ctx) {
             std::string text;
             elf_section_name(ctx, text, 1);
         },
         20099},
    };
    // Holds two sections, section 0 and ".shstrtab", so index 1 is below the count and index 2 is
    // the first past it.
    const std::string image = image_of().build();
    for (const misuse_case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new reader per case, since a case may change the context. It is opened but not loaded,
        // so the section count is known while the sections are still empty.
        elf_test_reader r(image);
        ASSERT_TRUE(r.open());
        EXPECT_EQ(failure_message([&] { c.call(r.ctx); }), internal_error_message(c.number));
    }
    // Before loading, an empty slot and an index past the count are fine.
    elf_test_reader r(image);
    ASSERT_TRUE(r.open());
    EXPECT_EQ(elf_special_section(r.ctx, elf_slot_symtab), nullptr);
    std::string text = "kept";
    elf_section_name(r.ctx, text, 2);
    EXPECT_EQ(text, "kept");
}

TEST(ElfSections, LoadRefusesTablesTheImageCannotHold) {
    struct refuse_case {
        const char* what;
        std::function<void(elf_context&)> lie;
    };
    // These changes are made after open(), so header validation has already passed and the
    // loader's own checks must refuse the table. The offset UINT64_MAX - 8 tests for overflow:
    // adding the 80 bytes of two ELF32 headers wraps around to 71, which a plain comparison of the
    // sum would accept.
    const refuse_case cases[] = {
        {"no table", [](elf_context& ctx) { ctx.e_shoff = 0; }},
        {"a count far past the image", [](elf_context& ctx) { ctx.section_count = 0xFFFFFFFF; }},
        {"an offset past the image", [](elf_context& ctx) { ctx.e_shoff = UINT64_MAX - 8; }},
        {"entries below the standard size", [](elf_context& ctx) { ctx.e_shentsize = 8; }},
    };
    for (const refuse_case& c : cases) {
        SCOPED_TRACE(c.what);
        elf_test_reader r(image_of().build());
        ASSERT_TRUE(r.open());
        c.lie(r.ctx);
        EXPECT_FALSE(elf_load_sections(r.ctx));
        EXPECT_TRUE(r.ctx.sections.empty());
    }
}

TEST(ElfSections, SectionNames) {
    elf_image_builder b = image_of(false, true);
    b.add(section(".text", 1, "code"));
    elf_test_section lying = section(".data", 1, "data");
    // Far past the end of the name table. The lookup below then yields a text giving the absolute
    // offset, which is the table's offset plus this value, printed as 32 bits.
    lying.sh_name = 0x12345678;
    b.add(lying);
    elf_image_layout layout;
    elf_test_reader r(b.build(&layout));
    ASSERT_TRUE(r.load());
    ASSERT_TRUE(elf_slot_set(r.ctx.section_names));
    EXPECT_EQ(r.ctx.section_names.offset, layout.sh_offsets[3]);
    std::string text;
    elf_section_name(r.ctx, text, 1);
    EXPECT_EQ(text, ".text");
    elf_section_name(r.ctx, text, 3);
    EXPECT_EQ(text, ".shstrtab");
    elf_section_name(r.ctx, text, 2);
    char expected[32];
    std::snprintf(expected, sizeof expected, "bad offset %08x",
                  static_cast<unsigned>(layout.sh_offsets[3] + 0x12345678));
    EXPECT_EQ(text, expected);
    text = "kept";
    // Index 4 equals the section count, so the text is left alone instead of being cleared.
    elf_section_name(r.ctx, text, 4);
    EXPECT_EQ(text, "kept");

    elf_image_builder unnamed = image_of();
    unnamed.add(section(".text", 1, "code"));
    // Index 0 means no name table, even though build() still writes one. The section keeps a valid
    // sh_name, yet looking it up leaves the text untouched.
    unnamed.e_shstrndx = 0;
    elf_test_reader u(unnamed.build());
    ASSERT_TRUE(u.load());
    EXPECT_FALSE(elf_slot_set(u.ctx.section_names));
    elf_section_name(u.ctx, text, 1);
    EXPECT_EQ(text, "kept");
}

// An image whose only contents is a string area at offset 64.
struct string_image {
    std::string bytes;
    // Without sections the image is a bare ELF32 header of 52 bytes. Growing it to 64 gives the
    // strings a fixed start, which the offsets in the tests rely on.
    explicit string_image(const std::string& strings) {
        elf_image_builder b = image_of();
        b.section_table = false;
        bytes = b.build();
        bytes.resize(64, '\0');
        bytes += strings;
    }
};

TEST(ElfSections, ReadString) {
    const std::string n100(100, 'n');
    const std::string n250(250, 'm');
    const std::string n1023(1023, 'k');
    std::string n2000;
    // The repeating alphabet makes a piece that was lost, doubled or misplaced show up, which a
    // run of one letter would hide.
    for (int i = 0; i < 2000; ++i) n2000 += static_cast<char>('a' + i % 26);
    struct read_case {
        const char* what;
        std::string strings;
        uint64_t offset;
        bool complete;
        std::string text;
    };
    // A name is cut to 1,023 characters and still counts as complete, and the end of the input
    // ends a name just as a zero byte does. Offset 5000 can be sought to, so it gives an empty
    // name and true. An offset above the largest signed 64-bit value gives false and a text with
    // its low 32 bits, so UINT64_MAX - 3 prints as fffffffc.
    const read_case cases[] = {
        {"a short name", std::string("abc\0def\0", 8), 64, true, "abc"},
        {"a name inside the area", std::string("abc\0def\0", 8), 68, true, "def"},
        {"the empty name", std::string("\0abc", 4), 64, true, ""},
        {"100 bytes and a zero", n100 + std::string(1, '\0') + "zz", 64, true, n100},
        {"99 bytes and a zero", n100.substr(1) + std::string(1, '\0') + "zz", 64, true,
         n100.substr(1)},
        {"250 bytes and a zero", n250 + std::string(1, '\0'), 64, true, n250},
        {"1,023 bytes and a zero", n1023 + std::string(1, '\0') + "zz", 64, true, n1023},
        {"1,024 bytes and a zero: cut", n1023 + "y" + std::string(1, '\0'), 64, true, n1023},
        {"2,000 bytes and a zero: cut", n2000 + std::string(1, '\0'), 64, true,
         n2000.substr(0, 1023)},
        {"2,000 bytes running to the end of the input: cut", n2000, 64, true,
         n2000.substr(0, 1023)},
        {"a name running to the end of the input", "tail", 64, true, "tail"},
        {"200 bytes running to the end of the input", n250.substr(0, 200), 64, true,
         n250.substr(0, 200)},
        {"an offset past the end of the input", "abc", 5000, true, ""},
        {"an offset that does not fit", "abc", UINT64_MAX - 3, false, "bad offset fffffffc"},
        {"an offset past the largest seek", "abc", 0x8000000012345678, false,
         "bad offset 12345678"},
    };
    for (const read_case& c : cases) {
        SCOPED_TRACE(c.what);
        elf_test_reader r(string_image(c.strings).bytes);
        ASSERT_TRUE(r.open());
        // Reading a string must put the input back where it was; position 9 is away from both the
        // start and the strings, so a missing restore is noticed.
        linput_seek(r.input, 9, seek_set);
        std::string text = "old";
        EXPECT_EQ(elf_read_string(r.ctx, text, c.offset), c.complete);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(linput_seek(r.input, 0, seek_cur), 9);
    }
}

TEST(ElfSections, ReadStringFailingReadIsTruncated) {
    // A stream open only for writing fails every read without being at
    // its end.
    std::FILE* write_only = std::fopen("/dev/null", "w");
    ASSERT_NE(write_only, nullptr);
    linput* input = linput_from_stream(write_only);
    discarding_sink quiet;
    elf_context ctx;
    elf_init(ctx, input, quiet);
    std::string text = "old";
    // A failed read gives false and a placeholder, unlike the end of the input, which simply ends
    // the name.
    EXPECT_FALSE(elf_read_string(ctx, text, 0));
    EXPECT_EQ(text, "{truncated name}");
    elf_release(ctx);
    linput_close(input);
}

TEST(ElfSections, NameFromTable) {
    elf_test_reader r(string_image(std::string("\0foo\0bar\0", 9)).bytes);
    ASSERT_TRUE(r.open());
    // Both tables lie over the same nine bytes: symbol strings cover 64 to 72, dynamic strings 68
    // to 72, so name offset 1 gives "foo" in one and "bar" in the other.
    r.ctx.symbol_strings = {64, 9};
    r.ctx.dynamic_strings = {68, 5};
    struct name_case {
        const char* what;
        int kind;
        uint32_t offset;
        std::string text;
    };
    // A name offset must be below the table's size. Offset 8 is the closing zero and gives the
    // empty name, while 9 is refused and reported as 64 + 9 = 73, or 0x49. The last offset gives
    // 0x10000003F, of which the low 32 bits are printed.
    const name_case cases[] = {
        {"symbol strings", elf_symbol_strings, 1, "foo"},
        {"the empty name", elf_symbol_strings, 0, ""},
        {"the last byte", elf_symbol_strings, 8, ""},
        {"at the size", elf_symbol_strings, 9, "bad offset 00000049"},
        {"far out", elf_symbol_strings, 0xFFFFFFFF, "bad offset 0000003f"},
        {"dynamic strings", elf_dynamic_strings, 1, "bar"},
        {"dynamic strings at the size", elf_dynamic_strings, 5, "bad offset 00000049"},
        {"another kind", 3, 1, "{no string table}"},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = "old";
        elf_name_from_table(r.ctx, text, c.kind, c.offset);
        EXPECT_EQ(text, c.text);
    }
    // A slot wide enough that offset and name offset wrap around 2^64.
    r.ctx.symbol_strings = {UINT64_MAX - 1, UINT64_MAX};
    std::string text;
    elf_name_from_table(r.ctx, text, elf_symbol_strings, 4);
    EXPECT_EQ(text, "bad offset 00000002");
    // Either half being zero makes the slot absent: offset 0 with a size, or an offset with size
    // 0.
    for (elf_string_slot absent : {elf_string_slot{0, 9}, elf_string_slot{64, 0}}) {
        r.ctx.symbol_strings = absent;
        elf_name_from_table(r.ctx, text, elf_symbol_strings, 1);
        EXPECT_EQ(text, "{no string table}");
    }
}

TEST(ElfSections, SectionTypeNames) {
    const struct {
        uint32_t type;
        const char* name;
    } cases[] = {{sht_null, "NULL"}, {sht_symtab, "SYMTAB"}, {sht_rela, "RELA"},
                 {sht_dynamic, "DYNAMIC"}, {sht_rel, "REL"}, {sht_dynsym, "DYNSYM"},
                 {sht_strtab, "STRTAB"}, {0x12345, "UNKNOWN"}};
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two char pointers would compare
    // addresses.
    for (const auto& c : cases) EXPECT_STREQ(elf_section_type_name(c.type), c.name);
}

// Any field of any section header may lie: set each byte of the table in
// turn to 0xFF and load, then look every name up.
TEST(ElfSections, LyingSectionHeadersAreSafe) {
    for (bool is_64 : {false, true}) {
        // ELF32 big-endian and ELF64 little-endian, the two pairings that LinkAndNamePasses leaves
        // out.
        elf_image_builder b = image_of(is_64, !is_64);
        elf_strings strings;
        uint32_t foo = strings.add("foo");
        uint32_t str = b.add_strings(".strtab", strings);
        b.add_symbols(".symtab", sht_symtab, str, {{}, {foo}});
        // The literal links here and below count on the order of the adds: 4 is .dynsym, 1 is
        // .strtab and 2 is .symtab.
        b.add(section(".dynamic", sht_dynamic, "dynamic!", 4));
        b.add(section(".dynsym", sht_dynsym, some_symbols, 1));
        b.add(section(".symtab_shndx", sht_symtab_shndx, "1234", 2));
        b.add(section("verneed", sht_gnu_verneed, "v"));
        elf_image_layout layout;
        const std::string image = b.build(&layout);
        // The section header table ends the image, so this range covers the headers and nothing
        // else: 8 headers make 320 images in ELF32 and 512 in ELF64.
        for (size_t at = layout.shoff; at < image.size(); ++at) {
            SCOPED_TRACE(at);
            std::string lying = image;
            lying[at] = '\xFF';
            elf_test_reader r(lying);
            // Refusing the table is a valid outcome. If it loads, the lookups below must cope with
            // whatever the changed byte says.
            if (!r.load()) continue;
            std::string text;
            // Goes two indexes past the count to include the lookups that find no section.
            for (uint32_t i = 0; i < r.ctx.section_count + 2; ++i) elf_section_name(r.ctx, text, i);
            for (int kind : {elf_symbol_strings, elf_dynamic_strings})
                for (uint32_t offset : {0u, 1u, 0xFFFFFFFFu})
                    elf_name_from_table(r.ctx, text, kind, offset);
            for (int slot = 1; slot <= elf_slot_count; ++slot) elf_special_section(r.ctx, slot);
            // Lookups compare an index with the count, so a successful load must leave exactly
            // that many sections.
            EXPECT_EQ(r.ctx.sections.size(), r.ctx.section_count);
        }
    }
}

}  // namespace
