/*
 * Compares a report with its stored file, or overwrites that file and checks nothing when the
 * update variable is set, even to an empty value.
 */
#include "support/expected_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/memory_input.h"

void expect_expected_file(const std::string& out, const std::string& relative_path) {
    if (std::getenv("QUILLEX_UPDATE_EXPECTED") != nullptr) {
        std::ofstream(std::string(QUILLEX_TEST_DATA) + "/" + relative_path, std::ios::binary)
            << out;
        return;
    }
    EXPECT_EQ(out, read_test_data(relative_path));
}
