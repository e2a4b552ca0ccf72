#include "driver/idt_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "driver/import_registry.h"
#include "runtime/buffers.h"
#include "runtime/error_text.h"
#include "runtime/files.h"
#include "runtime/messages.h"
#include "runtime/paths.h"

namespace {

constexpr int64_t file_name_size = 260;

using entry_set = import_entries;
// The entries written, one per ordinal, in ascending ordinal order.
using ordinal_list = std::vector<const import_entry*>;

// The name after the last directory or drive separator: a DLL name taken
// from an archive must not place the file anywhere but the current
// directory. Any ':' counts, not only a drive's, since on Windows one later
// in the name would open an alternate stream of another file.
const char* file_part_of(const char* name) {
    const char* part = path_file_part(name);
    const char* colon = std::strrchr(part, ':');
    return colon ? colon + 1 : part;
}

// Only an exact ".dll" goes: foo.drv keeps its extension so that it does
// not collide with a foo.dll of the same library. The name is lower-cased
// already, so this also takes ".DLL".
void cut_dll_extension(char* name) {
    char* dot = std::strrchr(name, '.');
    if (dot && std::strcmp(dot, ".dll") == 0) *dot = 0;
}

// Entries arrive in name order, so for a shared ordinal the name that
// sorts first is kept.
ordinal_list build_ordinal_list(const entry_set& entries) {
    ordinal_list ordinals;
    ordinals.reserve(entries.size());
    for (const auto& named : entries) ordinals.push_back(&named.second);
    // A stable sort keeps name order among entries of one ordinal, so the
    // first of each run is the one whose name sorts first.
    auto by_ordinal = [](const import_entry* a, const import_entry* b) {
        return a->ordinal < b->ordinal;
    };
    std::stable_sort(ordinals.begin(), ordinals.end(), by_ordinal);
    auto same_ordinal = [](const import_entry* a, const import_entry* b) {
        return a->ordinal == b->ordinal;
    };
    ordinals.erase(std::unique(ordinals.begin(), ordinals.end(), same_ordinal), ordinals.end());
    return ordinals;
}

void append_number(std::string& text, int64_t value) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text.append(digits, static_cast<size_t>(end - digits));
}

// The whole file as it goes to disk: lines end in CR LF on every platform.
std::string idt_text(const std::string& dll_name, const entry_set& entries) {
    std::string text;
    text.reserve(160 + entries.size() * 32);
    text += ";DECLARATION\r\nALIGNMENT 4\r\n\r\n; Module Name and Description\r\n0 Name=";
    text += dll_name;
    text += "\r\n;---------------------------------------\r\n";
    for (const import_entry* numbered : build_ordinal_list(entries)) {
        const import_entry& entry = *numbered;
        append_number(text, entry.ordinal);
        text += " Name=";
        text += entry.name;
        if (entry.pascal != -1) {
            text += " Pascal=";
            append_number(text, entry.pascal);
        }
        text += "\r\n";
    }
    text += ";------------------EOF------------------\r\n";
    return text;
}

// The file is written whole or not at all: a full disk or a killed run
// leaves the previous file of that name, never a cut one.
void write_idt_file(const std::string& dll_name, const entry_set& entries) {
    char name[file_name_size];
    idt_file_name(dll_name.c_str(), name, sizeof name);
    std::string text = idt_text(dll_name, entries);
    switch (file_write_whole(name, text.data(), static_cast<int64_t>(text.size()))) {
    case output_written: return;
    case output_not_created: fatal_error("Could not open output file %s\n", name);
    case output_not_written:
        fatal_error("Could not write output file %s: %s\n", name, system_error_text());
    }
}

}  // namespace

void idt_file_name(const char* dll_name, char* out, int64_t size) {
    copy_bounded(out, file_part_of(dll_name ? dll_name : ""), size);
    string_tolower(out);
    cut_dll_extension(out);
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
