#include "driver/idt_writer.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "driver/import_registry.h"
#include "runtime/buffers.h"
#include "runtime/files.h"
#include "runtime/format.h"
#include "runtime/messages.h"
#include "runtime/paths.h"
#include "runtime/stream.h"

namespace {

constexpr int64_t file_name_size = 260;

using entry_set = std::map<std::string, import_entry>;
// Ordinal -> the entry written for it.
using ordinal_list = std::map<uint32_t, const import_entry*>;

// The name after the last directory or drive separator: a DLL name taken
// from an archive must not place the file anywhere but the current
// directory.
const char* file_part_of(const char* name) {
    const char* part = name;
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':') part = p + 1;
    return part;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_dll_extension(const char* text) {
    const char* dll = ".dll";
    for (; *dll; ++dll, ++text)
        if (ascii_lower(*text) != *dll) return false;
    return *text == 0;
}

// Only an exact ".dll" goes: foo.drv keeps its extension so that it does
// not collide with a foo.dll of the same library.
void cut_dll_extension(char* name) {
    char* dot = std::strrchr(name, '.');
    if (dot && is_dll_extension(dot)) *dot = 0;
}

// Entries arrive in name order, so for a shared ordinal the name that
// sorts first is kept.
ordinal_list build_ordinal_list(const entry_set& entries) {
    ordinal_list ordinals;
    for (const auto& named : entries) ordinals.emplace(named.second.ordinal, &named.second);
    return ordinals;
}

void write_header(std::FILE* file, const std::string& dll_name) {
    print_file(file,
               ";DECLARATION\nALIGNMENT 4\n\n; Module Name and Description\n0 Name=%s\n"
               ";---------------------------------------\n",
               dll_name.c_str());
}

void write_entry(std::FILE* file, const import_entry& entry) {
    print_file(file, "%" PRIu32 " Name=%s", entry.ordinal, entry.name.c_str());
    if (entry.pascal != -1) print_file(file, " Pascal=%" PRId32, entry.pascal);
    print_file(file, "\n");
}

// Write errors are ignored: the count says whether a DLL was found, and a
// disk that fills up shows in the file itself.
void write_idt_file(const std::string& dll_name, const entry_set& entries) {
    char name[file_name_size];
    idt_file_name(dll_name.c_str(), name, sizeof name);
    std::FILE* file = file_open(name, "w");
    if (!file) fatal_error("Could not open output file %s\n", name);
    write_header(file, dll_name);
    for (const auto& numbered : build_ordinal_list(entries)) write_entry(file, *numbered.second);
    print_file(file, ";------------------EOF------------------\n");
    file_close(file);
}

}  // namespace

void idt_file_name(const char* dll_name, char* out, int64_t size) {
    copy_bounded(out, file_part_of(dll_name ? dll_name : ""), size);
    cut_dll_extension(out);
    string_tolower(out);
    append_bounded(out, ".idt", size);
}

int write_idt_files() {
    import_registry& registry = the_import_registry();
    int count = 0;
    for (const auto& dll : registry) {
        write_idt_file(dll.first, dll.second);
        ++count;
    }
    registry.clear();
    return count;
}
