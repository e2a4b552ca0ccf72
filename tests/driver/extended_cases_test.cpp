// The end-to-end cases of -x, run in this process with the extended
// reading set. Each folder has the layout of an end-to-end case (in/,
// args, stdout, status, out/), its args "-x" and the library.
#include "driver/run.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/output_writer.h"

namespace {

namespace fs = std::filesystem;

const fs::path cases = fs::path(QUILLEX_TEST_DATA) / "extended-cases";

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> lines_of(const fs::path& path) {
    std::istringstream in(read_file(path));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> file_names(const fs::path& dir) {
    std::vector<std::string> names;
    if (fs::exists(dir))
        for (const auto& item : fs::directory_iterator(dir))
            names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct case_run {
    int status;
    std::string stdout_text;
};

// Runs the library in a fresh directory holding the case's inputs; the
// directory is left for the caller to compare and remove.
case_run run_extended(const fs::path& case_dir, const fs::path& work, std::string library) {
    fs::remove_all(work);
    fs::create_directories(work);
    for (const auto& input : fs::directory_iterator(case_dir / "in")) fs::copy(input.path(), work);
    const fs::path previous = fs::current_path();
    fs::current_path(work);
    string_writer out;
    run_settings settings;
    settings.extended = true;
    char program[] = "quillex";
    char* argv[] = {program, library.data(), nullptr};
    const int status = run_quillex(2, argv, out, settings);
    fs::current_path(previous);
    return {status, out.written};
}

void expect_case(const fs::path& case_dir) {
    SCOPED_TRACE(case_dir.filename().string());
    const std::vector<std::string> args = lines_of(case_dir / "args");
    ASSERT_EQ(args.size(), 2u);
    ASSERT_EQ(args[0], "-x");
    const fs::path work = fs::temp_directory_path() / ("quillex-x-" + case_dir.filename().string());
    case_run run = run_extended(case_dir, work, args[1]);
    EXPECT_EQ(std::to_string(run.status) + "\n", read_file(case_dir / "status"));
    EXPECT_EQ(run.stdout_text, read_file(case_dir / "stdout"));
    std::vector<std::string> written = file_names(work);
    written.erase(std::remove(written.begin(), written.end(), args[1]), written.end());
    EXPECT_EQ(written, file_names(case_dir / "out"));
    for (const std::string& file : file_names(case_dir / "out"))
        EXPECT_EQ(read_file(work / file), read_file(case_dir / "out" / file)) << file;
    fs::remove_all(work);
}

TEST(ExtendedCases, GiveTheirGoldenFiles) {
    setenv("TZ", "UTC", 1);
    std::vector<std::string> names = file_names(cases);
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) expect_case(cases / name);
}

// An ARM64EC library and the x86-64 one made from the same .def give the
// same files.
TEST(ExtendedCases, Arm64ecGivesTheFilesOfItsX86_64Twin) {
    const fs::path arm64ec = cases / "extended-arm64ec" / "out";
    const fs::path twin = cases / "extended-arm64ec-x86-64-twin" / "out";
    ASSERT_EQ(file_names(arm64ec), file_names(twin));
    ASSERT_FALSE(file_names(arm64ec).empty());
    for (const std::string& file : file_names(arm64ec))
        EXPECT_EQ(read_file(arm64ec / file), read_file(twin / file)) << file;
}

}  // namespace
