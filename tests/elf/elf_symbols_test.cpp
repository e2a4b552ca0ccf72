#include "elf/elf_symbols.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "elf/elf_image_builder.h"
#include "elf/elf_sections.h"
#include "elf/elf_session.h"
#include "runtime/output_writer.h"
#include "support/import_recorder.h"
#include "support/memory_input.h"
#include "support/message_recorder.h"
#include "support/run_failure.h"

namespace {

constexpr uint8_t stt_notype = 0;
constexpr uint8_t stt_func = 2;
constexpr uint8_t stt_file = 4;
constexpr uint8_t stb_global = 0x10;

// What the scans of one conversion share: the imports they deliver, the
// import stub recogniser's progress and the writer nothing is written to.
struct test_session {
    import_recorder imports;
    string_writer out;
    // Declared after the two members it is built from, since members are constructed in the order
    // of their declaration.
    elf_session session{imports, out};
};

// The deliveries from `first` on as import_recorder::text gives them,
// without the raw marks: the scan delivers every name raw, which is
// checked here once.
std::string delivered_since(const import_recorder& imports, size_t first) {
    // The copies go in with raw false, so text() leaves out the mark. An entry reads
    // dll:symbol=ordinal, with a blank between entries; symbol 16 with the name foo and no DLL
    // gives ":foo=16".
    import_recorder tail;
    for (size_t i = first; i < imports.imports.size(); ++i) {
        const recorded_import& item = imports.imports[i];
        EXPECT_TRUE(item.raw) << item.symbol;
        tail.add(item.dll, item.symbol, item.ordinal, false);
    }
    return tail.text();
}

// An image read the way the member driver reads it: identified, validated
// and its sections loaded, with messages recorded instead of printed. Its
// scans deliver to a session of its own unless one is shared.
struct loaded_image {
    linput* input;
    elf_context ctx;
    bool loaded = false;
    message_recorder reported;  // what the readers reported
    test_session own;
    // Refers to own or to the session passed in. A session passed in has to outlive this object,
    // because ctx.session points into it.
    test_session& shared;

    explicit loaded_image(const std::string& image, test_session* session = nullptr)
        : input(linput_over_bytes(image)), shared(session ? *session : own) {
        elf_init(ctx, input, reported);
        ctx.session = &shared.session;
        loaded = elf_identify(ctx) && elf_validate_header(ctx) && elf_load_sections(ctx);
    }
    ~loaded_image() {
        elf_release(ctx);
        linput_close(input);
    }
    loaded_image(const loaded_image&) = delete;
    loaded_image& operator=(const loaded_image&) = delete;

    int64_t position() const { return linput_seek(input, 0, seek_cur); }

    // Scans the table in the slot; returns the imports it delivered, as
    // delivered_since gives them. The scan reports only `report`, as a
    // transcript of the messages it adds, and writes nothing.
    std::string scan(int slot, int kind, const std::string& report = "") {
        const elf_section* table = elf_special_section(ctx, slot);
        if (!table) {
            ADD_FAILURE() << "no table in slot " << slot;
            return {};
        }
        return scan(*table, kind, report);
    }
    std::string scan(const elf_section& table, int kind, const std::string& report = "") {
        const size_t first = shared.imports.imports.size();
        const size_t seen = reported.messages.size();
        taken = elf_scan_symbols(ctx, table, kind);
        message_recorder added;
        added.messages.assign(reported.messages.begin() + static_cast<std::ptrdiff_t>(seen),
                              reported.messages.end());
        EXPECT_EQ(added.transcript(), report);
        EXPECT_EQ(shared.out.written, "");
        return delivered_since(shared.imports, first);
    }
    uint64_t taken = 0;
};

// The warning of a read that stopped at image offset `at`.
std::string read_error_at(uint64_t at) {
    return "Warning: Bad file structure or read error (offset " + std::to_string(at) + ")\n";
}

class ElfSymbols : public ::testing::Test {};

// st_info holds the binding in its high four bits and the type in its low four: a global function
// is 0x10 | 2 = 0x12.
elf_test_symbol named(uint32_t st_name, uint8_t type = stt_func, uint16_t shndx = 1) {
    elf_test_symbol s;
    s.st_name = st_name;
    s.st_info = static_cast<uint8_t>(stb_global | type);
    s.st_shndx = shndx;
    return s;
}

// st_name and the binding bits are not set, so a name offered for such a symbol has to come from
// its section or be empty.
elf_test_symbol unnamed(uint8_t type, uint16_t shndx) {
    elf_test_symbol s;
    s.st_info = type;
    s.st_shndx = shndx;
    return s;
}

// An image with .text, .strtab and .symtab (sections 1 to 3) holding a null
// symbol and one symbol per name, in order.
std::string image_with_names(const std::vector<std::string>& names, bool is_64 = false,
                             bool big_endian = false) {
    elf_image_builder b;
    b.is_64 = is_64;
    b.big_endian = big_endian;
    elf_test_section text;
    text.name = ".text";
    text.sh_type = 1;
    text.contents = std::string(4, '\0');
    b.add(text);
    elf_strings strings;
    // The inner braces make one element, the null symbol, and not an empty list. The name at
    // position i of names thus becomes symbol i + 1, which is the number seen in the delivered
    // text.
    std::vector<elf_test_symbol> symbols{{}};
    for (const std::string& name : names) symbols.push_back(named(strings.add(name)));
    uint32_t strtab = b.add_strings(".strtab", strings);
    b.add_symbols(".symtab", sht_symtab, strtab, symbols);
    return b.build();
}

// ---------------------------------------------------------------------------
// Entry counts come from the bytes that exist, not from sh_size.

struct entry_count_case {
    const char* what;
    uint32_t sh_type;
    uint64_t sh_offset;
    uint64_t sh_size;
    uint64_t sh_entsize;
    bool has_follower;
    uint64_t follower_offset;
    uint64_t expected;
};

constexpr uint64_t count_image_size = 400;

// The readable bytes end at the first of three limits: the claimed size, the image end at 400, or
// the start of the next section if that is not before the table. From 100 to a next section at 140
// there are 40 bytes, and 40 / 16 gives 2 whole entries. With a claimed size of 1000 the image end
// leaves 300 bytes, so 18 entries. An entry size of 0 makes the count one of bytes.
const entry_count_case entry_count_cases[] = {
    {"sh_size over sh_entsize", sht_symtab, 100, 160, 16, true, 300, 10},
    {"cut where the next section's data starts", sht_symtab, 100, 100, 16, true, 140, 2},
    {"a next section before the table does not cut", sht_symtab, 100, 64, 16, true, 50, 4},
    {"a next section at the image end does not cut", sht_symtab, 100, 400, 16, true, 400, 18},
    {"a next section at the table's own offset leaves nothing", sht_symtab, 100, 64, 16, true, 100, 0},
    {"the last section is cut at the image end", sht_symtab, 100, 1000, 16, false, 0, 18},
    {"a partial entry does not count", sht_dynsym, 100, 40, 16, false, 0, 2},
    {"sh_entsize 0 counts bytes", sht_symtab, 100, 40, 0, false, 0, 40},
    {"sh_entsize 0 counts only readable bytes", sht_symtab, 390, 40, 0, false, 0, 10},
    {"SHT_NOBITS has no entries", sht_nobits, 100, 160, 16, false, 0, 0},
    {"sh_offset at the image end", sht_symtab, 400, 160, 16, false, 0, 0},
    {"sh_offset near 2^64", sht_symtab, UINT64_MAX, 160, 16, false, 0, 0},
    {"sh_size near 2^64", sht_symtab, 100, UINT64_MAX, 24, false, 0, 12},
    {"sh_entsize near 2^64", sht_symtab, 100, 160, UINT64_MAX, false, 0, 0},
};

TEST_F(ElfSymbols, EntryCountFollowsTheReadableBytes) {
    for (const auto& c : entry_count_cases) {
        SCOPED_TRACE(c.what);
        elf_context ctx;
        ctx.image_size = count_image_size;
        ctx.sections.resize(c.has_follower ? 3 : 2);
        elf_section& table = ctx.sections[1];
        table.index = 1;
        table.sh_type = c.sh_type;
        table.sh_offset = c.sh_offset;
        table.sh_size = c.sh_size;
        table.sh_entsize = c.sh_entsize;
        if (c.has_follower) ctx.sections[2].sh_offset = c.follower_offset;
        EXPECT_EQ(elf_symbol_entry_count(ctx, table), c.expected);
    }
}

// ---------------------------------------------------------------------------
// Both layouts, both byte orders.

TEST_F(ElfSymbols, ReadsBothLayoutsInBothByteOrders) {
    for (bool is_64 : {false, true})
        for (bool big_endian : {false, true}) {
            SCOPED_TRACE(std::string(is_64 ? "64-bit" : "32-bit") + (big_endian ? " MSB" : " LSB"));
            elf_image_builder b;
            b.is_64 = is_64;
            b.big_endian = big_endian;
            elf_test_symbol s;
            s.st_name = 0x01020304;
            s.st_value = is_64 ? 0x1122334455667788 : 0x11223344;
            s.st_size = is_64 ? 0x99AABBCCDDEEFF00 : 0x99AABBCC;
            s.st_info = 0x1A;
            s.st_other = 0x03;
            s.st_shndx = 0xABCD;
            b.add_symbols(".symtab", sht_symtab, 0, {s});
            loaded_image image(b.build());
            ASSERT_TRUE(image.loaded);
            ASSERT_TRUE(elf_seek(image.ctx, image.ctx.sections[1].sh_offset));
            elf_symbol r{};
            ASSERT_TRUE(elf_read_symbol(image.ctx, r));
            EXPECT_EQ(r.st_name, s.st_name);
            EXPECT_EQ(r.st_value, s.st_value);
            EXPECT_EQ(r.st_size, s.st_size);
            EXPECT_EQ(r.st_info, s.st_info);
            EXPECT_EQ(r.st_other, s.st_other);
            EXPECT_EQ(r.st_shndx, s.st_shndx);
            EXPECT_EQ(r.type, 0x0A);
            EXPECT_EQ(static_cast<uint64_t>(image.position()),
                      image.ctx.sections[1].sh_offset + b.symbol_size());

            // One byte short of a record: warning 19 and false.
            image.reported.messages.clear();
            ASSERT_TRUE(elf_seek(image.ctx, image.ctx.image_size - b.symbol_size() + 1));
            EXPECT_FALSE(elf_read_symbol(image.ctx, r));
            EXPECT_EQ(image.reported.transcript(), read_error_at(image.ctx.image_size));
        }
}

// ---------------------------------------------------------------------------
// Section indices, SHN_XINDEX and its companion tables.

struct section_index_case {
    const char* what;
    uint16_t st_shndx;
    bool companion;
    std::vector<uint32_t> entries;  // the companion's contents
    uint64_t number;                // the record's number in its table
    uint32_t expected;
    const char* out;
    bool big_endian = false;
    std::optional<uint64_t> companion_offset = {};
    std::optional<uint64_t> companion_size = {};
};

const section_index_case section_index_cases[] = {
    {"an ordinary index", 5, false, {}, 1, 5, ""},
    {"the last ordinary index", 0xFEFF, false, {}, 1, 0xFEFF, ""},
    {"SHN_LORESERVE", 0xFF00, false, {}, 1, 0, ""},
    {"SHN_ABS", 0xFFF1, false, {}, 1, 0, ""},
    {"SHN_COMMON", 0xFFF2, false, {}, 1, 0, ""},
    {"SHN_XINDEX read from the companion", 0xFFFF, true, {0, 1, 70000}, 2, 70000, ""},
    {"SHN_XINDEX big-endian", 0xFFFF, true, {0, 0x00012345}, 1, 0x00012345, "", true},
    {"SHN_XINDEX whose entry is 0", 0xFFFF, true, {0, 0, 3}, 1, 0,
     "Warning: Illegal section indirect index for symbol 1\n"},
    {"SHN_XINDEX just past the companion", 0xFFFF, true, {0, 1, 2}, 3, 0,
     "Warning: Illegal section indirect index for symbol 3\n"},
    {"SHN_XINDEX without a companion", 0xFFFF, false, {}, 7, 0,
     "Warning: Illegal section indirect index for symbol 7\n"},
    {"SHN_XINDEX with a companion at offset 0", 0xFFFF, true, {0, 9}, 1, 0,
     "Warning: Illegal section indirect index for symbol 1\n", false, 0},
    {"SHN_XINDEX with an entry past the image", 0xFFFF, true, {0, 9}, 500, 0,
     "Warning: Bad file structure or read error (offset 2068)\n"
     "Warning: Illegal section indirect index for symbol 500\n", false, {}, 4000},
};

TEST_F(ElfSymbols, ResolvesSectionIndices) {
    for (const auto& c : section_index_cases) {
        SCOPED_TRACE(c.what);
        elf_image_builder b;
        b.big_endian = c.big_endian;
        uint32_t symtab = b.add_symbols(".symtab", sht_symtab, 0, {{}});
        if (c.companion) {
            elf_test_section shndx;
            shndx.name = ".symtab_shndx";
            shndx.sh_type = sht_symtab_shndx;
            shndx.sh_link = symtab;
            shndx.sh_entsize = 4;
            for (uint32_t e : c.entries) shndx.contents += uint_bytes(e, 4, c.big_endian);
            shndx.sh_offset = c.companion_offset;
            shndx.sh_size = c.companion_size;
            b.add(shndx);
        }
        loaded_image image(b.build());
        ASSERT_TRUE(image.loaded);
        // Records before the one under test are empty; only its number in
        // the static table matters.
        image.ctx.symbols.resize(c.number + 1);
        image.ctx.static_symbol_count = c.number + 1;
        image.reported.messages.clear();  // the tables link no strings
        const int64_t before = image.position();
        const uint32_t resolved = elf_resolve_section_index(image.ctx, c.number, c.st_shndx);
        EXPECT_EQ(resolved, c.expected);
        EXPECT_EQ(image.reported.transcript(), c.out);
        EXPECT_EQ(image.position(), before);
    }
}


TEST_F(ElfSymbols, DynamicRecordsUseTheDynamicCompanion) {
    elf_image_builder b;
    uint32_t symtab = b.add_symbols(".symtab", sht_symtab, 0, {{}});
    uint32_t dynsym = b.add_symbols(".dynsym", sht_dynsym, 0, {{}});
    for (uint32_t link : {symtab, dynsym}) {
        // The companions get no name: each is matched to its symbol table by sh_link. Their
        // entries are 0, 11, 21 for table 1 and 0, 12, 22 for table 2, so a result tells which of
        // them was read.
        elf_test_section shndx;
        shndx.sh_type = sht_symtab_shndx;
        shndx.sh_link = link;
        shndx.sh_entsize = 4;
        for (uint32_t e : {0u, 10u + link, 20u + link}) shndx.contents += uint_bytes(e, 4, false);
        b.add(shndx);
    }
    loaded_image image(b.build());
    ASSERT_TRUE(image.loaded);
    // Two static records, then three dynamic ones: list position 4 is
    // number 2 of the dynamic table.
    image.ctx.symbols.resize(5);
    image.ctx.static_symbol_count = 2;
    image.reported.messages.clear();  // the tables link no strings
    uint32_t resolved[5] = {};
    // Position 1 is static number 1 and gives 11. Position 4 is number 4 - 2 = 2 of the dynamic
    // table and gives 22. Position 2 is dynamic number 0, whose entry is 0, so it gives the
    // warning, which shows the number within the table and not the position in the list.
    for (uint64_t i : {1, 4, 2}) resolved[i] = elf_resolve_section_index(image.ctx, i, 0xFFFF);
    EXPECT_EQ(resolved[1], 10u + symtab);
    EXPECT_EQ(resolved[4], 20u + dynsym);
    EXPECT_EQ(resolved[2], 0u);
    EXPECT_EQ(image.reported.transcript(),
              "Warning: Illegal section indirect index for symbol 0\n");
}

// ---------------------------------------------------------------------------
// The scan: which names reach the recogniser and the session's imports.

TEST_F(ElfSymbols, OffersNamesByTheRules) {
    elf_image_builder b;
    elf_test_section text;
    text.name = ".text";
    text.sh_type = 1;
    text.contents = "code";
    uint32_t text_index = b.add(text);
    elf_strings strings;
    auto name = [&](const char* t, uint8_t type = stt_func) { return named(strings.add(t), type); };
    std::vector<elf_test_symbol> symbols{
        {},                                           // 0: never offered
        unnamed(stt_section, static_cast<uint16_t>(text_index)),  // 1: ".text"
        name("$d", stt_notype),                       // 2: mapping symbols are dropped
        name("$x", stt_notype),                       // 3
        name("$d.x"),                                 // 4: offered
        name("$"),                                    // 5: offered
        name(".directive"),                           // 6: dropped
        name("StubCode"),                             // 7: dropped
        name("StubCode2"),                            // 8: offered
        unnamed(stt_file, 0xFFF1),                    // 9: unnamed STT_FILE: the empty name
        unnamed(stt_notype, 1),                       // 10: the empty name as well
        name("\"_._.helper"),                         // 11: dropped
        unnamed(stt_section, 0),                      // 12: no section: the empty name
        unnamed(stt_section, 99),                     // 13: no such section: the empty name
        named(5000),                                  // 14: past the string table
        name(""),                                     // 15: an empty string: the empty name
        name("foo"),                                  // 16
    };
    uint32_t strtab = b.add_strings(".strtab", strings);
    b.add_symbols(".symtab", sht_symtab, strtab, symbols);
    std::string bytes = b.build();
    loaded_image image(bytes);
    ASSERT_TRUE(image.loaded);
    std::string out = image.scan(elf_slot_symtab, elf_static_symbols);
    char bad_offset[64];
    std::snprintf(bad_offset, sizeof bad_offset, " :bad offset %08x=14 ",
                  static_cast<unsigned>(image.ctx.symbol_strings.offset + 5000));
    // Ordinary symbols go without a DLL name.
    EXPECT_EQ(out, std::string(":.text=1 :$d.x=4 :$=5 :StubCode2=8 :=9 :=10 :=12 :=13") +
                       bad_offset + ":=15 :foo=16");
    EXPECT_EQ(image.taken, symbols.size());
    // Every record stands in the list, the dropped ones too, and keeps
    // its st_name, from which its name is read again.
    ASSERT_EQ(image.ctx.symbols.size(), symbols.size());
    EXPECT_EQ(image.ctx.static_symbol_count, symbols.size());
    for (size_t i = 0; i < symbols.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(image.ctx.symbols[i].st_name, symbols[i].st_name);
    }
    EXPECT_EQ(elf_symbol_name(image.ctx, 2), "$d");
    EXPECT_EQ(elf_symbol_name(image.ctx, 16), "foo");
}

TEST_F(ElfSymbols, SectionSymbolsWithoutSectionNamesAreOfferedEmpty) {
    elf_image_builder b;
    // A section symbol takes its name from its section, as .text does in the case above. Without a
    // name table there is none to take, yet the symbol is still offered, with the empty name.
    b.shstrtab = false;
    elf_test_section text;
    text.sh_type = 1;
    text.contents = "code";
    uint32_t text_index = b.add(text);
    elf_strings strings;
    uint32_t foo = strings.add("foo");
    uint32_t strtab = b.add_strings("", strings);
    b.add_symbols("", sht_symtab, strtab,
                  {{}, unnamed(stt_section, static_cast<uint16_t>(text_index)), named(foo)});
    loaded_image image(b.build());
    ASSERT_TRUE(image.loaded);
    EXPECT_EQ(image.scan(elf_slot_symtab, elf_static_symbols),
              ":=1 :foo=2");
}

TEST_F(ElfSymbols, RecogniserSeesNamesBetweenTheDropRules) {
    // Mapping symbols are dropped before the recogniser sees them; quoted
    // helper names only after it, so one can be an imported name.
    loaded_image image(image_with_names({"theImportedSymbol", "$d", "\"_._.x", "#<DLL>lib:5",
                                         "\"_._.y", "bar"}));
    ASSERT_TRUE(image.loaded);
    // After theImportedSymbol, the next name the recogniser sees is the imported one, and
    // #<DLL>lib:5 adds the library and the ordinal. The $d between them does not disturb this. The
    // second quoted name follows no such marker and is dropped, so the 5 here is the ordinal from
    // the description and not that symbol's number.
    EXPECT_EQ(image.scan(elf_slot_symtab, elf_static_symbols), "lib:\"_._.x=5 :bar=6");
}

TEST_F(ElfSymbols, DescriptionRunsOnIntoTheNextTable) {
    // The members of one conversion share its session.
    test_session conversion;
    loaded_image first(image_with_names({"one", "theImportedSymbol"}, true, false), &conversion);
    loaded_image second(image_with_names({"Foo", "two", "#<DLL>next:1F"}, false, true),
                        &conversion);
    ASSERT_TRUE(first.loaded);
    ASSERT_TRUE(second.loaded);
    EXPECT_EQ(first.scan(elf_slot_symtab, elf_static_symbols), ":one=1");
    // The first image ends with the marker, so Foo, the first name of the second image, becomes
    // the imported one. The name two comes before the description and still goes out as an
    // ordinary symbol. The ordinal is hexadecimal: 1F is 31.
    EXPECT_EQ(second.scan(elf_slot_symtab, elf_static_symbols), ":two=2 next:Foo=31");
}

TEST_F(ElfSymbols, LongNamesAreCutAtTheNameLimit) {
    // 200 symbols share one name of 3000 characters: each is offered, and
    // read again, as its first 1,023.
    elf_image_builder b;
    elf_strings strings;
    const std::string long_name(3000, 'x');
    uint32_t at = strings.add(long_name);
    std::vector<elf_test_symbol> symbols(201, named(at));
    symbols[0] = {};
    uint32_t strtab = b.add_strings(".strtab", strings);
    b.add_symbols(".symtab", sht_symtab, strtab, symbols);
    loaded_image image(b.build());
    ASSERT_TRUE(image.loaded);
    std::string out = image.scan(elf_slot_symtab, elf_static_symbols);
    const std::string cut = long_name.substr(0, 1023);
    std::string expected;
    for (int i = 1; i <= 200; ++i)
        expected += (i > 1 ? " :" : ":") + cut + "=" + std::to_string(i);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(elf_symbol_name(image.ctx, 200), cut);
}

// An image with a two-record .symtab and a three-record .dynsym, each with
// its own string table.
std::string image_with_both_tables() {
    elf_image_builder b;
    b.is_64 = true;
    elf_strings strings;
    uint32_t s1 = strings.add("s1");
    elf_strings dynamic;
    uint32_t d1 = dynamic.add("d1");
    uint32_t d2 = dynamic.add("d2");
    uint32_t strtab = b.add_strings(".strtab", strings);
    b.add_symbols(".symtab", sht_symtab, strtab, {{}, named(s1)});
    uint32_t dynstr = b.add_strings(".dynstr", dynamic);
    b.add_symbols(".dynsym", sht_dynsym, dynstr, {{}, named(d1), named(d2)});
    return b.build();
}

TEST_F(ElfSymbols, StaticRecordsPrecedeDynamicOnes) {
    for (bool static_first : {true, false}) {
        SCOPED_TRACE(static_first ? "static table first" : "dynamic table first");
        loaded_image image(image_with_both_tables());
        ASSERT_TRUE(image.loaded);
        // Deliveries follow the order of the scans, but the list does not: static records scanned
        // second go in before the dynamic ones already there. So s1 stands at position 1 and d1 at
        // 3 either way.
        if (static_first) image.scan(elf_slot_symtab, elf_static_symbols);
        image.scan(elf_slot_dynsym, elf_dynamic_symbols);
        EXPECT_EQ(image.taken, 3u);
        if (!static_first) image.scan(elf_slot_symtab, elf_static_symbols);
        EXPECT_EQ(delivered_since(image.shared.imports, 0),
                  static_first ? ":s1=1 :d1=1 :d2=2" : ":d1=1 :d2=2 :s1=1");
        ASSERT_EQ(image.ctx.symbols.size(), 5u);
        EXPECT_EQ(image.ctx.static_symbol_count, 2u);
        // Positions 0 and 2 are the null records of the two tables. Names are read again from the
        // string table of the part a position falls in, so a wrong static_symbol_count would look
        // d1 up in .strtab.
        const char* expected[] = {"", "s1", "", "d1", "d2"};
        for (uint64_t i = 1; i < 5; ++i)
            if (i != 2) {
                EXPECT_EQ(elf_symbol_name(image.ctx, i), expected[i]);
            }
    }
}

TEST_F(ElfSymbols, TablesWithoutEntriesYieldNothing) {
    elf_image_builder b;
    elf_strings strings;
    uint32_t foo = strings.add("foo");
    uint32_t strtab = b.add_strings(".strtab", strings);
    b.add_symbols(".symtab", sht_symtab, strtab, {{}, named(foo)});
    elf_image_layout layout;
    std::string bytes = b.build(&layout);
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant == 0 ? "SHT_NOBITS" : "offset at the image end");
        loaded_image image(bytes);
        ASSERT_TRUE(image.loaded);
        elf_section table = image.ctx.sections[2];
        if (variant == 0) table.sh_type = sht_nobits;
        else table.sh_offset = image.ctx.image_size;
        image.taken = 99;
        EXPECT_EQ(image.scan(table, elf_static_symbols), "");
        EXPECT_EQ(image.taken, 0u);
        EXPECT_TRUE(image.ctx.symbols.empty());
    }
}

TEST_F(ElfSymbols, ZeroEntrySizeRereadsFromTheTableStart) {
    // With sh_entsize 0 every batch starts at sh_offset again, so the scan
    // takes as many records as the table has readable bytes.
    elf_image_builder b;
    elf_strings strings;
    uint32_t foo = strings.add("foo");
    uint32_t strtab = b.add_strings(".strtab", strings);
    elf_test_section symtab;
    symtab.name = ".symtab";
    symtab.sh_type = sht_symtab;
    symtab.sh_link = strtab;
    symtab.contents = b.symbol_bytes({{}, named(foo), named(foo)});
    b.add(symtab);
    loaded_image image(b.build());
    ASSERT_TRUE(image.loaded);
    // The last batch runs out at the image end.
    image.scan(elf_slot_symtab, elf_static_symbols, read_error_at(image.ctx.image_size));
    EXPECT_EQ(image.taken, 48u);
    EXPECT_EQ(image.ctx.symbols.size(), 48u);
    EXPECT_EQ(elf_symbol_name(image.ctx, 1), "foo");

    // No record fits at sh_offset: nothing at all.
    elf_section at_end = image.ctx.sections[2];
    at_end.sh_offset = image.ctx.image_size - 8;
    at_end.sh_size = 8;
    image.taken = 99;
    EXPECT_EQ(image.scan(at_end, elf_static_symbols), "");
    EXPECT_EQ(image.taken, 0u);
    EXPECT_EQ(image.ctx.symbols.size(), 48u);
}

TEST_F(ElfSymbols, ShortReadEndsTheBatch) {
    // sh_entsize 8 below the 16-byte layout, in the image's last 40 bytes:
    // five entries by count, but records read back to back run out.
    loaded_image image(image_with_names({"foo"}));
    ASSERT_TRUE(image.loaded);
    elf_section table = image.ctx.sections[3];
    table.sh_offset = image.ctx.image_size - 40;
    table.sh_size = 40;
    table.sh_entsize = 8;
    ASSERT_EQ(elf_symbol_entry_count(image.ctx, table), 5u);
    const int64_t before = image.position();
    // Batches at +0 (2 records), +16 (1), +24 (1), +32 (none), each ended
    // by a short read at the image end; the session prints only the first.
    image.scan(table, elf_static_symbols, read_error_at(image.ctx.image_size));
    EXPECT_TRUE(image.shared.session.read_error_reported);
    EXPECT_EQ(image.taken, 4u);
    EXPECT_EQ(image.position(), before);
}

TEST_F(ElfSymbols, ConsistencyChecks) {
    struct check {
        const char* what;
        int number;
        std::function<void(elf_context&)> code;
    };
    const check checks[] = {
        {"name of a record outside the list", 20086,
         [](elf_context& ctx) { elf_symbol_name(ctx, 2); }},
        {"section index of a record outside the list", 20088,
         [](elf_context& ctx) { elf_resolve_section_index(ctx, 2, 1); }},
        {"a static count larger than the list", 20133,
         [](elf_context& ctx) {
             ctx.static_symbol_count = 3;
             elf_symbol_name(ctx, 0);
         }},
        {"a table kind other than 1, 2 or 3", 20098,
         [](elf_context& ctx) { elf_scan_symbols(ctx, ctx.sections[3], 4); }},
    };
    for (const auto& c : checks) {
        SCOPED_TRACE(c.what);
        loaded_image image(image_with_names({"foo"}));
        ASSERT_TRUE(image.loaded);
        // Two records make 2 the first number outside the list. Each check gets an image of its
        // own, because the third one spoils the static count.
        image.ctx.symbols.resize(2);
        image.ctx.static_symbol_count = 2;
        EXPECT_EQ(failure_message([&] { c.code(image.ctx); }), internal_error_message(c.number));
    }
}

}  // namespace
