// The command line as a value. One argument that is not an option is the
// classic form, today's run of one library; every other command line is
// the option form, "quillex [OPTION]... LIBRARY...", with options anywhere
// as GNU tools take them.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct command_line {
    bool classic = false;   // exactly one argument, and not an option
    bool help = false;      // -h, --help
    bool version = false;   // --version
    bool extended = false;  // -x, --extended
    bool verbose = false;   // -v, --verbose
    bool quiet = false;     // -q, --quiet
    bool merge = false;     // -m, --merge: one set of files from every library
    std::optional<std::string> output_dir;  // -o DIR, --output-dir=DIR
    std::vector<std::string> libraries;     // in command-line order
    // Why the command line is refused, as the text after "quillex: ";
    // empty when it is good.
    std::string error;
};

// argv[0] is the program; argc counts it.
command_line parse_command_line(int argc, const char* const* argv);
