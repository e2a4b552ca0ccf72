#include "idt/idt_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "idt/import_listing.h"
#include "idt/import_registry.h"
#include "runtime/buffers.h"
#include "runtime/error_text.h"
#include "runtime/files.h"
#include "runtime/format.h"
#include "runtime/paths.h"
#include "runtime/platform.h"

namespace {

constexpr int64_t file_name_size = 260;

// The entries written, one per ordinal, in ascending ordinal order.
using ordinal_list = std::vector<import_entry>;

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

// The DLL names that map to one file: the first in registry order names
// the DLL in its header, and the file lists the entries of them all.
struct idt_group {
    const std::string* dll_name;
    std::vector<const dll_imports*> keys;
};

// Groups in the order of their first DLL name. Names that differ in letter
// case, in a path or in a ".dll" would otherwise replace each other's file.
std::vector<idt_group> groups_by_file_name(const import_registry& registry) {
    std::vector<idt_group> groups;
    std::map<std::string, size_t, std::less<>> group_of_file;
    char name[file_name_size];
    for (const auto& dll : registry.dlls) {
        idt_file_name(dll.first.c_str(), name, sizeof name);
        const auto [at, added] = group_of_file.try_emplace(name, groups.size());
        if (added) groups.push_back(idt_group{&dll.first, {}});
        groups[at->second].keys.push_back(&dll.second);
    }
    return groups;
}

constexpr char idt_head[] = ";DECLARATION\r\nALIGNMENT 4\r\n\r\n; Module Name and Description\r\n0 Name=";
constexpr char idt_rule[] = "\r\n;---------------------------------------\r\n";
constexpr char idt_tail[] = ";------------------EOF------------------\r\n";
constexpr char name_field[] = " Name=";
constexpr char pascal_field[] = " Pascal=";
// An ordinal line without its name: ten digits, " Name=", " Pascal=", a
// signed 32-bit number and CR LF.
constexpr size_t line_overhead = 10 + 6 + 8 + 11 + 2;

// Writes at a cursor into storage sized beforehand; the .idt text of a
// large DLL is megabytes, built from many small pieces (win32-600k writes
// 21 MiB).
struct text_cursor {
    char* at;
    void put(const char* bytes, size_t n) {
        if (n == 0) return;  // an empty name may have no storage at all
        std::memcpy(at, bytes, n);
        at += n;
    }
    template <size_t N>
    void put(const char (&literal)[N]) { put(literal, N - 1); }
    void put(std::string_view text) { put(text.data(), text.size()); }
    // The digits of a Pascal value and of an ordinal: at most 11 and 10.
    void put_number(int32_t value) { at = std::to_chars(at, at + 11, value).ptr; }
    void put_number(uint32_t value) { at = std::to_chars(at, at + 10, value).ptr; }
};

// The storage a run of the writer keeps from file to file: a library's
// largest DLL sets its size, and the smaller ones reuse it (win32-600k's
// 50 DLLs, win32-shaped's 20).
struct writer_storage {
    std::vector<import_entry> entries;        // the listing being built
    std::vector<std::vector<import_entry>> keys;  // the deliveries of merged DLL names
    std::unique_ptr<char[]> text;             // the file as it goes to disk
    size_t text_capacity = 0;

    char* text_of_size(size_t size) {
        if (size > text_capacity) {
            text.reset();
            text_capacity = 0;
            text.reset(new char[size]);  // not cleared: every byte is written
            text_capacity = size;
        }
        return text.get();
    }
};

size_t idt_size_bound(const std::string& dll_name, const ordinal_list& ordinals) {
    size_t bound = sizeof idt_head + dll_name.size() + sizeof idt_rule + sizeof idt_tail;
    for (const import_entry& entry : ordinals) bound += entry.name.size() + line_overhead;
    return bound + 24;
}

// Entries listed by ordinal take their names from all over the registry's
// records, which the lines ahead ask to have fetched while this one is
// written (win32-shaped and win32-600k, whose ordinals come scrambled).
constexpr size_t name_fetch_distance = 16;

void put_entry_lines(text_cursor& out, const ordinal_list& ordinals) {
    const size_t n = ordinals.size();
    for (size_t i = 0; i < n; ++i) {
        if (i + name_fetch_distance < n) __builtin_prefetch(ordinals[i + name_fetch_distance].name.data());
        const import_entry& entry = ordinals[i];
        out.put_number(entry.ordinal);
        out.put(name_field);
        out.put(entry.name);
        if (entry.pascal != -1) {
            out.put(pascal_field);
            out.put_number(entry.pascal);
        }
        out.put("\r\n");
    }
}

// The whole file as it goes to disk: lines end in CR LF on every platform.
size_t idt_text(const std::string& dll_name, const ordinal_list& ordinals, writer_storage& storage) {
    char* const text = storage.text_of_size(idt_size_bound(dll_name, ordinals));
    text_cursor out{text};
    out.put(idt_head);
    out.put(dll_name);
    out.put(idt_rule);
    put_entry_lines(out, ordinals);
    out.put(idt_tail);
    return static_cast<size_t>(out.at - text);
}

// One entry per ordinal of the group's DLL names, in storage.entries.
void list_group(const idt_group& group, writer_storage& storage) {
    storage.entries.clear();
    if (group.keys.size() == 1) {
        const delivery_shape shape = group.keys.front()->entries(storage.entries);
        list_by_ordinal(storage.entries, shape);
        return;
    }
    storage.keys.assign(group.keys.size(), {});
    delivery_lists deliveries;
    for (size_t i = 0; i < group.keys.size(); ++i) {
        const delivery_shape shape = group.keys[i]->entries(storage.keys[i]);
        deliveries.push_back({&storage.keys[i], shape.names_repeat});
    }
    storage.entries = ordinal_listing(deliveries);
}

bool ends_where_a_file_name_starts(const std::string& dir) {
    char last = dir.back();
    return last == '/' || last == '\\' || (dir.size() == 2 && last == ':');
}

// The file is written whole or not at all: a full disk or a killed run
// leaves the previous file of that name, never a cut one.
written_idt_file write_idt_file(const idt_group& group, const std::string& output_dir,
                                writer_storage& storage) {
    const std::string& dll_name = *group.dll_name;
    char file_name[file_name_size];
    idt_file_name(dll_name.c_str(), file_name, sizeof file_name);
    const std::string path = idt_output_path(output_dir, file_name);
    const char* name = path.c_str();
    list_group(group, storage);
    const ordinal_list& ordinals = storage.entries;
    const size_t size = idt_text(dll_name, ordinals, storage);
    switch (file_write_whole(name, storage.text.get(), static_cast<int64_t>(size))) {
    case output_written: break;
    case output_not_created: {
        const std::string why = system_error_text();  // before dir_exists can change it
        if (dir_exists(name)) fatal_error(fatal::output_is_directory, name);
        fatal_error(fatal::output_not_opened, name, why);
    }
    case output_not_written:
        fatal_error(fatal::output_not_written, name, system_error_text());
    }
    return {path, dll_name, static_cast<int64_t>(ordinals.size())};
}

}  // namespace

void idt_file_name(const char* dll_name, char* out, int64_t size) {
    copy_bounded(out, file_part_of(dll_name ? dll_name : ""), size);
    string_tolower(out);
    cut_dll_extension(out);
    append_bounded(out, ".idt", size);
}

int write_idt_files(import_registry& registry) {
    std::vector<written_idt_file> written;
    write_idt_files(registry, std::string(), written);
    return static_cast<int>(written.size());
}

void write_idt_files(import_registry& registry, const std::string& output_dir,
                     std::vector<written_idt_file>& written) {
    writer_storage storage;
    for (const idt_group& group : groups_by_file_name(registry))
        written.push_back(write_idt_file(group, output_dir, storage));
    registry.clear();
}

std::string idt_output_path(const std::string& output_dir, const char* file_name) {
    return idt_output_path(output_dir, file_name, platform_path_separator);
}

std::string idt_output_path(const std::string& output_dir, const char* file_name, char separator) {
    if (output_dir.empty()) return file_name;
    if (ends_where_a_file_name_starts(output_dir)) return output_dir + file_name;
    return output_dir + separator + file_name;
}
