#include "coff/coff_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/byte_writer.h"
#include "support/message_recorder.h"

namespace {

// The cases fill this by position: {x86, 2, 100, 3} is two sections and three symbols at offset
// 100. The header word between NumberOfSections and PointerToSymbolTable has no member here;
// object writes it as 0.
struct header_fields {
    uint16_t Machine;
    uint16_t NumberOfSections;
    uint32_t PointerToSymbolTable;
    uint32_t NumberOfSymbols;
    uint16_t SizeOfOptionalHeader = 0;
    uint16_t Characteristics = 0;
};

// A file header followed by zero bytes up to size; the check only looks at
// the header and the size.
bytes object(const header_fields& h, size_t size, bool big = false) {
    writer w{{}, big};
    w.u16(h.Machine).u16(h.NumberOfSections).u32(0).u32(h.PointerToSymbolTable);
    w.u32(h.NumberOfSymbols).u16(h.SizeOfOptionalHeader).u16(h.Characteristics);
    if (w.out.size() < size) w.zeros(size - w.out.size());
    // The fields take 20 bytes. This cuts the header when size is smaller, as the 19-byte case
    // needs; after padding it changes nothing.
    w.out.resize(size);
    return w.out;
}

// A heap copy of exactly the bytes, so that the address sanitizer catches
// any read past them.
std::unique_ptr<uint8_t[]> exact_copy(const bytes& b) {
    // An empty input still gets one byte, so the copy has a real address, and memcpy is skipped
    // because data() of an empty vector may be null.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[b.empty() ? 1 : b.size()]);
    if (!b.empty()) std::memcpy(copy.get(), b.data(), b.size());
    return copy;
}

int64_t size_of(const bytes& b) { return static_cast<int64_t>(b.size()); }

TEST(CoffReader, HeaderCheck) {
    struct header_case {
        const char* what;
        bytes member;
        bool accepted;
        bool swapped;
    };
    const uint16_t x86 = 0x014C;
    const header_case cases[] = {
        {"all-zero header", bytes(200, 0), false, false},
        // Machine 0 with one section would pass the layout rules.
        {"one nonzero byte", object({0, 1, 0, 0}, 200), false, false},
        {"two nonzero bytes", object({0, 1, 0, 0, 0, 1}, 200), true, false},
        {"below 20 bytes", object({x86, 1, 0, 0}, 19), false, false},
        {"x86, no symbols", object({x86, 1, 0, 0}, 200), true, false},
        {"x86 with a symbol table", object({x86, 2, 100, 3}, 200), true, false},
        // 05 00: 0x0005 is no machine, 0x0500 is listed big-endian.
        {"05 00 read swapped", object({0x0500, 2, 100, 3}, 200, true), true, true},
        // 01 F2: 0xF201 is no machine, 0x01F2 is listed little-endian only.
        {"01 F2 refused", object({0x01F2, 2, 100, 3}, 200, true), false, false},
        {"01F2 as stored", object({0x01F2, 2, 100, 3}, 200), true, false},
        {"machine in no row", object({0x1234, 1, 0, 0}, 200), false, false},
        {"big-endian machine as stored", object({0x0500, 1, 0, 0}, 200), false, false},
        {"Alpha 0x0183", object({0x0183, 1, 0, 0}, 200), false, false},
        {"Alpha BSD 0x0185", object({0x0185, 1, 0, 0}, 200), false, false},
        {"0xFF00 sections", object({x86, 0xFF00, 0, 0}, 200), false, false},
        {"machine 0 without sections", object({0, 0, 0, 0, 0, 0x0101}, 200), false, false},
        {"PDP-11 0x011F without sections", object({0x011F, 0, 0, 0}, 200), false, false},
        {"x86 without sections", object({x86, 0, 0, 0}, 200), true, false},
        // The section table must leave room for one more header.
        {"2 sections ending at the end", object({x86, 2, 0, 0}, 20 + 80), false, false},
        {"2 sections, room for a third", object({x86, 2, 0, 0}, 20 + 120), true, false},
        {"optional header reaching the end", object({x86, 1, 0, 0, 180}, 200), false, false},
        {"optional header moves the table", object({x86, 1, 0, 0, 100}, 200), true, false},
        {"symbols inside the section table", object({x86, 2, 99, 1}, 200), false, false},
        {"symbols right after the sections", object({x86, 2, 100, 1}, 200), true, false},
        {"symbol table at the end", object({x86, 1, 200, 1}, 200), false, false},
        {"symbol table ending at the end", object({x86, 1, 110, 5}, 200), true, false},
        {"one symbol too many", object({x86, 1, 110, 6}, 200), false, false},
        {"huge symbol count", object({x86, 1, 110, 0xFFFFFFFF}, 200), false, false},
        {"negative pointer", object({x86, 1, 0x80000000, 1}, 200), false, false},
        {"pointer without symbols", object({x86, 1, 100, 0}, 200), false, false},
        // Level-2 TI objects keep a pointer without symbols; their header
        // is 22 bytes.
        {"TI level 2, pointer without symbols", object({0x00C2, 1, 100, 0}, 200), true, false},
        {"TI level 1, pointer without symbols", object({0x00C1, 1, 100, 0}, 200), false, false},
        {"TI level 1 header is 22 bytes", object({0x00C1, 1, 0, 0}, 22 + 79), false, false},
        {"XCOFF64 header is 24 bytes", object({0x01EF, 1, 0, 0}, 24 + 79, true), false, false},
        {"XCOFF64 with room", object({0x01EF, 1, 0, 0}, 24 + 80, true), true, true},
    };
    for (const header_case& c : cases) {
        SCOPED_TRACE(c.what);
        auto copy = exact_copy(c.member);
        coff_reader reader;
        coff_reader_init(reader);
        EXPECT_EQ(coff_check_header(reader, copy.get(), size_of(c.member)), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(reader.swapped, c.swapped);
        }
        coff_reader_release(reader);
    }
}

TEST(CoffReader, HeaderCheckStoresTheAcceptedReading) {
    bytes member = object({0x0500, 2, 100, 3, 0, 0x0102}, 200, true);
    coff_reader reader;
    coff_reader_init(reader);
    ASSERT_TRUE(coff_check_header(reader, member.data(), size_of(member)));
    EXPECT_TRUE(reader.swapped);
    EXPECT_EQ(reader.Machine, 0x0500);
    EXPECT_EQ(reader.NumberOfSections, 2u);
    EXPECT_EQ(reader.PointerToSymbolTable, 100);
    EXPECT_EQ(reader.NumberOfSymbols, 3u);
    EXPECT_EQ(reader.SizeOfOptionalHeader, 0);

    // A pointer with bit 31 set is kept sign-extended.
    member = object({0x00C2, 1, 0xFFFFFFF0, 0}, 200);
    ASSERT_TRUE(coff_check_header(reader, member.data(), size_of(member)));
    EXPECT_FALSE(reader.swapped);
    EXPECT_EQ(reader.PointerToSymbolTable, -16);
    coff_reader_release(reader);
}

// The size follows from the machine value alone, and it decides where the section table starts.
// 0x01DF gets 20 although its neighbours in the list get 24, and machine 0 gets 20 as well.
TEST(CoffReader, FileHeaderSize) {
    const struct {
        uint16_t machine;
        int64_t size;
    } cases[] = {{0x00C1, 22}, {0x00C2, 22}, {0x01E7, 24}, {0x01EF, 24}, {0x01F7, 24},
                 {0x014C, 20}, {0x8664, 20}, {0x0000, 20}, {0x01DF, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.machine);
        EXPECT_EQ(coff_file_header_size(c.machine), c.size);
    }
}

// Writes one 40-byte section header. The name may have at most 8 characters, since 8 - name.size()
// is unsigned and would wrap to a huge count. The numeric fields all differ, so two fields read in
// the wrong order would show.
bytes section_header(const std::string& name, bool big) {
    writer w{{}, big};
    w.text(name).zeros(8 - name.size());
    w.u32(0x11).u32(0x22).u32(4).u32(0x180).u32(0x190).u32(0x1A0).u16(3).u16(5).u32(0xC0300040);
    return w.out;
}

TEST(CoffReader, ReadSection) {
    // Both byte orders must decode to the same values; the name is plain bytes and is not affected
    // by the order.
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "swapped" : "as stored");
        bytes header = section_header(".idata$5", big);
        auto copy = exact_copy(header);
        coff_section s{};
        ASSERT_TRUE(coff_read_section(copy.get(), size_of(header), big, s));
        EXPECT_STREQ(s.Name, ".idata$5");  // 8 characters, terminated here
        EXPECT_EQ(s.VirtualSize, 0x11u);
        EXPECT_EQ(s.VirtualAddress, 0x22u);
        EXPECT_EQ(s.SizeOfRawData, 4u);
        EXPECT_EQ(s.PointerToRawData, 0x180u);
        EXPECT_EQ(s.PointerToRelocations, 0x190u);
        EXPECT_EQ(s.PointerToLinenumbers, 0x1A0u);
        EXPECT_EQ(s.NumberOfRelocations, 3u);
        EXPECT_EQ(s.NumberOfLinenumbers, 5u);
        EXPECT_EQ(s.Characteristics, 0xC0300040u);
    }
    bytes header = section_header(".text", false);
    coff_section s{};
    ASSERT_TRUE(coff_read_section(header.data(), size_of(header), false, s));
    EXPECT_STREQ(s.Name, ".text");
    // With 39 of its 40 bytes the header must be refused, and the exact copy makes a read of the
    // missing byte visible.
    header.pop_back();
    auto copy = exact_copy(header);
    EXPECT_FALSE(coff_read_section(copy.get(), size_of(header), false, s));
}

// One symbol table entry; a name longer than 8 characters is given as its
// string-table offset.
struct entry_fields {
    std::string name;
    uint32_t offset = 0;  // used when name is empty
    uint32_t value = 0;
    uint16_t section = 1;
    uint16_t type = 0;
    uint8_t storage = 2;
    uint8_t aux = 0;
};

void put_entry(writer& w, const entry_fields& e) {
    // A name entry is either 8 bytes of text padded with zeros or a zero word followed by a
    // string-table offset. An 8-character name gets no padding and so has no terminator. Longer
    // names must come in as an offset, or the padding count would wrap.
    if (!e.name.empty())
        w.text(e.name).zeros(8 - e.name.size());
    else
        w.u32(0).u32(e.offset);
    // These fields bring the entry to 18 bytes, the size on which the room calculations in the
    // tests rest.
    w.u32(e.value).u16(e.section).u16(e.type).u8(e.storage).u8(e.aux);
}

// Symbol entries followed by a string table with the given length field
// and text (the text may be shorter or longer than the field says).
bytes symbol_table(const std::vector<entry_fields>& entries, uint32_t length,
                   const std::string& strings, bool big = false) {
    writer w{{}, big};
    for (const entry_fields& e : entries) put_entry(w, e);
    // Offsets count from the start of the length field, so the first text is at offset 4. length
    // is written as given and need not match the text, which is how the corrupt tables are made.
    w.u32(length).text(strings);
    return w.out;
}

// Holds copies of what a read left behind, so it stays valid after the reader is released.
struct read_result {
    bool ok;
    std::string out;  // what the reader reported
    std::vector<std::string> names;
    int64_t string_table_size;
};

read_result read_symbols(const bytes& table, uint32_t count, bool big = false,
                         int64_t available = -1) {
    auto copy = exact_copy(table);
    coff_reader reader;
    coff_reader_init(reader);
    message_recorder reported;
    read_result r{};
    int64_t a = available < 0 ? size_of(table) : available;
    r.ok = coff_read_symbols(reader, copy.get(), a, count, big, reported);
    r.out = reported.transcript();
    for (uint64_t i = 0; i < reader.symbol_count; ++i) {
        char name[1024];
        coff_symbol_name(reader, coff_symbol_at(reader, i), name, sizeof name);
        r.names.push_back(name);
    }
    r.string_table_size = reader.string_table_size;
    coff_reader_release(reader);
    return r;
}

TEST(CoffReader, SymbolTableWithoutRoomIsRefused) {
    // Two entries of 18 bytes and a 4-byte length field make 40, the least that a count of 2
    // needs. The refused cases below fall short of that, or ask for no symbols or too many. The
    // count 0x0E38E38F times 18 is 4294967310, which would wrap to 14 in 32 bits and seem to fit
    // into 40 bytes, so the product has to be formed in a wider type.
    const bytes two = symbol_table({{"_a"}, {"_b"}}, 4, "");  // 36 + 4 bytes
    const struct {
        const char* what;
        uint32_t count;
        int64_t available;
    } cases[] = {
        {"no symbols", 0, 40},
        {"nothing available", 2, 0},
        // A symbol table that ends exactly at the end leaves no room for
        // the string table's length field.
        {"table ends at the end", 2, 36},
        {"three bytes after the table", 2, 39},
        {"more symbols than bytes", 3, 40},
        {"count beyond 32-bit table sizes", 0x0E38E38F, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        read_result r = read_symbols(two, c.count, false, c.available);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.out, "Bad file (integer overflow)\n");
        EXPECT_EQ(r.string_table_size, 0);
    }
    // The same bytes pass once all 40 are available, which shows that the refusals came from the
    // size and not from the content.
    read_result r = read_symbols(two, 2, false, 40);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.out, "");
}

TEST(CoffReader, StringTableLoading) {
    const std::string strings = "long_symbol_name";  // offset 4
    struct load_case {
        const char* what;
        bytes table;
        uint32_t count;
        bool ok;
        std::string out;
        int64_t loaded;  // size of the string table, its length field included
    };
    // The string table matters only if a symbol takes its name from it: the first case has a
    // length field of 0xFFFF and still gives no warning. Once it is needed, a length of 4 or less
    // fails without a message, while one that is too large is cut with a warning: 16 + 84 bytes of
    // text plus the length field give 104. A whole table is 4 + 16 + 1 = 21 bytes. In the last
    // case the slot after .file looks like a name at offset 4 but is auxiliary; taken as a symbol,
    // it would make the read fail like the case with only a length field.
    const load_case cases[] = {
        {"short names only: not loaded", symbol_table({{"_a"}}, 0xFFFF, "xyz"), 1, true, "", 0},
        {"loaded whole", symbol_table({{"", 4}}, 21, strings + '\0'), 1, true, "", 21},
        {"length field shorter than the bytes", symbol_table({{"", 4}}, 8, strings + '\0'), 1, true,
         "", 8},
        {"only the length field", symbol_table({{"", 4}}, 4, ""), 1, false, "", 0},
        {"length below 4", symbol_table({{"", 4}}, 3, strings + '\0'), 1, false, "", 0},
        {"length 0", symbol_table({{"", 4}}, 0, strings + '\0'), 1, false, "", 0},
        {"length 1000 with 100 bytes after it",
         symbol_table({{"", 4}}, 1000, strings + std::string(84, 'x')), 1, true,
         "Warning: Corrupt string table length: 1000 (only 100 bytes left). Truncating.\n", 104},
        // An auxiliary entry is not a symbol, even if it starts with zeros.
        {"aux entry not taken for a name",
         symbol_table({{".file", 0, 0, 0xFFFE, 0, 103, 1}, {"", 4, 0, 0, 0, 0, 0}}, 4, ""), 2, true,
         "", 0},
    };
    for (const load_case& c : cases) {
        SCOPED_TRACE(c.what);
        read_result r = read_symbols(c.table, c.count);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.string_table_size, c.loaded);
    }
}

// The literal below is given its length of 10 because a std::string made from it without one would
// end at the zero byte after alpha.
TEST(CoffReader, SymbolNames) {
    // String table: length field, "alpha" at 4, "beta" at 10, 15 bytes.
    const std::string strings = std::string("alpha\0beta", 10) + '\0';
    // An offset is usable from 4 up to, but not including, the loaded length of 15. Offset 12 lies
    // two characters into beta and gives "ta". Offsets 3, 0, 15 and 0xFFFFFFFF give an empty name.
    const bytes table = symbol_table(
        {
            {"_short"},
            {"12345678"},  // fills the field, no terminator
            {"", 4},
            {"", 10},
            {"", 12},  // inside a text
            {"", 3},   // inside the length field
            {"", 0},
            {"", 15},  // the loaded length
            {"", 0xFFFFFFFF},
        },
        15, strings);
    read_result r = read_symbols(table, 9);
    // Offsets out of range do not fail the read; only the names concerned come out empty.
    ASSERT_TRUE(r.ok);
    const std::vector<std::string> expected = {"_short", "12345678", "alpha", "beta", "ta",
                                               "",       "",         "",      ""};
    EXPECT_EQ(r.names, expected);
}

TEST(CoffReader, NameAfterTruncationEndsAtTheObject) {
    // The length field claims more than there is; the last text runs to the
    // end of the object without a terminator.
    const bytes table =
        symbol_table({{"", 4}, {"", 9}, {"", 13}}, 64, std::string("tail\0rest", 9));
    // Cutting leaves 4 + 9 = 13 bytes. The text at offset 9 fills the last four of them, so its
    // end must come from the table's size, and offset 13 is already outside.
    read_result r = read_symbols(table, 3);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.out, "Warning: Corrupt string table length: 64 (only 9 bytes left). Truncating.\n");
    const std::vector<std::string> expected = {"tail", "rest", ""};
    EXPECT_EQ(r.names, expected);
}

TEST(CoffReader, NamesAreCutToTheBuffer) {
    const bytes table = symbol_table({{"abcdefgh"}, {"", 4}}, 11, std::string("ijklmn\0", 7));
    auto copy = exact_copy(table);
    coff_reader reader;
    coff_reader_init(reader);
    discarding_sink quiet;
    ASSERT_TRUE(coff_read_symbols(reader, copy.get(), size_of(table), 2, false, quiet));
    char name[5];
    coff_symbol_name(reader, coff_symbol_at(reader, 0), name, sizeof name);
    EXPECT_STREQ(name, "abcd");
    coff_symbol_name(reader, coff_symbol_at(reader, 1), name, sizeof name);
    EXPECT_STREQ(name, "ijkl");
    coff_reader_release(reader);
}

TEST(CoffReader, SwappedSymbols) {
    bytes table = symbol_table(
        {
            {"", 4, 0x01020304, 0x0102, 0x0020, 2, 1},
            {"", 4, 0, 1, 0, 0, 0},  // its aux entry, copied as stored
            {"_b", 0, 7, 0, 0, 3, 0},
        },
        10, std::string("name\0\0", 6), true);
    auto copy = exact_copy(table);
    coff_reader reader;
    coff_reader_init(reader);
    discarding_sink quiet;
    ASSERT_TRUE(coff_read_symbols(reader, copy.get(), size_of(table), 3, true, quiet));
    ASSERT_EQ(reader.symbol_count, 3u);
    const coff_symbol first = coff_symbol_at(reader, 0);
    EXPECT_EQ(first.name_word1, 4u);
    EXPECT_EQ(first.Value, 0x01020304u);
    EXPECT_EQ(first.SectionNumber, 0x0102u);
    EXPECT_EQ(first.Type, 0x0020u);
    EXPECT_EQ(first.StorageClass, 2);
    EXPECT_EQ(first.NumberOfAuxSymbols, 1);
    const coff_symbol aux = coff_aux_entry_at(reader, 1);
    EXPECT_EQ(aux.name_word1, 0x04000000u);
    EXPECT_EQ(aux.SectionNumber, 0x0100u);
    const coff_symbol last = coff_symbol_at(reader, 2);
    EXPECT_EQ(last.Value, 7u);
    EXPECT_EQ(last.SectionNumber, 0u);
    EXPECT_EQ(last.StorageClass, 3);
    char name[1024];
    coff_symbol_name(reader, first, name, sizeof name);
    EXPECT_STREQ(name, "name");
    coff_symbol_name(reader, last, name, sizeof name);
    EXPECT_STREQ(name, "_b");
    EXPECT_EQ(reader.string_table_size, 10);
    coff_reader_release(reader);
}

// A read reports to the sink it is given and to no other: one reader
// keeps nothing of where an earlier read reported.
TEST(CoffReader, ReportsToTheSinkOfTheRead) {
    const bytes corrupt = symbol_table({{"", 4}}, 1000, std::string(20, 'x'));
    const bytes no_room = symbol_table({{"_a"}}, 4, "");
    coff_reader reader;
    coff_reader_init(reader);
    message_recorder first, second;
    coff_read_symbols(reader, corrupt.data(), size_of(corrupt), 1, false, first);
    coff_read_symbols(reader, no_room.data(), 18, 1, false, second);
    EXPECT_EQ(first.transcript(),
              "Warning: Corrupt string table length: 1000 (only 20 bytes left). Truncating.\n");
    EXPECT_EQ(second.transcript(), "Bad file (integer overflow)\n");
    coff_reader_release(reader);
}

TEST(CoffReader, ReadingAgainReplacesTheTables) {
    const bytes first = symbol_table({{"", 4}, {"", 4}}, 8, std::string("abc\0", 4));
    const bytes second = symbol_table({{"_x"}}, 4, "");
    coff_reader reader;
    coff_reader_init(reader);
    discarding_sink quiet;
    ASSERT_TRUE(coff_read_symbols(reader, first.data(), size_of(first), 2, false, quiet));
    EXPECT_EQ(reader.string_table_size, 8);
    ASSERT_TRUE(coff_read_symbols(reader, second.data(), size_of(second), 1, false, quiet));
    EXPECT_EQ(reader.symbol_count, 1u);
    EXPECT_EQ(reader.string_table_size, 0);
    coff_reader_release(reader);
    EXPECT_EQ(reader.symbol_count, 0u);
    EXPECT_EQ(reader.symbol_table, nullptr);
}

}  // namespace
