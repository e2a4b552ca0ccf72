#include "elf/import_stub.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/import_registry.h"
#include "driver/run_state.h"
#include "support/child_run.h"
#include "support/message_recorder.h"
#include "support/registry_text.h"

namespace {

class ImportStub : public ::testing::Test {
protected:
    void SetUp() override { reset_run_state(); }
    void TearDown() override {
        reset_run_state();
    }
};


struct offered {
    const char* name;
    bool consumed;
};

struct stub_case {
    const char* what;
    std::vector<offered> names;
    const char* reported;  // what the recogniser reported to its sink
    const char* traced;    // what out_idt_symbol printed for refused imports
    const char* registry;  // registry_text(true) afterwards
};

const stub_case stub_cases[] = {
    {"a description records its import",
     {{"theImportedSymbol", true}, {"Foo", true}, {"#<DLL>mylib.dll:1c", true}},
     "",
     "",
     "mylib:Foo=28"},
    {"the DLL name runs over letters, digits and '_'; the ordinal may overlap it",
     {{"theImportedSymbol", true}, {"Foo", true}, {"#<DLL>ABC_1", true}},
     "",
     "",
     "ABC_1:Foo=1"},
    {"a DLL name made only of hex digits is also the ordinal",
     {{"theImportedSymbol", true}, {"Foo", true}, {"#<DLL>abc", true}},
     "",
     "",
     "abc:Foo=2748"},
    {"upper-case digits, the largest ordinal",
     {{"theImportedSymbol", true}, {"Foo", true}, {"#<DLL>K.dll:FFFFFFFF", true}},
     "",
     "",
     "K:Foo=4294967295"},
    {"a byte of 0x80 or above ends the DLL name",
     {{"theImportedSymbol", true}, {"Foo", true}, {"#<DLL>ab\xC3\xA9z:7", true}},
     "",
     "",
     "ab:Foo=7"},
    {"more than eight digits keep their low 32 bits",
     {{"theImportedSymbol", true},
      {"Foo", true},
      {"#<DLL>lib_00000000001f", true},
      {"theImportedSymbol", true},
      {"Bar", true},
      {"#<DLL>x:123456789", true}},
     "",
     "",
     "lib_00000000001f:Foo=31 x:Bar=591751049"},
    {"no trailing hex digit: unsupported, still waiting for a DLL name",
     {{"theImportedSymbol", true},
      {"Foo", true},
      {"#<DLL>mylib.dll", false},
      {"#<DLL>", false},
      {"#<DLL>other:2", true}},
     "Unsupported name: mylib.dll\nUnsupported name: \n",
     "",
     "other:Foo=2"},
    {"a DLL name in state 0 is an ordinary name",
     {{"#<DLL>mylib:1", false}, {"Foo", false}},
     "",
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
     "",
     "y:#<DLL>x:1=2 z:theImportedSymbol=3"},
    {"state 2 passes on other names, a second marker included, and keeps the name",
     {{"theImportedSymbol", true},
      {"Foo", true},
      {"theImportedSymbol", false},
      {"bar", false},
      {"#<dll>lower:1", false},
      {"#<DLL>d:3", true},
      {"Foo", false}},
     "",
     "",
     "d:Foo=3"},
    {"the marker must match exactly",
     {{"theimportedsymbol", false}, {"theImportedSymbol ", false}, {"", false}},
     "",
     "",
     ""},
    {"empty names and ordinal 0 still reach out_idt_symbol, which refuses them",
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
     "out_idt_symbol(d, , 5)\nout_idt_symbol(, Foo, 6)\nout_idt_symbol(d, Foo, 0)\n",
     ""},
    {"the symbol name is stored raw",
     {{"theImportedSymbol", true}, {"_Foo@12", true}, {"#<DLL>d:9", true}},
     "",
     "",
     "d:_Foo@12=9"},
};

TEST_F(ImportStub, FollowsTheDescriptionStates) {
    for (const auto& c : stub_cases) {
        SCOPED_TRACE(c.what);
        reset_run_state();
        message_recorder reported;
        std::string traced = capture_stdout([&] {
            for (const auto& n : c.names) {
                SCOPED_TRACE(n.name);
                EXPECT_EQ(import_stub_step(n.name, reported.sink()), n.consumed);
            }
        });
        EXPECT_EQ(reported.transcript(), c.reported);
        EXPECT_EQ(traced, c.traced);
        EXPECT_EQ(registry_text(true), c.registry);
    }
}

TEST_F(ImportStub, StatePersistsFromCallToCall) {
    // Nothing but the recording of an import ends a description, so one
    // left open by an earlier table is completed by a later one.
    message_recorder reported;
    const reader_sink sink = reported.sink();
    EXPECT_TRUE(import_stub_step("theImportedSymbol", sink));
    EXPECT_TRUE(import_stub_step("Foo", sink));
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(import_stub_step("unrelated", sink));
    EXPECT_TRUE(import_stub_step("#<DLL>late:a", sink));
    EXPECT_EQ(registry_text(true), "late:Foo=10");
    EXPECT_FALSE(import_stub_step("#<DLL>late:b", sink));
    EXPECT_TRUE(reported.messages.empty());
}

}  // namespace
