#include "archive/archive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/failure.h"
#include "support/memory_input.h"

namespace {

struct visited_member {
    std::string name;
    int64_t size;
    std::string data;  // what lies at the data offset, up to size bytes
    bool operator==(const visited_member& o) const {
        return name == o.name && size == o.size && data == o.data;
    }
};

std::ostream& operator<<(std::ostream& os, const visited_member& m) {
    return os << "{" << m.name << ", " << m.size << ", \"" << m.data << "\"}";
}

struct recording_visitor final : member_visitor {
    linput* input;
    std::vector<visited_member> seen;
    std::vector<bool> in_place;  // handed over as the walk's own bytes
    explicit recording_visitor(linput* in) : input(in) {}
    int64_t visit(int64_t data_offset, const uint8_t*, int64_t size, const char* name,
                  const uint8_t* bytes) override {
        std::string data(size > 0 && size < 4096 ? static_cast<size_t>(size) : 0, '\0');
        if (bytes) {
            data.assign(reinterpret_cast<const char*>(bytes), data.size());
        } else {
            EXPECT_EQ(linput_seek(input, 0, seek_cur), data_offset);
            data.resize(static_cast<size_t>(linput_read(input, data.data(), data.size())));
        }
        seen.push_back({name, size, data});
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
        {"alpha.txt", 5, "alpha"},
        {"beta_with_a_rather_long_name.txt", 14, "beta contents\n"},
        {"sixteen_chars_ok", 16, "sixteen-chars-ok"},
        {"answer.o", static_cast<int64_t>(answer.size()), answer},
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

TEST(ArchiveWalk, NamesSizesAndStatuses) {
    const std::string table = std::string(26, 'x') + "a_long_member_name.o/\n";
    const walk_case cases[] = {
        {"ends right after the magic", "", archive_ok, {}},
        {"odd size is padded", member("a.o", "abc") + member("b.o", "de"), archive_ok,
         {{"a.o", 3, "abc"}, {"b.o", 2, "de"}}},
        {"symbol table and first // are not visited",
         member("/", "symbols!") + member("//", table) + member("/26", "L"), archive_ok,
         {{"a_long_member_name.o", 1, "L"}}},
        {"/26 before any table is literal", member("/26", "L"), archive_ok, {{"/26", 1, "L"}}},
        {"/2x is literal", member("//", table) + member("/2x", "L"), archive_ok, {{"/2x", 1, "L"}}},
        {"a second / reads the table at 0", member("//", "first.o/\n") + member("//", "S"),
         archive_ok, {{"first.o", 1, "S"}}},
        {"offset past the table gives ?", member("//", "first.o/\n") + member("/9", "S") +
         member("/400", "T"), archive_ok, {{"?", 1, "S"}, {"?", 1, "T"}}},
        {"offset beyond int32 gives ?", member("//", "first.o/\n") +
         member("/4294967295", "S") + member("/4294967296", "T"), archive_ok,
         {{"?", 1, "S"}, {"?", 1, "T"}}},
        {"empty long-name table loads nothing", header("//", 0) + member("/0", "S"), archive_ok,
         {{"/0", 1, "S"}}},
        {"BSD name moves data and size", member("#1/20", std::string("twenty_char_name.obj") + "BODY"),
         archive_ok, {{"twenty_char_name.obj", 4, "BODY"}}},
        {"BSD symbol tables are skipped", member("#1/20", std::string("__.SYMDEF SORTED\0\0\0\0", 20) + "x") +
         member("#1/12", std::string("__.SYMDEF\0\0\0", 12)) + member("c.o", "c"), archive_ok,
         {{"c.o", 1, "c"}}},
        {"16 characters kept whole", member("exactly16chars.o", "z"), archive_ok,
         {{"exactly16chars.o", 1, "z"}}},
        {"only one slash removed", member("foo//", "q"), archive_ok, {{"foo/", 1, "q"}}},
        {"name field ends at a line end, a NUL or blanks",
         member_named_by_field("ab\ncd", "1") + member_named_by_field(std::string("ef\0gh", 5), "2") +
         member_named_by_field("fifteen_chars_o\n", "3") + member_named_by_field("ij/\t\r\v\f", "4") +
         member_named_by_field("kl/  /", "5") + member_named_by_field("mnopqrst\n", "6"),
         archive_ok, {{"ab", 1, "1"}, {"ef", 1, "2"}, {"fifteen_chars_o", 1, "3"}, {"ij", 1, "4"},
                      {"kl/  ", 1, "5"}, {"mnopqrst", 1, "6"}}},
        {"inner blanks, and bytes that only look like a blank past 0x7F, stay",
         member_named_by_field("a       b", "1") + member_named_by_field("        c/", "2") +
         member_named_by_field("d\xA0", "3") + member_named_by_field("e/ \xA0", "4"),
         archive_ok, {{"a       b", 1, "1"}, {"        c", 1, "2"}, {"d\xA0", 1, "3"},
                      {"e/ \xA0", 1, "4"}}},
        {"blank name is skipped", member("", "q") + member("k", "k"), archive_ok, {{"k", 1, "k"}}},
        {"header cut short", header("a.o", 1).substr(0, 59), archive_read_error, {}},
        {"bad terminator", header("a.o", 1, "`x") + "q", archive_bad_header, {}},
        {"negative size ends the walk", header("a.o", -60), archive_bad_header, {{"a.o", -60, ""}}},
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
        {"a.o", 20, std::string(20, 'a')}, {"b.o", 80, std::string(80, 'b')},
        {"c.o", 300, std::string(300, 'c')}, {"d.o", 100, std::string(100, 'd')},
        {"e.o", 2, "ee"}};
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
        EXPECT_EQ(r.members, (std::vector<visited_member>{{"a.o", 3, "abc"}, {"b.o", 10, "0123"}}));
        EXPECT_FALSE(r.in_place.back());
    }
}

TEST(ArchiveWalk, TruncationSweepNeverCrashes) {
    std::string archive = read_test_data("archives/gnu-ar.a");
    for (size_t n = archive_magic_size; n < archive.size(); ++n)
        for (int64_t window : {int64_t{61}, archive_window_size}) walk(archive.substr(0, n), window);
}

TEST(LongNameAt, StopsAtLineEndNulOrTableEnd) {
    struct {
        std::string table;
        const char* expected;
    } cases[] = {
        {"name.o/\nrest", "name.o"},
        {std::string("nul.o/\0x", 8), "nul.o"},
        {"unterminated.o", "unterminated.o"},
        {"blank.o   \n", "blank.o"},
    };
    for (const auto& c : cases) {
        char dest[member_name_capacity];
        long_name_at(c.table.data(), c.table.data() + c.table.size(), dest, sizeof dest);
        EXPECT_STREQ(dest, c.expected);
    }
    std::string endless(5000, 'n');
    char dest[member_name_capacity];
    long_name_at(endless.data(), endless.data() + endless.size(), dest, sizeof dest);
    EXPECT_EQ(std::string(dest), std::string(1023, 'n'));
}

TEST(ArchiveReadOrFail, ShortReadEndsTheRun) {
    linput_ptr input(linput_over_bytes("abc"));
    archive_context ctx{input.get(), "lib.a"};
    char buffer[8];
    try {
        archive_read_or_fail(ctx, buffer, 8);
        ADD_FAILURE() << "the run did not end";
    } catch (const run_failure& failure) {
        EXPECT_EQ(failure.message, "lib.a: Read attempt past file end");
        EXPECT_TRUE(failure.blank_line_after);
    }
}

}  // namespace
