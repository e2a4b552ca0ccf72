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
#include "runtime/output_writer.h"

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
//
// As an import sink it records one import: empty names and ordinal 0 are
// refused with a trace line, and names holding a control character with a
// warning, both through the writer. Unless raw is set, the symbol name is
// undecorated first: one leading '_' or '@' goes, and an "@digits" suffix
// becomes the Pascal value (less 8 after a leading '@', never below 0),
// the name then cut to 1023 characters. A name the DLL already holds
// keeps its first entry.
struct import_registry final : import_sink {
    std::map<std::string, dll_imports, std::less<>> dlls;
    name_arena names;
    std::map<std::string, dll_imports, std::less<>>::iterator last = dlls.end();
    output_writer& out;

    explicit import_registry(output_writer& writer) : out(writer) {}
    import_registry(const import_registry&) = delete;  // last points into dlls
    import_registry& operator=(const import_registry&) = delete;
    bool empty() const { return dlls.empty(); }
    void clear();
    void add(std::string_view dll, std::string_view symbol, uint32_t ordinal, bool raw) override;
    // add for a reader that has looked at every byte of both names already
    // and found no control character when names_plain is set; the symbol
    // is undecorated.
    void add_looked_at(std::string_view dll, std::string_view symbol, uint32_t ordinal, bool names_plain);

private:
    void record(std::string_view dll, std::string_view symbol, uint32_t ordinal, bool raw,
                bool names_plain);
};
