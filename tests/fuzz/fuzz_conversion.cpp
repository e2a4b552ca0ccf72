// libFuzzer target: whole conversions of arbitrary bytes taken as the
// library, from the choice of input kind to the .idt files, in a scratch
// directory. A fatal error or internal error ends the run, not the fuzzer.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "driver/run.h"
#include "runtime/output_writer.h"

namespace {

// The directory the scratch directory goes in: TMPDIR, else /tmp.
std::string temporary_base() {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string base = tmpdir && *tmpdir ? tmpdir : "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base;
}

// Every input runs in the same scratch directory with its own TMPDIR, so
// the .idt files and temporary files of one input never meet the next.
// mkdtemp makes a name no one else has, for its owner alone. The fuzzer's
// own paths may be relative, so its directory is restored after each
// input.
const std::string& scratch_directory() {
    static const std::string dir = [] {
        std::string name = temporary_base() + "/quillex-fuzz-XXXXXX";
        if (!mkdtemp(&name[0])) std::abort();
        const std::string tmp = name + "/tmp";
        if (mkdir(tmp.c_str(), 0700) != 0) std::abort();
        setenv("TMPDIR", tmp.c_str(), 1);
        return name;
    }();
    return dir;
}

struct inside_scratch_directory {
    std::filesystem::path previous = std::filesystem::current_path();
    inside_scratch_directory() { std::filesystem::current_path(scratch_directory()); }
    ~inside_scratch_directory() { std::filesystem::current_path(previous); }
};

// The writer names files after DLLs, so the archive decides the names: the
// directory is listed rather than guessed.
void remove_outputs() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(".", ignored)) {
        std::string name = entry.path().filename().string();
        if (name != "tmp" && name != "input.lib") std::filesystem::remove_all(entry.path(), ignored);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    inside_scratch_directory scratch;
    std::FILE* f = std::fopen("input.lib", "wb");
    if (!f) std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    // Every kind of input, in the classic form and in the option form with
    // today's readings, which read further and report otherwise.
    char program[] = "quillex";
    char input[] = "input.lib";
    char extended[] = "-x";
    char verbose[] = "-v";
    char* classic[] = {program, input, nullptr};
    char* option[] = {program, extended, verbose, input, nullptr};
    string_writer out, err;
    run_quillex(2, classic, out, err);
    remove_outputs();
    run_quillex(4, option, out, err);
    remove_outputs();
    return 0;
}
