/*
 * Feeds symbol names one at a time to import_stub_step and checks what each call returns, which
 * imports reach the recorder and which messages are reported. A description takes three steps: the
 * marker name, then the imported symbol's name, then a "#<DLL>" name that completes it. The
 * position within these steps lives in an import_stub_progress that the caller passes to every
 * call, so the result for a name depends on the names before it.
 */
#include "elf/import_stub.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/import_recorder.h"
#include "support/message_recorder.h"

namespace {


// One call and its expected return value: true when the name was taken as part of a description,
// false when it is left to the caller as an ordinary name. A "#<DLL>" name without a usable
// ordinal also returns false, although it is reported.
struct offered {
    const char* name;
    bool consumed;
};

struct stub_case {
    const char* what;
    // Order matters, since all names of a row share one progress: "#<DLL>x:1" directly after the
    // marker is the imported symbol's name, not a DLL name.
    std::vector<offered> names;
    const char* reported;   // what the recogniser reported to its sink
    const char* delivered;  // the imports it delivered, as import_recorder::text gives them
};

// The DLL name is read forwards from the prefix and the ordinal backwards from the end as hex
// digits, so the two can overlap. "ABC_1" gives DLL ABC_1 and ordinal 1, because '_' stops the
// digits; "123456789" keeps 0x23456789, which is 591751049.
const stub_case stub_cases[] = {
    {"a description records its import",
     {{"theImportedSymbol", true}, {"Foo", true}, {"#<DLL>mylib.dll:1c", true}},
     "",
     "mylib:Foo=28!raw"},
    {"the DLL name runs over letters, digits and '_'; the ordinal may overlap it",
     {{"theImportedSymbol", true}, {"Foo", true}, {"#<DLL>ABC_1", true}},
     "",
     "ABC_1:Foo=1!raw"},
    {"a DLL name made only of hex digits is also the ordinal",
     {{"theImportedSymbol", true}, {"Foo", true}, {"#<DLL>abc", true}},
     "",
     "abc:Foo=2748!raw"},
    {"upper-case digits, the largest ordinal",
     {{"theImportedSymbol", true}, {"Foo", true}, {"#<DLL>K.dll:FFFFFFFF", true}},
     "",
     "K:Foo=4294967295!raw"},
    {"a byte of 0x80 or above ends the DLL name",
     {{"theImportedSymbol", true}, {"Foo", true}, {"#<DLL>ab\xC3\xA9z:7", true}},
     "",
     "ab:Foo=7!raw"},
    {"more than eight digits keep their low 32 bits",
     {{"theImportedSymbol", true},
      {"Foo", true},
      {"#<DLL>lib_00000000001f", true},
      {"theImportedSymbol", true},
      {"Bar", true},
      {"#<DLL>x:123456789", true}},
     "",
     "lib_00000000001f:Foo=31!raw x:Bar=591751049!raw"},
    {"no trailing hex digit: unsupported, still waiting for a DLL name",
     {{"theImportedSymbol", true},
      {"Foo", true},
      {"#<DLL>mylib.dll", false},
      {"#<DLL>", false},
      {"#<DLL>other:2", true}},
     "Unsupported name: mylib.dll\nUnsupported name: \n",
     "other:Foo=2!raw"},
    {"a DLL name in state 0 is an ordinary name",
     {{"#<DLL>mylib:1", false}, {"Foo", false}},
     "",
     ""},
    {"in state 1 any name is the imported one",
     {{"theImportedSymbol", true},
      {"#<DLL>x:1", true},
      {"#<DLL>y:2", true},
      {"theImportedSymbol", true},
      {"theImportedSymbol", true},
      {"#<DLL>z:3", true}},
     "",
     "y:#<DLL>x:1=2!raw z:theImportedSymbol=3!raw"},
    {"state 2 passes on other names, a second marker included, and keeps the name",
     {{"theImportedSymbol", true},
      {"Foo", true},
      {"theImportedSymbol", false},
      {"bar", false},
      {"#<dll>lower:1", false},
      {"#<DLL>d:3", true},
      {"Foo", false}},
     "",
     "d:Foo=3!raw"},
    {"the marker must match exactly",
     {{"theimportedsymbol", false}, {"theImportedSymbol ", false}, {"", false}},
     "",
     ""},
    {"empty names and ordinal 0 are still delivered; the registry refuses them",
     {{"theImportedSymbol", true},
      {"", true},
      {"#<DLL>d:5", true},
      {"theImportedSymbol", true},
      {"Foo", true},
      {"#<DLL>.dll:6", true},
      {"theImportedSymbol", true},
      {"Foo", true},
      {"#<DLL>d:0", true}},
     "",
     "d:=5!raw :Foo=6!raw d:Foo=0!raw"},
    {"the symbol name is delivered raw, not undecorated",
     {{"theImportedSymbol", true}, {"_Foo@12", true}, {"#<DLL>d:9", true}},
     "",
     "d:_Foo@12=9!raw"},
};

TEST(ImportStub, FollowsTheDescriptionStates) {
    for (const auto& c : stub_cases) {
        SCOPED_TRACE(c.what);
        // Fresh for each row, so a description left open by one row cannot consume names of the
        // next.
        import_stub_progress progress;
        import_recorder delivered;
        message_recorder reported;
        for (const auto& n : c.names) {
            SCOPED_TRACE(n.name);
            // Checked per call, while messages and imports are compared only after the row's last
            // name.
            EXPECT_EQ(import_stub_step(n.name, progress, delivered, reported), n.consumed);
        }
        EXPECT_EQ(reported.transcript(), c.reported);
        EXPECT_EQ(delivered.text(), c.delivered);
    }
}

TEST(ImportStub, DescriptionStaysOpenUntilItsImportIsRecorded) {
    // Nothing but the recording of an import ends a description, so one
    // left open by an earlier table is completed by a later one.
    import_stub_progress progress;
    import_recorder delivered;
    message_recorder reported;
    auto step = [&](const char* name) {
        return import_stub_step(name, progress, delivered, reported);
    };
    EXPECT_TRUE(step("theImportedSymbol"));
    EXPECT_TRUE(step("Foo"));
    // Names passed over in this state must not disturb the stored "Foo", however many there are.
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(step("unrelated"));
    EXPECT_TRUE(step("#<DLL>late:a"));
    EXPECT_EQ(delivered.text(), "late:Foo=10!raw");
    // With the description closed, a well-formed DLL name is ordinary again; were it still open,
    // this would deliver ordinal 11.
    EXPECT_FALSE(step("#<DLL>late:b"));
    EXPECT_EQ(progress.state, waiting_for_marker);
    EXPECT_TRUE(reported.messages.empty());
}

}  // namespace
