/*
 * Checks the decoding and printing of ARM object attribute sections. The parser walks vendor
 * subsections, the sub-subsections in them and their attribute lists, and hands attribute_record
 * values to a sink; one sink prints them as a report, while another, defined here, keeps them so
 * that their byte ranges can be compared. Small builders compose the sections from the inside out,
 * either counting the size fields themselves or taking a false size from the caller. Damaged input
 * is expected to show up as text or records, or to end the walk early. The last test runs the same
 * report on attribute sections cut out of real object files.
 */
#include "elfdump/dump_attributes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/output_writer.h"
#include "support/byte_writer.h"
#include "support/expected_file.h"
#include "support/memory_input.h"

namespace {

// ---- building attribute sections ------------------------------------------

std::string uleb(uint64_t v) {
    // Seven bits go into each byte, lowest first, with bit 7 set while more follow: 300 becomes AC
    // 02. The loop tests its condition at the end so that 0 still produces one byte.
    std::string out;
    do {
        uint8_t byte = v & 0x7F;
        v >>= 7;
        if (v) byte |= 0x80;
        out += static_cast<char>(byte);
    } while (v);
    return out;
}

std::string u32(uint32_t v, bool big_endian = false) { return uint_bytes(v, 4, big_endian); }

// Takes ints because a value such as 0x80 in braces would be a narrowing error for a signed char.
// The cast keeps the low byte.
std::string raw(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

// The NUL has to be added as a one-character string; appending the literal "\0" would add nothing,
// as it is taken for an empty C string.
std::string cstr(const std::string& text) { return text + std::string(1, '\0'); }

// A number-valued and a string-valued attribute.
std::string num(uint64_t tag, uint64_t value) { return uleb(tag) + uleb(value); }
std::string str(uint64_t tag, const std::string& text) { return uleb(tag) + cstr(text); }

// A sub-subsection: tag, size counted from the tag, then its data.
std::string subsub(uint64_t tag, const std::string& body, bool be = false) {
    std::string t = uleb(tag);
    // The 4 is the size field itself. With tag 1 and the two-byte attribute num(6, 10), the size
    // is 1 + 4 + 2 = 7, which the reports show as "7 bytes".
    return t + u32(static_cast<uint32_t>(t.size() + 4 + body.size()), be) + body;
}

// A sub-subsection whose size field claims `size` whatever its data is.
std::string subsub_sized(uint64_t tag, uint32_t size, const std::string& body) {
    return uleb(tag) + u32(size) + body;
}

// A vendor subsection: length counted from the length field, the vendor
// name, then its data.
std::string vendor(const std::string& name, const std::string& body, bool be = false) {
    // The 1 is the NUL after the name. For "aeabi" around a 7-byte sub-subsection the length is 4
    // + 5 + 1 + 7 = 17.
    return u32(static_cast<uint32_t>(4 + name.size() + 1 + body.size()), be) + cstr(name) + body;
}

// Writes the given length unchecked, so it may disagree with the data. The length is
// little-endian, so such sections must be parsed that way.
std::string vendor_sized(uint32_t length, const std::string& name, const std::string& body) {
    return u32(length) + cstr(name) + body;
}

// A section that uses every part of the format.
std::string every_part_section() {
    // Tag 32 is followed by a number and a string, so it is put together by hand instead of with
    // num or str. The value of tag 65 is itself an attribute, here tag 6 with value 10. The damage
    // tests below change this section byte by byte, so a record kind that is added here is covered
    // by them as well.
    return "A" +
           vendor("aeabi", subsub(1, str(5, "Cortex-A9") + num(7, 'A') + uleb(32) + uleb(1) +
                                         cstr("gnu") + str(65, raw({6, 10})) + num(300, 2))) +
           vendor("aeabi", subsub(2, raw({1, 2, 0}) + num(6, 10))) +
           vendor("aeabi", subsub(3, raw({3, 0}) + str(67, "2.09"))) + vendor("acme", "zz") +
           vendor("aeabi", subsub(9, "q")) + vendor("gnu", subsub(1, num(4, 1) + str(5, "s")));
}

// One line of a hex dump of at most 16 bytes: the bytes, the fill that
// lines the character column up, and the column as it is shown.
std::string hex_row(const std::string& bytes, const std::string& shown) {
    // The character column is passed in by the caller and not derived from the bytes. In the
    // expected reports 00 and FF appear as dots, whereas 01, 0F and 80 appear unchanged.
    std::string line = "0000:";
    char cell[8];
    // As a signed char, 0x80 would be widened to FFFFFF80, and %02X would print all eight digits.
    for (unsigned char b : bytes) {
        std::snprintf(cell, sizeof cell, " %02X", b);
        line += cell;
    }
    // Each byte takes three columns, so a single byte is followed by 45 blanks. With more than 16
    // bytes this unsigned subtraction would wrap to a huge count.
    line += std::string(3 * (16 - bytes.size()), ' ');
    return line + " \"" + shown + "\"\n";
}

// Prints the size unsigned, so it suits only sizes below 2^31. The heading shows larger ones as
// negative numbers.
std::string banner(size_t size) {
    return "\nOBJECT ATTRIBUTES\n\nSection size " + std::to_string(size) + "\n";
}

// ---- running the report --------------------------------------------------

// The report as the ELF member driver prints it once the section is read:
// the heading for the size the header states, then the records, decoded
// from a heap copy of exactly the section's bytes so that the address
// sanitizer sees any read past them.
std::string run_report_stated(const std::string& section, uint32_t stated_size,
                              bool big_endian = false) {
    std::unique_ptr<uint8_t[]> data(new uint8_t[section.size() + 1]);
    std::memcpy(data.get(), section.data(), section.size());
    string_writer out;
    // The heading goes first because it and the printer append to the same writer. It alone gets
    // the stated size; the parser is given the section's real size, so a false stated size changes
    // the heading and nothing else.
    dump_attributes_heading(stated_size, out);
    attribute_printer printer(out);
    parse_attribute_section(data.get(), static_cast<uint32_t>(section.size()), big_endian, printer);
    return out.written;
}

// big_endian tells only the parser which order to expect. The section must have been built with
// the same order.
std::string run_report(const std::string& section, bool big_endian = false) {
    return run_report_stated(section, static_cast<uint32_t>(section.size()), big_endian);
}

// ---- the byte-level helpers ----------------------------------------------

TEST(DumpAttributesTest, ReadAttrU32) {
    struct u32_case {
        const char* what;
        std::string bytes;
        bool big_endian;
        uint32_t expected;
        size_t consumed;
    };
    // Missing bytes count as 0 in the place where they would have stood. With 11 22 left, the
    // bytes present are the low ones in little-endian order, giving 0x2211, and the high ones in
    // big-endian order, giving 0x11220000. The position moves only over bytes that exist.
    const u32_case cases[] = {
        {"little-endian", raw({0x11, 0x22, 0x33, 0x44, 0x55}), false, 0x44332211, 4},
        {"big-endian", raw({0x11, 0x22, 0x33, 0x44, 0x55}), true, 0x11223344, 4},
        {"two bytes left, little-endian", raw({0x11, 0x22}), false, 0x00002211, 2},
        {"two bytes left, big-endian", raw({0x11, 0x22}), true, 0x11220000, 2},
        {"nothing left", "", true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> data(c.bytes.begin(), c.bytes.end());
        byte_reader r = make_reader(data.data(), static_cast<int64_t>(data.size()), c.big_endian);
        EXPECT_EQ(read_attr_u32(r), c.expected);
        EXPECT_EQ(static_cast<size_t>(r.pos), c.consumed);
    }
}

TEST(DumpAttributesTest, TagNames) {
    struct name_case {
        int64_t tag;
        const char* vendor;
        const char* expected;
    };
    // The names belong to the vendor "aeabi", except that 32 is named for the other vendors tried
    // here too. "aeabi2" and "aea" show that the vendor is compared whole and not by prefix. Tags
    // 33, 40, 75 and 77 are gaps between named ones, and -1, which stands for a tag that did not
    // decode, must not be used to index a table.
    const name_case cases[] = {
        {0, "aeabi", "Tag_NULL"},
        {7, "aeabi", "Tag_CPU_arch_profile"},
        {12, "aeabi", "Tag_NEON_arch"},
        {31, "aeabi", "Tag_ABI_FP_optimization_goals"},
        {32, "aeabi", "Tag_compatibility"},
        {33, "aeabi", "Unknown tag"},
        {38, "aeabi", "Tag_ABI_FP_16bit_format"},
        {40, "aeabi", "Unknown tag"},
        {52, "aeabi", "Tag_BTI_extension"},
        {64, "aeabi", "Tag_nodefaults"},
        {68, "aeabi", "Tag_Virtualization_use"},
        {72, "aeabi", "Tag_FramePointer_use"},
        {75, "aeabi", "Unknown tag"},
        {76, "aeabi", "Tag_PACRET_use"},
        {77, "aeabi", "Unknown tag"},
        {-1, "aeabi", "Unknown tag"},
        {32, "gnu", "Tag_compatibility"},
        {6, "gnu", "Unknown tag"},
        {6, "ARM", "Unknown tag"},
        {32, "", "Tag_compatibility"},
        {6, "", "Unknown tag"},
        {6, "aeabi2", "Unknown tag"},
        {6, "aea", "Unknown tag"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tag) + " " + c.vendor);
        EXPECT_STREQ(attribute_tag_name(c.tag, c.vendor), c.expected);
    }
}

// The attribute list on a heap copy of exactly its bytes, so that the
// address sanitizer sees any read past the end.
struct list_result {
    std::string out;
    // Where the list stopped. At a number that does not decode this is its first byte: a broken
    // tag after num(6, 1) leaves 2, while a broken value after tag 6 leaves 1, since the tag has
    // been read.
    size_t consumed;
};

list_result run_list(const std::string& bytes, const char* vendor) {
    std::unique_ptr<uint8_t[]> data(new uint8_t[bytes.size() + 1]);
    std::memcpy(data.get(), bytes.data(), bytes.size());
    // No byte order is given because the list consists of ULEB128 numbers and strings, which read
    // the same in either order.
    byte_reader list = make_reader(data.get(), static_cast<int64_t>(bytes.size()));
    string_writer out;
    attribute_printer printer(out);
    // The parser advances this very reader, so its position afterwards tells how much of the list
    // was used.
    parse_attribute_list(list, vendor, printer);
    list_result r;
    r.out = out.written;
    r.consumed = static_cast<size_t>(list.pos);
    return r;
}

TEST(DumpAttributesTest, AttributeList) {
    struct list_case {
        const char* what;
        std::string bytes;
        const char* vendor;
        std::string expected;
        size_t consumed;
    };
    // Twelve bytes with the continuation bit set never finish a number. The dump shows nine of
    // them, although twelve are left.
    const std::string bad_value = uleb(6) + std::string(12, '\x80');
    // The tag and the vendor decide how a value is read, not the builder that wrote it. num(33, 1)
    // writes a number, but 33 is an odd tag above 32, so for aeabi the byte 01 is read as text
    // that runs to the end of the list. In the same way num(7, 65) is the profile 'A' for aeabi
    // and the string "A" for ARM. Ten FF bytes and a 01 carry 71 bits, so that tag does not fit
    // into 64.
    const list_case cases[] = {
        {"profile as a character from 33 to 126, else a number",
         num(7, 65) + num(7, 0) + num(7, 32) + num(7, 33) + num(7, 126) + num(7, 127), "aeabi",
         "  Tag_CPU_arch_profile (=7): 'A'\n"
         "  Tag_CPU_arch_profile (=7): 0\n"
         "  Tag_CPU_arch_profile (=7): 32\n"
         "  Tag_CPU_arch_profile (=7): '!'\n"
         "  Tag_CPU_arch_profile (=7): '~'\n"
         "  Tag_CPU_arch_profile (=7): 127\n",
         12},
        {"tag 7 is a string for other vendors", num(7, 65), "ARM",
         "  Unknown tag (=7): \"A\"\n", 2},
        {"aeabi strings: tags 4, 5 and odd tags above 32",
         str(4, "raw") + str(5, "name") + str(67, "2.09") + str(79, "odd") + num(33, 1), "aeabi",
         "  Tag_CPU_raw_name (=4): \"raw\"\n"
         "  Tag_CPU_name (=5): \"name\"\n"
         "  Tag_conformance (=67): \"2.09\"\n"
         "  Unknown tag (=79): \"odd\"\n"
         "  Unknown tag (=33): \"\x01\"\n",
         24},
        {"aeabi numbers: other tags, also large ones", num(3, 9) + num(78, 300) + num(1000, 1),
         "aeabi",
         "  Tag_Symbol (=3): 9\n"
         "  Unknown tag (=78): 300\n"
         "  Unknown tag (=1000): 1\n",
         8},
        {"other vendors: odd tags are strings, even ones numbers, 65 a string",
         str(5, "x") + num(4, 1) + str(65, "y") + num(6, 2), "gnu",
         "  Unknown tag (=5): \"x\"\n"
         "  Unknown tag (=4): 1\n"
         "  Unknown tag (=65): \"y\"\n"
         "  Unknown tag (=6): 2\n",
         10},
        {"compatibility with a vendor", uleb(32) + uleb(1) + cstr("gnu"), "aeabi",
         "  Tag_compatibility (=32): flag: 1, vendor: \"gnu\"\n", 6},
        {"compatibility with flag 0 reads no name", num(32, 0) + num(6, 10), "ARM",
         "  Tag_compatibility (=32): flag: 0, vendor: \"\"\n"
         "  Unknown tag (=6): 10\n",
         4},
        {"also compatible with Tag_CPU_arch 10", str(65, raw({6, 10})), "aeabi",
         "  Tag_also_compatible_with (=65): Tag_CPU_arch (=6) 10\n", 4},
        {"also compatible with a string attribute", str(65, str(5, "M3").substr(0, 3)), "aeabi",
         "  Tag_also_compatible_with (=65): Tag_CPU_name (=5) M3\n", 5},
        {"also compatible with an empty string", str(65, "") + num(6, 1), "aeabi",
         "  Tag_also_compatible_with (=65): Unknown tag (=-1) \n"
         "  Tag_CPU_arch (=6): 1\n",
         4},
        {"a string without NUL runs to the end", uleb(5) + "abc", "aeabi",
         "  Tag_CPU_name (=5): \"abc\"\n", 4},
        {"a compatibility name without NUL runs to the end", uleb(32) + uleb(1) + "gn", "aeabi",
         "  Tag_compatibility (=32): flag: 1, vendor: \"gn\"\n", 4},
        {"a broken tag ends the list", num(6, 1) + raw({0x80}), "aeabi",
         "  Tag_CPU_arch (=6): 1\nWrong ULEB128 encoding\n" + hex_row(raw({0x80}), "\x80"), 2},
        {"a broken value shows at most nine bytes from the value", bad_value, "aeabi",
         "Wrong ULEB128 encoding\n" + hex_row(std::string(9, '\x80'), std::string(9, '\x80')),
         1},
        {"a broken flag", uleb(32) + raw({0x80}), "aeabi",
         "Wrong ULEB128 encoding\n" + hex_row(raw({0x80}), "\x80"), 1},
        {"a tag too large for 64 bits", std::string(10, '\xFF') + raw({0x01}), "aeabi",
         "Wrong ULEB128 encoding\n" + hex_row(std::string(9, '\xFF'), "........."), 0},
        {"nothing", "", "aeabi", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        list_result r = run_list(c.bytes, c.vendor);
        EXPECT_EQ(r.out, c.expected);
        EXPECT_EQ(r.consumed, c.consumed);
    }
}

TEST(DumpAttributesTest, AlsoCompatibleWith) {
    struct also_case {
        const char* what;
        std::string bytes;
        const char* vendor;
        std::string expected;
    };
    // The bytes are an attribute within an attribute, a tag followed by its value. If the value
    // fails, the tag is still named and the value shows as -1; if the tag fails, the tag itself
    // becomes -1. In an attribute list for "gnu", tag 65 is an ordinary string, so the last case,
    // which calls the function directly, is the one that shows this layout with another vendor's
    // names.
    const also_case cases[] = {
        {"number value", raw({6, 10, 0}), "aeabi",
         "  Tag_also_compatible_with (=65): Tag_CPU_arch (=6) 10\n"},
        {"string value", uleb(5) + cstr("M3"), "aeabi",
         "  Tag_also_compatible_with (=65): Tag_CPU_name (=5) M3\n"},
        {"value that does not decode", raw({6, 0x80}), "aeabi",
         "  Tag_also_compatible_with (=65): Tag_CPU_arch (=6) -1\n"},
        {"tag that does not decode: the bytes as text", raw({0x80}), "aeabi",
         "  Tag_also_compatible_with (=65): Unknown tag (=-1) \x80\n"},
        {"no bytes", "", "aeabi", "  Tag_also_compatible_with (=65): Unknown tag (=-1) \n"},
        {"another vendor", raw({6, 10, 0}), "gnu", "  Unknown tag (=65): Unknown tag (=6) 10\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> data(c.bytes.begin(), c.bytes.end());
        const byte_reader bytes = make_reader(data.data(), static_cast<int64_t>(data.size()));
        string_writer out;
        print_attribute_record(parse_also_compatible_with(bytes, c.vendor), out);
        EXPECT_EQ(out.written, c.expected);
    }
}

// ---- the records of a section ---------------------------------------------

struct record_list final : attribute_record_sink {
    std::vector<attribute_record> records;
    // Copies the record, but its bytes pointer still refers to the parsed section. The section
    // must therefore outlive the list.
    void take(const attribute_record& record) override { records.push_back(record); }
};

// Where a hex-dump record's bytes lie in the section, as "@offset+count".
std::string view_of(const attribute_record& r, const std::vector<uint8_t>& section) {
    // The subtraction is defined only within one array, so section must be the very vector that
    // was parsed and not a copy of it.
    return "@" + std::to_string(r.bytes - section.data()) + "+" + std::to_string(r.count);
}

// One record in a few words: its kind and the fields that place it.
std::string describe(const attribute_record& r, const std::vector<uint8_t>& section) {
    // What number means depends on the kind: the byte itself for the version, so 'B' gives 66, the
    // stated size for a vendor or a scope, and the index for an index record. Attribute values are
    // left out here, since the report tests compare them.
    switch (r.kind) {
    case attr_format_version: return "version " + std::to_string(r.number);
    case attr_vendor: return "vendor " + r.text + " " + std::to_string(r.number);
    case attr_unknown_vendor: return "unknown vendor " + view_of(r, section);
    case attr_scope: return "scope " + std::to_string(r.tag) + " " + std::to_string(r.number);
    case attr_unknown_scope:
        return "unknown scope " + std::to_string(r.tag) + " " + view_of(r, section);
    case attr_index: return "index " + std::to_string(r.number);
    case attr_index_end: return "index end";
    case attr_attribute: return "attribute " + std::to_string(r.tag);
    case attr_wrong_uleb: return "wrong uleb " + view_of(r, section);
    }
    // A kind without a case above ends here. No expected list contains "?", so such a record shows
    // up as a mismatch.
    return "?";
}

// Parses as little-endian, so sections passed here must be built in that order. The vector is
// taken by reference because the returned records may point into it.
std::vector<attribute_record> parse(const std::vector<uint8_t>& section) {
    record_list list;
    parse_attribute_section(section.data(), static_cast<uint32_t>(section.size()), false, list);
    return list.records;
}

std::vector<std::string> described_records(const std::string& bytes) {
    // One vector serves both for parsing and for describing, as the offsets are measured from its
    // first byte.
    const std::vector<uint8_t> section(bytes.begin(), bytes.end());
    std::vector<std::string> out;
    for (const attribute_record& r : parse(section)) out.push_back(describe(r, section));
    return out;
}

// Lengths that point outside their records, and numbers that do not
// decode: which records come out, and which bytes the dumps show. Offsets
// count from the section's first byte, the format version.
TEST(AttributeRecords, MalformedLengthsAndNumbers) {
    struct record_case {
        const char* what;
        std::string section;
        std::vector<std::string> expected;
    };
    // Seven bytes in all. Under "ARM" they make a subsection of 4 + 4 + 7 = 15 bytes, and under
    // "aeabi", whose name is two characters longer, one of 17.
    const std::string arm_arch = subsub(1, num(6, 10));
    // Offsets add up from the front. For "acme" they are 1 version byte, 4 of length and 5 of
    // name, so the data starts at 10. The broken index 80 lies at 1 + 4 + 6 + 5 + 1 = 17, the last
    // byte of its subsection. Together with the following 0F it would make a valid number, so
    // decoding must stop at the subsection's end, although the dump goes on for nine bytes. A
    // broken attribute value, by contrast, is dumped only up to the end of its sub-subsection,
    // here one byte.
    const record_case cases[] = {
        {"format version B", "B" + vendor("ARM", arm_arch),
         {"version 66", "vendor ARM 15", "scope 1 7", "attribute 6"}},
        {"vendor length below its own field", "A" + u32(3) + cstr("aeabi") + arm_arch, {}},
        {"vendor length past the end", "A" + vendor_sized(4096, "aeabi", arm_arch),
         {"vendor aeabi 4096", "scope 1 7", "attribute 6"}},
        {"unknown vendor: the rest of its subsection",
         "A" + vendor("acme", raw({1, 2, 'z'})) + vendor("ARM", arm_arch),
         {"vendor acme 12", "unknown vendor @10+3", "vendor ARM 15", "scope 1 7", "attribute 6"}},
        {"vendor name without NUL: nothing left to decode", "A" + u32(9) + "aeabi",
         {"vendor aeabi 9", "wrong uleb @10+0"}},
        {"sub-subsection size below its own fields",
         "A" + vendor("aeabi", subsub_sized(1, 4, num(6, 10))) + vendor("ARM", arm_arch),
         {"vendor aeabi 17"}},
        {"unknown top-level tag: its data",
         "A" + vendor("aeabi", subsub(4, raw({5, 6}))),
         {"vendor aeabi 17", "unknown scope 4 @16+2"}},
        {"top-level tag too large for 64 bits",
         "A" + vendor("aeabi", std::string(10, '\xFF') + raw({1}) + arm_arch),
         {"vendor aeabi 28", "wrong uleb @11+9"}},
        {"an index that does not decode: the dump runs on past its subsection",
         "A" + vendor("aeabi", subsub(2, raw({1, 0x80}))) + vendor("ARM", arm_arch),
         {"vendor aeabi 17", "scope 2 7", "index 1", "wrong uleb @17+9"}},
        {"an index list without its 0", "A" + vendor("aeabi", subsub(3, raw({1, 0x81, 0x01}))),
         {"vendor aeabi 18", "scope 3 8", "index 1", "index 129"}},
        {"a value that does not decode: the dump stays in its sub-subsection",
         "A" + vendor("aeabi", subsub(1, num(6, 10) + raw({8, 0x80}))) + vendor("ARM", arm_arch),
         {"vendor aeabi 19", "scope 1 9", "attribute 6", "wrong uleb @19+1", "vendor ARM 15",
          "scope 1 7", "attribute 6"}},
    };
    for (const record_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(described_records(c.section), c.expected);
    }
}

// Whatever the lengths say, every dump shows bytes of the section only.
TEST(AttributeRecords, DumpsStayInsideDamagedSections) {
    const std::string whole = every_part_section();
    // Each value disturbs the format in its own way. 00 ends strings and index lists early, 03
    // makes a length smaller than its own four-byte field, 7F is the largest one-byte ULEB128
    // number, and 80 and FF ask for a further byte.
    const char values[] = {'\0', '\x03', '\x7F', '\x80', '\xFF'};
    for (size_t at = 0; at < whole.size(); ++at)
        for (char v : values) {
            // A fresh copy for each value keeps the damage to one byte at a time. It also stays
            // alive while the records that point into it are checked.
            std::vector<uint8_t> section(whole.begin(), whole.end());
            section[at] = static_cast<uint8_t>(v);
            for (const attribute_record& r : parse(section)) {
                // Records that are not dumps have no bytes, and so no range to check.
                if (!r.bytes) continue;
                EXPECT_GE(r.bytes, section.data()) << "byte " << at;
                // Needed besides the check of the end, which a negative count would pass.
                EXPECT_GE(r.count, 0) << "byte " << at;
                EXPECT_LE(r.bytes - section.data() + r.count, static_cast<int64_t>(section.size()))
                    << "byte " << at;
            }
        }
}

// ---- the section walk ----------------------------------------------------

TEST(DumpAttributesTest, SectionWalk) {
    // The walk goes from one vendor subsection to the next and lists only the first sub-subsection
    // of each. A broken number in an attribute list ends that list, and the next vendor is still
    // reached, whereas a broken index or top-level tag ends the whole walk. An index list gets its
    // newline from the closing 0, so a list without one runs straight into the next heading, as in
    // " 1 129Attribute section".
    struct walk_case {
        const char* what;
        std::string section;
        bool big_endian;
        std::string expected;  // after the banner
    };
    const std::string arm_arch = subsub(1, num(6, 10));
    // Headings show sizes as stated, even where the data is clipped: 4096 stays 4096, and
    // 0xFFFFFFFF appears as -1 because it is printed as signed. Leftover bytes are read as a
    // length with the missing bytes taken as 0. Thus 06 0A becomes 0x0A06 = 2566 and opens another
    // subsection, while 01 00 becomes 1, less than the length field itself, and ends the walk
    // without output.
    const walk_case cases[] = {
        {"file attributes",
         "A" + vendor("aeabi", subsub(1, str(5, "Cortex-A9") + num(6, 10) + num(7, 'A') +
                                             num(8, 1))),
         false,
         "Attribute section: aeabi (32 bytes)\n"
         "File attributes (22 bytes)\n"
         "  Tag_CPU_name (=5): \"Cortex-A9\"\n"
         "  Tag_CPU_arch (=6): 10\n"
         "  Tag_CPU_arch_profile (=7): 'A'\n"
         "  Tag_ARM_ISA_use (=8): 1\n"},
        {"big-endian lengths and sizes", "A" + vendor("aeabi", subsub(1, num(6, 10), true), true),
         true,
         "Attribute section: aeabi (17 bytes)\n"
         "File attributes (7 bytes)\n"
         "  Tag_CPU_arch (=6): 10\n"},
        {"format version B", "B" + vendor("aeabi", arm_arch), false,
         "Warning! Format version is 'B' (expected 'A')\n"
         "Attribute section: aeabi (17 bytes)\n"
         "File attributes (7 bytes)\n"
         "  Tag_CPU_arch (=6): 10\n"},
        {"format byte only", "A", false, ""},
        {"aeabi then ARM",
         "A" + vendor("aeabi", arm_arch) +
             vendor("ARM", subsub(1, num(6, 10) + num(32, 0) + str(5, "x"))),
         false,
         "Attribute section: aeabi (17 bytes)\n"
         "File attributes (7 bytes)\n"
         "  Tag_CPU_arch (=6): 10\n"
         "Attribute section: ARM (20 bytes)\n"
         "File attributes (12 bytes)\n"
         "  Unknown tag (=6): 10\n"
         "  Tag_compatibility (=32): flag: 0, vendor: \"\"\n"
         "  Unknown tag (=5): \"x\"\n"},
        {"only the first sub-subsection is listed",
         "A" + vendor("aeabi", arm_arch + subsub(2, raw({1, 0}) + num(6, 11))) +
             vendor("gnu", subsub(1, num(4, 1))),
         false,
         "Attribute section: aeabi (26 bytes)\n"
         "File attributes (7 bytes)\n"
         "  Tag_CPU_arch (=6): 10\n"
         "Attribute section: gnu (15 bytes)\n"
         "File attributes (7 bytes)\n"
         "  Unknown tag (=4): 1\n"},
        {"section index list", "A" + vendor("aeabi", subsub(2, raw({1, 2, 0}) + num(6, 10))),
         false,
         "Attribute section: aeabi (20 bytes)\n"
         "Section attributes (10 bytes)\n"
         "  Section indexes:\n"
         " 1 2\n"
         "  Tag_CPU_arch (=6): 10\n"},
        {"symbol index list without its 0",
         "A" + vendor("aeabi", subsub(3, raw({1, 0x81, 0x01}))) + vendor("ARM", arm_arch), false,
         "Attribute section: aeabi (18 bytes)\n"
         "Symbol attributes (8 bytes)\n"
         "  Symbol indexes:\n"
         " 1 129"
         "Attribute section: ARM (15 bytes)\n"
         "File attributes (7 bytes)\n"
         "  Unknown tag (=6): 10\n"},
        {"an index that does not decode stops the walk",
         "A" + vendor("aeabi", subsub(2, raw({1, 0x80}))) + vendor("ARM", arm_arch), false,
         "Attribute section: aeabi (17 bytes)\n"
         "Section attributes (7 bytes)\n"
         "  Section indexes:\n"
         " 1Wrong ULEB128 encoding\n" +
             hex_row(raw({0x80, 0x0F, 0, 0, 0, 'A', 'R', 'M', 0}), "\x80\x0F...ARM.")},
        {"vendor length 3", "A" + u32(3) + cstr("aeabi") + arm_arch, false, ""},
        {"vendor length past the end is clipped",
         "A" + vendor_sized(4096, "aeabi", arm_arch), false,
         "Attribute section: aeabi (4096 bytes)\n"
         "File attributes (7 bytes)\n"
         "  Tag_CPU_arch (=6): 10\n"},
        {"vendor name without NUL, nothing after it", "A" + u32(9) + "aeabi", false,
         "Attribute section: aeabi (9 bytes)\n"
         "Wrong ULEB128 encoding\n"},
        {"understood vendor with an empty body", "A" + vendor("ARM", ""), false,
         "Attribute section: ARM (8 bytes)\n"
         "Wrong ULEB128 encoding\n"},
        {"empty vendor name", "A" + u32(4) + vendor("gnu", subsub(1, num(4, 1))), false,
         "Attribute section:  (4 bytes)\n"
         "Unknown vendor. Section data:\n"
         "Attribute section: gnu (15 bytes)\n"
         "File attributes (7 bytes)\n"
         "  Unknown tag (=4): 1\n"},
        {"unknown vendor is dumped and skipped",
         "A" + vendor("acme", raw({1, 2, 'z'})) + vendor("aeabi", arm_arch), false,
         "Attribute section: acme (12 bytes)\n"
         "Unknown vendor. Section data:\n" +
             hex_row(raw({1, 2, 'z'}), "\x01\x02z") +
             "Attribute section: aeabi (17 bytes)\n"
             "File attributes (7 bytes)\n"
             "  Tag_CPU_arch (=6): 10\n"},
        {"unknown top-level tag is dumped and skipped",
         "A" + vendor("aeabi", subsub(4, raw({5, 6}))) + vendor("ARM", arm_arch), false,
         "Attribute section: aeabi (17 bytes)\n"
         "Unknown top-level aeabi tag (4). Subsection data:\n" +
             hex_row(raw({5, 6}), "\x05\x06") +
             "Attribute section: ARM (15 bytes)\n"
             "File attributes (7 bytes)\n"
             "  Unknown tag (=6): 10\n"},
        {"top-level tag that does not decode stops the walk",
         "A" + vendor("aeabi", std::string(10, '\xFF') + raw({1}) + arm_arch) +
             vendor("ARM", ""),
         false,
         "Attribute section: aeabi (28 bytes)\n"
         "Wrong ULEB128 encoding\n" +
             hex_row(std::string(9, '\xFF'), ".........")},
        {"a broken attribute ends its list only",
         "A" + vendor("aeabi", subsub(1, num(6, 10) + raw({8, 0x80}))) + vendor("ARM", arm_arch),
         false,
         "Attribute section: aeabi (19 bytes)\n"
         "File attributes (9 bytes)\n"
         "  Tag_CPU_arch (=6): 10\n"
         "Wrong ULEB128 encoding\n" +
             hex_row(raw({0x80}), "\x80") +
             "Attribute section: ARM (15 bytes)\n"
             "File attributes (7 bytes)\n"
             "  Unknown tag (=6): 10\n"},
        {"sub-subsection size below its own fields stops the walk",
         "A" + vendor("aeabi", subsub_sized(1, 4, num(6, 10))) + vendor("ARM", arm_arch), false,
         "Attribute section: aeabi (17 bytes)\n"},
        {"sub-subsection size past the end is clipped to the section",
         "A" + vendor("aeabi", subsub_sized(1, 0xFFFFFFFF, num(6, 10) + num(8, 1))), false,
         "Attribute section: aeabi (19 bytes)\n"
         "File attributes (-1 bytes)\n"
         "  Tag_CPU_arch (=6): 10\n"
         "  Tag_ARM_ISA_use (=8): 1\n"},
        // The vendor length covers only up to the size field, so the
        // attributes lie past the vendor subsection; the walk then goes on
        // at the vendor subsection's end and reads them as a new one.
        {"sub-subsection running past its vendor subsection",
         "A" + vendor_sized(15, "aeabi", subsub_sized(1, 7, num(6, 10))), false,
         "Attribute section: aeabi (15 bytes)\n"
         "File attributes (7 bytes)\n"
         "  Tag_CPU_arch (=6): 10\n"
         "Attribute section:  (2566 bytes)\n"
         "Unknown vendor. Section data:\n"},
        {"trailing bytes too short for a length", "A" + vendor("aeabi", arm_arch) + raw({1, 0}),
         false,
         "Attribute section: aeabi (17 bytes)\n"
         "File attributes (7 bytes)\n"
         "  Tag_CPU_arch (=6): 10\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run_report(c.section, c.big_endian), banner(c.section.size()) + c.expected);
    }
}

// The heading shows the size as the section header states it, as a signed
// 32-bit number, whatever the read of the section then made of it.
TEST(DumpAttributesTest, HeadingShowsTheStatedSize) {
    const std::string section = "A" + vendor("aeabi", subsub(1, num(6, 10)));
    const std::string listed =
        "Attribute section: aeabi (17 bytes)\n"
        "File attributes (7 bytes)\n"
        "  Tag_CPU_arch (=6): 10\n";
    // 18 is the true size, the version byte and a vendor subsection of 17 bytes.
    EXPECT_EQ(run_report_stated(section, 18), banner(18) + listed);
    // 0xFFFFFFF0 as a signed 32-bit number is -16. The list after the heading is the same, because
    // the parser works from the real size.
    EXPECT_EQ(run_report_stated(section, 0xFFFFFFF0),
              "\nOBJECT ATTRIBUTES\n\nSection size -16\n" + listed);
}

// Every prefix of that section, and every byte of it set to a few telling
// values: none may read outside the section (the address sanitizer watches
// the exact-size buffer) or hang.
TEST(DumpAttributesTest, DamagedSectionsStayInBounds) {
    const std::string section = every_part_section();
    // Starts at 1, the format byte alone, and ends with the undamaged section. A cut can fall
    // within a length, a name, a number or a string.
    for (size_t size = 1; size <= section.size(); ++size) {
        SCOPED_TRACE("prefix " + std::to_string(size));
        // The text is not compared, as it differs with each cut. What counts is that the call
        // returns.
        run_report(section.substr(0, size));
    }
    const char values[] = {'\0', '\x03', '\x7F', '\x80', '\xFF'};
    for (size_t at = 0; at < section.size(); ++at) {
        for (char v : values) {
            SCOPED_TRACE("byte " + std::to_string(at));
            // Copied anew for each value, so that earlier damage does not add up.
            std::string damaged = section;
            damaged[at] = v;
            run_report(damaged);
        }
    }
}

// ---- objects made by the ARM compiler --------------------------------------

// Offset and size of the first SHT_ARM_ATTRIBUTES section of an ELF32
// object, found with a walk of its section headers.
bool find_arm_attributes(const std::string& f, uint32_t& offset, uint32_t& size) {
    // 52 bytes is the size of an ELF32 header. Shorter input is refused before f[5] and the fixed
    // header offsets below are used.
    if (f.size() < 52) return false;
    const auto* data = reinterpret_cast<const uint8_t*>(f.data());
    // Byte 5 of an ELF file gives its data encoding, where 2 means big-endian. The reader applies
    // that order to the header fields that follow.
    byte_reader file = make_reader(data, static_cast<int64_t>(f.size()), f[5] == 2);
    // In an ELF32 header e_shoff is at 0x20 and e_shentsize at 0x2E. e_shnum comes directly after
    // it, so the second 16-bit read needs no seek.
    reader_seek(file, 0x20);
    const uint32_t shoff = reader_u32(file);
    reader_seek(file, 0x2E);
    const uint16_t shentsize = reader_u16(file);
    const uint16_t shnum = reader_u16(file);
    for (uint16_t i = 0; i < shnum; ++i) {
        // Each header is read through its own copy of the reader, so the position and the failed
        // flag belong to this header alone.
        byte_reader header = file;
        // The 4 skips sh_name and leads to sh_type. Computing in 64 bits keeps a large shoff from
        // wrapping round to a small offset.
        reader_seek(header, shoff + int64_t{i} * shentsize + 4);
        if (reader_u32(header) != 0x70000003) continue;
        // Skips sh_flags and sh_addr, four bytes each, to reach sh_offset, which sh_size follows.
        reader_skip(header, 8);
        offset = reader_u32(header);
        size = reader_u32(header);
        // Both outputs have been set by now, even if the header was cut short, so the caller may
        // use them only when the result is true.
        return !header.failed;
    }
    return false;
}

// The expected outputs were compared by hand with arm-none-eabi-readelf -A
// when they were made. QUILLEX_UPDATE_EXPECTED=1 rewrites them.
TEST(DumpAttributesFixtures, MatchExpectedReports) {
    // Each name stands for a pair of files, the object with ".o" and its report with ".expected",
    // so a new entry needs both.
    const char* names[] = {"arm7tdmi-soft", "cortex-m0-thumb", "cortex-m4-hard",
                           "cortex-a9-neon", "cortex-r5-be", "directives"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        std::string base = std::string("arm-attributes/") + name;
        std::string object = read_test_data(base + ".o");
        uint32_t offset = 0, size = 0;
        // Stops the test here on failure; otherwise offset and size would stay 0 and an empty
        // section would be reported on.
        ASSERT_TRUE(find_arm_attributes(object, offset, size));
        // Widening before the addition matters: in 32 bits 0xFFFFFFFF + 2 would wrap to 1 and
        // pass. The check is also needed because substr quietly shortens a range that runs past
        // the end.
        ASSERT_LE(uint64_t{offset} + size, object.size());
        // The lengths inside the section follow the byte order of the object, so the parser gets
        // the same test of byte 5 that the header walk uses.
        expect_expected_file(run_report(object.substr(offset, size), object[5] == 2),
                             base + ".expected");
    }
}

}  // namespace
