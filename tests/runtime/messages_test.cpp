/*
 * Checks how messages are stripped of their leading directives, printed and, for some severities,
 * made to end the run. Code that may end the process runs in a child, whose exit status and output
 * are then compared. Requests go through the reporting functions or straight to
 * message_handler_slot, which takes a request kind, the arguments of that kind and a pointer to a
 * va_list.
 */
#include "runtime/messages.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <functional>
#include <string>

#include "support/child_run.h"

namespace {

// Sends a report request the way the reporting functions do, for the
// severities that have no reporting function of their own.
int report(int severity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The slot is itself variadic, so the list is handed over by address. It must stay valid until
    // the call returns, hence va_end comes after it.
    int result = message_handler_slot(report_request, severity, format, &args);
    va_end(args);
    return result;
}

// A print request with a format the compiler does not check, so that the
// 'a' conversion can be used.
int print_via_slot(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Unlike a report request, this one carries no severity.
    int result = message_handler_slot(print_request, format, &args);
    va_end(args);
    return result;
}

TEST(MessagesTest, StripDirectives) {
    struct strip_case {
        const char* what;
        const char* format;
        const char* rest;
    };
    // A directive goes only together with its line end; without one the text stays whole.
    // Stripping repeats from the new start, so "AUTOHIDE A\nICON B" loses its first line and stops
    // at "ICON B", which has no line end. A help block needs "ENDHELP" with a line end, and the
    // first such marker closes it, even if another follows.
    const strip_case cases[] = {
        {"plain text", "Plain %d", "Plain %d"},
        {"autohide line", "AUTOHIDE SESSION\nMore than one", "More than one"},
        {"icon line", "ICON WARNING\ntext", "text"},
        {"at-zero line", "@0:x\ntext", "text"},
        {"help block", "HELP\nsome help\nENDHELP\nmessage", "message"},
        {"help block alone", "HELP\nENDHELP\n", ""},
        {"help without end", "HELP\nsome help\nmessage", "HELP\nsome help\nmessage"},
        {"end marker without line end", "HELP\nx\nENDHELP", "HELP\nx\nENDHELP"},
        {"icon without line end", "ICON WARNING", "ICON WARNING"},
        {"autohide without line end", "AUTOHIDE SESSION", "AUTOHIDE SESSION"},
        {"directive needs its blank", "ICON\ntext", "ICON\ntext"},
        {"directive not at the start", "x\nAUTOHIDE A\ntext", "x\nAUTOHIDE A\ntext"},
        {"repeated directives", "AUTOHIDE A\nICON B\nHELP\nh\nENDHELP\n@0:c\nmsg", "msg"},
        {"stops at a later bare directive", "AUTOHIDE A\nICON B", "ICON B"},
        {"first end marker ends the block", "HELP\nENDHELP\nmid\nENDHELP\nend", "mid\nENDHELP\nend"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_STREQ(strip_directives(c.format), c.rest);
    }
}

TEST(MessagesTest, ReportsPrintAndEndTheRun) {
    struct report_case {
        const char* what;
        std::function<void()> code;
        int status;
        std::string out;
    };
    // A report gets a prefix and a line end of its own, so a format that already ends its line
    // leaves an empty one. The lines printed after a call show whether it returned: "after" must
    // appear, "not reached" must not. A print request adds neither prefix nor line end. In the 'a'
    // case the value comes out as 16 digits although the format asks for a width of 8.
    const report_case cases[] = {
        {"warning drops its directive line and continues",
         [] {
             report_warning("AUTOHIDE SESSION\nMore than one string table for %ssymbols, "
                            "using one at offset %08" PRIX64,
                            "dynamic ", uint64_t{0xABC});
             std::printf("after\n");
         },
         0,
         "Warning: More than one string table for dynamic symbols, using one at offset "
         "00000ABC\nafter\n"},
        {"help block is dropped",
         [] { report_warning("HELP\nhelp text\nENDHELP\nmessage %d", 7); },
         0, "Warning: message 7\n"},
        {"unterminated help block is printed whole",
         [] { report_warning("HELP\nhelp text\nmessage"); },
         0, "Warning: HELP\nhelp text\nmessage\n"},
        {"fatal error with line end gets an empty line",
         [] {
             fatal_error("Can't open file %s\n", "in.lib");
             std::printf("not reached\n");
         },
         1, "Error: Can't open file in.lib\n\n"},
        {"internal error",
         [] { internal_error(520); },
         1, "Error: Oops! internal error 520 occurred.\n"},
        {"raised internal error without debugger",
         [] { raise_internal_error(1225); },
         1, "Error: Oops! internal error 1225 occurred.\n"},
        {"null format",
         [] { report(severity_warning, nullptr); },
         0, "Warning: <null>\n"},
        {"long message is cut to the buffer",
         [] { report_warning("%s", std::string(20000, 'x').c_str()); },
         0, "Warning: " + std::string(10239, 'x') + "\n"},
        {"print request adds nothing",
         [] { handler_print("abc %d", 5); },
         0, "abc 5"},
        {"print request translates the format",
         [] { print_via_slot("[%08a]", uint64_t{0x1234}); },
         0, "[0000000000001234]"},
        {"exit_run status",
         [] { exit_run(3); },
         3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Output and status are collected from the child, so a case that exits does not take the
        // test program with it.
        child_result r = run_in_child(c.code);
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
    }
}

TEST(MessagesTest, EverySeverity) {
    struct severity_case {
        int severity;
        const char* line;  // nullptr: nothing printed
        bool ends_run;
    };
    // Severities 0, 3, 4, 6, 7 and 8 end the run with status 1; the others return to the caller.
    // Severity 10 prints nothing but does return, so its whole output is "continued".
    const severity_case cases[] = {
        {0, "Internal: m 1\n", true},    {1, "Info: m 1\n", false},
        {2, "Warning: m 1\n", false},    {3, "Error: m 1\n", true},
        {4, "No memory: m 1\n", true},   {5, "Feedback: m 1\n", false},
        {6, "readerror: m 1\n", true},   {7, "writeerror: m 1\n", true},
        {8, "filestruct: m 1\n", true},  {9, "wait: m 1\n", false},
        {10, nullptr, false},            {11, "replace: m 1\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.severity);
        child_result r = run_in_child([&] {
            // Goes through report, as several of these severities have no function of their own.
            report(c.severity, "m %d", 1);
            std::printf("continued\n");
        });
        std::string expected = c.line ? c.line : "";
        // When the run ends inside report, this line must be missing from the output.
        if (!c.ends_run) expected += "continued\n";
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, c.ends_run ? 1 : 0);
        EXPECT_EQ(r.out, expected);
    }
}

}  // namespace
