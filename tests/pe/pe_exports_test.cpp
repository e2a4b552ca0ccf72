#include "pe/pe_exports.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>
#include <string>
#include <vector>

#include "pe_image_builder.h"
#include "pe_test_input.h"
#include "support/child_run.h"
#include "support/memory_input.h"
#include "support/message_recorder.h"
#include "support/sanitizers.h"

namespace {

// The map in one line: "dll | ordinal=name ... | count name n, ...",
// counts shown only when not 0.
std::string summary(const pe_export_map& map) {
    std::string text = map.dll_name + " |";
    for (const pe_export& e : map.named) text += " " + std::to_string(e.ordinal) + "=" + e.name;
    text += " |";
    const std::pair<const char*, int64_t> counts[] = {
        {"unnamed", map.unnamed},
        {"out of range", map.out_of_range},
        {"holes", map.holes},
        {"forwarded", map.forwarded},
        {"shared", map.shared_ordinal_names},
        {"at holes", map.names_at_holes},
        {"past table", map.names_past_table},
        {"control", map.control_character},
        {"empty", map.empty_names},
    };
    const char* separator = " ";
    for (const auto& count : counts) {
        if (count.second == 0) continue;
        text += separator + std::string(count.first) + " " + std::to_string(count.second);
        separator = ", ";
    }
    return text;
}

struct read_result {
    bool ok = false;
    pe_export_map map;
    std::string why;
    std::vector<std::string> warnings;
};

read_result read_exports(const bytes& image, size_t n = SIZE_MAX) {
    pe_test_input input(image, n);
    message_recorder messages;
    read_result result;
    result.ok = pe_read_exports(input.get(), messages, result.map, result.why);
    EXPECT_EQ(input.get()->position, 0);
    result.warnings = messages.warnings();
    return result;
}

// Five entries: a name, two names at one ordinal, a hole that a name points
// at, one exported by ordinal only, and a named forwarder.
pe_build sample_build() {
    pe_build b;
    b.eat = {0x3000, 0x3010, 0, 0x3020, 0};
    b.forwarders = {{4, "NTDLL.RtlAllocateHeap"}};
    b.names = {{"Alpha", 0}, {"Beta", 1}, {"Also", 1}, {"Fwd", 4}, {"Hole", 2}};
    return b;
}

const char* const sample_summary =
    "sample.dll | 1=Alpha 2=Also 5=Fwd | unnamed 1, holes 1, forwarded 1, shared 1, at holes 1";

TEST(PeExports, ReadsTheSampleAsPe32AndPe32Plus) {
    for (bool plus : {false, true}) {
        SCOPED_TRACE(plus ? "PE32+" : "PE32");
        pe_build b = sample_build();
        b.plus = plus;
        b.machine = plus ? 0x8664 : 0x14C;
        const read_result r = read_exports(build_pe(b).image);
        ASSERT_TRUE(r.ok) << r.why;
        EXPECT_TRUE(r.map.has_export_table);
        EXPECT_EQ(r.map.machine, b.machine);
        EXPECT_EQ(summary(r.map), sample_summary);
        EXPECT_TRUE(r.warnings.empty());
    }
}

struct fixture_case {
    const char* file;  // under tests/data/pe, made by make-pe-fixtures.sh
    uint16_t machine;
    const char* expected;
};

// Images linked by GNU ld and lld-link from one .def. lld-link 14 names
// the image after its output file, starts the ordinals at Base 0 and puts
// the forwarder at the next free ordinal rather than at its own.
TEST(PeExports, ReadsImagesLinkedByRealTools) {
    const char* const gnu = "fixture.dll | 1=plain 3=forwarded 4=shared_value 5=twin 7=Stdcall@8 | "
                            "unnamed 1, holes 1, forwarded 1";
    const fixture_case cases[] = {
        {"mingw-i686.dll", 0x14C, gnu},
        {"mingw-x86_64.dll", 0x8664, gnu},
        {"lld-x86.dll", 0x14C,
         "lld-x86.dll | 1=plain 4=shared_value 5=twin 7=Stdcall 8=forwarded | unnamed 1, holes 3, forwarded 1"},
        {"lld-x64.dll", 0x8664,
         "lld-x64.dll | 1=plain 4=shared_value 5=twin 7=Stdcall 8=forwarded | unnamed 1, holes 3, forwarded 1"},
        {"lld-arm64.dll", 0xAA64,
         "lld-arm64.dll | 1=plain 4=shared_value 5=twin 7=Stdcall 8=forwarded | unnamed 1, holes 3, "
         "forwarded 1"},
    };
    for (const fixture_case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string image = read_test_data(std::string("pe/") + c.file);
        ASSERT_FALSE(image.empty());
        linput* input = linput_over_bytes(image);
        ASSERT_NE(input, nullptr);
        EXPECT_TRUE(pe_is_image(input));
        message_recorder messages;
        pe_export_map map;
        std::string why;
        EXPECT_TRUE(pe_read_exports(input, messages, map, why)) << why;
        EXPECT_EQ(map.machine, c.machine);
        EXPECT_EQ(summary(map), c.expected);
        EXPECT_TRUE(messages.messages.empty());
        linput_close(input);
    }
}

struct export_case {
    const char* what;
    bytes image;
    bool ok;
    std::string expected;  // the summary, or why when not ok
    std::vector<std::string> warnings;
};

void check(const export_case& c) {
    SCOPED_TRACE(c.what);
    const read_result r = read_exports(c.image);
    EXPECT_EQ(r.ok, c.ok) << r.why;
    EXPECT_EQ(r.ok ? summary(r.map) : r.why, c.expected);
    EXPECT_EQ(r.warnings, c.warnings);
}

pe_built built_with(void (*change)(pe_build&)) {
    pe_build b = sample_build();
    change(b);
    return build_pe(b);
}

TEST(PeExports, TakesEveryFieldOfTheDirectoryAsUntrusted) {
    const pe_built s = build_pe(sample_build());
    const pe_layout& at = s.at;
    const bytes& img = s.image;
    const size_t name = at.directory + 12, base = at.directory + 16, functions = at.directory + 20,
                 names = at.directory + 24, eat = at.directory + 28, pointers = at.directory + 32,
                 ordinals = at.directory + 36;
    const uint32_t end = at.section_rva + at.data_size;
    pe_build past_table;
    past_table.eat = {0x3000, 0x3010};
    past_table.dll_name = "";
    std::vector<std::string> many_past_table_warnings;
    for (int j = 0; j < 11; ++j) {
        past_table.names.push_back({"n" + std::to_string(j), 2});
        if (j < 8)
            many_past_table_warnings.push_back("export name " + std::to_string(j) +
                                               " points at index 2, at or past NumberOfFunctions (2); it is "
                                               "passed over");
    }
    many_past_table_warnings.push_back(
        "3 more export names point at or past NumberOfFunctions (2); they are passed over");
    const pe_built many_past_table = build_pe(past_table);
    const export_case cases[] = {
        {"no export entry", pe_with_u32(img, at.export_entry, 0), true, " | |", {}},
        {"the directory unmapped", pe_with_u32(img, at.export_entry, 0x9000), false,
         "the export directory at RVA 0x9000 is not mapped", {}},
        {"the directory in the headers", pe_with_u32(img, at.export_entry, 0x10), false,
         "the export directory at RVA 0x10 is not mapped", {}},
        {"the directory's 40 bytes cut by the section", pe_with_u32(img, at.export_entry, end - 39), false,
         pe_format("the export directory at RVA 0x%x is not mapped", end - 39), {}},
        {"NumberOfFunctions above 65536", pe_with_u32(img, functions, 65537), false,
         "the export table claims 65537 functions (NumberOfFunctions), more than 65536", {}},
        {"NumberOfFunctions 2^28", pe_with_u32(img, functions, 1u << 28), false,
         "the export table claims 268435456 functions (NumberOfFunctions), more than 65536", {}},
        {"the address table not mapped whole", pe_with_u32(img, functions, 65536), false,
         "the export table's AddressOfFunctions (RVA 0x1028, 65536 entries) is not mapped whole", {}},
        {"the address table's end past 2^32", pe_with_u32(img, eat, 0xFFFFFFFC), false,
         "the export table's AddressOfFunctions (RVA 0xfffffffc, 5 entries) is not mapped whole", {}},
        {"the name pointer table unmapped", pe_with_u32(img, pointers, 0x9000), false,
         "the export table's AddressOfNames (RVA 0x9000, 5 entries) is not mapped whole", {}},
        {"the ordinal table not mapped whole", pe_with_u32(img, ordinals, end - 9), false,
         pe_format("the export table's AddressOfNameOrdinals (RVA 0x%x, 5 entries) is not mapped whole",
                   end - 9),
         {}},
        {"the address table at RVA 0", pe_with_u32(img, eat, 0), true, "sample.dll | |",
         {"the export table's AddressOfFunctions is 0 while its NumberOfFunctions is 5; read as an "
          "empty table"}},
        {"the name pointer table at RVA 0", pe_with_u32(img, pointers, 0), true,
         "sample.dll | | unnamed 4, holes 1",
         {"the export table's AddressOfNames is 0 while its NumberOfNames is 5; read as an empty table"}},
        {"the ordinal table at RVA 0", pe_with_u32(img, ordinals, 0), true,
         "sample.dll | | unnamed 4, holes 1",
         {"the export table's AddressOfNameOrdinals is 0 while its NumberOfNames is 5; read as an empty "
          "table"}},
        {"no functions, names", pe_with_u32(img, functions, 0), true, "sample.dll | | past table 5",
         {"export name 0 points at index 0, at or past NumberOfFunctions (0); it is passed over",
          "export name 1 points at index 1, at or past NumberOfFunctions (0); it is passed over",
          "export name 2 points at index 1, at or past NumberOfFunctions (0); it is passed over",
          "export name 3 points at index 4, at or past NumberOfFunctions (0); it is passed over",
          "export name 4 points at index 2, at or past NumberOfFunctions (0); it is passed over"}},
        {"a name past NumberOfFunctions", pe_with_u16(img, at.ordinals, 7), true,
         "sample.dll | 2=Also 5=Fwd | unnamed 2, holes 1, forwarded 1, shared 1, at holes 1, past table 1",
         {"export name 0 points at index 7, at or past NumberOfFunctions (5); it is passed over"}},
        {"NumberOfNames 0", pe_with_u32(img, names, 0), true, "sample.dll | | unnamed 4, holes 1", {}},
        {"many names past NumberOfFunctions", many_past_table.image, true,
         " | | unnamed 2, past table 11", many_past_table_warnings},
        {"a name unmapped", pe_with_u32(img, at.name_pointers, 0x9000), false,
         "export name 0 (RVA 0x9000) is not mapped", {}},
        {"a name at RVA 0", pe_with_u32(img, at.name_pointers, 0), false,
         "export name 0 (RVA 0x0) is not mapped", {}},
        {"a name at a hole is read too", pe_with_u32(img, at.name_pointers + 16, 0x9000), false,
         "export name 4 (RVA 0x9000) is not mapped", {}},
        {"Base 0: ordinal 0 gives no line", pe_with_u32(img, base, 0), true,
         "sample.dll | 1=Also 4=Fwd | unnamed 1, out of range 1, holes 1, forwarded 1, shared 1, at holes 1",
         {}},
        {"Base 65534", pe_with_u32(img, base, 65534), true,
         "sample.dll | 65534=Alpha 65535=Also | unnamed 1, out of range 1, holes 1, shared 1, at holes 1",
         {}},
        {"Base + index does not wrap at 32 bits", pe_with_u32(img, base, 0xFFFFFFFE), true,
         "sample.dll | | unnamed 1, out of range 3, holes 1, at holes 1", {}},
        {"the DLL name at RVA 0", pe_with_u32(img, name, 0), true,
         " | 1=Alpha 2=Also 5=Fwd | unnamed 1, holes 1, forwarded 1, shared 1, at holes 1", {}},
        {"the DLL name unmapped", pe_with_u32(img, name, 0x9000), true,
         " | 1=Alpha 2=Also 5=Fwd | unnamed 1, holes 1, forwarded 1, shared 1, at holes 1", {}},
        {"the export entry's Size 0: no forwarders", pe_with_u32(img, at.export_entry + 4, 0), true,
         "sample.dll | 1=Alpha 2=Also 5=Fwd | unnamed 1, holes 1, shared 1, at holes 1", {}},
        {"the export entry's Size past the file's bytes", pe_with_u32(img, at.export_entry + 4, 0x10000), true,
         "sample.dll | 1=Alpha 2=Also 5=Fwd | unnamed 1, holes 1, forwarded 3, shared 1, at holes 1", {}},
    };
    for (const export_case& c : cases) check(c);
}

TEST(PeExports, ChecksEveryName) {
    const std::string longest(1023, 'n');
    const export_case cases[] = {
        {"a control character",
         built_with([](pe_build& b) { b.names[0].first = "Al\npha"; }).image, true,
         "sample.dll | 2=Also 5=Fwd | unnamed 1, holes 1, forwarded 1, shared 1, at holes 1, control 1",
         {"import by ordinal 1 ignored: its name holds a control character"}},
        {"a control character beside a good name",
         built_with([](pe_build& b) { b.names[2].first = "A\tlso"; }).image, true,
         "sample.dll | 1=Alpha 2=Beta 5=Fwd | unnamed 1, holes 1, forwarded 1, at holes 1, control 1",
         {"import by ordinal 2 ignored: its name holds a control character"}},
        {"an empty name", built_with([](pe_build& b) { b.names[0].first = ""; }).image, true,
         "sample.dll | 2=Also 5=Fwd | unnamed 1, holes 1, forwarded 1, shared 1, at holes 1, empty 1", {}},
        {"names compare as unsigned bytes",
         built_with([](pe_build& b) { b.names[1].first = "\xC3\xA9"; b.names[2].first = "Z"; }).image,
         true, "sample.dll | 1=Alpha 2=Z 5=Fwd | unnamed 1, holes 1, forwarded 1, shared 1, at holes 1",
         {}},
        {"the DLL name holding a control character",
         built_with([](pe_build& b) { b.dll_name = "sam\x7fple.dll"; }).image, true,
         " | 1=Alpha 2=Also 5=Fwd | unnamed 1, holes 1, forwarded 1, shared 1, at holes 1", {}},
        {"a DLL name without .dll", built_with([](pe_build& b) { b.dll_name = "windows.media"; }).image,
         true, "windows.media | 1=Alpha 2=Also 5=Fwd | unnamed 1, holes 1, forwarded 1, shared 1, at holes 1",
         {}},
    };
    for (const export_case& c : cases) check(c);

    struct tail_case {
        const char* what;
        std::string tail;
        bool ok;
        std::string expected;
    };
    const tail_case tails[] = {
        {"1023 characters", longest + '\0', true, "sample.dll | 1=" + longest},
        {"1024 characters", longest + "n" + '\0', false,
         "does not end within its section or within 1023 characters"},
        {"no NUL before the section's end", "unending", false,
         "does not end within its section or within 1023 characters"},
    };
    for (const tail_case& c : tails) {
        SCOPED_TRACE(c.what);
        pe_build b = sample_build();
        b.tail = c.tail;
        const pe_built built = build_pe(b);
        const read_result r = read_exports(pe_with_u32(built.image, built.at.name_pointers, built.at.tail_rva));
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_NE((r.ok ? summary(r.map) : r.why).find(c.expected), std::string::npos)
            << (r.ok ? summary(r.map) : r.why);
    }
}

TEST(PeExports, ReadsTheSectionTableAsTheLoaderDoes) {
    const pe_built s = build_pe(sample_build());
    const size_t raw_size = s.at.section + 16, raw_at = s.at.section + 20;
    const uint32_t strings_at = static_cast<uint32_t>(s.at.ordinals + 10 - s.at.directory);
    const export_case cases[] = {
        {"VirtualSize 0 maps SizeOfRawData", pe_with_u32(s.image, s.at.section + 8, 0), true, sample_summary,
         {}},
        {"bytes past SizeOfRawData read as zero", pe_with_u32(s.image, raw_size, strings_at), true,
         " | | unnamed 1, holes 1, at holes 1, empty 4", {}},
        {"file data past the end of the file", pe_with_u32(s.image, raw_at, 0x100000), true, " | |", {}},
        {"an earlier section over the same RVAs wins",
         built_with([](pe_build& b) { b.sections_before = {{0x1000, 0x1000, 0x1000, 0x100000}}; }).image, true,
         " | |", {}},
        {"a later one does not",
         built_with([](pe_build& b) { b.sections_after = {{0x1000, 0x1000, 0x1000, 0x100000}}; }).image, true,
         sample_summary, {}},
    };
    for (const export_case& c : cases) check(c);
}

// Every prefix of the sample: the readers neither crash nor read past the
// bytes (the sanitizer build watches), and what a prefix gives is at most
// what the whole gives.
TEST(PeExports, EveryPrefixReadsSafely) {
    const bytes image = build_pe(sample_build()).image;
    for (size_t n = 0; n <= image.size(); ++n) {
        SCOPED_TRACE(n);
        pe_test_input input(image, n);
        pe_is_image(input.get());
        const read_result r = read_exports(image, n);
        if (r.ok) EXPECT_LE(r.map.named.size(), 3u);
        else EXPECT_FALSE(r.why.empty());
    }
    EXPECT_EQ(summary(read_exports(image).map), sample_summary);
}

// The process's address space now, from /proc/self/statm (in pages).
uint64_t address_space_bytes() {
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// Tables that claim 2^28 entries are refused, or read a slice at a time
// up to the first name past the file's bytes, within 64 MiB more than the
// process holds: one allocation sized by the claim would take a GiB. The
// sanitizers cannot run under an address-space limit, so there the cases
// run without one.
TEST(PeExports, TablesClaiming2To28EntriesTakeBoundedMemory) {
    const uint32_t claim = 1u << 28;
    const pe_built s = build_pe(sample_build());
    const size_t functions = s.at.directory + 20, names = s.at.directory + 24;
    const size_t virtual_size = s.at.section + 8, pointers = s.at.directory + 32,
                 ordinals = s.at.directory + 36;
    const export_case cases[] = {
        {"NumberOfFunctions", pe_with_u32(s.image, functions, claim), false,
         "the export table claims 268435456 functions (NumberOfFunctions), more than 65536", {}},
        {"NumberOfNames, unmapped", pe_with_u32(s.image, names, claim), false,
         "the export table's AddressOfNames (RVA 0x103c, 268435456 entries) is not mapped whole", {}},
        {"NumberOfNames, the tables past the file's bytes",
         pe_with_u32(pe_with_u32(pe_with_u32(pe_with_u32(s.image, names, claim), virtual_size, 0xFFFFE000),
                                 pointers, 0x100000),
                     ordinals, 0x100000),
         false, "export name 0 (RVA 0x0) is not mapped", {}},
    };
    for (const export_case& c : cases) {
        const child_result run = run_in_child([&] {
            if (!address_sanitizer) {
                const rlim_t limit = address_space_bytes() + (64u << 20);
                const rlimit bound{limit, limit};
                setrlimit(RLIMIT_AS, &bound);
            }
            const read_result r = read_exports(c.image);
            std::printf("%s", r.ok == c.ok && (r.ok ? summary(r.map) : r.why) == c.expected &&
                                      r.warnings == c.warnings
                                  ? "passed"
                                  : (r.ok ? summary(r.map) : r.why).c_str());
        });
        EXPECT_TRUE(run.exited && run.status == 0) << c.what;
        EXPECT_EQ(run.out, "passed") << c.what;
    }
}

struct undecorate_case {
    const char* exported;
    const char* name;
    int32_t pascal;
};

TEST(PeExports, UndecoratesStdcallAndFastcallNamesOnly) {
    const undecorate_case cases[] = {
        {"Name@8", "Name", 8},
        {"_Name@8", "Name", 8},
        {"@Name@12", "Name", 4},
        {"@Name@4", "Name", 0},
        {"Name@0", "Name", 0},
        {"_open", "_open", -1},
        {"plain", "plain", -1},
        {"?f@@YAXH@Z", "?f@@YAXH@Z", -1},
        {"?g@4", "?g@4", -1},
        {"_@4", "_@4", -1},
        {"@@4", "@@4", -1},
        {"@4", "@4", -1},
        {"Name@", "Name@", -1},
        {"Name@4x", "Name@4x", -1},
        {"a@b@16", "a@b", 16},
        {"__Name@4", "_Name", 4},
        {"Big@99999999999", "Big", INT32_MAX},
        {"", "", -1},
    };
    for (const undecorate_case& c : cases) {
        SCOPED_TRACE(c.exported);
        const pe_undecorated u = pe_undecorate_export(c.exported);
        EXPECT_EQ(u.name, c.name);
        EXPECT_EQ(u.pascal, c.pascal);
    }
}

}  // namespace
