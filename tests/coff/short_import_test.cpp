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

bytes with_tail(bytes b, const std::string& tail) {
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

constexpr size_t machine_at = 6;
constexpr size_t size_of_data_at = 12;
constexpr size_t type_at = 18;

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

// The #plain member of a library made by llvm-dlltool 19 from
//   LIBRARY gadgets.dll / EXPORTS / plain @1 NONAME
// with -m arm64ec.
const bytes arm64ec_plain_by_ordinal = {
    0x00, 0x00, 0xff, 0xff, 0x00, 0x00, 0x41, 0xa6, 0x00, 0x00, 0x00, 0x00, 0x13,
    0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x23, 0x70, 0x6c, 0x61, 0x69, 0x6e,
    0x00, 0x67, 0x61, 0x64, 0x67, 0x65, 0x74, 0x73, 0x2e, 0x64, 0x6c, 0x6c, 0x00};

// What one look at a member gives: whether it is a short import, and what
// it handed on.
struct taken {
    bool recognised;
    import_recorder imports;
    needs_extended needs;
};

// Takes the first n bytes of member (all of them by default) from a heap
// copy of exactly that size, so that the address sanitizer catches any read
// past it; every view handed on must end before a zero byte.
taken take(const bytes& member, bool extended, size_t n = SIZE_MAX) {
    if (n == SIZE_MAX) n = member.size();
    std::unique_ptr<uint8_t[]> copy(n == 0 ? nullptr : new uint8_t[n]);
    if (n > 0) std::memcpy(copy.get(), member.data(), n);
    taken out;
    terminated_import_check checked(out.imports);
    out.recognised = short_import_take(copy.get(), static_cast<int64_t>(n), extended, checked, out.needs);
    return out;
}

TEST(ShortImport, RecognisesMembers) {
    const bytes base = sample();
    const uint32_t room = static_cast<uint32_t>(base.size() - 20);
    struct header_case {
        const char* what;
        bytes member;
        bool classic;   // a short import to the classic reading
        bool extended;  // and to the extended one
    };
    const header_case cases[] = {
        {"AMD64", base, true, true},
        {"x86", with_u16(base, machine_at, 0x014C), true, true},
        {"ARMv7", with_u16(base, machine_at, 0x01C4), true, true},
        {"ARM64", with_u16(base, machine_at, 0xAA64), true, true},
        {"machine 0 has a row", with_u16(base, machine_at, 0x0000), true, true},
        {"first of six rows", with_u16(base, machine_at, 0x0093), true, true},
        {"ARM64EC", with_u16(base, machine_at, 0xA641), false, true},
        {"ARM64X", with_u16(base, machine_at, 0xA64E), false, true},
        {"machine in no row", with_u16(base, machine_at, 0x0001), false, false},
        {"machine byte-swapped", with_u16(base, machine_at, 0x6486), false, false},
        {"Version 1", with_u16(base, 4, 1), false, false},
        {"Sig1 not 0", with_u16(base, 0, 0x014C), false, false},
        {"Sig2 not 0xFFFF", with_u16(base, 2, 0xFFFE), false, false},
        {"SizeOfData 0", with_u32(base, size_of_data_at, 0), false, false},
        {"SizeOfData fills the member", with_u32(base, size_of_data_at, room), true, true},
        {"SizeOfData one past the end", with_u32(base, size_of_data_at, room + 1), false, false},
        {"SizeOfData huge", with_u32(base, size_of_data_at, 0xFFFFFFFF), false, false},
        {"SizeOfData short of the names", with_u32(base, size_of_data_at, 1), true, true},
        {"header alone", with_u32(with_size(base, 20), size_of_data_at, 1), false, false},
        {"one byte after the header", with_u32(with_size(base, 21), size_of_data_at, 1), true, true},
        {"dlltool by ordinal", dlltool_foo_by_ordinal, true, true},
        {"dlltool by name", dlltool_bar_by_name, true, true},
        {"llvm-dlltool ARM64EC", arm64ec_plain_by_ordinal, false, true},
    };
    for (const header_case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool extended : {false, true}) {
            SCOPED_TRACE(extended ? "extended" : "classic");
            const taken got = take(c.member, extended);
            EXPECT_EQ(got.recognised, extended ? c.extended : c.classic);
            if (!got.recognised) {
                EXPECT_EQ(got.imports.text(), "");
            }
        }
    }
}

// Only imports by ordinal (bits 2 to 4 of Type clear) are handed on, as
// they stand: the sink judges the ordinal and undecorates, but for the
// extended reading of machines that do not decorate names. Every
// case is a short import, whether or not it held an import to hand on, and
// both readings see these machines alike.
TEST(ShortImport, DeliversImportsByOrdinal) {
    const bytes base = sample();  // "foo\0KERNEL32.dll\0" after the header
    const struct {
        const char* what;
        bytes member;
        std::string delivered;  // as import_recorder::text
    } cases[] = {
        {"by ordinal", base, "KERNEL32.dll:foo=7"},
        {"dlltool by ordinal", dlltool_foo_by_ordinal, "KERNEL32.dll:foo=7"},
        {"data import by ordinal", short_import_bytes(0x014C, 9, 0x01, "_bar", "x.dll"), "x.dll:_bar=9"},
        {"import type bits only", with_u16(base, type_at, 0x0003), "KERNEL32.dll:foo=7"},
        {"bits above the name type", with_u16(base, type_at, 0xFFE3), "KERNEL32.dll:foo=7"},
        {"ordinal 0", short_import_bytes(0x8664, 0, 0, "foo", "x.dll"), "x.dll:foo=0"},
        {"ordinal 0xFFFF", short_import_bytes(0x8664, 0xFFFF, 0, "_f@4", "x.dll"), "x.dll:_f@4=65535"},
        {"empty names", short_import_bytes(0x8664, 1, 0, "", ""), ":=1"},
        // The names end at the member's terminators, not at SizeOfData.
        {"SizeOfData short of the names", with_u32(base, size_of_data_at, 1), "KERNEL32.dll:foo=7"},
        {"bytes after the DLL name", with_tail(base, "junk"), "KERNEL32.dll:foo=7"},
        {"dlltool by name", dlltool_bar_by_name, ""},
        {"by name, undecorated", short_import_bytes(0x014C, 9, 0x0C, "_bar@4", "x.dll"), ""},
        {"name type 1", with_u16(base, type_at, 0x0004), ""},
        {"name type 2", with_u16(base, type_at, 0x0008), ""},
        {"name type 7", with_u16(base, type_at, 0x001C), ""},
        {"every Type bit", with_u16(base, type_at, 0xFFFF), ""},
        {"DLL name unterminated", with_u32(with_size(base, base.size() - 1), size_of_data_at, 1), ""},
        {"no DLL name at all", with_u32(with_size(base, 20 + 4), size_of_data_at, 1), ""},
        {"symbol name runs to the end", with_u32(with_size(base, 20 + 3), size_of_data_at, 1), ""},
        {"control byte, then no terminator", with_u32(with_size(with_u16(base, 21, 0x0A6F), 20 + 3),
                                                      size_of_data_at, 1), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool extended : {false, true}) {
            SCOPED_TRACE(extended ? "extended" : "classic");
            const taken got = take(c.member, extended);
            EXPECT_TRUE(got.recognised);
            // The extended reading takes the names of machines that do not
            // decorate them (all but i386) as they stand.
            const bool raw = extended && (c.member[6] | c.member[7] << 8) != 0x014C;
            EXPECT_EQ(got.imports.text(), c.delivered + (raw && !c.delivered.empty() ? "!raw" : ""));
            for (const recorded_import& i : got.imports.imports) EXPECT_EQ(i.raw, raw);
        }
    }
}

// The search for each terminator also looks for control characters: a
// name that holds one, wherever it stands in names of every length around
// the eight and sixteen bytes the search takes at once, is handed on
// whole through add, for the sink to refuse; names without one come
// through add_plain.
TEST(ShortImport, ControlCharactersAreLeftToTheSink) {
    for (size_t length = 1; length <= 40; ++length) {
        for (size_t at = 0; at <= length; ++at) {  // at == length: none
            for (uint8_t control : {uint8_t{0x01}, uint8_t{'\n'}, uint8_t{0x1F}, uint8_t{0x7F}}) {
                std::string name(length, '~');
                if (at < length) name[at] = static_cast<char>(control);
                SCOPED_TRACE(testing::Message() << "length " << length << ", at " << at << ", byte "
                                                << int(control));
                const struct {
                    std::string symbol, dll;
                } places[] = {{name, "k.dll"}, {"f", name}, {name, name + "\x80"}};
                for (const auto& place : places) {
                    for (bool extended : {false, true}) {
                        const taken got = take(short_import_bytes(0x14C, 2, 0, place.symbol, place.dll), extended);
                        ASSERT_EQ(got.imports.imports.size(), 1u);
                        const recorded_import& i = got.imports.imports[0];
                        EXPECT_EQ(i.symbol, place.symbol);
                        EXPECT_EQ(i.dll, place.dll);
                        EXPECT_EQ(i.plain, at == length);
                    }
                }
                if (at == length) break;
            }
        }
    }
}

// Every prefix of a valid member: the header is recognised once SizeOfData
// fits, the import handed on only when both terminators are inside, and no
// read goes past the prefix.
TEST(ShortImport, EveryPrefixStaysInBounds) {
    const struct {
        bytes member;
        std::string delivered;
    } members[] = {
        {sample(), "KERNEL32.dll:foo=7!raw"},
        {dlltool_bar_by_name, ""},
        {with_u32(sample(), size_of_data_at, 1), "KERNEL32.dll:foo=7!raw"},
        {with_u32(short_import_bytes(0x14C, 3, 0, "a\nlonger_symbol_name", "dll\x01name_of_20.dll"),
                  size_of_data_at, 1),
         "dll\x01name_of_20.dll:a\nlonger_symbol_name=3"},
        {arm64ec_plain_by_ordinal, "gadgets.dll:plain=1!raw"},
    };
    for (const auto& m : members) {
        byte_reader header = make_reader(m.member.data(), static_cast<int64_t>(m.member.size()));
        reader_seek(header, size_of_data_at);
        const uint32_t size_of_data = reader_u32(header);
        for (size_t n = 0; n <= m.member.size(); ++n) {
            SCOPED_TRACE(n);
            const bool header_fits = n > 20 && n - 20 >= size_of_data;
            const taken got = take(m.member, true, n);
            EXPECT_EQ(got.recognised, header_fits);
            EXPECT_EQ(got.imports.text(), n == m.member.size() ? m.delivered : "");
        }
    }
}

TEST(ShortImport, NegativeSizeReadsNothing) {
    const bytes member = sample();
    for (int64_t size : {int64_t{-1}, int64_t{-40}, INT64_MIN}) {
        import_recorder imports;
        needs_extended needs;
        EXPECT_FALSE(short_import_take(member.data(), size, false, imports, needs));
        EXPECT_FALSE(short_import_take(member.data(), size, true, imports, needs));
        EXPECT_EQ(imports.text(), "");
    }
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

// ARM64EC and ARM64X members are read only by the extended reading, which
// unmangles their names and no other machine's; a name that held a control
// character still holds it unmangled. None of these machines decorates
// names, so all are taken as they stand.
TEST(ShortImport, ExtendedReadingUnmanglesArm64ecNames) {
    const struct {
        const char* what;
        bytes member;
        std::string delivered;  // by the extended reading
        bool plain;
    } cases[] = {
        {"llvm-dlltool ARM64EC", arm64ec_plain_by_ordinal, "gadgets.dll:plain=1!raw", true},
        {"ARM64X C++ name", short_import_bytes(0xA64E, 2, 0, "?bar@@$$hYAXXZ", "g.dll"), "g.dll:?bar@@YAXXZ=2!raw",
         true},
        {"ARM64EC control character", short_import_bytes(0xA641, 6, 0, "?b\tr@@$$hYAXXZ", "g.dll"),
         "g.dll:?b\tr@@YAXXZ=6!raw", false},
        {"ARM64EC by name", short_import_bytes(0xA641, 3, 0x04, "#named", "g.dll"), "", true},
        {"x86-64 names stay", short_import_bytes(0x8664, 4, 0, "#odd", "g.dll"), "g.dll:#odd=4!raw", true},
        {"ARM64 names stay", short_import_bytes(0xAA64, 5, 0, "?bar@@$$hYAXXZ", "g.dll"),
         "g.dll:?bar@@$$hYAXXZ=5!raw", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const taken got = take(c.member, true);
        EXPECT_TRUE(got.recognised);
        EXPECT_EQ(got.imports.text(), c.delivered);
        for (const recorded_import& i : got.imports.imports) EXPECT_EQ(i.plain, c.plain);
    }
}

// The reading without -x takes no ARM64EC or ARM64X member, and counts
// each import by ordinal among them as one that -x reads; the extended
// reading takes them and counts nothing.
TEST(ShortImport, CountsWhatOnlyTheExtendedReadingTakes) {
    const struct {
        const char* what;
        bytes member;
        int64_t counted;  // without -x
    } cases[] = {
        {"llvm-dlltool ARM64EC", arm64ec_plain_by_ordinal, 1},
        {"ARM64X", short_import_bytes(0xA64E, 2, 0, "bar", "g.dll"), 1},
        {"ARM64EC control character", short_import_bytes(0xA641, 6, 0, "b\tr", "g.dll"), 1},
        {"ARM64EC by name", short_import_bytes(0xA641, 3, 0x04, "#named", "g.dll"), 0},
        {"ARM64EC names unterminated", with_size(arm64ec_plain_by_ordinal, arm64ec_plain_by_ordinal.size() - 1), 0},
        {"unknown machine", short_import_bytes(0x1234, 2, 0, "bar", "g.dll"), 0},
        {"x86-64", sample(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(take(c.member, false).needs.ec_short_imports, c.counted);
        EXPECT_EQ(take(c.member, true).needs.ec_short_imports, 0);
    }
}

}  // namespace
