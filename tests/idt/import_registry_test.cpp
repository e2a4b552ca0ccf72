#include "idt/import_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "idt/import_listing.h"
#include "runtime/output_writer.h"
#include "support/registry_text.h"

namespace {

class ImportRegistry : public ::testing::Test {
protected:
    string_writer out;
    import_registry registry{out};

    // What a reader hands over: views that end before a zero byte.
    void deliver(const std::string& dll, const std::string& symbol, uint32_t ordinal, bool raw) {
        registry.add(dll, symbol, ordinal, raw);
    }

    // What one delivery printed.
    std::string printed_by(const std::string& dll, const std::string& symbol, uint32_t ordinal,
                           bool raw) {
        out.written.clear();
        deliver(dll, symbol, ordinal, raw);
        return out.written;
    }

    std::vector<std::string> dll_keys() {
        std::vector<std::string> keys;
        for (const auto& dll : listed_registry(registry)) keys.push_back(dll.first);
        return keys;
    }

    std::vector<std::string> entry_names(const std::string& dll) {
        std::vector<std::string> names;
        const registry_listing listing = listed_registry(registry);
        for (const auto& entry : listing.at(dll)) names.push_back(entry.first);
        return names;
    }

    // The one entry stored for the DLL, or a failure.
    import_entry only_entry(const std::string& dll) {
        const registry_listing listing = listed_registry(registry);
        auto found = listing.find(dll);
        if (found == listing.end() || found->second.size() != 1) {
            ADD_FAILURE() << "expected exactly one entry under " << dll;
            return {"", 0, 0};
        }
        return found->second.begin()->second;
    }
};

struct undecoration_case {
    const char* symbol;
    const char* name;
    int32_t pascal;
};

const undecoration_case undecoration_cases[] = {
    {"_foo@12", "foo", 12},
    {"@foo@12", "foo", 4},
    {"@foo@4", "foo", 0},
    {"foo@12", "foo", 12},
    {"_foo", "foo", -1},
    {"@foo", "foo", -1},
    {"foo@", "foo@", -1},
    {"_foo@1a", "foo@1a", -1},
    {"_a@b@8", "a@b", 8},
    {"?bar@@YAXXZ", "?bar@@YAXXZ", -1},
    // Only one leading character goes.
    {"__foo@8", "_foo", 8},
    {"_@foo@8", "@foo", 8},
    {"foo@0016", "foo", 16},
    {"foo@-4", "foo@-4", -1},
    {"foo@4 ", "foo@4 ", -1},
    // A name that undecorates to nothing is still stored.
    {"_", "", -1},
    {"_@8", "", 8},
    {"@@8", "", 0},
    // Digits beyond 32 bits stay at the largest value instead of wrapping.
    {"foo@2147483647", "foo", 2147483647},
    {"foo@4294967295", "foo", 2147483647},
    {"@foo@99999999999999999999", "foo", 2147483639},
    // Longer than a word, the suffix in the last word or in none.
    {"_abcdefghij@12", "abcdefghij", 12},
    {"_abcdefghij12", "abcdefghij12", -1},
    {"_abcdefgh@ijklmnop", "abcdefgh@ijklmnop", -1},
    // Digits that fill the last word, or run past its start.
    {"_abcdefgh@12345678", "abcdefgh", 12345678},
    {"_a@12345678", "a", 12345678},
    {"_a@123456789", "a", 123456789},
    {"_@12345678", "", 12345678},
    {"_ab@1234567", "ab", 1234567},
    {"_abcdefgh12345678", "abcdefgh12345678", -1},
    {"_12345678", "12345678", -1},
    // Bytes next to the digits, and a digit with the high bit set, end the run.
    {"_abcdef@\xB9" "12", "abcdef@\xB9" "12", -1},
    {"_abcdef@:12", "abcdef@:12", -1},
    {"_abcdef@/12", "abcdef@/12", -1},
};

TEST_F(ImportRegistry, UndecoratesUnlessRaw) {
    for (const auto& c : undecoration_cases) {
        SCOPED_TRACE(c.symbol);
        registry.clear();
        deliver("A.dll", c.symbol, 3, false);
        import_entry cooked = only_entry("A.dll");
        EXPECT_EQ(cooked.name, c.name);
        EXPECT_EQ(cooked.ordinal, 3u);
        EXPECT_EQ(cooked.pascal, c.pascal);

        registry.clear();
        deliver("A.dll", c.symbol, 3, true);
        import_entry raw = only_entry("A.dll");
        EXPECT_EQ(raw.name, c.symbol);
        EXPECT_EQ(raw.pascal, -1);
    }
}

int64_t refusals_in_all(const import_refusals& refused) {
    return refused.no_dll_name + refused.no_symbol_name + refused.ordinal_zero +
           refused.control_character;
}

// Each refusal is counted once, under the first reason that applies: the
// DLL name, the symbol name, the ordinal.
TEST_F(ImportRegistry, RefusedDeliveriesPrintTheTraceLineOnly) {
    struct refusal_case {
        const char* dll;
        const char* symbol;
        uint32_t ordinal;
        bool raw;
        const char* line;
        int64_t import_refusals::*counted;
    };
    const refusal_case cases[] = {
        {"A.dll", "foo", 0, false, "out_idt_symbol(A.dll, foo, 0)\n", &import_refusals::ordinal_zero},
        {"A.dll", "_foo@8", 0, false, "out_idt_symbol(A.dll, _foo@8, 0)\n", &import_refusals::ordinal_zero},
        {"", "foo", 5, false, "out_idt_symbol(, foo, 5)\n", &import_refusals::no_dll_name},
        {"A.dll", "", 5, true, "out_idt_symbol(A.dll, , 5)\n", &import_refusals::no_symbol_name},
        {"", "", 0, true, "out_idt_symbol(, , 0)\n", &import_refusals::no_dll_name},
        {"", "foo", 0xFFFFFFFFu, false, "out_idt_symbol(, foo, -1)\n", &import_refusals::no_dll_name},
        {"A.dll", "", 0x80000000u, false, "out_idt_symbol(A.dll, , -2147483648)\n",
         &import_refusals::no_symbol_name},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const import_refusals before = registry.refused;
        EXPECT_EQ(printed_by(c.dll, c.symbol, c.ordinal, c.raw), c.line);
        EXPECT_TRUE(registry.empty());
        EXPECT_EQ(registry.refused.*c.counted, before.*c.counted + 1);
        EXPECT_EQ(refusals_in_all(registry.refused), refusals_in_all(before) + 1);
    }
}

// Takes the subject of each warning apart, as the option form's writer does.
class subject_recorder final : public output_writer {
public:
    std::string written;
    std::vector<std::string> subjects;
    void write(const char* bytes, std::size_t n) override { written.append(bytes, n); }
    void warning_about(std::string_view subject, std::string_view message) override {
        subjects.emplace_back(subject);
        warning(message);
    }
};

TEST(ImportRegistryRefusals, AControlCharacterIsWarnedAboutUnderItsDllAndCounted) {
    subject_recorder out;
    import_registry registry{out};
    registry.add("K.dll\n1 Name=fake", "f", 1, false);
    registry.add("K.dll", "g\r\n", 2, true);
    registry.add("K.dll", "h", 3, false);
    registry.add("", "i", 4, false);
    EXPECT_EQ(out.subjects, (std::vector<std::string>{"K.dll\n1 Name=fake", "K.dll"}));
    EXPECT_EQ(registry.refused.control_character, 2);
    EXPECT_EQ(registry.refused.no_dll_name, 1);
    EXPECT_EQ(refusals_in_all(registry.refused), 3);
    // The counts are what -v tells of the library; freeing the imports
    // keeps them.
    registry.clear();
    EXPECT_EQ(refusals_in_all(registry.refused), 3);
}

TEST_F(ImportRegistry, NamesWithControlCharactersAreRefusedWithAWarning) {
    struct control_case {
        const char* what;
        std::string dll;
        std::string symbol;
        bool refused;
    };
    const control_case cases[] = {
        {"line feed in the DLL name", "K.dll\n1 Name=fake", "f", true},
        {"CR LF in the symbol name", "K.dll", "f\r\n2 Name=injected", true},
        {"tab", "K.dll", "f\tg", true},
        {"byte 0x01", "K\x01.dll", "f", true},
        {"byte 0x1F", "K.dll", "_f\x1F@8", true},
        {"DEL", "K.dll", "f\x7F", true},
        {"blank and printable ASCII", "K 32.dll", "f ~!@8", false},
        {"UTF-8 above 0x7F", "K\xC3\xA4.dll", "\xE2\x82\xAC", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        registry.clear();
        for (bool raw : {false, true}) {
            EXPECT_EQ(printed_by(c.dll, c.symbol, 4, raw), c.refused ? "Warning: import by ordinal 4 ignored: its name holds a control character\n" : "");
        }
        EXPECT_EQ(registry.empty(), c.refused);
    }
    // The trace line of a refused delivery comes first, as before.
    EXPECT_EQ(printed_by("K\n.dll", "f", 0, false), "out_idt_symbol(K\n.dll, f, 0)\n");
}

// Names are looked at several bytes at a time: a control character counts
// wherever it stands, in names of every length around those steps, and in
// a DLL name that differs from the one before it.
TEST_F(ImportRegistry, ControlCharactersCountAtEveryPosition) {
    for (size_t length = 1; length <= 19; ++length) {
        for (size_t at = 0; at < length; ++at) {
            for (char control : {'\x01', '\n', '\x1F', '\x7F'}) {
                std::string name(length, '~');
                name[at] = control;
                SCOPED_TRACE(testing::Message() << "length " << length << ", at " << at << ", byte " << int(control));
                registry.clear();
                deliver(std::string(length, '~'), "f", 1, false);
                EXPECT_NE(printed_by(name, "f", 2, true), "");
                EXPECT_NE(printed_by("A.dll", name, 3, true), "");
                EXPECT_EQ(printed_by(std::string(length, '~'), std::string(length, ' '), 4, true), "");
            }
        }
    }
}

// The DLL of the delivery before is not looked up again: names that
// differ from it in one byte, wherever it stands, are other DLLs.
TEST_F(ImportRegistry, DllNamesDifferingInOneByteAreTwo) {
    for (size_t length = 1; length <= 19; ++length) {
        for (size_t at = 0; at < length; ++at) {
            SCOPED_TRACE(testing::Message() << "length " << length << ", at " << at);
            registry.clear();
            std::string other(length, 'k');
            other[at] = 'K';
            deliver(std::string(length, 'k'), "f", 1, false);
            deliver(other, "f", 1, false);
            deliver(std::string(length, 'k'), "g", 2, false);
            EXPECT_EQ(dll_keys(), (std::vector<std::string>{other, std::string(length, 'k')}));
            EXPECT_EQ(entry_names(std::string(length, 'k')), (std::vector<std::string>{"f", "g"}));
        }
    }
}

TEST_F(ImportRegistry, AcceptedDeliveriesPrintNothing) {
    deliver("A.dll", "foo", 1, false);
    deliver("A.dll", "foo", 2, false);  // dropped silently
    deliver("A.dll", "_", 0xFFFFFFFFu, false);
    EXPECT_EQ(out.written, "");
    EXPECT_EQ(entry_names("A.dll"), (std::vector<std::string>{"", "foo"}));
    EXPECT_EQ(listed_registry(registry).at("A.dll").at("").ordinal, 0xFFFFFFFFu);
}

// A reader that found no control character says so through add_plain:
// the registry then stores what add would, not raw, and refuses what add
// would refuse, with the same line.
TEST_F(ImportRegistry, PlainDeliveriesAreStoredAsByAdd) {
    struct plain_case {
        const char* dll;
        const char* symbol;
        uint32_t ordinal;
    };
    const plain_case cases[] = {
        {"A.dll", "foo", 1},        {"A.dll", "_foo@12", 2},  {"A.dll", "@foo@12", 3},
        {"B.dll", "?bar@@YAXXZ", 4}, {"A.dll", "foo", 5},      {"A.dll", "_", 6},
        {"A.dll", "foo", 0},        {"", "foo", 7},           {"A.dll", "", 8},
    };
    string_writer by_add_out;
    import_registry by_add{by_add_out};
    for (const plain_case& c : cases) {
        SCOPED_TRACE(c.symbol);
        out.written.clear();
        by_add_out.written.clear();
        registry.add_plain(c.dll, c.symbol, c.ordinal, false);
        by_add.add(c.dll, c.symbol, c.ordinal, false);
        EXPECT_EQ(out.written, by_add_out.written);
        EXPECT_EQ(registry_text(registry, true), registry_text(by_add, true));
    }
    EXPECT_EQ(registry_text(registry, true), "A.dll:=6 A.dll:foo=1 B.dll:?bar@@YAXXZ=4");
}

TEST_F(ImportRegistry, FirstDeliveryOfANameWins) {
    deliver("A.dll", "foo", 5, false);
    deliver("A.dll", "foo", 9, false);
    // _bar@8 and bar@12 both undecorate to bar; the first keeps its values.
    deliver("A.dll", "_bar@8", 6, false);
    deliver("A.dll", "bar@12", 7, false);
    deliver("A.dll", "bar", 8, true);
    const registry_listing listing = listed_registry(registry);
    const auto& entries = listing.at("A.dll");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.at("foo").ordinal, 5u);
    EXPECT_EQ(entries.at("bar").ordinal, 6u);
    EXPECT_EQ(entries.at("bar").pascal, 8);
    EXPECT_EQ(entries.at("bar").name, "bar");
}

TEST_F(ImportRegistry, SameNameUnderTwoDlls) {
    deliver("A.dll", "foo", 5, false);
    deliver("B.dll", "foo", 9, false);
    EXPECT_EQ(only_entry("A.dll").ordinal, 5u);
    EXPECT_EQ(only_entry("B.dll").ordinal, 9u);
}

TEST_F(ImportRegistry, OnlyUndecorationCutsLongNames) {
    const std::string long_name(2000, 'x');
    deliver("cut.dll", (long_name + "@16"), 1, false);
    deliver("whole.dll", long_name, 1, false);
    deliver("raw.dll", (long_name + "@16"), 1, true);
    EXPECT_EQ(only_entry("cut.dll").name, long_name.substr(0, 1023));
    EXPECT_EQ(only_entry("cut.dll").pascal, 16);
    EXPECT_EQ(only_entry("whole.dll").name, long_name);
    EXPECT_EQ(only_entry("raw.dll").name, long_name + "@16");
}

TEST_F(ImportRegistry, DllNamesAreKeptAsDelivered) {
    const char* const dlls[] = {"KERNEL32.dll", "kernel32.dll", " sub/_x@8.DLL ", "msvcrt"};
    for (const char* dll : dlls) deliver(dll, "_f@4", 1, false);
    EXPECT_EQ(dll_keys(),
              (std::vector<std::string>{" sub/_x@8.DLL ", "KERNEL32.dll", "kernel32.dll", "msvcrt"}));
    for (const char* dll : dlls) EXPECT_EQ(only_entry(dll).name, "f") << dll;
}

TEST_F(ImportRegistry, KeysAndNamesSortAsUnsignedBytes) {
    // Upper case before lower case, a proper prefix first, bytes of 0x80
    // and above after all of ASCII.
    const std::vector<std::string> sorted = {"B", "Z", "a", "a.dll", "ab", "b", "z~", "\x80", "\xC3\xA4", "\xFF"};
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
        deliver(it->c_str(), "f", 1, true);
        deliver("A.dll", it->c_str(), 1, true);
    }
    std::vector<std::string> expected_keys = sorted;
    expected_keys.insert(expected_keys.begin(), "A.dll");
    EXPECT_EQ(dll_keys(), expected_keys);
    EXPECT_EQ(entry_names("A.dll"), sorted);
}

// Enough imports for many blocks, names of every length from 1, two
// longer than a block, and two DLLs taking turns: every delivery comes
// back, in order, as it came. (The store's slabs have tests of their own.)
TEST_F(ImportRegistry, RecordsKeepEveryDeliveryInOrder) {
    std::vector<std::string> names;
    for (size_t i = 0; i < 30000; ++i) names.push_back(std::string(1 + i % 40, 'a' + i % 26) + std::to_string(i));
    names[100] = std::string(100 * 1024, 'x');
    names[20000] = std::string(300 * 1024, 'y');
    for (size_t i = 0; i < names.size(); ++i)
        deliver(i % 1000 < 500 ? "a.dll" : "b.dll", names[i], static_cast<uint32_t>(i + 1), true);
    std::vector<import_entry> a, b;
    registry.dlls.at("a.dll").entries(a);
    registry.dlls.at("b.dll").entries(b);
    ASSERT_EQ(a.size() + b.size(), names.size());
    size_t next_a = 0, next_b = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        const import_entry& entry = i % 1000 < 500 ? a[next_a++] : b[next_b++];
        ASSERT_EQ(entry.name, names[i]) << i;
        ASSERT_EQ(entry.ordinal, i + 1) << i;
        ASSERT_EQ(entry.pascal, -1) << i;
    }
}

}  // namespace

namespace {

// -m: one library's deliveries join another's, the first delivery of a
// name standing, but for a Pascal value the later one gives at the same
// ordinal.
TEST(ImportRegistryAbsorb, JoinsLibrariesAsOneDelivery) {
    struct delivery {
        const char* dll;
        const char* symbol;
        uint32_t ordinal;
    };
    const struct {
        const char* what;
        std::vector<delivery> first, second;
        std::string joined;  // registry_text with Pascal values marked
    } cases[] = {
        {"a Pascal value at the same ordinal stands", {{"k.dll", "_foo", 3}}, {{"k.dll", "_foo@8", 3}},
         "k.dll:foo=3!pascal"},
        {"the first Pascal value stands", {{"k.dll", "_foo@4", 3}}, {{"k.dll", "_foo@8", 3}},
         "k.dll:foo=3!pascal"},
        {"not at another ordinal", {{"k.dll", "_foo", 3}}, {{"k.dll", "_foo@8", 4}}, "k.dll:foo=3"},
        {"new names and DLLs join", {{"k.dll", "_foo", 3}}, {{"k.dll", "_bar", 4}, {"u.dll", "_u", 1}},
         "k.dll:bar=4 k.dll:foo=3 u.dll:u=1"},
        {"an empty second", {{"k.dll", "_foo", 3}}, {}, "k.dll:foo=3"},
        {"an empty first", {}, {{"k.dll", "_foo@12", 3}}, "k.dll:foo=3!pascal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        string_writer out;
        import_registry into(out), from(out);
        for (const delivery& d : c.first) into.add(d.dll, d.symbol, d.ordinal, false);
        for (const delivery& d : c.second) from.add(d.dll, d.symbol, d.ordinal, false);
        const std::string from_before = registry_text(from, true);
        import_registry_absorb(into, from);
        EXPECT_EQ(registry_text(into, true), c.joined);
        EXPECT_EQ(registry_text(from, true), from_before);
    }
}

}  // namespace

namespace {

// Exports are not imports: a DLL may export one name at two ordinals, and
// both keep their lines; at one ordinal the name that sorts first stands.
TEST(ImportRegistryExports, ANameAtTwoOrdinalsKeepsBoth) {
    string_writer out;
    import_registry registry(out);
    registry.add_export("mstask.dll", "ConvertAtJobsToTasks", 1, -1);
    registry.add_export("mstask.dll", "ConvertAtJobsToTasks", 14, 0);
    registry.add_export("mstask.dll", "b_second", 2, -1);
    registry.add_export("mstask.dll", "a_first", 2, -1);
    std::vector<import_entry> entries;
    const delivery_shape shape = registry.dlls.at("mstask.dll").entries(entries);
    EXPECT_TRUE(shape.names_repeat);
    list_by_ordinal(entries, shape);
    std::string text;
    for (const import_entry& e : entries)
        text += std::to_string(e.ordinal) + ":" + std::string(e.name) + "/" + std::to_string(e.pascal) + " ";
    EXPECT_EQ(text, "1:ConvertAtJobsToTasks/-1 2:a_first/-1 14:ConvertAtJobsToTasks/0 ");
}

}  // namespace
