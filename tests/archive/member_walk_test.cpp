#include "archive/member_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/failure.h"
#include "support/memory_input.h"

namespace {

struct visited_member {
    int64_t size;
    std::string data;  // what lies at the data offset, up to size bytes
    bool operator==(const visited_member& o) const { return size == o.size && data == o.data; }
};

std::ostream& operator<<(std::ostream& os, const visited_member& m) {
    return os << "{" << m.size << ", \"" << m.data << "\"}";
}

struct recording_visitor final : member_visitor {
    linput* input;
    std::vector<visited_member> seen;
    std::vector<bool> in_place;  // handed over as the walk's own bytes
    explicit recording_visitor(linput* in) : input(in) {}
    int64_t visit(int64_t data_offset, const uint8_t*, int64_t size,
                  const uint8_t* bytes) override {
        std::string data(size > 0 && size < 4096 ? static_cast<size_t>(size) : 0, '\0');
        if (bytes) {
            data.assign(reinterpret_cast<const char*>(bytes), data.size());
        } else {
            EXPECT_EQ(linput_seek(input, 0, seek_cur), data_offset);
            data.resize(static_cast<size_t>(linput_read(input, data.data(), data.size())));
        }
        seen.push_back({size, data});
        in_place.push_back(bytes != nullptr);
        return 0;
    }
};

struct walk_result {
    int64_t status;
    std::vector<visited_member> members;
    std::vector<bool> in_place;
};

walk_result walk(const std::string& archive, int64_t window_size = archive_window_size) {
    linput* input = linput_over_bytes(archive);
    linput_seek(input, archive_magic_size, seek_set);
    recording_visitor visitor(input);
    int64_t status = walk_members(input, visitor, window_size);
    linput_close(input);
    return {status, visitor.seen, visitor.in_place};
}

// Windows from none at all, through ones that cut headers and members at
// every turn, to the walk's own.
const int64_t window_sizes[] = {0, 59, 60, 61, 64, 97, 128, archive_window_size};

std::string header(const std::string& name, int64_t size, const char* terminator = "`\n") {
    char h[61];
    std::snprintf(h, sizeof h, "%-16s%-12s%-6s%-6s%-8s%-10lld", name.c_str(), "0", "0", "0", "644",
                  static_cast<long long>(size));
    return std::string(h, 58) + terminator;
}

std::string member(const std::string& name, const std::string& data) {
    std::string m = header(name, static_cast<int64_t>(data.size())) + data;
    if (m.size() & 1) m += '\n';
    return m;
}

const std::string magic = "!<arch>\n";

// A member whose 16-byte name field is given whole, bytes that header()
// could not write included.
std::string member_named_by_field(const std::string& field, const std::string& data) {
    std::string m = member("x", data);
    return m.replace(0, 16, (field + std::string(16, ' ')).substr(0, 16));
}

TEST(ArchiveWalk, RealToolsGiveTheSameMembers) {
    std::string answer = read_test_data("archives/answer.o");
    ASSERT_FALSE(answer.empty());
    const std::vector<visited_member> expected = {
        {5, "alpha"},
        {14, "beta contents\n"},
        {16, "sixteen-chars-ok"},
        {static_cast<int64_t>(answer.size()), answer},
    };
    for (const char* fixture : {"archives/gnu-ar.a", "archives/llvm-ar-gnu.a", "archives/llvm-ar-bsd.a"}) {
        SCOPED_TRACE(fixture);
        std::string archive = read_test_data(fixture);
        ASSERT_FALSE(archive.empty());
        for (int64_t window : window_sizes) {
            SCOPED_TRACE(window);
            walk_result r = walk(archive, window);
            EXPECT_EQ(r.status, archive_ok);
            EXPECT_EQ(r.members, expected);
        }
    }
}

struct walk_case {
    const char* what;
    std::string body;  // after the magic
    int64_t status;
    std::vector<visited_member> members;
};

// Which members are visited, with which data, and how the walk ends. The
// special members are told apart by their names, which are never handed on.
TEST(ArchiveWalk, MembersSizesAndStatuses) {
    const std::string table = std::string(26, 'x') + "a_long_member_name.o/\n";
    const walk_case cases[] = {
        {"ends right after the magic", "", archive_ok, {}},
        {"odd size is padded", member("a.o", "abc") + member("b.o", "de"), archive_ok,
         {{3, "abc"}, {2, "de"}}},
        {"symbol table and first // are not visited",
         member("/", "symbols!") + member("//", table) + member("/26", "L"), archive_ok,
         {{1, "L"}}},
        {"/26 before any table is a member", member("/26", "L"), archive_ok, {{1, "L"}}},
        {"/2x and / 1 are members", member("//", table) + member("/2x", "L") + member("/ 1", "M"),
         archive_ok, {{1, "L"}, {1, "M"}}},
        {"a second // is a member", member("//", "first.o/\n") + member("//", "S"), archive_ok,
         {{1, "S"}}},
        {"references past the table or int32 are members",
         member("//", "first.o/\n") + member("/9", "S") + member("/4294967296", "T"), archive_ok,
         {{1, "S"}, {1, "T"}}},
        {"an empty table leaves the next // to be the table",
         header("//", 0) + member("/0", "S") + member("//", "first.o/\n") + member("x", "X"),
         archive_ok, {{1, "S"}, {1, "X"}}},
        {"BSD name moves data and size", member("#1/20", std::string("twenty_char_name.obj") + "BODY"),
         archive_ok, {{4, "BODY"}}},
        {"BSD names shorter than __.SYMDEF or unlike it are members",
         member("#1/3", "__.BODY") + member("#1/9", "__.SYMDEx.") + member("#1/0", "Z") +
         member("#2/3", "abc"), archive_ok, {{4, "BODY"}, {1, "."}, {1, "Z"}, {3, "abc"}}},
        {"BSD symbol tables are skipped", member("#1/20", std::string("__.SYMDEF SORTED\0\0\0\0", 20) + "x") +
         member("#1/12", std::string("__.SYMDEF\0\0\0", 12)) + member("#1/9", "__.SYMDEF") +
         member("c.o", "c"), archive_ok, {{1, "c"}}},
        {"one trailing / goes, so these are no tables",
         member("foo//", "q") + member_named_by_field(" //", "r") + member_named_by_field("/\t/", "s"),
         archive_ok, {{1, "q"}, {1, "r"}, {1, "s"}}},
        {"names that end at a line end, a NUL or blanks and trim to nothing are symbol tables",
         member_named_by_field("\nab", "1") + member_named_by_field(std::string("\0ef", 3), "2") +
         member_named_by_field("  \t\r\v\f", "3") + member_named_by_field("/ \n//", "4") +
         member_named_by_field("/\0", "5") + member_named_by_field("\t\n#1/3", "6"),
         archive_ok, {}},
        {"blanks before a name, bytes that only look like one past 0x7F, and a #1/ that trims to #1 make members",
         member_named_by_field("        c/", "1") + member_named_by_field("\t#1/3", "2") +
         member_named_by_field("/\xA0", "3") + member_named_by_field("#1/ ", "4"),
         archive_ok, {{1, "1"}, {1, "2"}, {1, "3"}, {1, "4"}}},
        {"blank name is skipped", member("", "q") + member("k", "k"), archive_ok, {{1, "k"}}},
        {"header cut short", header("a.o", 1).substr(0, 59), archive_read_error, {}},
        {"bad terminator", header("a.o", 1, "`x") + "q", archive_bad_header, {}},
        {"negative size ends the walk", header("a.o", -60), archive_bad_header, {{-60, ""}}},
        {"negative long-name table size", header("//", -4), archive_no_memory, {}},
        {"long-name table past the end", header("//", 100) + "abc", archive_read_error, {}},
        {"negative BSD name length", member("#1/-3", "abcdef"), archive_no_memory, {}},
        {"BSD name past the end", member("#1/99", "abcdef"), archive_read_error, {}},
        {"BSD name length beyond int32", member("#1/4294967298", "abcdef"), archive_read_error, {}},
    };
    for (const auto& c : cases) {
        for (int64_t window : window_sizes) {
            SCOPED_TRACE(std::string(c.what) + ", window " + std::to_string(window));
            walk_result r = walk(magic + c.body, window);
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.members, c.members);
        }
    }
}

// Window of 200 bytes from offset 8: b.o runs past its end, so the window
// moves to b.o's header; c.o is larger than any window and is read by the
// visitor; e.o's header straddles the window that holds d.o.
TEST(ArchiveWalk, WindowMovesToMembersAndLeavesLargerOnesToTheVisitor) {
    const std::string archive = magic + member("a.o", std::string(20, 'a')) +
                                member("b.o", std::string(80, 'b')) +
                                member("c.o", std::string(300, 'c')) +
                                member("d.o", std::string(100, 'd')) + member("e.o", "ee");
    walk_result r = walk(archive, 200);
    EXPECT_EQ(r.status, archive_ok);
    const std::vector<visited_member> expected = {
        {20, std::string(20, 'a')}, {80, std::string(80, 'b')}, {300, std::string(300, 'c')},
        {100, std::string(100, 'd')}, {2, "ee"}};
    EXPECT_EQ(r.members, expected);
    EXPECT_EQ(r.in_place, (std::vector<bool>{true, true, false, true, true}));
}

// A size beyond the end is the visitor's to fail on, as is a member the
// file ends inside.
TEST(ArchiveWalk, MemberPastTheEndIsLeftToTheVisitor) {
    const std::string archive = magic + member("a.o", "abc") + header("b.o", 10) + "0123";
    for (int64_t window : window_sizes) {
        SCOPED_TRACE(window);
        walk_result r = walk(archive, window);
        EXPECT_EQ(r.status, archive_ok);
        EXPECT_EQ(r.members, (std::vector<visited_member>{{3, "abc"}, {10, "0123"}}));
        EXPECT_FALSE(r.in_place.back());
    }
}

TEST(ArchiveWalk, TruncationSweepNeverCrashes) {
    std::string archive = read_test_data("archives/gnu-ar.a");
    for (size_t n = archive_magic_size; n < archive.size(); ++n)
        for (int64_t window : {int64_t{61}, archive_window_size}) walk(archive.substr(0, n), window);
}

}  // namespace
