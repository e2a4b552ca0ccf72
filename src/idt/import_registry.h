// The Import registry: for every DLL, the symbols imported by ordinal, as
// the member readers deliver them. It lives for the whole run and is read
// and emptied once by the .idt writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "idt/record_store.h"
#include "runtime/import_sink.h"
#include "runtime/output_writer.h"

// One import as the .idt writer sees it.
struct import_entry {
    std::string_view name;  // held by the registry
    uint32_t ordinal;
    int32_t pascal;  // argument byte count of an "@digits" suffix; -1 when none
};

// What the listing of a list of entries needs to know before it starts,
// found while the list is gathered, when each entry is at hand anyway: a
// DLL whose ordinals ascend (short, win32-unsorted) or whose names do
// (short, win32-shaped, win32-600k) skips a step of the listing.
struct delivery_shape {
    bool names_ascend = true;     // strictly, as unsigned bytes: no name twice
    bool ordinals_ascend = true;  // strictly: one entry per ordinal, in order
    // A name may stand at several ordinals: the deliveries came from a
    // DLL's export table or a module-definition file, not from imports.
    bool names_repeat = false;
    uint32_t lowest = UINT32_MAX;
    uint32_t highest = 0;
    // Takes in entry, which follows previous (null for the first).
    void follow(const import_entry* previous, const import_entry& entry);
};

// One DLL's imports in the order they were delivered, each a record of
// its ordinal, Pascal value, name length and name bytes, one after the
// other in blocks from the store: a few bytes beyond the name per import,
// written once, and nothing moved as the list grows. Whether a name was
// delivered before is settled when the file is written, by one pass,
// rather than by a lookup per delivery (the win32-600k bench row makes
// 600,000 deliveries).
class dll_imports {
public:
    void append(record_store& store, std::string_view name, uint32_t ordinal, int32_t pascal);
    // The deliveries, in order, appended to out (empty or not), and their
    // shape; the names are views into the records.
    delivery_shape entries(std::vector<import_entry>& out) const;
    // Sets the Pascal value of an entry that entries gave, in its record.
    static void set_pascal(const import_entry& entry, int32_t pascal);
    // From now on every delivered name keeps its line at each ordinal.
    void let_names_repeat() { names_repeat_ = true; }
    bool names_repeat() const { return names_repeat_; }

private:
    struct block {
        char* bytes;
        size_t used;
    };
    std::vector<block> blocks_;
    size_t room_ = 0;  // bytes left in the last block
    size_t count_ = 0;
    bool names_repeat_ = false;
};

// The imports the registry refused, by why: what -v tells of a library.
// A refusal is counted once, under the first of these that applies.
struct import_refusals {
    int64_t no_dll_name = 0;
    int64_t no_symbol_name = 0;
    int64_t ordinal_zero = 0;  // imports by name arrive so, and a few by ordinal
    int64_t control_character = 0;
};

// DLL name -> its imports. std::string compares as unsigned bytes, which is
// the order the .idt files are written in. Deliveries come grouped by DLL,
// so the last DLL is remembered and most need no lookup.
//
// As an import sink it records one import: empty names and ordinal 0 are
// refused with a trace line, and names holding a control character with a
// warning about the DLL, both through the writer; each refusal is counted
// in refused, which clear leaves as it is. Unless raw is set, the symbol name is
// undecorated first: one leading '_' or '@' goes, and an "@digits" suffix
// becomes the Pascal value (less 8 after a leading '@', never below 0),
// the name then cut to 1023 characters. A name the DLL already holds
// keeps its first entry.
struct import_registry final : import_sink {
    std::map<std::string, dll_imports, std::less<>> dlls;
    record_store store;
    std::map<std::string, dll_imports, std::less<>>::iterator last = dlls.end();
    output_writer& out;
    import_refusals refused;

    explicit import_registry(output_writer& writer) : out(writer) {}
    import_registry(const import_registry&) = delete;  // last points into dlls
    import_registry& operator=(const import_registry&) = delete;
    bool empty() const { return dlls.empty(); }
    void clear();
    void add(std::string_view dll, std::string_view symbol, uint32_t ordinal, bool raw) override;
    void add_plain(std::string_view dll, std::string_view symbol, uint32_t ordinal, bool raw) override;
    // An ordinal a DLL exports, or a module-definition file gives, under a
    // name already undecorated and checked by its reader: unlike an import,
    // a name at two ordinals keeps both lines (a DLL may export
    // ConvertAtJobsToTasks at 1 and _ConvertAtJobsToTasks@0 at 14).
    void add_export(std::string_view dll, std::string_view name, uint32_t ordinal, int32_t pascal);

private:
    void record(std::string_view dll, std::string_view symbol, uint32_t ordinal, bool raw,
                bool names_plain);
};

// Adds every delivery of from to into, after into's own, as if one library
// had delivered them all (-m): the first delivery of a name still stands
// when the files are written. Where into already holds the same name at
// the same ordinal without a Pascal value and from gives one, from's value
// stands. from is left as it was.
void import_registry_absorb(import_registry& into, const import_registry& from);
