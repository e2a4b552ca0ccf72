/*
 * Checks how counts of skipped or oddly filed imports become text for the user. The counts go into
 * two structures, notes_of turns them into notes, and notes_tell writes these as lines prefixed
 * with the library's name; notes_extended_hint makes a single phrase from the first structure
 * alone.
 */
#include "driver/conversion_notes.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/output_writer.h"

namespace {

// Runs both steps, collecting and writing, and returns everything written, so that line order and
// newlines are compared too.
std::string told(const needs_extended& needs, const import_refusals& refused) {
    string_writer out;
    notes_tell("w.lib", notes_of(needs, refused), out);
    return out.written;
}

TEST(ConversionNotes, NothingNoticedTellsNothing) {
    EXPECT_TRUE(notes_of({}, {}).empty());
    EXPECT_EQ(notes_extended_hint({}), "");
}

// One line per reason, with its count: what -x answers first, then what
// the registry refused.
TEST(ConversionNotes, EachReasonIsOneLineWithItsCount) {
    // The counts mix 1 with larger numbers to cover both "1 import" and "3 imports".
    needs_extended needs;
    needs.descriptor_imports = 419;
    needs.wide_long_imports = 1;
    needs.ec_short_imports = 3;
    import_refusals refused;
    refused.control_character = 2;
    refused.ordinal_zero = 1;
    refused.no_dll_name = 8;
    refused.no_symbol_name = 1;
    EXPECT_EQ(told(needs, refused),
              "w.lib: 419 imports by ordinal filed under a descriptor symbol, not a DLL name: "
              "-x reads the DLL names of import descriptors\n"
              "w.lib: 1 import by ordinal left out: in 64-bit long-format members, which -x reads\n"
              "w.lib: 3 imports by ordinal left out: ARM64EC or ARM64X short imports, which -x reads\n"
              "w.lib: 2 imports by ordinal left out: a name holds a control character\n"
              "w.lib: 1 import by ordinal left out: the ordinal is 0\n"
              "w.lib: 1 import by ordinal left out: no symbol name\n"
              "w.lib: 8 symbols left out: no DLL name\n");
    // Clears the four counts set above, so the single line expected next also proves that zero
    // counts print nothing.
    refused = {};
    refused.no_dll_name = 1;
    EXPECT_EQ(told({}, refused), "w.lib: 1 symbol left out: no DLL name\n");
}

// The hint carries no numbers: 2 descriptors and 1 descriptor give the same words. Two reasons are
// joined by "and"; three take a comma after the first and none before the "and".
TEST(ConversionNotes, TheHintNamesWhatMinusXReadsInOneSentence) {
    struct hint_case {
        int64_t descriptors, wide, ec;
        const char* hint;
    };
    const hint_case cases[] = {
        {2, 0, 0, "the DLL names of GNU dlltool and Wine import descriptors"},
        {0, 5, 0, "64-bit long-format members"},
        {0, 0, 1, "ARM64EC imports"},
        {1, 0, 1, "the DLL names of GNU dlltool and Wine import descriptors and ARM64EC imports"},
        {1, 1, 1,
         "the DLL names of GNU dlltool and Wine import descriptors, 64-bit long-format members and "
         "ARM64EC imports"},
    };
    for (const hint_case& c : cases) {
        SCOPED_TRACE(c.hint);
        needs_extended needs;
        needs.descriptor_imports = c.descriptors;
        needs.wide_long_imports = c.wide;
        needs.ec_short_imports = c.ec;
        EXPECT_EQ(notes_extended_hint(needs), c.hint);
    }
}

}  // namespace
