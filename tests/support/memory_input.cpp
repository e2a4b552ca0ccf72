/*
 * Supplies test input from memory or from the data folder, read in binary so bytes stay unchanged.
 */
#include "support/memory_input.h"

#include <cstdio>
#include <fstream>
#include <iterator>

linput* linput_over_bytes(const std::string& bytes) {
    std::FILE* f = std::tmpfile();
    if (!f) return nullptr;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Writing left the position at the end, where a reader would find nothing.
    std::rewind(f);
    return linput_from_stream(f);
}

std::string read_test_data(const std::string& relative_path) {
    std::ifstream in(std::string(QUILLEX_TEST_DATA) + "/" + relative_path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
