// The Import registry: for every DLL, the symbols imported by ordinal, as
// the member readers deliver them. It lives for the whole run and is read
// and emptied once by the .idt writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/import_sink.h"

// One import as the .idt writer sees it.
struct import_entry {
    std::string_view name;  // held by the registry
    uint32_t ordinal;
    int32_t pascal;  // argument byte count of an "@digits" suffix; -1 when none
};

// The texts of the registry, in blocks that never move, so that entries can
// hold views into them. One allocation serves many names.
struct name_arena {
    std::vector<std::unique_ptr<char[]>> blocks;
    size_t used = 0;       // bytes taken in the last block
    size_t capacity = 0;   // size of the last block
    std::string_view keep(std::string_view text);
    void clear();
};

// One DLL's imports in the order they were delivered. Whether a name was
// delivered before is settled when the file is written, by one sort, rather
// than by a lookup per delivery.
struct dll_imports {
    std::vector<import_entry> delivered;
};

// DLL name -> its imports. std::string compares as unsigned bytes, which is
// the order the .idt files are written in. Deliveries come grouped by DLL,
// so the last DLL is remembered and most need no lookup.
struct import_registry final : import_sink {
    std::map<std::string, dll_imports, std::less<>> dlls;
    name_arena names;
    std::map<std::string, dll_imports, std::less<>>::iterator last = dlls.end();

    import_registry() = default;
    import_registry(const import_registry&) = delete;  // last points into dlls
    import_registry& operator=(const import_registry&) = delete;
    bool empty() const { return dlls.empty(); }
    void clear();
    // Records one import, as out_idt_symbol does.
    void add(std::string_view dll, std::string_view symbol, uint32_t ordinal, bool raw) override;
};

// The registry of this run (kept in the run state).
import_registry& the_import_registry();

// A DLL's entries as they are listed: one per name, the first delivered,
// in name order.
std::vector<import_entry> listed_entries(const dll_imports& imports);

// Records one import. Empty names and ordinal 0 are refused with a trace
// line on standard output. Unless raw is set, the symbol name is
// undecorated first. A name the DLL already holds keeps its first entry.
void out_idt_symbol(const char* dll_name, const char* symbol_name, uint32_t ordinal, bool raw);
// The same for names whose lengths are known: each view must end just
// before a zero byte, as a C string's text does.
void out_idt_symbol(std::string_view dll_name, std::string_view symbol_name, uint32_t ordinal, bool raw);

// The undecoration alone: drops one leading '_' or '@' and splits off an
// "@digits" suffix as the Pascal value (less 8 after a leading '@', never
// below 0). name is cut to 1023 characters when a suffix was split off.
void undecorate_symbol(const char* symbol_name, std::string& name, int32_t& pascal);
