/*
 * Builds column headers for table dumps and checks the two lines they consist of: the titles, each
 * cut or centred to its column's width, and the rule of dashes below them. build_column_header
 * adds columns to whatever the header already holds, joined by single blanks. For address, offset
 * and word columns the width depends on the context attached to the header. Overlong lines are
 * cut, and an unknown column kind ends in a run_failure.
 */
#include "elfdump/column_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/failure.h"
#include "runtime/output_writer.h"

namespace {

// Takes the stored length, not the closing NUL, so a wrong length shows up as a wrong string.
std::string title_of(const column_header& h) { return std::string(h.title, h.title_length); }
std::string rule_of(const column_header& h) { return std::string(h.rule, h.rule_length); }

TEST(ColumnHeader, VersionTableHeaders) {
    column_header verdef;
    // Four columns of 4 characters, five of 8 and eight separating blanks make the 64 characters
    // checked below; version is cut to vers to fit its cell.
    build_column_header(verdef, {{column_u16, "version"}, {column_u16, "flags"}, {column_u16, "ndx"},
                                 {column_u16, "cnt"}, {column_u32, "hash"}, {column_u32, "aux"},
                                 {column_u32, "next"}, {column_u32, "aux_name"},
                                 {column_u32, "aux_next"}});
    EXPECT_EQ(title_of(verdef), "vers flag ndx  cnt    hash     aux      next   aux_name aux_next");
    EXPECT_EQ(rule_of(verdef), "---- ---- ---- ---- -------- -------- -------- -------- --------");
    EXPECT_EQ(verdef.title_length, 64u);
    EXPECT_EQ(verdef.rule_length, 64u);

    column_header verneed;
    build_column_header(verneed, {{column_u16, "version"}, {column_u16, "cnt"}, {column_u32, "file"},
                                  {column_u32, "aux"}, {column_u32, "next"}, {column_u32, "aux_hash"},
                                  {column_u16, "flags"}, {column_u16, "other"},
                                  {column_u32, "aux_name"}, {column_u32, "aux_next"}});
    EXPECT_EQ(title_of(verneed),
              "vers cnt    file     aux      next   aux_hash flag othe aux_name aux_next");
    EXPECT_EQ(rule_of(verneed),
              "---- ---- -------- -------- -------- -------- ---- ---- -------- --------");
    EXPECT_EQ(verneed.title_length, 73u);

    string_writer out;
    print_column_header(verneed, out);
    EXPECT_EQ(out.written, title_of(verneed) + "\n" + rule_of(verneed) + "\n");
}

struct cell_case {
    int kind;
    const char* title;
    const char* cell;
};

// A title is cut to its cell and centred with the odd blank on the right.
TEST(ColumnHeader, TitlesAreCutAndCentred) {
    // The expected cells also fix the widths: 2, 4, 8 and 16 characters for the integer kinds and
    // 7 for the index. The title address leaves 9 blanks in 16, so 4 go to the left and 5 to the
    // right.
    const cell_case cases[] = {
        {column_u8, "abc", "ab"},
        {column_u8, "a", "a "},
        {column_u16, "a", " a  "},
        {column_u16, "ab", " ab "},
        {column_u16, "", "    "},
        {column_u32, "aux", "  aux   "},
        {column_u32, "abcdefghij", "abcdefgh"},
        {column_u64, "address", "    address     "},
        {column_index, "index", " index "},
    };
    for (const cell_case& c : cases) {
        SCOPED_TRACE(c.title);
        column_header h;
        build_column_header(h, {{c.kind, c.title}});
        EXPECT_EQ(title_of(h), c.cell);
        // The dashes span the whole cell, blanks included, even under an empty title.
        EXPECT_EQ(rule_of(h), std::string(std::string(c.cell).size(), '-'));
    }
}

// The address, offset and word columns follow the context's class.
TEST(ColumnHeader, WidthsOfTheContextKinds) {
    elf_context narrow, wide;
    // Each unit of width takes two characters in the column, so 4 gives 8 and 8 gives 16.
    narrow.addr_width = narrow.off_width = narrow.word_width = 4;
    wide.addr_width = wide.off_width = wide.word_width = 8;
    const int kinds[] = {column_addr, column_off, column_word};
    for (int kind : kinds) {
        SCOPED_TRACE(kind);
        column_header none, h32, h64;
        h32.ctx = &narrow;
        h64.ctx = &wide;
        EXPECT_EQ(column_width(none, kind), 8u);
        EXPECT_EQ(column_width(h32, kind), 8u);
        EXPECT_EQ(column_width(h64, kind), 16u);
    }
    // A context whose widths haven't been set is treated like no context at all: 8 characters.
    column_header unsettled;
    elf_context fresh;
    unsettled.ctx = &fresh;
    EXPECT_EQ(column_width(unsettled, column_addr), 8u);
}

TEST(ColumnHeader, LinesAreCutAt1023Characters) {
    column_header h;
    // Uncut, 200 cells of 8 with 199 blanks would take 1799 characters.
    build_column_header(h, std::vector<column_def>(200, {column_u32, "x"}));
    EXPECT_EQ(h.title_length, 1023u);
    EXPECT_EQ(h.rule_length, 1023u);
    // Measured up to the first NUL, so a cut line must still be terminated right after its last
    // character.
    EXPECT_EQ(std::string(h.title).size(), 1023u);
    EXPECT_EQ(std::string(h.rule).size(), 1023u);
    // 113 cells with their separators take 1016 characters; the cut
    // leaves the next separator and 6 characters of the next cell.
    EXPECT_EQ(title_of(h).substr(1016), "    x  ");
    EXPECT_EQ(rule_of(h).substr(1016), " ------");
    // Nothing more fits, not even the separating blank.
    build_column_header(h, {{column_u8, "y"}});
    EXPECT_EQ(h.title_length, 1023u);
    EXPECT_EQ(h.rule_length, 1023u);
}

TEST(ColumnHeader, KindsOutsideTheTableAreInternalError564) {
    for (int kind : {0, 9, -1}) {
        SCOPED_TRACE(kind);
        column_header h;
        try {
            build_column_header(h, {{kind, "x"}});
            // Reached only when nothing was thrown; the failure isn't fatal, so the remaining
            // kinds are still tried.
            ADD_FAILURE() << "no internal error";
        } catch (const run_failure& failure) {
            EXPECT_EQ(failure.message, "Oops! internal error 564 occurred.");
        }
    }
}

}  // namespace
