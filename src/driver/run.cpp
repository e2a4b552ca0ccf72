#include "driver/run.h"

#include <cstdio>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "driver/command_line.h"
#include "driver/conversion_notes.h"
#include "idt/idt_writer.h"
#include "driver/input_kind.h"
#include "driver/library_input.h"
#include "driver/library_readers.h"
#include "driver/session.h"
#include "runtime/input_file.h"
#include "runtime/error_text.h"
#include "runtime/failure.h"
#include "runtime/files.h"
#include "runtime/format.h"
#include "runtime/output_writer.h"

namespace {

const char usage_text[] =
    "usage: quillex LIBRARY\n"
    "       quillex [OPTION]... LIBRARY...\n"
    "Try 'quillex --help' for more information.\n";

const char help_text[] =
    "usage: quillex LIBRARY\n"
    "       quillex [OPTION]... LIBRARY...\n"
    "\n"
    "Reads each LIBRARY, an import library (an ar archive), and writes one\n"
    "import-definition file, NAME.idt, per DLL, listing the symbols the\n"
    "library imports from that DLL by ordinal. COFF short and long-format\n"
    "import objects and ELF import stubs are read; AIX archives are listed,\n"
    "not converted. A LIBRARY may also be a DLL (any PE image), whose export\n"
    "table gives the map, or a module-definition (.def) file. A LIBRARY of\n"
    "- is standard input.\n"
    "\n"
    "The classic form, one argument that is not an option, converts one\n"
    "library into the current directory. Listings, reports, warnings and\n"
    "errors go to standard output. Exit status: 0 when at least one .idt\n"
    "file was written, 1 when none was or an error ended the run.\n"
    "\n"
    "Every other command line is the option form. Options may stand\n"
    "anywhere; -- ends them, and a library named like an option is reached\n"
    "as ./-x or after --. Libraries are converted in order, each on its own;\n"
    "with two or more, a line \"LIBRARY:\" comes before each one's output.\n"
    "An error ends only its library: its line, \"quillex: LIBRARY: WHAT\",\n"
    "goes to standard error, as do warnings and hints, and the next library\n"
    "follows. Exit status: 2 for a bad command line (nothing is read), else\n"
    "1 when an error ended a library, else 0; a library that gives no file\n"
    "is not an error.\n"
    "\n"
    "  -o, --output-dir=DIR  write the .idt files into DIR, an existing\n"
    "                        directory (by default the current one)\n"
    "  -x, --extended        read today's libraries: DLL names from GNU\n"
    "                        dlltool and Wine import descriptors, 64-bit\n"
    "                        long-format members, ARM64EC and ARM64X\n"
    "  -m, --merge           one set of .idt files from every library, written\n"
    "                        after the last; a library an error ends adds\n"
    "                        nothing\n"
    "  -v, --verbose         after each library, name each .idt file written,\n"
    "                        and say what was left out and why\n"
    "  -q, --quiet           no listings, trace lines, reports, warnings or\n"
    "                        hints of the libraries; errors, and the warning\n"
    "                        that a file replaces another's, still print\n"
    "  -h, --help            show this text and exit\n"
    "      --version         show the version and exit\n"
    "\n"
    "Environment: TMPDIR names the directory for the short-lived copy of a\n"
    "library read from a pipe and larger than 64 MiB (by default the system's\n"
    "temporary directory).\n"
    "\n"
#ifdef _WIN32
    // Windows has no man: the download holds the manual as quillex.txt.
    "See quillex.txt, beside quillex.exe, for the whole story.\n";
#else
    "See man quillex for the whole story.\n";
#endif

// QUILLEX_VERSION is joined to its neighbours by literal concatenation, so it must expand to a
// string literal.
const char version_text[] =
    "quillex " QUILLEX_VERSION "\n"
    "Copyright (C) 2026 quillex developers <quillex@example.org>\n";

// Takes what a quiet run does not show.
class discarding_writer final : public output_writer {
public:
    void write(const char*, std::size_t) override {}
};

// Reads the library into the session; the .idt files are not written yet.
library_outcome read_library(const char* path, conversion_session& session) {
    linput_ptr input(open_library_input(path));
    if (!input) {
        // Windows refuses to open a directory, where POSIX opens it and
        // only a read tells.
        const std::string why = system_error_text();  // before dir_exists can change it
        if (dir_exists(path)) fatal_error(fatal::directory_not_opened, path);
        fatal_error(fatal::cannot_open, path, why);
    }
    return library_reader_for(input_kind_of(input.get()))(input.get(), path, session);
}

// Runs one conversion step; a fatal error, or memory that ran out, is
// reported through report(failure) and gives false. Whatever ran out, the
// step has unwound to here: the member and the reader state are released,
// and the registry goes too, so that the message is printed with memory to
// spare.
template <typename step_fn, typename report_fn, typename release_fn>
bool run_guarded(step_fn step, report_fn report, release_fn release) {
    try {
        step();
        return true;
    } catch (const run_failure& failure) {
        report(failure);
        return false;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
        // A container asked for more than it can ever hold.
    }
    release();
    report(run_failure{"not enough memory", false, {}});
    return false;
}

template <typename step_fn, typename report_fn>
bool run_guarded(conversion_session& session, step_fn step, report_fn report) {
    return run_guarded(step, report, [&session] {
        session.imports.clear();
        descriptor_names_clear(session.descriptors);
    });
}

// The classic form: today's run, byte for byte.
int run_classic(const char* path, output_writer& out) {
    conversion_session session(out);
    int status = 1;
    auto convert = [&] {
        read_library(path, session);
        status = write_idt_files(session.imports) <= 0 ? 1 : 0;
    };
    auto report = [&out](const run_failure& failure) {
        out.text(classic_error_lines(failure));
    };
    return run_guarded(session, convert, report) ? status : 1;
}

// The option form's run over its libraries, one session each.
class option_run {
public:
    option_run(const command_line& line, output_writer& out, output_writer& err)
        : line_(line), out_(out), err_(err) {}

    int run() {
        bool any_failed = false;
        for (const std::string& library : line_.libraries)
            if (!convert(library)) any_failed = true;
        if (line_.merge && !write_merged()) any_failed = true;
        return any_failed ? 1 : 0;
    }

private:
    const command_line& line_;
    output_writer& out_;
    output_writer& err_;
    discarding_writer silence_;
    std::map<std::string, std::string> writer_of_path_;  // the library that wrote it
    // Under -m, what every library read gave, written once at the end; its
    // warnings were told as each library was read.
    import_registry merged_{silence_};

    bool convert(const std::string& library) {
        if (line_.libraries.size() > 1 && !line_.quiet) out_.text({"\n", library, ":\n"});
        run_settings settings;
        settings.extended = line_.extended;
        settings.members_must_fit = true;
        library_writer library_out(line_.quiet ? silence_ : out_, line_.quiet ? silence_ : err_,
                                   library);
        conversion_session session(library_out, settings);
        library_outcome outcome = library_outcome::failed;
        std::vector<written_idt_file> written;
        auto step = [&] {
            outcome = read_library(library.c_str(), session);
            // A library that an error ends adds nothing: it throws before here.
            if (line_.merge)
                import_registry_absorb(merged_, session.imports);
            else
                write_idt_files(session.imports, line_.output_dir.value_or(std::string()), written);
        };
        auto report = [this, &library](const run_failure& failure) {
            err_.text({"quillex: ", library, ": ", option_error_text(failure), "\n"});
        };
        if (!run_guarded(session, step, report)) outcome = library_outcome::failed;
        note_clashes(library, written);
        if (line_.verbose && line_.merge)
            tell_what_was_left_out(library, outcome, session);
        else if (line_.verbose)
            tell_what_was_written(library, outcome, written, session);
        if (!line_.quiet && !line_.extended) hint_extended(library, session.needs_x);
        return outcome != library_outcome::failed;
    }

    void note_clashes(const std::string& library, const std::vector<written_idt_file>& written) {
        for (const written_idt_file& file : written) {
            auto [earlier, fresh] = writer_of_path_.emplace(file.path, library);
            if (fresh) continue;
            err_.text({"quillex: ", library, ": warning: ", file.path, " replaces the one from ",
                       earlier->second, "\n"});
            earlier->second = library;
        }
    }

    // The files first, then why there are none, then what was left out:
    // "no import by ordinal" only when nothing was.
    void tell_what_was_written(const std::string& library, library_outcome outcome,
                               const std::vector<written_idt_file>& written,
                               const conversion_session& session) {
        // A DLL's table says what its map lacks: the ordinals it exports
        // without a name.
        const int64_t unnamed = session.exports.without_name;
        const std::string lacking = unnamed > 0 ? "; " + std::to_string(unnamed) + " without a name" : "";
        for (const written_idt_file& file : written) tell_written(file, lacking);
        const std::vector<conversion_note> notes = notes_of(session.needs_x, session.imports.refused);
        if (written.empty()) {
            const char* why = outcome == library_outcome::failed   ? "an error ended it"
                              : outcome == library_outcome::listed ? "an AIX archive is listed only"
                              : no_export_table(session)           ? "no export table"
                              : session.exports.read               ? "no named ordinal"
                              : notes.empty()                      ? "no import by ordinal"
                                                                   : "everything was left out";
            out_.text({library, ": no .idt file: ", why, "\n"});
        }
        notes_tell(library, notes, out_);
    }

    // Under -m the files are named once, at the end; each library tells
    // only what it left out.
    void tell_what_was_left_out(const std::string& library, library_outcome outcome,
                                const conversion_session& session) {
        if (outcome == library_outcome::failed) out_.text({library, ": an error ended it; it adds nothing\n"});
        notes_tell(library, notes_of(session.needs_x, session.imports.refused), out_);
    }

    bool write_merged() {
        std::vector<written_idt_file> written;
        auto step = [&] { write_idt_files(merged_, line_.output_dir.value_or(std::string()), written); };
        auto report = [this](const run_failure& failure) {
            err_.text({"quillex: ", option_error_text(failure), "\n"});
        };
        const bool wrote = run_guarded(step, report, [this] { merged_.clear(); });
        if (line_.verbose) {
            for (const written_idt_file& file : written) tell_written(file);
            if (written.empty()) out_.text(wrote ? "no .idt file: no import by ordinal\n" : "");
        }
        return wrote;
    }

    void tell_written(const written_idt_file& file, const std::string& lacking = std::string()) {
        out_.print("wrote %s (%s, %lld ordinal%s%s)\n", file.path.c_str(), file.dll_name.c_str(),
                   static_cast<long long>(file.ordinals), file.ordinals == 1 ? "" : "s", lacking.c_str());
    }

    static bool no_export_table(const conversion_session& session) {
        return session.exports.read && session.exports.image && !session.exports.has_table;
    }

    // One line, whatever -x would read, for a user who did not know it.
    void hint_extended(const std::string& library, const needs_extended& needs) {
        const std::string read = notes_extended_hint(needs);
        if (!read.empty()) err_.text({"quillex: ", library, ": hint: -x reads ", read, "\n"});
    }
};

int refuse_command_line(const std::string& why, output_writer& err) {
    err.text({"quillex: ", why, "\n", usage_text});
    return 2;
}

int run_option_form(const command_line& line, output_writer& out, output_writer& err) {
    if (!line.error.empty()) return refuse_command_line(line.error, err);
    if (line.help || line.version) {
        out.text(line.help ? help_text : version_text);
        return 0;
    }
    if (line.output_dir && !dir_exists(line.output_dir->c_str())) {
        const char* why = file_exists(line.output_dir->c_str()) ? "not a directory" : "no such directory";
        err.text({"quillex: ", *line.output_dir, ": ", why, "\n"});
        return 2;
    }
    return option_run(line, out, err).run();
}

}  // namespace

int run_quillex(int argc, char** argv, output_writer& out, output_writer& err) {
    command_line line = parse_command_line(argc, argv);
    // The classic form takes its path from the front of libraries, so the parser must have put one
    // there whenever it sets classic. err is not used on this path.
    if (line.classic) return run_classic(line.libraries.front().c_str(), out);
    return run_option_form(line, out, err);
}

// The writer is a local that outlives the call it is lent to; the overload below does the same for
// standard output and then comes through here.
int run_quillex(int argc, char** argv, output_writer& out) {
    stderr_writer err;
    return run_quillex(argc, argv, out, err);
}

int run_quillex(int argc, char** argv) {
    stdout_writer out;
    return run_quillex(argc, argv, out);
}
