// Reports compared with expected files of the test data folder.
#pragma once

#include <string>

// Expects `out` to equal the file at relative_path under the test data
// folder. With QUILLEX_UPDATE_EXPECTED set in the environment the file is
// rewritten with `out` instead; read the diff by hand before committing.
void expect_expected_file(const std::string& out, const std::string& relative_path);
