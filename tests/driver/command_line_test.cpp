/*
 * Drives the command-line parser through one table, each row pairing the arguments with the text
 * expected for the result. A row passes through parse, which builds the argument vector, and then
 * through summary, which flattens the parsed structure into one string, so a single string
 * comparison covers form, flags, directory, libraries and error together. The rows share no state,
 * and a mismatch in one does not keep the rest from running.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Taken by value because the program name is inserted in front: the caller's row stays as written.
// An empty row therefore reaches the parser as argc 1, not 0.
command_line parse(std::vector<const char*> args) {
    args.insert(args.begin(), "quillex");
    return parse_command_line(static_cast<int>(args.size()), args.data());
}

// The line as one text, so that a table row says all of it at once.
std::string summary(const command_line& line) {
    // An error hides whatever else was parsed: "-vz" shows only the complaint about '-z', not that
    // v was read before it.
    if (!line.error.empty()) return "error: " + line.error;
    std::string text = line.classic ? "classic" : "options";
    // Flags come out in this fixed order, not as typed, so "-qxv" is expected as " x v q".
    for (auto [set, name] : {std::pair{line.help, " help"}, {line.version, " version"},
                             {line.extended, " x"}, {line.verbose, " v"}, {line.quiet, " q"}})
        if (set) text += name;
    // Tests presence, not emptiness: "--output-dir=" gives " o=" with nothing after it, while no
    // option at all gives no " o=".
    if (line.output_dir) text += " o=" + *line.output_dir;
    // The brackets keep neighbouring names apart, and the loop keeps their order.
    for (const std::string& library : line.libraries) text += " [" + library + "]";
    return text;
}

struct parse_case {
    std::vector<const char*> args;
    const char* expected;
};

TEST(CommandLine, ReadsEveryForm) {
    const parse_case cases[] = {
        // One argument that is not an option is the classic form.
        {{"a.lib"}, "classic [a.lib]"},
        {{"-"}, "classic [-]"},
        {{"./-x"}, "classic [./-x]"},
        {{"--help"}, "options help"},
        {{"--version"}, "options version"},
        {{"-h"}, "options help"},
        // Two or more arguments are always the option form.
        {{"a.lib", "b.lib"}, "options [a.lib] [b.lib]"},
        {{"a.lib", "-v", "b.lib", "-q"}, "options v q [a.lib] [b.lib]"},
        {{"-qxv", "a.lib"}, "options x v q [a.lib]"},
        {{"-o", "out", "a.lib"}, "options o=out [a.lib]"},
        {{"-oout", "a.lib"}, "options o=out [a.lib]"},
        {{"-xoout", "a.lib"}, "options x o=out [a.lib]"},
        {{"--output-dir=C:\\out", "a.lib"}, "options o=C:\\out [a.lib]"},
        {{"--output-dir", "out", "a.lib"}, "options o=out [a.lib]"},
        {{"--output-dir=", "a.lib"}, "options o= [a.lib]"},
        {{"-o", "a", "-o", "b", "x.lib"}, "options o=b [x.lib]"},
        {{"-o", "-v", "a.lib"}, "options o=-v [a.lib]"},
        {{"--verb", "--ext", "a.lib"}, "options x v [a.lib]"},
        {{"--quiet", "--extended", "a.lib"}, "options x q [a.lib]"},
        {{"--", "-x", "--help"}, "options [-x] [--help]"},
        {{"-v", "--", "-"}, "options v [-]"},
        {{"a.lib", "-", "-"}, "options [a.lib] [-] [-]"},
        // Refused command lines.
        {{}, "error: no library given"},
        {{"-v"}, "error: no library given"},
        {{"--"}, "error: no library given"},
        {{"-z", "a.lib"}, "error: unknown option '-z'"},
        {{"-vz", "a.lib"}, "error: unknown option '-z'"},
        {{"--bogus", "a.lib"}, "error: unknown option '--bogus'"},
        {{"--ver", "a.lib"}, "error: option '--ver' is ambiguous; possibilities: '--verbose', '--version'"},
        {{"--v", "a.lib"}, "error: option '--v' is ambiguous; possibilities: '--verbose', '--version'"},
        {{"--=x", "a.lib"}, "error: unknown option '--'"},
        {{"a.lib", "-o"}, "error: option '-o' needs a directory"},
        {{"a.lib", "--output-dir"}, "error: option '--output-dir' needs a directory"},
        {{"--quiet=yes", "a.lib"}, "error: option '--quiet' takes no argument"},
        {{"-z", "-o"}, "error: unknown option '-z'"},  // the first fault is told
    };
    for (const parse_case& c : cases) {
        std::string shown;
        for (const char* arg : c.args) shown += std::string(" ") + arg;
        // The row's own arguments are printed on failure, since the table has no names to tell
        // rows apart.
        EXPECT_EQ(summary(parse(c.args)), c.expected) << "quillex" << shown;
    }
}

}  // namespace
