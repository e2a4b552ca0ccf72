// The .idt writer: one import-definition file per file name of the DLLs
// of the Import registry, in the current directory or a directory the run
// names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "idt/import_registry.h"

// The .idt file name for a DLL name, into out (size bytes, normally 260):
// the part after the last '/', '\\' or ':', without a ".dll" extension in
// any letter case, lower-cased, with ".idt" appended as far as it fits.
void idt_file_name(const char* dll_name, char* out, int64_t size);

// Writes one .idt file per file name of the registry's DLLs, empties the
// registry and returns the number of files written. DLL names that map to
// one file name share it: the first in registry order is its header, and
// it lists the entries of them all, one per ordinal, ascending. A file
// that cannot be opened ends the run with a fatal error; the files written
// before it stay.
int write_idt_files(import_registry& registry);

// One .idt file put in place: its path as it was opened (the output
// directory's name, when there is one, then the file name), the DLL name of
// its header, and its number of ordinals.
struct written_idt_file {
    std::string path;
    std::string dll_name;
    int64_t ordinals;
};

// As above, into output_dir (empty: the current directory), and adds one
// record to written for each file as soon as it is in place, so that a run
// ended by a file that cannot be written still knows the files before it.
void write_idt_files(import_registry& registry, const std::string& output_dir,
                     std::vector<written_idt_file>& written);

// The path of the .idt file name in output_dir: joined with the platform's
// separator ('\\' on Windows, so that -v shows a path as Windows writes
// one) unless the directory's name ends in a separator or is a drive
// ("C:"), which already says where the file name starts.
std::string idt_output_path(const std::string& output_dir, const char* file_name);
std::string idt_output_path(const std::string& output_dir, const char* file_name, char separator);
