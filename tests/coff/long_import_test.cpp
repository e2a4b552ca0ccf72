#include "coff/long_import.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "coff/descriptor_names.h"
#include "coff_object_builder.h"
#include "support/byte_writer.h"
#include "support/import_recorder.h"
#include "support/message_recorder.h"
#include "extended_reading.h"
#include "terminated_import_check.h"

namespace {

// The layout GNU dlltool (i686) gives one import: a jump stub in .text
// defining the symbol, the address-table slot in .idata$5 with the __imp_
// symbol, and the undefined descriptor symbol naming the DLL.
object_layout import_layout(const std::string& symbol, const std::string& dll_symbol, uint32_t entry) {
    object_layout layout;
    layout.sections = {{".text", bytes{0xFF, 0x25, 0, 0, 0, 0, 0x90, 0x90}},
                     {".idata$5", little_u32(entry)},
                     {".idata$4", little_u32(entry)}};
    layout.symbols = {{".text", 1, local}, {symbol, 1}, {"__imp_" + symbol, 2}, {dll_symbol, 0}};
    return layout;
}

bytes import_member(const std::string& symbol, const std::string& dll_symbol, uint32_t entry) {
    return build(import_layout(symbol, dll_symbol, entry));
}

// Offset of section i's PointerToRawData field.
size_t raw_pointer_at(size_t i) { return 20 + 40 * i + 20; }

bytes with_u32(const bytes& b, size_t at, uint32_t v) { return with_uint(b, at, v, 4); }
bytes with_u16(const bytes& b, size_t at, uint16_t v) { return with_uint(b, at, v, 2); }

struct parse_result {
    std::string reported;   // what the COFF readers reported
    std::string delivered;  // the imports handed over, as import_recorder::text
    needs_extended needs;   // what -x would have read
};

// Parses a heap copy of exactly the member's bytes, so that the address
// sanitizer catches any read past them.
parse_result parse(const bytes& member, size_t size) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size == 0 ? 1 : size]);
    if (size > 0) std::memcpy(copy.get(), member.data(), size);
    message_recorder reported;
    import_recorder imports;
    terminated_import_check checked(imports);
    coff_reader reader;
    coff_reader_init(reader);
    needs_extended needs;
    parse_long_import(reader, copy.get(), static_cast<int64_t>(size), checked, reported, needs);
    coff_reader_release(reader);
    return {reported.transcript(), imports.text(), needs};
}

parse_result parse(const bytes& member) { return parse(member, member.size()); }

TEST(LongImport, DllNameReduction) {
    const struct {
        const char* symbol;
        const char* dll;  // nullptr: no rule applies, the name stays
    } cases[] = {
        {"_head_EPOC32_RELEASE_ARMI_UREL_EUSER_lib", "EUSER"},
        {"_head_EPOC32_RELEASE_THUMB_UREL_LIBC_LIB", "C"},
        {"_head_libfoo_a", "foo_a"},
        {"__IMPORT_DESCRIPTOR_zlib1", "zlib1"},
        {"__head____widget_lib", "widget"},
        {"__head_libfoo_a", nullptr},
        // Prefixes, path words and the suffix in any letter case.
        {"_HEAD_epoc32_release_marm_rel_estlib_lib", "estlib"},
        {"__import_descriptor_KERNEL32_LIB", "KERNEL32"},
        {"__HEAD____Gadget_Lib", "Gadget"},
        // Words are plain prefixes, tried in table order; ARMI before ARM.
        {"_head_ARMADA", "ADA"},
        {"_head_ARM4ARMIARMX", "X"},
        {"_head_UNICODE_RELEASEfoo", "foo"},
        {"_head___EPOC32__", ""},
        {"_head_", ""},
        {"_head__lib", ""},  // leading '_' go first, then LIB: nothing left
        {"__IMPORT_DESCRIPTOR_", ""},
        {"__IMPORT_DESCRIPTOR__lib", ""},
        {"__IMPORT_DESCRIPTOR_lib", "lib"},          // no '_' before it: no suffix
        {"__IMPORT_DESCRIPTOR_a_lib_lib", "a_lib"},  // the suffix comes off once
        {"_head_EPOC32", ""},
        {"zlib1.dll", nullptr},
        {"", nullptr},
        {"_hea", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        char name[1024];
        std::strcpy(name, c.symbol);
        bool reduced = long_import_reduce_dll_name(name);
        EXPECT_EQ(reduced, c.dll != nullptr);
        EXPECT_STREQ(name, c.dll ? c.dll : c.symbol);
    }
}

object_layout with_idata5(object_layout layout, std::vector<section_layout> sections) {
    layout.sections = std::move(sections);
    layout.symbols[1].section = 1;
    layout.symbols[2].section = 1;
    return layout;
}

object_layout with_symbols(object_layout layout, std::vector<symbol_layout> symbols) {
    layout.symbols = std::move(symbols);
    return layout;
}

TEST(LongImport, Members) {
    const object_layout foo = import_layout("_foo", "_head_libbar_a", 0x8000000C);
    object_layout big = foo;
    big.machine = 0x0500;  // SH, big-endian
    big.big = true;
    const std::string long_name(2000, 'a');
    const std::string long_dll = "__IMPORT_DESCRIPTOR_" + std::string(1100, 'd');
    struct member_case {
        const char* what;
        bytes member;
        std::string delivered;  // "dll:symbol=ordinal", as import_recorder::text
        std::string reported;
    };
    const member_case cases[] = {
        {"by ordinal", build(foo), "bar_a:_foo=12", ""},
        {"by name", import_member("_foo", "_head_libbar_a", 0x0000000C), "", ""},
        {"ordinal 0", import_member("_foo", "_head_libbar_a", 0x80000000), "", ""},
        {"largest ordinal", import_member("_foo", "_head_libbar_a", 0xFFFFFFFF),
         "bar_a:_foo=2147483647", ""},
        {"big-endian object", build(big), "bar_a:_foo=12", ""},
        {"decorated __imp_ name first",
         build(with_symbols(foo, {{"__imp__foo@4", 2}, {"_foo@4", 1}, {"_head_libbar_a", 0}})),
         "bar_a:_foo@4=12", ""},
        {"fastcall", import_member("@fast@12", "_head_libbar_a", 0x80000001), "bar_a:@fast@12=1",
         ""},
        // The prefix is matched in its letter case only.
        {"__IMP_ stays", build(with_symbols(foo, {{"__IMP__foo", 2}, {"_head_libbar_a", 0}})),
         "bar_a:__IMP__foo=12", ""},
        {"name empty after __imp_",
         build(with_symbols(foo, {{"__imp_", 2}, {"_real", 1}, {"_head_libbar_a", 0}})),
         "bar_a:_real=12", ""},
        {"local symbols are passed over",
         build(with_symbols(foo, {{"_static", 1, local}, {"_undef", 0, local}, {"_foo", 1},
                                  {"_head_libbar_a", 0}})),
         "bar_a:_foo=12", ""},
        {"the last undefined external names the DLL",
         build(with_symbols(foo, {{"_foo", 1}, {"_head_libone_a", 0}, {"_defined", 1},
                                  {"__IMPORT_DESCRIPTOR_two", 0}})),
         "two:_foo=12", ""},
        // Delivered with an empty DLL name, for the sink to refuse.
        {"no DLL symbol", build(with_symbols(foo, {{"_foo", 1}, {"_bar", 2}})), ":_foo=12", ""},
        // The record that gives the symbol name cannot give the DLL name.
        {"only an undefined external", build(with_symbols(foo, {{"_head_libbar_a", 0}})),
         ":_head_libbar_a=12", ""},
        {"unknown descriptor", import_member("_foo", "__head_libfoo_a", 0x8000000C),
         "__head_libfoo_a:_foo=12", "UNKNOWN IMPORT DESC: __head_libfoo_a\n"},
        {"every unknown descriptor is told",
         build(with_symbols(foo, {{"_foo", 1}, {"one", 0}, {"two", 0}})), "two:_foo=12",
         "UNKNOWN IMPORT DESC: one\nUNKNOWN IMPORT DESC: two\n"},
        {"two 4-byte .idata$5: the first",
         build(with_idata5(foo, {{".idata$5", little_u32(0x80000003)},
                                 {".idata$5", little_u32(0x80000004)}})),
         "bar_a:_foo=3", ""},
        // The 8-byte slot is passed over even where its low half would read
        // as an ordinal.
        {"8-byte .idata$5",
         build(with_idata5(foo, {{".idata$5", {0x03, 0, 0, 0x80, 0, 0, 0, 0x80}}})), "", ""},
        {"8-byte slot, then a 4-byte one",
         build(with_idata5(foo, {{".idata$5", {0x03, 0, 0, 0x80, 0, 0, 0, 0x80}},
                                 {".idata$5", little_u32(0x80000004)}})),
         "bar_a:_foo=4", ""},
        {"name in another case", build(with_idata5(foo, {{".IDATA$5", little_u32(0x80000003)}})),
         "", ""},
        {"no .idata$5", build(with_idata5(foo, {{".idata$4", little_u32(0x80000003)}})), "", ""},
        {"entry outside the member", with_u32(build(foo), raw_pointer_at(1), 0xFFFFFFF0), "", ""},
        {"entry past the end", with_u32(build(foo), raw_pointer_at(1), 0xFFFFFFFF), "", ""},
        {"entry across the end",
         with_u32(build(foo), raw_pointer_at(1), static_cast<uint32_t>(build(foo).size() - 3)), "",
         ""},
        // Only the table's length field would remain after the symbols.
        {"symbol table at the end",
         [&] {
             bytes b = build(with_symbols(foo, {{"_foo", 1}, {"_head_x", 0}}));
             b.resize(b.size() - 4);
             return b;
         }(),
         "", "Bad file (integer overflow)\n"},
        {"too many aux records at the end",
         build(with_symbols(foo, {{"_foo", 1}, {"_head_libbar_a", 0, external, 1}})),
         "bar_a:_foo=12", "\n\tbad COFF symbol: too many aux records.\n"},
        // The would-be aux entries are walked as symbols.
        {"aux records run past the end",
         build(with_symbols(foo, {{"_foo", 1}, {".file", 0xFFFE, 103, 2}, {"_head_x", 0}})),
         "x:_foo=12", "\n\tbad COFF symbol: too many aux records.\n"},
        // The string table is loaded only for names outside aux entries, so a
        // long name in a would-be aux entry finds none.
        {"long name in a would-be aux entry",
         build(with_symbols(foo, {{"_foo", 1}, {".file", 0xFFFE, 103, 2}, {"_head_libbar_a", 0}})),
         ":_foo=12", "\n\tbad COFF symbol: too many aux records.\nUNKNOWN IMPORT DESC: \n"},
        // In a byte-swapped object such an entry is read as stored, as aux
        // entries are: its string-table offset comes out huge.
        {"long name in a would-be aux entry, byte-swapped",
         [&] {
             object_layout swapped = with_symbols(
                 foo, {{"_foo_long_name", 1}, {".file", 0xFFFE, 103, 2}, {"_head_libbar_a", 0}});
             swapped.machine = 0x0500;
             swapped.big = true;
             return build(swapped);
         }(),
         ":_foo_long_name=12", "\n\tbad COFF symbol: too many aux records.\nUNKNOWN IMPORT DESC: \n"},
        {"aux records skipped",
         build(with_symbols(foo, {{".file", 0xFFFE, 103, 1}, {"_aux", 0}, {"_foo", 1},
                                  {"_head_libbar_a", 0}})),
         "bar_a:_foo=12", ""},
        {"names cut at 1023 characters",
         build(with_symbols(foo, {{"_" + long_name + "@16", 1}, {long_dll, 0}})),
         std::string(1003, 'd') + ":_" + std::string(1022, 'a') + "=12", ""},
        {"no symbols", with_u32(with_u32(build(foo), 8, 0), 12, 0), "", ""},
        {"header refused", with_u16(build(foo), 0, 0x0183), "", ""},
    };
    for (const member_case& c : cases) {
        SCOPED_TRACE(c.what);
        parse_result r = parse(c.member);
        EXPECT_EQ(r.delivered, c.delivered);
        EXPECT_EQ(r.reported, c.reported);
    }
}

TEST(LongImport, ShortMembersAreIgnored) {
    const bytes member = import_member("_foo", "_head_libbar_a", 0x8000000C);
    for (size_t size : {0, 1, 19, 20}) {
        SCOPED_TRACE(size);
        parse_result r = parse(member, size);
        EXPECT_EQ(r.delivered, "");
        EXPECT_EQ(r.reported, "");
    }
}

// Every prefix of a member, and the member with each byte changed, must be
// read without leaving the bytes or crashing.
TEST(LongImport, DamagedMembersStayInBounds) {
    object_layout big = import_layout("_a_long_symbol_name", "__IMPORT_DESCRIPTOR_widget", 0x80000007);
    big.machine = 0x0500;
    big.big = true;
    const bytes members[] = {
        import_member("_a_long_symbol_name", "__IMPORT_DESCRIPTOR_widget", 0x80000007), build(big)};
    for (const bytes& member : members) {
        EXPECT_EQ(parse(member).delivered, "widget:_a_long_symbol_name=7");
        for (size_t size = 0; size < member.size(); ++size) parse(member, size);
        for (size_t at = 0; at < member.size(); ++at) {
            for (uint8_t value : {uint8_t{0x00}, uint8_t{0x7F}, uint8_t{0xFF}}) {
                bytes changed = member;
                changed[at] = value;
                parse(changed);
            }
        }
    }
}

TEST(LongImport, EntryOrdinals) {
    const struct {
        uint64_t entry;
        int64_t width;
        uint32_t ordinal;  // 0: not an import by ordinal
    } cases[] = {
        {0x80000007, 4, 7},
        {0xFFFFFFFF, 4, 0x7FFFFFFF},
        {0x80000000, 4, 0},  // ordinal 0
        {0x00000007, 4, 0},  // by name
        {0x8000000000000007, 8, 7},
        {0x800000007FFFFFFF, 8, 0x7FFFFFFF},
        {0x8000000000000000, 8, 0},
        {0x0000000000000007, 8, 0},
        {0x0000000080000007, 8, 0},  // the 4-byte flag in an 8-byte entry
        {0x8000000080000007, 8, 0},  // bit 31 set
        {0xC000000000000007, 8, 0},  // bit 62 set
        {0x8000000100000007, 8, 0},  // bit 32 set
        {0x80000007, 2, 0},
        {0x8000000000000007, 16, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.entry << " in " << c.width);
        uint32_t ordinal = 0;
        EXPECT_EQ(long_import_entry_ordinal(c.entry, c.width, ordinal), c.ordinal != 0);
        EXPECT_EQ(ordinal, c.ordinal);
    }
}

bytes little_u64(uint64_t v) {
    writer w;
    w.u64(v);
    return w.out;
}

TEST(LongImport, ExtendedReadingTakesEightByteEntries) {
    object_layout x64 = import_layout("foo", "_head_libbar_a", 0);
    x64.machine = 0x8664;
    const struct {
        const char* what;
        std::vector<section_layout> sections;
        std::string extended;  // what the extended reading delivers
        std::string classic;   // and what the reading without it does
        int64_t counted;       // as one only -x reads, by the reading without it
    } cases[] = {
        {"8-byte ordinal", {{".idata$5", little_u64(0x800000000000000C)}}, "bar_a:foo=12", "", 1},
        {"8-byte by name", {{".idata$5", little_u64(0x000000000000000C)}}, "", "", 0},
        {"8-byte, bits between set", {{".idata$5", little_u64(0x800000008000000C)}}, "", "", 0},
        {"8-byte ordinal 0", {{".idata$5", little_u64(0x8000000000000000)}}, "", "", 0},
        {"4-byte ordinal", {{".idata$5", little_u32(0x8000000C)}}, "bar_a:foo=12",
         "bar_a:foo=12", 0},
        {"the first of either width",
         {{".idata$5", little_u64(0x8000000000000003)}, {".idata$5", little_u32(0x80000004)}},
         "bar_a:foo=3", "bar_a:foo=4", 0},
        {"other widths are passed over",
         {{".idata$5", bytes(16, 0x80)}, {".idata$5", little_u64(0x8000000000000005)}},
         "bar_a:foo=5", "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bytes member = build(with_idata5(x64, c.sections));
        // x86-64 does not decorate names: the extended reading takes them
        // as they stand.
        EXPECT_EQ(read_extended({member}).delivered, c.extended.empty() ? "" : c.extended + "!raw");
        const parse_result classic = parse(member);
        EXPECT_EQ(classic.delivered, c.classic);
        EXPECT_EQ(classic.needs.wide_long_imports, c.counted);
    }
}

// An import filed under a descriptor symbol that does not reduce is one
// whose DLL name -x reads from the descriptor; the symbol that names the
// DLL is the last undefined one, and only it counts.
TEST(LongImport, CountsImportsFiledUnderADescriptorSymbol) {
    const struct {
        const char* what;
        bytes member;
        int64_t counted;
    } cases[] = {
        {"reduced", import_member("_foo", "_head_libbar_a", 0x8000000C), 0},
        {"GNU dlltool's head symbol", import_member("_foo", "__head_libwidgets_a", 0x8000000C), 1},
        {"Wine's descriptor symbol",
         import_member("_foo", "___wine_import_shlwapi_desc", 0x8000000C), 1},
        {"by name", import_member("_foo", "__head_libwidgets_a", 0x0000000C), 0},
        {"the last one reduces",
         build(with_symbols(import_layout("_foo", "_head_libbar_a", 0x8000000C),
                            {{"_foo", 1}, {"__head_libwidgets_a", 0}, {"_head_libbar_a", 0}})),
         0},
        {"the last one does not",
         build(with_symbols(import_layout("_foo", "_head_libbar_a", 0x8000000C),
                            {{"_foo", 1}, {"_head_libbar_a", 0}, {"__head_libwidgets_a", 0}})),
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const parse_result r = parse(c.member);
        EXPECT_EQ(r.needs.descriptor_imports, c.counted);
        EXPECT_EQ(r.needs.wide_long_imports, 0);
    }
}

}  // namespace
