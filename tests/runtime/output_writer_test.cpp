/*
 * Collects output in string_writer objects and compares it character by character with the
 * expected text. The first tests cover printing, warnings and hex dumps on a single writer. The
 * library_writer tests give it two, one for the listing and one for warnings, and check that
 * neither receives the other's text.
 */
#include "runtime/output_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(OutputWriter, PrintsShortAndLongLinesWhole) {
    string_writer out;
    out.print("%s=%d\n", "n", 4);
    // Long enough to show that print does not cut its text, unlike warning, which has a limit.
    const std::string long_text(5000, 'x');
    out.print("[%s]", long_text.c_str());
    EXPECT_EQ(out.written, "n=4\n[" + long_text + "]");
}

TEST(OutputWriter, WarningsAreOneLineCutAtTheLimitOrAZero) {
    struct warning_case {
        const char* what;
        std::string message;
        std::string line;
    };
    // The limit counts the message alone. With the nine characters of "Warning: " and the line
    // end, the longest line has 10249 characters. The explicit length of 5 keeps the zero byte
    // inside the string.
    const warning_case cases[] = {
        {"plain", "m 1", "Warning: m 1\n"},
        {"long message is cut", std::string(20000, 'x'), "Warning: " + std::string(10239, 'x') + "\n"},
        {"a zero byte ends it", std::string("ab\0cd", 5), "Warning: ab\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        string_writer out;
        out.warning(c.message);
        EXPECT_EQ(out.written, c.line);
    }
}

// The classic form's writers print a warning about a DLL as they always
// printed the warning: the DLL is not shown.
TEST(OutputWriter, AWarningAboutASubjectIsTheWarningAlone) {
    string_writer out;
    out.warning_about("K.dll", "m 1");
    EXPECT_EQ(out.written, "Warning: m 1\n");
}

TEST(LibraryWriter, ListingAndWarningsGoApart) {
    struct warning_case {
        const char* what;
        std::string subject;
        std::string message;
        std::string line;
    };
    // Bytes below 0x20 and 0x7F in a subject are written as \x and two hex digits, so a line end
    // inside a DLL name cannot start a second line that looks like part of the output. An empty
    // subject leaves out its colon as well.
    const warning_case cases[] = {
        {"no subject", "", "m 1", "quillex: bad.lib: warning: m 1\n"},
        {"a DLL", "KERNEL32.dll", "m 2", "quillex: bad.lib: warning: KERNEL32.dll: m 2\n"},
        {"control characters shown", "K.dll\n1 Name=\x01\x1F\x7F", "m",
         "quillex: bad.lib: warning: K.dll\\x0A1 Name=\\x01\\x1F\\x7F: m\n"},
        {"a zero byte ends the subject", std::string("K.dll\0x", 7), "m",
         "quillex: bad.lib: warning: K.dll: m\n"},
        {"bytes above 0x7F stay", "K\xC3\xA4.dll", "m", "quillex: bad.lib: warning: K\xC3\xA4.dll: m\n"},
        {"long message is cut", "", std::string(20000, 'x'),
         "quillex: bad.lib: warning: " + std::string(10239, 'x') + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        string_writer listing, warnings;
        library_writer out(listing, warnings, "bad.lib");
        out.text("a line\n");
        out.warning_about(c.subject, c.message);
        EXPECT_EQ(listing.written, "a line\n");
        EXPECT_EQ(warnings.written, c.line);
    }
    string_writer listing, warnings;
    library_writer out(listing, warnings, "bad.lib");
    // A warning without a subject reads the same as one with an empty subject.
    out.warning("plain");
    EXPECT_EQ(warnings.written, "quillex: bad.lib: warning: plain\n");
    EXPECT_EQ(listing.written, "");
}

TEST(OutputWriter, HexDump) {
    uint8_t forty[40];
    for (int i = 0; i < 40; ++i) forty[i] = static_cast<uint8_t>(0x40 + i);
    const uint8_t mixed[] = {0x41, 0x00, 0xFF, 0x0A};
    // Each byte takes three columns, so a line of four bytes is filled up for the missing twelve:
    // 12 * 3 = 36. This keeps the quoted text aligned.
    const std::string fill(36, ' ');
    struct dump_case {
        const char* what;
        const uint8_t* bytes;
        int64_t count;
        std::string out;
    };
    const dump_case cases[] = {
        {"full and short line", forty, 20,
         "0000: 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F \"@ABCDEFGHIJKLMNO\"\n"
         "0010: 50 51 52 53" + fill + " \"PQRS\"\n"},
        {"hidden characters", mixed, 4, "0000: 41 00 FF 0A" + fill + " \"A...\"\n"},
        {"exactly one line", forty, 16,
         "0000: 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F \"@ABCDEFGHIJKLMNO\"\n"},
        {"no bytes", forty, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        string_writer out;
        out.hex_dump(c.bytes, c.count);
        EXPECT_EQ(out.written, c.out);
    }
    // Forty bytes make two full lines and one of eight. The third starts at offset 0x20 with the
    // value 0x40 + 32 = 0x60.
    string_writer out;
    out.hex_dump(forty, 40);
    EXPECT_NE(out.written.find("\n0010: 50"), std::string::npos);
    EXPECT_NE(out.written.find("\n0020: 60"), std::string::npos);
}

}  // namespace
