// Input files over bytes made in a test.
#pragma once

#include <string>

#include "runtime/input_file.h"

// An Input file over an anonymous temporary file holding the bytes,
// positioned at the start. Close it with linput_close.
linput* linput_over_bytes(const std::string& bytes);

// The whole content of a file of the test data folder.
std::string read_test_data(const std::string& relative_path);
