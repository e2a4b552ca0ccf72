/*
 * Turns argv into a command_line value, reporting a bad argument in its error field instead of
 * printing or exiting. A lone argument that is no option takes a shortcut to the classic form;
 * everything else goes through the parser, which sorts each argument into library, long option or
 * bundled short options. Both option kinds look up the same table, whose entries either name the
 * flag to set or lead to the output directory.
 */
#include "driver/command_line.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

struct option_spec {
    char short_name;  // 0: none
    const char* long_name;
    bool command_line::*flag;  // null: the option takes the output directory
};

const option_spec option_specs[] = {
    {'o', "output-dir", nullptr},
    {'x', "extended", &command_line::extended},
    {'v', "verbose", &command_line::verbose},
    {'q', "quiet", &command_line::quiet},
    {'m', "merge", &command_line::merge},
    {'h', "help", &command_line::help},
    {0, "version", &command_line::version},
};

// "-" is standard input, a library like any other.
bool is_option(const char* argument) { return argument[0] == '-' && argument[1] != 0; }

// The name must not be 0, which would match the entry without a short name; take_shorts stops at
// the terminator before asking.
const option_spec* short_option(char name) {
    for (const option_spec& spec : option_specs)
        if (spec.short_name == name) return &spec;
    return nullptr;
}

// An exact long name, or else a prefix of exactly one; candidates lists
// the names it begins ("'--verbose', '--version'"), for telling the user
// an ambiguous one.
const option_spec* long_option(std::string_view name, int& prefixes, std::string& candidates) {
    const option_spec* found = nullptr;
    prefixes = 0;
    for (const option_spec& spec : option_specs) {
        std::string_view candidate(spec.long_name);
        // An exact name wins over prefixes counted so far, so callers look at prefixes only when
        // the result is null.
        if (candidate == name) return &spec;
        // An empty name, as in "--=x", would otherwise be a prefix of every option and be called
        // ambiguous rather than unknown.
        if (!name.empty() && candidate.substr(0, name.size()) == name) {
            found = &spec;
            candidates += (prefixes++ ? ", '--" : "'--") + std::string(candidate) + "'";
        }
    }
    return prefixes == 1 ? found : nullptr;
}

// Walks the arguments once; the first error ends the walk.
class parser {
public:
    parser(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}

    command_line parse() {
        while (next_ < argc_ && line_.error.empty()) take(argv_[next_++]);
        // Help and version need no library, and an earlier error is not overwritten.
        if (line_.error.empty() && line_.libraries.empty() && !line_.help && !line_.version)
            line_.error = "no library given";
        return line_;
    }

private:
    int argc_;
    const char* const* argv_;
    int next_ = 1;
    bool options_ended_ = false;
    command_line line_;

    void take(const char* argument) {
        if (options_ended_ || !is_option(argument)) {
            line_.libraries.emplace_back(argument);
        } else if (std::strcmp(argument, "--") == 0) {
            options_ended_ = true;
        } else if (argument[1] == '-') {
            take_long(argument + 2);
        } else {
            take_shorts(argument + 1);
        }
    }

    void take_long(const char* text) {
        const char* equals = std::strchr(text, '=');
        std::string_view name = equals ? std::string_view(text, equals - text) : std::string_view(text);
        int prefixes = 0;
        std::string candidates;
        const option_spec* spec = long_option(name, prefixes, candidates);
        const std::string given = "'--" + std::string(name) + "'";
        if (!spec && prefixes > 1)
            return fail("option " + given + " is ambiguous; possibilities: " + candidates);
        if (!spec) return fail("unknown option " + given);
        const std::string shown = std::string("--") + spec->long_name;
        if (spec->flag) {
            if (equals) return fail("option '" + shown + "' takes no argument");
            line_.*spec->flag = true;
        } else {
            take_output_dir(equals ? equals + 1 : nullptr, shown);
        }
    }

    // Bundled flags ("-qx"); the directory of -o is the rest of its
    // argument ("-oDIR") or the next one.
    void take_shorts(const char* letters) {
        // Flags before an -o still count: "-xo out" sets extended, then takes "out", while "-ox"
        // names the directory "x".
        for (const char* at = letters; *at; ++at) {
            const option_spec* spec = short_option(*at);
            if (!spec) return fail(std::string("unknown option '-") + *at + "'");
            if (!spec->flag) return take_output_dir(at[1] ? at + 1 : nullptr, "-o");
            line_.*spec->flag = true;
        }
    }

    void take_output_dir(const char* attached, const std::string& shown) {
        // The next argument is taken whatever it looks like, so "-o -x" names a directory "-x" and
        // sets no flag.
        if (!attached && next_ < argc_) attached = argv_[next_++];
        if (!attached) return fail("option '" + shown + "' needs a directory");
        line_.output_dir = attached;
    }

    void fail(std::string why) { line_.error = std::move(why); }
};

}  // namespace

command_line parse_command_line(int argc, const char* const* argv) {
    // "-" alone is classic too, since is_option wants a character after the dash.
    if (argc == 2 && !is_option(argv[1])) {
        command_line line;
        line.classic = true;
        line.libraries.emplace_back(argv[1]);
        return line;
    }
    return parser(argc, argv).parse();
}
