// The end-to-end cases of -x: an ARM64EC library and the x86-64 one made
// from the same .def must give the same files, so their goldens must agree.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/folder_files.h"

namespace {

namespace fs = std::filesystem;

const fs::path cases = fs::path(QUILLEX_TEST_DATA) / ".." / "e2e" / "cases";

TEST(ExtendedCases, Arm64ecGivesTheFilesOfItsX86_64Twin) {
    const fs::path arm64ec = cases / "extended-arm64ec" / "out";
    const fs::path twin = cases / "extended-arm64ec-x86-64-twin" / "out";
    ASSERT_EQ(file_names(arm64ec), file_names(twin));
    ASSERT_FALSE(file_names(arm64ec).empty());
    for (const std::string& file : file_names(arm64ec))
        EXPECT_EQ(read_file(arm64ec / file), read_file(twin / file)) << file;
}

}  // namespace
