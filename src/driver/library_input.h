// The Input file of a library named on the command line.
#pragma once

#include <cstdint>

#include "runtime/input_file.h"

// Input that cannot seek is kept in memory up to this size; a larger one
// goes on into a temporary file.
constexpr int64_t library_memory_limit = 64 * 1024 * 1024;

// Opens path ("-" is standard input) as an Input file that can seek. A
// pipe, a terminal or /dev/stdin on a pipe is read whole first: into
// memory up to memory_limit bytes, beyond that into a temporary file.
// Null when path cannot be opened. A read error while copying ends the
// run as a failed read of the archive does ("<path>: <error text>"), a
// temporary file that cannot be made or written with "Could not create a
// temporary file: <error text>".
linput* open_library_input(const char* path, int64_t memory_limit = library_memory_limit);
