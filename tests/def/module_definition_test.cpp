/*
 * Feeds .def text to def_is_module_definition and def_parse and compares the answers with tables
 * of expected results. Each text goes in as raw bytes with an explicit length. A parsed module
 * comes back through listing() as one string of ordinals, names and lines, beside its DLL name and
 * two counters, while a refusal is judged by its message. Most inputs stand in the tables; the
 * last two tests read theirs from under QUILLEX_TEST_DATA. The final one turns each parsed module
 * into .idt text with undecorated_export and idt_from and compares that byte for byte with a
 * stored file.
 */
#include "def/module_definition.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "idt/idt_writer.h"

namespace {

namespace fs = std::filesystem;

// Gives a view of the string's own bytes, not a copy, so the pointer is good only while the string
// lives and stays unchanged.
const uint8_t* bytes_of(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

// Binary mode keeps CR LF pairs as they are on disk, which the byte comparison of .idt files
// depends on. A file that cannot be opened gives an empty string rather than an error, so a caller
// that must tell the two apart checks that the file exists.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool is_def(const std::string& text) { return def_is_module_definition(bytes_of(text), static_cast<int64_t>(text.size())); }

// The length comes from size(), not from a terminator, so a NUL inside the text reaches the
// parser; the NUL case among the refused texts needs that.
bool parse(const std::string& text, def_module& module, std::string& why) {
    return def_parse(bytes_of(text), static_cast<int64_t>(text.size()), module, why);
}

// "ordinal name@line" for each export, so that a case reads as one line.
std::string listing(const def_module& module) {
    std::string text;
    for (const def_export& e : module.exports)
        text += (text.empty() ? "" : " ") + std::to_string(e.ordinal) + " " + e.name + "@" + std::to_string(e.line);
    return text;
}

// The first statement after a byte order mark, blank lines and comments decides, and it has to be
// LIBRARY, NAME or EXPORTS as a whole unquoted word in capitals. A ';' ends the word, so
// "EXPORTS;x" counts while "LIBRARYX a" does not. Detection is stricter than parsing: empty text
// is not taken for a module definition here, yet def_parse accepts it.
TEST(DefIsModuleDefinition, FirstStatement) {
    struct detect_case {
        const char* what;
        std::string text;
        bool is_def;
    };
    const detect_case cases[] = {
        {"LIBRARY", "LIBRARY a.dll\nEXPORTS\n", true},
        {"NAME", "NAME app\n", true},
        {"EXPORTS", "EXPORTS\n f @1\n", true},
        {"past comments and blank lines", "; made by hand\n\n   \t\n  ; indented\nEXPORTS\n", true},
        {"CR LF", "; c\r\n\r\nLIBRARY a\r\n", true},
        {"a byte order mark", "\xEF\xBB\xBF" "LIBRARY a\n", true},
        {"a comment after the keyword", "EXPORTS;x\n", true},
        {"the keyword ends the bytes", "EXPORTS", true},
        {"indented keyword", "  LIBRARY a\n", true},
        {"lower case", "library a\n", false},
        {"mixed case", "Exports\n", false},
        {"another statement first", "DESCRIPTION \"x\"\nLIBRARY a\n", false},
        {"a longer word", "LIBRARYX a\n", false},
        {"quoted", "\"LIBRARY\" a\n", false},
        {"a cut keyword", "LIBR", false},
        {"only comments", "; LIBRARY a\n\n", false},
        {"empty", "", false},
        {"an ar archive", "!<arch>\n", false},
        {"a PE image", "MZ\x90", false},
        {"a control character first", "\x01LIBRARY a\n", false},
        {"a byte order mark alone is not enough", "\xEF\xBB\xBF", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(is_def(c.text), c.is_def);
    }
}

// The lead passes only the first bytes: a statement beyond them is not seen.
TEST(DefIsModuleDefinition, SeesOnlyTheBytesGiven) {
    const std::string text = std::string(4096, '\n') + "LIBRARY a\n";
    EXPECT_TRUE(is_def(text));
    // The same buffer with its length cut to 4096 holds nothing but newlines, so the answer turns
    // on the length passed and not on what lies behind it in memory.
    EXPECT_FALSE(def_is_module_definition(bytes_of(text), 4096));
    // A null pointer is allowed when the size is 0, and gives the same answer as empty text.
    EXPECT_FALSE(def_is_module_definition(nullptr, 0));
}

// One accepted text and all that is compared after parsing it. An entry shows up in the listing or
// in one of the two counters: "zero @0 NONAME" and "one @1" under EXPORTS give the listing "1
// one@3" and ordinal_zero 1.
struct parse_case {
    const char* what;
    std::string text;
    // A file name without its directory, empty when no statement names one. A name with no
    // extension gains .dll from LIBRARY and .exe from NAME; one that has an extension keeps it, so
    // "NAME tool.com" stays tool.com.
    std::string dll_name;
    std::string exports;  // as listing() shows them
    // Entries with no '@' at all. They are counted but not listed, so their names are not kept in
    // exports.
    int64_t without_ordinal;
    int64_t ordinal_zero;
};

// The listed name is the one before '=' or '==', unless EXPORTAS gives another: "f = impl == shown
// @7" lists f, but "f @1 EXPORTAS shown" lists shown. Decoration stays as written. Lines count
// from 1 over the whole text, including comments and statements that are passed over, and CR LF or
// a lone CR each count as one line end.
TEST(DefParse, Accepted) {
    const parse_case cases[] = {
        {"LIBRARY adds .dll", "LIBRARY widgets\n", "widgets.dll", "", 0, 0},
        {"LIBRARY keeps an extension", "LIBRARY gadget.drv\n", "gadget.drv", "", 0, 0},
        {"LIBRARY keeps its case", "LIBRARY Kernel32.DLL\n", "Kernel32.DLL", "", 0, 0},
        {"NAME adds .exe", "NAME tool\n", "tool.exe", "", 0, 0},
        {"NAME keeps an extension", "NAME tool.com\n", "tool.com", "", 0, 0},
        {"a quoted name", "LIBRARY \"my lib\"\n", "my lib.dll", "", 0, 0},
        {"a directory dropped", "LIBRARY \"C:\\dir\\sub/a.dll\"\n", "a.dll", "", 0, 0},
        {"BASE", "LIBRARY a.dll BASE=0x10000000\n", "a.dll", "", 0, 0},
        {"BASE spaced", "NAME a BASE = 0x400000\n", "a.exe", "", 0, 0},
        {"LIBRARY alone", "LIBRARY\nEXPORTS\n f @1\n", "", "1 f@3", 0, 0},
        {"LIBRARY with BASE only", "LIBRARY BASE=0x1000\n", "", "", 0, 0},
        {"no LIBRARY", "EXPORTS\n f @1\n", "", "1 f@2", 0, 0},
        {"ordinals", "EXPORTS\n f @1\n g @65535 NONAME\n", "", "1 f@2 65535 g@3", 0, 0},
        {"'@' apart from the ordinal", "EXPORTS\n f @ 7\n", "", "7 f@2", 0, 0},
        {"leading zeros", "EXPORTS\n f @0007\n", "", "7 f@2", 0, 0},
        {"file order kept", "EXPORTS\n z @30\n a @10\n z2 @30\n", "", "30 z@2 10 a@3 30 z2@4", 0, 0},
        {"without ordinals counted", "EXPORTS\n f\n g @2\n h DATA\n", "", "2 g@3", 2, 0},
        {"ordinal 0 counted apart", "EXPORTS\n zero @0 NONAME\n one @1\n", "", "1 one@3", 0, 1},
        {"every flag", "EXPORTS\n f @1 NONAME DATA PRIVATE CONSTANT\n", "", "1 f@2", 0, 0},
        {"flags in any order", "EXPORTS\n f PRIVATE DATA @3 NONAME\n", "", "3 f@2", 0, 0},
        {"PRIVATE still listed", "EXPORTS\n DllMain @1 PRIVATE\n", "", "1 DllMain@2", 0, 0},
        {"internal name", "EXPORTS\n f=impl_f @1\n g = impl_g @2\n", "", "1 f@2 2 g@3", 0, 0},
        {"forwarder", "EXPORTS\n f=other.g @4\n", "", "4 f@2", 0, 0},
        {"== name", "EXPORTS\n f==other.g @5\n g == h @6\n", "", "5 f@2 6 g@3", 0, 0},
        {"= and ==", "EXPORTS\n f = impl == shown @7\n", "", "7 f@2", 0, 0},
        {"EXPORTAS", "EXPORTS\n f @1 EXPORTAS shown\n g EXPORTAS \"quoted name\" @2\n", "",
         "1 shown@2 2 quoted name@3", 0, 0},
        {"quoted entry", "EXPORTS\n \"odd name\" @3\n", "", "3 odd name@2", 0, 0},
        {"decorated names as written", "EXPORTS\n _f@12 @1\n @g@8 @2\n ?h@@YAXXZ @3\n", "",
         "1 _f@12@2 2 @g@8@3 3 ?h@@YAXXZ@4", 0, 0},
        {"an entry on the EXPORTS line", "EXPORTS f @1\n g @2\n", "", "1 f@1 2 g@2", 0, 0},
        {"comments anywhere", "; head\nLIBRARY a ; the DLL\nEXPORTS ; list\n f @1 ; one\n;\n g @2;two\n", "a.dll",
         "1 f@4 2 g@6", 0, 0},
        {"';' inside quotes", "EXPORTS\n \"a;b\" @1\n", "", "1 a;b@2", 0, 0},
        {"two EXPORTS lists", "EXPORTS\n f @1\nLIBRARY a\nEXPORTS\n g @2\n", "a.dll", "1 f@2 2 g@5", 0, 0},
        {"passed over statements",
         "LIBRARY a\nDESCRIPTION \"it; does\"\nHEAPSIZE 1024,4096\nSTACKSIZE 0x100000\nVERSION 1.2\n"
         "STUB:stub.exe\nSTUB stub.exe\nEXPORTS\n f @1\n",
         "a.dll", "1 f@9", 0, 0},
        {"SECTIONS lines passed over", "SECTIONS\n .text READ EXECUTE\n \"shared\" SHARED\nEXPORTS\n f @1\n", "",
         "1 f@5", 0, 0},
        {"a statement ends the list", "EXPORTS\n f @1\nVERSION 2.0\nEXPORTS\n g\n", "", "1 f@2", 1, 0},
        {"lower-case names are entries", "EXPORTS\n data @1\n noname @2\n", "", "1 data@2 2 noname@3", 0, 0},
        {"CR LF", "LIBRARY a\r\nEXPORTS\r\n f @1\r\n g @2\r\n", "a.dll", "1 f@3 2 g@4", 0, 0},
        {"lone CR", "LIBRARY a\rEXPORTS\r f @1\r", "a.dll", "1 f@3", 0, 0},
        {"a byte order mark", "\xEF\xBB\xBF" "LIBRARY a\nEXPORTS\n f @1\n", "a.dll", "1 f@3", 0, 0},
        {"no final newline", "EXPORTS\n f @1\n g @2", "", "1 f@2 2 g@3", 0, 0},
        {"tabs, vertical tabs and form feeds", "EXPORTS\n\tf\t@1\v\fNONAME\n", "", "1 f@2", 0, 0},
        {"UTF-8 names", "LIBRARY \xC3\xA4.dll\nEXPORTS\n \xE2\x82\xAC @1\n", "\xC3\xA4.dll", "1 \xE2\x82\xAC@3", 0, 0},
        {"control characters in a comment", "EXPORTS ; \x01\x7F\n f @1\n", "", "1 f@2", 0, 0},
        {"empty", "", "", "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new module for each row keeps the rows independent of whether def_parse clears what it
        // is given, which StartsAfresh tests by itself.
        def_module module;
        std::string why;
        // A failed parse ends the whole test here, as the fields below would mean nothing; the
        // message in why says which line was refused.
        ASSERT_TRUE(parse(c.text, module, why)) << why;
        EXPECT_EQ(module.dll_name, c.dll_name);
        EXPECT_EQ(listing(module), c.exports);
        EXPECT_EQ(module.without_ordinal, c.without_ordinal);
        EXPECT_EQ(module.ordinal_zero, c.ordinal_zero);
    }
}

// One bad line refuses the whole text, and the message names that line. A quoted name cannot run
// on to the next line, so a missing quote is reported where it opened. The ordinal limit is tested
// from both sides: 65535 is accepted above, 65536 refused here.
TEST(DefParse, Refused) {
    struct refused_case {
        const char* what;
        std::string text;
        std::string why;
    };
    // The hundred nines exceed any 64-bit integer, so a parser that let the value wrap could take
    // it for a valid ordinal. Words quoted in messages are cut to 32 characters and "...". The
    // byte order mark is a separate literal because a hex escape takes in every hex digit after
    // it: \xBF followed directly by the E of EXPORTS would be read as one escape.
    const refused_case cases[] = {
        {"ordinal above 65535", "EXPORTS\n f @65536\n", "line 2: ordinal '65536' is above 65535"},
        {"a huge ordinal", "EXPORTS\n f @" + std::string(100, '9') + "\n",
         "line 2: ordinal '" + std::string(32, '9') + "...' is above 65535"},
        {"'@' alone", "EXPORTS\n f @\n", "line 2: '@' is not followed by an ordinal"},
        {"'@' and a keyword", "EXPORTS\n f @ NONAME\n", "line 2: '@' is not followed by an ordinal"},
        {"a hex ordinal", "EXPORTS\n f @0x10\n", "line 2: '@' is not followed by an ordinal"},
        {"a negative ordinal", "EXPORTS\n f @-1\n", "line 2: '@' is not followed by an ordinal"},
        {"a second ordinal", "EXPORTS\n f @1 @2\n", "line 2: a second ordinal"},
        {"an unknown keyword", "EXPORTS\n f @1 NONAM\n", "line 2: unknown keyword 'NONAM'"},
        {"a lower-case keyword", "EXPORTS\n f @1 noname\n", "line 2: unknown keyword 'noname'"},
        {"two entries on a line", "EXPORTS\n f @1 g @2\n", "line 2: unknown keyword 'g'"},
        {"a comma in an entry", "EXPORTS\n f, @1\n", "line 2: ',' does not belong in an entry"},
        {"'=' without a name", "EXPORTS\n f =\n", "line 2: '=' is not followed by a name"},
        {"'==' at the end", "EXPORTS\n f ==\n", "line 2: '==' is not followed by a name"},
        {"EXPORTAS without a name", "EXPORTS\n f @1 EXPORTAS\n", "line 2: 'EXPORTAS' is not followed by a name"},
        {"an entry without a name", "EXPORTS\n = f @1\n", "line 2: an entry does not start with a name"},
        {"an empty quoted name", "EXPORTS\n \"\" @1\n", "line 2: an entry does not start with a name"},
        {"an unterminated quote", "EXPORTS\n \"f @1\n g @2\n", "line 2: a quoted name is not closed"},
        {"an unterminated quote on LIBRARY", "LIBRARY \"a.dll\nEXPORTS\n", "line 1: a quoted name is not closed"},
        {"a control character in a name", "EXPORTS\n f\x01g @1\n",
         "line 2: a control character '\\x01' stands outside a comment"},
        {"DEL in a name", "EXPORTS\n f\x7F @1\n", "line 2: a control character '\\x7f' stands outside a comment"},
        {"NUL", std::string("EXPORTS\n f") + char(0) + " @1\n", "line 2: a control character '\\x00' stands outside a comment"},
        {"a control character in quotes", "EXPORTS\n \"f\x1bg\" @1\n", "line 2: a quoted name holds a control character"},
        {"an unknown statement", "LIBRARY a\nIMPORTS x\n", "line 2: unknown statement 'IMPORTS'"},
        {"a lower-case statement", "LIBRARY a\nexports\n", "line 2: unknown statement 'exports'"},
        {"an entry before EXPORTS", "LIBRARY a\n f @1\n", "line 2: unknown statement 'f'"},
        {"an entry after another statement", "EXPORTS\n f @1\nVERSION 1\n g @2\n", "line 4: unknown statement 'g'"},
        {"a second LIBRARY", "LIBRARY a\nLIBRARY b\n", "line 2: a second LIBRARY or NAME statement"},
        {"LIBRARY and NAME", "LIBRARY a\nNAME b\n", "line 2: a second LIBRARY or NAME statement"},
        {"more on a LIBRARY line", "LIBRARY a b\n", "line 1: 'b' does not belong on a LIBRARY line"},
        {"a bad BASE", "NAME a BASE\n", "line 1: 'BASE' does not belong on a NAME line"},
        {"a directory alone", "LIBRARY \"dir/\"\n", "line 1: 'dir/' names no file"},
        {"the line counted over CR LF", "EXPORTS\r\n f @1\r\n\r\n g @x\r\n", "line 4: '@' is not followed by an ordinal"},
        {"the line counted past a BOM", "\xEF\xBB\xBF" "EXPORTS\n f @\n", "line 2: '@' is not followed by an ordinal"},
        {"a long word cut in the message", "EXPORTS\n f @1 " + std::string(1000, 'X') + "\n",
         "line 2: unknown keyword '" + std::string(32, 'X') + "...'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        def_module module;
        std::string why;
        EXPECT_FALSE(parse(c.text, module, why));
        // The full wording is compared, so a change to any message must be made here too. Nothing
        // is checked about the module after a refusal.
        EXPECT_EQ(why, c.why);
    }
}

// A parse starts from an empty module, whatever the caller's held before.
TEST(DefParse, StartsAfresh) {
    def_module module;
    std::string why;
    ASSERT_TRUE(parse("LIBRARY a\nEXPORTS\n f @1\n g\n", module, why));
    // The first text leaves a DLL name, one export and one entry without an ordinal, and this one
    // sets none of those the same way. Anything left over would show: a.dll as the name, "1 f@3"
    // in the listing, or a count of 1.
    ASSERT_TRUE(parse("EXPORTS\n h @2\n", module, why));
    EXPECT_EQ(module.dll_name, "");
    EXPECT_EQ(listing(module), "2 h@2");
    EXPECT_EQ(module.without_ordinal, 0);
}

// Every prefix of a file that uses each form parses or refuses with a line
// number, and never reads past its bytes (the sanitizer build sees that):
// each prefix is copied into a buffer of its own size.
TEST(DefParse, EveryPrefix) {
    const std::string text =
        "\xEF\xBB\xBF; all of it\r\nLIBRARY \"a b\" BASE=0x1000\r\nDESCRIPTION \"x;y\"\r\nSECTIONS\r\n .t READ\r\n"
        "EXPORTS\r\n f=g @1 NONAME\r\n \"q\" @ 2 DATA PRIVATE\r\n h==i.j @3 EXPORTAS k\r\n";
    // The bound is inclusive, so the empty prefix and the whole text are both tried.
    for (size_t n = 0; n <= text.size(); ++n) {
        // The vector holds exactly n bytes with no terminator after them, unlike a std::string,
        // whose trailing zero could hide a read one past the end. With n at 0, data() may be null.
        std::vector<uint8_t> prefix(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
        def_module module;
        std::string why;
        // Either outcome is allowed, since it depends on where the cut falls: ending right after
        // LIBRARY is a complete statement, ending inside "a b" leaves a quote open.
        const bool parsed = def_parse(prefix.data(), static_cast<int64_t>(n), module, why);
        if (!parsed) {
            // rfind with position 0 tries a match at the very start only, so this is a starts-with
            // test; without one it gives npos.
            EXPECT_EQ(why.rfind("line ", 0), 0u) << n;
        }
        // The answer is dropped on purpose; the call is there for the bytes it reads.
        def_is_module_definition(prefix.data(), static_cast<int64_t>(n));
    }
}

// A line of many megabytes, and a file of many short lines, take time in
// proportion to their size.
TEST(DefParse, LongInputsStayLinear) {
    const std::string long_name(16 << 20, 'n');
    std::string many = "EXPORTS\n";
    // Ordinals run from 1 to 65535 and then start again, so f65535 gets 1 like f0. None falls
    // outside the valid range, and the repeats stay separate entries, which is why all 200000 are
    // expected below.
    for (int i = 0; i < 200000; ++i) many += " f" + std::to_string(i) + " @" + std::to_string(i % 65535 + 1) + "\n";
    const auto start = std::chrono::steady_clock::now();
    def_module module;
    std::string why;
    // The text is a temporary that is gone after this statement, yet the name is measured below,
    // so the module must own its names. The megabyte of spaces before NONAME tests skipping blanks
    // as the long name tests reading a word.
    ASSERT_TRUE(parse("EXPORTS\n " + long_name + " @1" + std::string(1 << 20, ' ') + "NONAME\n", module, why));
    ASSERT_EQ(module.exports.size(), 1u);
    EXPECT_EQ(module.exports[0].name.size(), long_name.size());
    ASSERT_TRUE(parse(many, module, why));
    EXPECT_EQ(module.exports.size(), 200000u);
    EXPECT_EQ(module.exports.back().line, 200001);
    // The limit is loose so that slow or sanitized builds pass, but quadratic work would not:
    // 16777216 bytes squared is about 2.8e14 steps.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// The .def files the test libraries were made from, by llvm-dlltool and GNU
// dlltool, read as those tools read them.
TEST(DefParse, FixtureFiles) {
    struct fixture_case {
        const char* path;
        std::string dll_name;
        std::string exports;
        int64_t without_ordinal;
        int64_t ordinal_zero;
    };
    const fixture_case cases[] = {
        {"defs/alpha.def", "alpha.dll", "1 AlphaOne@3 2 AlphaTwo@4", 0, 0},
        {"defs/arm64.def", "gadget.drv", "100 GadgetOpen@3 101 GadgetClose@4 5 GadgetRead@5", 0, 0},
        {"defs/beta.def", "beta.dll", "1 BetaOne@3 9 BetaTwo@4", 0, 0},
        {"defs/case-lower.def", "kernel32.dll", "3 LowerLast@3", 0, 0},
        {"defs/case-mixed.def", "Kernel32.DLL", "2 MixedSecond@3", 0, 0},
        {"defs/case-upper.def", "KERNEL32.dll", "1 UpperFirst@3", 0, 0},
        {"defs/mixed64.def", "Mixed64.DLL", "30 zeta@5 10 alpha@6 11 _under@8@7 12 @fast@16@8 13 byname@9", 0, 1},
        {"defs/named.def", "names.dll", "1 OpenThing@4 2 CloseThing@5", 0, 0},
        {"defs/widgets.def", "widgets.dll",
         "1 CreateWidget@5 2 DestroyWidget@6 3 SetWidgetColor@12@7 7 WidgetCount@8 4 GetWidgetName@9", 0, 0},
        {"gnu-defs/named.def", "names.dll", "5 OpenThing@5", 1, 0},
        {"gnu-defs/widget.def", "widget.dll",
         "1 CreateWidget@8 3 SetWidgetColor@12@9 4 @FastBlit@8@10 9 WidgetCount@11 65535 Last@12 7 GetWidgetName@13", 1,
         0},
        {"extended-defs/gadgets.def", "gadgets.dll", "1 plain@6 2 ?bar@@YAXXZ@7 3 named@8 4 datum@9", 0, 0},
        {"extended-defs/widgets.def", "widgets.dll", "1 CreateWidget@7 3 SetWidgetColor@12@8 7 GetWidgetName@9", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Without this a missing file would read as empty text, which def_parse accepts, and the
        // failure would appear as wrong fields instead of a wrong path.
        ASSERT_TRUE(fs::exists(fs::path(QUILLEX_TEST_DATA) / c.path));
        const std::string text = read_file(fs::path(QUILLEX_TEST_DATA) / c.path);
        EXPECT_TRUE(is_def(text));
        def_module module;
        std::string why;
        ASSERT_TRUE(parse(text, module, why)) << why;
        EXPECT_EQ(module.dll_name, c.dll_name);
        EXPECT_EQ(listing(module), c.exports);
        EXPECT_EQ(module.without_ordinal, c.without_ordinal);
        EXPECT_EQ(module.ordinal_zero, c.ordinal_zero);
    }
}

// --- The check against llvm-dlltool ----------------------------------------
//
// tests/data/defs-input/check/*/ hold a .def, the library llvm-dlltool made
// from it and the .idt files quillex writes for that library (the ctest
// def.check-against-dlltool holds the program to them). Here the same files
// come from the .def through def_parse, with a DLL's export names
// undecorated: Name@N and _Name@N give Name, Pascal=N; @Name@N gives Name,
// Pascal=N-8, not below 0; anything else, a name starting with '?' and one
// whose core would be empty stay as they are.

struct listed_name {
    std::string name;
    // Kept as text so that no value and zero stay apart: @FastBlit@8 gives "0" and its line says
    // Pascal=0, while a plain name gives "" and its line has no Pascal at all.
    std::string pascal;  // empty: none
};

listed_name undecorated_export(const std::string& name) {
    // The last '@' is the one before the byte count; in @FastBlit@8 the first is part of the
    // prefix.
    const size_t at = name.rfind('@');
    // The order of these tests matters. The empty name goes before name[0] is read, and npos
    // before at + 1 is used: npos + 1 wraps to 0, and a name such as "123" would then pass as all
    // suffix.
    if (name.empty() || name[0] == '?' || at == std::string::npos || at + 1 == name.size() ||
        name.find_first_not_of("0123456789", at + 1) != std::string::npos)
        return {name, ""};
    const size_t start = name[0] == '_' || name[0] == '@' ? 1 : 0;
    // Nothing stands between prefix and suffix, as in "_@4", where both are 1, or "@4", where the
    // '@' at 0 lies before start. Such a name is kept whole.
    if (at <= start) return {name, ""};
    // Going through a number also drops leading zeros, so "f@012" gives 12.
    long long pascal = std::stoll(name.substr(at + 1));
    // @fast@16 gives 8, and @FastBlit@8 gives 0.
    if (name[0] == '@') pascal = pascal < 8 ? 0 : pascal - 8;
    return {name.substr(start, at - start), std::to_string(pascal)};
}

// The .idt file's name and bytes for a parsed .def: one line per ordinal,
// the name that sorts first standing where several share one.
std::pair<std::string, std::string> idt_from(const def_module& module) {
    // The map sorts by ordinal, so the lines come out ascending whatever order the .def had.
    std::map<uint32_t, listed_name> lines;
    for (const def_export& e : module.exports) {
        const listed_name listed = undecorated_export(e.name);
        auto found = lines.find(e.ordinal);
        if (found == lines.end())
            lines.emplace(e.ordinal, listed);
        else if (listed.name < found->second.name)
            found->second = listed;
    }
    std::string text = ";DECLARATION\r\nALIGNMENT 4\r\n\r\n; Module Name and Description\r\n0 Name=" +
                       module.dll_name + "\r\n;---------------------------------------\r\n";
    // SetWidgetColor@12 with ordinal 3 gives "3 Name=SetWidgetColor Pascal=12". Entries without an
    // ordinal or with ordinal 0 are not in exports, so they get no line.
    for (const auto& [ordinal, listed] : lines)
        text += std::to_string(ordinal) + " Name=" + listed.name +
                (listed.pascal.empty() ? "" : " Pascal=" + listed.pascal) + "\r\n";
    text += ";------------------EOF------------------\r\n";
    char file[260];
    // The file name comes from the program's own idt_file_name, whereas the bytes above are put
    // together here, so the contents are checked independently of the writer.
    idt_file_name(module.dll_name.c_str(), file, sizeof file);
    // The pair holds strings, so the local buffer is copied before it goes out of scope.
    return {file, text};
}

TEST(DefParse, GivesTheIdtOfTheLibraryDlltoolMade) {
    const fs::path check = fs::path(QUILLEX_TEST_DATA) / "defs-input" / "check";
    // Counts the directories tried, so that a check directory with no cases in it fails at the end
    // instead of passing with nothing compared.
    int cases = 0;
    for (const auto& entry : fs::directory_iterator(check)) {
        if (!entry.is_directory()) continue;
        ++cases;
        SCOPED_TRACE(entry.path().filename().string());
        const std::string text = read_file(entry.path() / "in.def");
        def_module module;
        std::string why;
        ASSERT_TRUE(parse(text, module, why)) << why;
        const auto [file, bytes] = idt_from(module);
        // Finding the file also proves the derived name right, since the directory holds it under
        // the name the program gives it.
        ASSERT_TRUE(fs::exists(entry.path() / file)) << file;
        // Compares every byte, CR LF line ends included.
        EXPECT_EQ(read_file(entry.path() / file), bytes);
    }
    EXPECT_GT(cases, 0);
}

}  // namespace
