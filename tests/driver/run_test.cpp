#include "driver/run.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/output_writer.h"
#include "support/folder_files.h"

namespace {

namespace fs = std::filesystem;

const fs::path cases = fs::path(QUILLEX_TEST_DATA) / ".." / "e2e" / "cases";

// The arguments of a case's args file, one per line.
std::vector<std::string> argument_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Runs an end-to-end case in this process, in a fresh directory, and
// compares its status, output and files with the case's golden files: the
// bytes of a process of its own.
void expect_case_in_process(const std::string& name) {
    SCOPED_TRACE(name);
    const fs::path case_dir = cases / name;
    const fs::path work = fs::temp_directory_path() / ("quillex-run-" + name);
    fs::remove_all(work);
    fs::create_directories(work);
    if (fs::exists(case_dir / "in"))
        for (const auto& input : fs::directory_iterator(case_dir / "in")) fs::copy(input.path(), work);
    std::vector<std::string> args = argument_lines(read_file(case_dir / "args"));

    const fs::path previous = fs::current_path();
    fs::current_path(work);
    string_writer out, err;
    char program[] = "quillex";
    std::vector<char*> argv{program};
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int status = run_quillex(static_cast<int>(argv.size()) - 1, argv.data(), out, err);
    fs::current_path(previous);

    EXPECT_EQ(std::to_string(status) + "\n", read_file(case_dir / "status"));
    EXPECT_EQ(out.written, read_file(case_dir / "stdout"));
    EXPECT_EQ(err.written, read_file(case_dir / "stderr"));
    std::vector<std::string> written = file_names(work);
    for (const std::string& input : file_names(case_dir / "in"))
        written.erase(std::remove(written.begin(), written.end(), input), written.end());
    EXPECT_EQ(written, file_names(case_dir / "out"));
    for (const std::string& file : file_names(case_dir / "out"))
        EXPECT_EQ(read_file(work / file), read_file(case_dir / "out" / file)) << file;
    fs::remove_all(work);
}

// A run leaves nothing behind for the next: a fatal error after imports
// were registered, an ELF import stub description, a COFF library and a
// run of several libraries follow each other in one process as they do in
// processes of their own.
TEST(Run, RunsInOneProcessGiveTheBytesOfSeparateProcesses) {
    setenv("TZ", "UTC", 1);
    for (const char* name : {"fatal-after-imports", "elf-import-stubs", "two-dlls-llvm-lib",
                             "fatal-after-imports", "elf-import-stubs", "usage",
                             "cli-error-ends-only-its-library", "two-dlls-llvm-lib"})
        expect_case_in_process(name);
}

}  // namespace
