#include "driver/elf_member.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "driver/run.h"
#include "elf/elf_image_builder.h"
#include "elf/elf_sections.h"
#include "elf/elf_session.h"
#include "runtime/failure.h"
#include "runtime/import_sink.h"
#include "runtime/output_writer.h"
#include "support/import_recorder.h"
#include "support/memory_input.h"

namespace {

// Records every delivery and notes it, as "import " and the item
// import_recorder::text gives it, among the messages the member wrote, so
// that their order shows.
struct transcribed_imports final : import_sink {
    import_recorder recorded;
    output_writer& transcript;
    explicit transcribed_imports(output_writer& out) : transcript(out) {}
    void add(std::string_view dll, std::string_view symbol, uint32_t ordinal,
             bool raw) override {
        recorded.add(dll, symbol, ordinal, raw);
        import_recorder last;
        last.imports.push_back(recorded.imports.back());
        transcript.text("import " + last.text() + "\n");
    }
};

// What one member's reading gave.
struct member_run {
    string_writer out;  // the session's writer: messages, reports and deliveries, in order
    transcribed_imports imports{out};
};

// Runs the driver over the bytes as the dispatcher does, with a session of
// the member's own.
void process(const std::string& bytes, member_run& run) {
    elf_session session(run.imports, run.out);
    linput* input = linput_over_bytes(bytes);
    elf_process_member(input, session);
    linput_close(input);
}

// The deliveries made under a DLL name, the only ones the registry keeps.
std::string imports_with_dll(const member_run& run) {
    import_recorder kept;
    for (const recorded_import& i : run.imports.recorded.imports)
        if (!i.dll.empty()) kept.imports.push_back(i);
    return kept.text();
}


elf_test_symbol symbol(uint32_t st_name, uint8_t st_info, uint16_t st_shndx) {
    elf_test_symbol s;
    s.st_name = st_name;
    s.st_info = st_info;
    s.st_shndx = st_shndx;
    return s;
}

// The .ARM.attributes section the ARM assembler writes: 22 bytes, vendor
// "aeabi", Tag_CPU_arch 2, Tag_ARM_ISA_use 1, Tag_THUMB_ISA_use 1.
const std::string aeabi_attributes("A\x15\0\0\0aeabi\0\x01\x0b\0\0\0\x06\x02\x08\x01\x09\x01", 22);

elf_test_section attributes_section(uint32_t type, const std::string& contents) {
    elf_test_section s;
    s.name = ".attributes";
    s.sh_type = type;
    s.contents = contents;
    return s;
}

// An ARM ET_REL import stub like the assembler makes one: a section
// symbol, a mapping symbol, the three names of the description and one
// ordinary name.
elf_image_builder stub_builder() {
    elf_image_builder b;
    elf_test_section text;
    text.name = ".text";
    text.sh_type = 1;
    text.contents = std::string(8, '\0');
    uint16_t text_index = static_cast<uint16_t>(b.add(text));
    elf_strings names;
    std::vector<elf_test_symbol> symbols{
        {},
        symbol(0, 3, text_index),
        symbol(names.add("$a"), 0, text_index),
        symbol(names.add("theImportedSymbol"), 0x10, text_index),
        symbol(names.add("Foo"), 0x12, text_index),
        symbol(names.add("#<DLL>lib.dll:1c"), 0x10, text_index),
        symbol(names.add("bar"), 0x12, text_index),
    };
    uint32_t strtab = b.add_strings(".strtab", names);
    b.add_symbols(".symtab", sht_symtab, strtab, symbols);
    return b;
}

// Ordinary symbols are delivered without a DLL name: the member is read
// from a copy that has none.
const char stub_imports[] =
    "import :.text=1!raw\nimport lib:Foo=28!raw\nimport :bar=6!raw\n";

TEST(ElfMember, StubMemberRecordsItsImport) {
    elf_image_builder b = stub_builder();
    b.add(attributes_section(sht_arm_attributes, aeabi_attributes));
    member_run run;
    process(b.build(), run);
    // The scan comes before the reports.
    const std::string start = stub_imports + std::string("\nOBJECT ATTRIBUTES\n\nSection size 22\n");
    EXPECT_EQ(run.out.written.substr(0, start.size()), start);
}

TEST(ElfMember, NoSectionTableScansNothing) {
    elf_image_builder b = stub_builder();
    b.section_table = false;
    member_run run;
    process(b.build(), run);
    EXPECT_EQ(run.out.written, "");
}

TEST(ElfMember, OnlyADynamicTable) {
    elf_image_builder b;
    b.is_64 = true;
    b.e_type = 3;
    b.e_machine = 62;
    elf_strings names;
    uint32_t d1 = names.add("d1");
    uint32_t dynstr = b.add_strings(".dynstr", names);
    b.add_symbols(".dynsym", sht_dynsym, dynstr, {{}, symbol(d1, 0x12, 0)});
    member_run run;
    process(b.build(), run);
    EXPECT_EQ(run.out.written, "import :d1=1!raw\n");
}

TEST(ElfMember, HeaderWarningsComeFirst) {
    elf_image_builder b = stub_builder();
    b.ei_class = 0;  // read as 32-bit after the warning
    member_run run;
    process(b.build(), run);
    EXPECT_EQ(run.out.written,
              std::string("Warning: Unknown ELF class 0 (should be 1 for 32-bit, 2 for 64-bit)\n") +
                  stub_imports);
}

// The report's heading comes before what the read of the section warns
// about, and the records of what could be read after both.
TEST(ElfMember, AttributesHeadingComesBeforeTheReadsWarnings) {
    const std::string banner = "\nOBJECT ATTRIBUTES\n\nSection size 22\n";
    elf_image_builder past = stub_builder();
    elf_test_section beyond = attributes_section(sht_arm_attributes, aeabi_attributes);
    beyond.sh_offset = 0xFFFF0;
    past.add(beyond);
    member_run run;
    process(past.build(), run);
    EXPECT_EQ(run.out.written,
              stub_imports + banner + "Warning: attribute section is past file end (1048560)\n");
}

TEST(ElfMember, ReportsTheAttributesAndThePrelinkBase) {
    elf_image_builder b = stub_builder();
    b.add(attributes_section(sht_arm_attributes, aeabi_attributes));
    member_run run;
    process(b.build() + std::string("\x00\x10\x00\xB0PRE ", 8), run);
    EXPECT_EQ(run.out.written, stub_imports +
                                   std::string("\nOBJECT ATTRIBUTES\n\nSection size 22\n"
                                               "Attribute section: aeabi (21 bytes)\n"
                                               "File attributes (11 bytes)\n"
                                               "  Tag_CPU_arch (=6): 2\n"
                                               "  Tag_ARM_ISA_use (=8): 1\n"
                                               "  Tag_THUMB_ISA_use (=9): 1\n"
                                               "\nAndroid prelink image base: 0xB0001000\n"));
}

// ---------------------------------------------------------------------------
// Real objects, damaged: every prefix and every byte changed must read
// without a crash, a stop of the run or a read outside the member.

const char* const real_objects[] = {
    "elf-stubs/widgets-open.o",  // ARM, little-endian
    "elf-stubs/gadgets-init.o",  // ARM, big-endian
    "elf-stubs/tools-start.o",   // x86-64
    "elf-stubs/libthing.so",     // x86-64 shared object, unstripped
};

TEST(ElfMember, RealObjectsProcessTheirImports) {
    const char* const expected[] = {"widgets:WidgetOpen=1!raw", "gadgets:GadgetInit=16!raw",
                                    "tools:ToolStart=255!raw", ""};
    for (size_t i = 0; i < std::size(real_objects); ++i) {
        SCOPED_TRACE(real_objects[i]);
        member_run run;
        process(read_test_data(real_objects[i]), run);
        EXPECT_EQ(imports_with_dll(run), expected[i]);
    }
}

TEST(ElfMember, SurvivesTruncationAndDamage) {
    for (const char* name : real_objects) {
        SCOPED_TRACE(name);
        const std::string bytes = read_test_data(name);
        ASSERT_FALSE(bytes.empty());
        // The shared object is large; every 7th position still hits each
        // of its headers and tables.
        const size_t step = bytes.size() > 4096 ? 7 : 1;
        // Nothing may end the run: a fatal error would unwind to here.
        bool ended = false;
        try {
            for (size_t n = 0; n < bytes.size(); n += step) {
                member_run run;
                process(bytes.substr(0, n), run);
            }
            for (size_t at = 0; at < bytes.size(); at += step)
                for (char value : {'\xFF', '\x80', '\x00'}) {
                    std::string damaged = bytes;
                    damaged[at] = value;
                    member_run run;
                    process(damaged, run);
                }
        } catch (const run_failure&) {
            ended = true;
        }
        EXPECT_FALSE(ended);
    }
}

// ---------------------------------------------------------------------------
// A large archive nobody here wrote, when the system has one.

TEST(ElfMember, ReadsGlibcArchiveToTheEnd) {
    const char* const path = "/usr/lib/x86_64-linux-gnu/libc.a";
    if (std::FILE* probe = std::fopen(path, "rb")) {
        std::fclose(probe);
    } else {
        GTEST_SKIP() << path << " is not installed";
    }
    char program[] = "quillex";
    std::string archive = path;
    char* argv[] = {program, archive.data(), nullptr};
    string_writer out;
    EXPECT_EQ(run_quillex(2, argv, out), 1);  // no imports, so no .idt file
    const std::string& printed = out.written;
    // One trace line per named symbol; glibc has many thousands.
    size_t lines = 0;
    for (char c : printed) lines += c == '\n';
    EXPECT_GT(lines, 5000u);
    EXPECT_EQ(printed.compare(0, 17, "out_idt_symbol(, "), 0);
    EXPECT_EQ(printed.back(), '\n');
}

}  // namespace
