/*
 * Builds short import members field by field, alters single fields or cuts the bytes short, and
 * mostly hands them over as heap copies of exact length. Recognising the machine, reading fields
 * and names, and delivering to a sink are each checked against tables of such members. The take
 * functions, which recognise and deliver in one call, are held to the answers of the separate
 * ones. Deliveries go through a terminated_import_check into an import_recorder, whose text is
 * compared with the expected line.
 */
#include "coff/short_import.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/byte_reader.h"
#include "support/byte_writer.h"
#include "support/import_recorder.h"
#include "terminated_import_check.h"

namespace {

// A well-formed member: SizeOfData covers exactly the two names.
bytes short_import_bytes(uint16_t machine, uint16_t ordinal, uint16_t type,
                         const std::string& symbol, const std::string& dll) {
    writer w;
    // Four two-byte fields and the four-byte time stamp come before SizeOfData, so Machine lands
    // at offset 6 and SizeOfData at 12, which is where machine_at and size_of_data_at point. With
    // ordinal and type after it the header ends at 20.
    w.u16(0).u16(0xFFFF).u16(0).u16(machine).u32(0x5F5E0FF0);
    // Both terminating zeros count: "foo" and "KERNEL32.dll" give 4 + 13 = 17.
    w.u32(static_cast<uint32_t>(symbol.size() + 1 + dll.size() + 1)).u16(ordinal).u16(type);
    w.text(symbol).u8(0).text(dll).u8(0);
    return w.out;
}

bytes sample() { return short_import_bytes(0x8664, 7, 0, "foo", "KERNEL32.dll"); }

bytes with_u16(const bytes& b, size_t at, uint16_t v) { return with_uint(b, at, v, 2); }
bytes with_u32(const bytes& b, size_t at, uint32_t v) { return with_uint(b, at, v, 4); }

// SizeOfData is not adjusted to the new length, so a shortened member goes on claiming its old
// data size unless the case patches that field too.
bytes with_size(bytes b, size_t n) {
    b.resize(n);
    return b;
}

constexpr size_t machine_at = 6;
constexpr size_t size_of_data_at = 12;

// Members of an import library made by llvm-dlltool 14:
//   printf 'LIBRARY KERNEL32.dll\nEXPORTS\nfoo @7 NONAME\nbar @3\n' > x.def
//   llvm-dlltool -m i386:x86-64 -d x.def -l x.lib
// and the data of its last two archive members copied out.
const bytes dlltool_foo_by_ordinal = {
    0x00, 0x00, 0xff, 0xff, 0x00, 0x00, 0x64, 0x86, 0x00, 0x00, 0x00, 0x00, 0x11,
    0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x66, 0x6f, 0x6f, 0x00, 0x4b, 0x45,
    0x52, 0x4e, 0x45, 0x4c, 0x33, 0x32, 0x2e, 0x64, 0x6c, 0x6c, 0x00};
const bytes dlltool_bar_by_name = {
    0x00, 0x00, 0xff, 0xff, 0x00, 0x00, 0x64, 0x86, 0x00, 0x00, 0x00, 0x00, 0x11,
    0x00, 0x00, 0x00, 0x03, 0x00, 0x04, 0x00, 0x62, 0x61, 0x72, 0x00, 0x4b, 0x45,
    0x52, 0x4e, 0x45, 0x4c, 0x33, 0x32, 0x2e, 0x64, 0x6c, 0x6c, 0x00};

// A heap copy of exactly n bytes, so that the address sanitizer catches any
// read past the member.
std::unique_ptr<uint8_t[]> exact_copy(const bytes& b, size_t n) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[n == 0 ? 1 : n]);
    if (n > 0) std::memcpy(copy.get(), b.data(), n);
    return copy;
}

// The copy is freed on return, so the text handed back must not point into the member.
const char* machine_of(const bytes& b) {
    auto copy = exact_copy(b, b.size());
    return short_import_machine(copy.get(), static_cast<int64_t>(b.size()));
}

TEST(ShortImport, RecognisesHeaders) {
    const bytes base = sample();
    const uint32_t room = static_cast<uint32_t>(base.size() - 20);
    struct header_case {
        const char* what;
        bytes member;
        const char* machine;  // nullptr: not a short import
    };
    // SizeOfData has to be at least 1 and no more than what follows the header. 0xFFFFFFFF guards
    // that comparison against wrapping: 20 added to it in 32 bits gives 19, which would seem to
    // fit into 37 bytes. The names play no part here, so 21 bytes with SizeOfData 1 are
    // recognised.
    const header_case cases[] = {
        {"AMD64", base, "Windows AMD64"},
        {"x86", with_u16(base, machine_at, 0x014C), "X386MAGIC"},
        {"ARMv7", with_u16(base, machine_at, 0x01C4), "Windows COFF for ARMv7"},
        {"ARM64", with_u16(base, machine_at, 0xAA64), "Windows COFF for ARM64"},
        {"machine 0 has a row", with_u16(base, machine_at, 0x0000), "Unknown COFF machine"},
        {"first of six rows", with_u16(base, machine_at, 0x0093), "TMS320C6, level 0"},
        {"machine in no row", with_u16(base, machine_at, 0x0001), nullptr},
        {"machine byte-swapped", with_u16(base, machine_at, 0x6486), nullptr},
        {"Version 1", with_u16(base, 4, 1), nullptr},
        {"Sig1 not 0", with_u16(base, 0, 0x014C), nullptr},
        {"Sig2 not 0xFFFF", with_u16(base, 2, 0xFFFE), nullptr},
        {"SizeOfData 0", with_u32(base, size_of_data_at, 0), nullptr},
        {"SizeOfData fills the member", with_u32(base, size_of_data_at, room), "Windows AMD64"},
        {"SizeOfData one past the end", with_u32(base, size_of_data_at, room + 1), nullptr},
        {"SizeOfData huge", with_u32(base, size_of_data_at, 0xFFFFFFFF), nullptr},
        {"SizeOfData short of the names", with_u32(base, size_of_data_at, 1), "Windows AMD64"},
        {"header alone", with_u32(with_size(base, 20), size_of_data_at, 1), nullptr},
        {"one byte after the header", with_u32(with_size(base, 21), size_of_data_at, 1),
         "Windows AMD64"},
        {"dlltool by ordinal", dlltool_foo_by_ordinal, "Windows AMD64"},
        {"dlltool by name", dlltool_bar_by_name, "Windows AMD64"},
    };
    for (const header_case& c : cases) {
        SCOPED_TRACE(c.what);
        const char* got = machine_of(c.member);
        if (c.machine == nullptr) {
            EXPECT_EQ(got, nullptr) << got;
        } else {
            ASSERT_NE(got, nullptr);
            EXPECT_STREQ(got, c.machine);
        }
    }
}

TEST(ShortImport, ReadsFieldsAndNames) {
    struct read_case {
        const char* what;
        bytes member;
        uint16_t machine;
        uint16_t ordinal;
        int name_type;
        const char* symbol;
        const char* dll;
    };
    // Type 0x0C is 3 << 2, name type 3, and the symbol still comes back as stored, with its
    // underscore and @12. Empty names are valid as long as both zeros are there.
    const read_case cases[] = {
        {"built", short_import_bytes(0x014C, 0xFFFF, 0x0C, "_foo@12", "user32.dll"), 0x014C,
         0xFFFF, 3, "_foo@12", "user32.dll"},
        {"empty names", short_import_bytes(0x8664, 1, 0, "", ""), 0x8664, 1, 0, "", ""},
        // The names end at the member's end, not at SizeOfData.
        {"SizeOfData short of the names", with_u32(sample(), size_of_data_at, 1), 0x8664, 7, 0,
         "foo", "KERNEL32.dll"},
        {"dlltool by ordinal", dlltool_foo_by_ordinal, 0x8664, 7, 0, "foo", "KERNEL32.dll"},
        {"dlltool by name", dlltool_bar_by_name, 0x8664, 3, 1, "bar", "KERNEL32.dll"},
    };
    for (const read_case& c : cases) {
        SCOPED_TRACE(c.what);
        auto copy = exact_copy(c.member, c.member.size());
        short_import got{};
        ASSERT_TRUE(short_import_read(copy.get(), static_cast<int64_t>(c.member.size()), got));
        EXPECT_EQ(got.Machine, c.machine);
        EXPECT_EQ(got.OrdinalHint, c.ordinal);
        EXPECT_EQ(short_import_name_type(got.Type), c.name_type);
        EXPECT_EQ(got.symbol_name, c.symbol);
        EXPECT_EQ(got.dll_name, c.dll);
    }
    short_import got{};
    bytes member = sample();
    ASSERT_TRUE(short_import_read(member.data(), static_cast<int64_t>(member.size()), got));
    EXPECT_EQ(got.TimeDateStamp, 0x5F5E0FF0u);
    EXPECT_EQ(got.SizeOfData, 17u);
    EXPECT_EQ(got.Type, 0u);
}

TEST(ShortImport, NameTypeIsBitsTwoToFour) {
    // 0x001C sets exactly bits 2 to 4 and gives 7, while 0xFFE3 sets all the others and gives 0,
    // so a mask too wide or too narrow fails on one of them.
    const struct {
        uint16_t Type;
        int name_type;
    } cases[] = {{0x0000, 0}, {0x0003, 0}, {0x0004, 1}, {0x0008, 2}, {0x001C, 7}, {0xFFE3, 0},
                 {0xFFFF, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Type);
        EXPECT_EQ(short_import_name_type(c.Type), c.name_type);
    }
}

TEST(ShortImport, UnterminatedNamesAreRefused) {
    const bytes base = sample();  // "foo\0KERNEL32.dll\0" after the header
    struct bad_case {
        const char* what;
        bytes member;
    };
    // SizeOfData stays at 17 in these members, so each is also shorter than its header claims. The
    // prefix test below makes the same cuts with SizeOfData 1, where from 21 bytes on only a
    // missing terminator can be the reason for refusal.
    const bad_case cases[] = {
        {"symbol name runs to the end", with_size(base, 20 + 3)},  // "foo"
        {"DLL name runs to the end", with_size(base, base.size() - 1)},
        {"no DLL name at all", with_size(base, 20 + 4)},  // "foo\0"
        {"header only", with_size(base, 20)},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.what);
        auto copy = exact_copy(c.member, c.member.size());
        short_import got{};
        got.OrdinalHint = 0x1234;
        EXPECT_FALSE(short_import_read(copy.get(), static_cast<int64_t>(c.member.size()), got));
        EXPECT_EQ(got.OrdinalHint, 0x1234);  // nothing recorded
        EXPECT_TRUE(got.symbol_name.empty());
    }
}

// Every prefix of a valid member: the header is recognised once SizeOfData
// fits, the names only when both terminators are inside, and no read goes
// past the prefix.
TEST(ShortImport, EveryPrefixStaysInBounds) {
    // The first two members are recognised only at their full 37 bytes, where the names are
    // complete as well. The third claims one byte of data, so from 21 to 36 bytes its header is
    // accepted while its names are not, which tells the two conditions apart.
    const bytes members[] = {sample(), dlltool_bar_by_name,
                             with_u32(sample(), size_of_data_at, 1)};
    for (const bytes& member : members) {
        byte_reader header = make_reader(member.data(), static_cast<int64_t>(member.size()));
        reader_seek(header, size_of_data_at);
        const uint32_t size_of_data = reader_u32(header);
        for (size_t n = 0; n <= member.size(); ++n) {
            SCOPED_TRACE(n);
            auto copy = exact_copy(member, n);
            const uint8_t* data = n == 0 ? nullptr : copy.get();
            const int64_t size = static_cast<int64_t>(n);
            // The test for n > 20 has to come first: n is unsigned, so for n = 5 the difference n
            // - 20 would wrap to a huge number and pass.
            const bool header_fits = n > 20 && n - 20 >= size_of_data;
            EXPECT_EQ(short_import_machine(data, size) != nullptr, header_fits);
            import_recorder imports;
            // The result tells whether the header was recognised, not whether an import reached
            // the sink: it is true for the third member at 21 bytes, whose names cannot be read.
            EXPECT_EQ(short_import_take(data, size, imports), header_fits);
            short_import got{};
            EXPECT_EQ(short_import_read(data, size, got), n == member.size());
        }
    }
}

// Only imports by ordinal are delivered, never raw; the sink judges the
// ordinal.
TEST(ShortImport, DeliversImportsByOrdinal) {
    const bytes base = sample();
    // Type 0x01 leaves the name type at 0, so the data import is delivered; 0x0C makes it 3, and
    // nothing goes out although the ordinal field holds 9.
    const struct {
        const char* what;
        bytes member;
        std::string delivered;  // as import_recorder::text
    } cases[] = {
        {"by ordinal", base, "KERNEL32.dll:foo=7"},
        {"dlltool by ordinal", dlltool_foo_by_ordinal, "KERNEL32.dll:foo=7"},
        {"data import by ordinal", short_import_bytes(0x014C, 9, 0x01, "_bar", "x.dll"),
         "x.dll:_bar=9"},
        {"ordinal 0", short_import_bytes(0x8664, 0, 0, "foo", "x.dll"), "x.dll:foo=0"},
        {"dlltool by name", dlltool_bar_by_name, ""},
        {"by name, undecorated", short_import_bytes(0x014C, 9, 0x0C, "_bar@4", "x.dll"), ""},
        {"DLL name unterminated", with_size(base, base.size() - 1), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto copy = exact_copy(c.member, c.member.size());
        import_recorder imports;
        terminated_import_check checked(imports);
        const int64_t size = static_cast<int64_t>(c.member.size());
        short_import_deliver(copy.get(), size, checked);
        EXPECT_EQ(imports.text(), c.delivered);
        // Recognising and delivering in one look gives the same import.
        import_recorder taken;
        terminated_import_check taken_checked(taken);
        EXPECT_EQ(short_import_take(copy.get(), size, taken_checked),
                  short_import_machine(copy.get(), size) != nullptr);
        // The member cut by one byte has 16 bytes left for a SizeOfData of 17, so it is not
        // recognised and nothing may be taken from it.
        EXPECT_EQ(taken.text(), short_import_machine(copy.get(), size) ? c.delivered : "");
    }
}

TEST(ShortImport, NegativeSizeReadsNothing) {
    const bytes member = sample();
    // The pointer leads to a whole valid member, so only the sign of the size can cause the
    // refusal. Read as unsigned, -1 would be a huge length that passes the bounds checks.
    EXPECT_EQ(short_import_machine(member.data(), -1), nullptr);
    short_import got{};
    EXPECT_FALSE(short_import_read(member.data(), -40, got));
}

TEST(ShortImport, Arm64ecPlainNames) {
    // A leading # is dropped once, or, in a name that begins with ?, the first $$h. Names with
    // neither come back unchanged, as does one with $$h but no leading ?. A lone # leaves an empty
    // name.
    const struct {
        const char* name;
        const char* plain;
    } cases[] = {
        {"#plain", "plain"},
        {"?bar@@$$hYAXXZ", "?bar@@YAXXZ"},
        {"?bar@@$$h$$hYAXXZ", "?bar@@$$hYAXXZ"},  // the first only
        {"plain", "plain"},
        {"_$$hnot_cpp", "_$$hnot_cpp"},            // not a C++ name
        {"?bar@@YAXXZ", "?bar@@YAXXZ"},
        {"##twice", "#twice"},
        {"#", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string scratch;
        const std::string stored = c.name;
        // Cutting $$h out of the middle leaves no contiguous piece of the stored name, hence the
        // scratch string. The view may point into either one, so both are named variables that
        // live through the checks.
        std::string_view plain = short_import_ec_plain_name(stored, scratch);
        EXPECT_EQ(plain, c.plain);
        EXPECT_EQ(plain.data()[plain.size()], '\0');
    }
}

// The #plain member of a library made by llvm-dlltool 19 from
//   LIBRARY gadgets.dll / EXPORTS / plain @1 NONAME
// with -m arm64ec.
const bytes arm64ec_plain_by_ordinal = {
    0x00, 0x00, 0xff, 0xff, 0x00, 0x00, 0x41, 0xa6, 0x00, 0x00, 0x00, 0x00, 0x13,
    0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x23, 0x70, 0x6c, 0x61, 0x69, 0x6e,
    0x00, 0x67, 0x61, 0x64, 0x67, 0x65, 0x74, 0x73, 0x2e, 0x64, 0x6c, 0x6c, 0x00};

// ARM64EC and ARM64X members are read only by the extended reading, which
// unmangles their names and no other machine's.
TEST(ShortImport, ExtendedReadingTakesArm64ecMembers) {
    // ARM64EC and ARM64X have no row in the plain machine table, hence classic is false for them.
    // The last two members carry # and $$h in names of other machines, where they must come out as
    // stored.
    const struct {
        const char* what;
        bytes member;
        bool classic;           // recognised without the extended reading
        std::string delivered;  // by the extended reading
    } cases[] = {
        {"llvm-dlltool ARM64EC", arm64ec_plain_by_ordinal, false, "gadgets.dll:plain=1"},
        {"ARM64X C++ name", short_import_bytes(0xA64E, 2, 0, "?bar@@$$hYAXXZ", "g.dll"), false,
         "g.dll:?bar@@YAXXZ=2"},
        {"ARM64EC by name", short_import_bytes(0xA641, 3, 0x04, "#named", "g.dll"), false, ""},
        {"x86-64 names stay", short_import_bytes(0x8664, 4, 0, "#odd", "g.dll"), true,
         "g.dll:#odd=4"},
        {"ARM64 names stay", short_import_bytes(0xAA64, 5, 0, "?bar@@$$hYAXXZ", "g.dll"), true,
         "g.dll:?bar@@$$hYAXXZ=5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto copy = exact_copy(c.member, c.member.size());
        const int64_t size = static_cast<int64_t>(c.member.size());
        EXPECT_EQ(short_import_machine(copy.get(), size) != nullptr, c.classic);
        ASSERT_NE(short_import_machine_extended(copy.get(), size), nullptr);
        import_recorder imports;
        terminated_import_check checked(imports);
        short_import_deliver_extended(copy.get(), size, checked);
        EXPECT_EQ(imports.text(), c.delivered);
        import_recorder taken;
        terminated_import_check taken_checked(taken);
        EXPECT_TRUE(short_import_take_extended(copy.get(), size, taken_checked));
        EXPECT_EQ(taken.text(), c.delivered);
    }
}

}  // namespace
