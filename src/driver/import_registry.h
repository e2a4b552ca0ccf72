// The Import registry: for every DLL, the symbols imported by ordinal, as
// the member readers deliver them. It lives for the whole run and is read
// and emptied once by the .idt writer.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

struct import_entry {
    std::string name;
    uint32_t ordinal;
    int32_t pascal;  // argument byte count of an "@digits" suffix; -1 when none
};

// DLL name -> (entry name -> entry). std::string compares as unsigned bytes,
// which is the order the .idt files are written in; the transparent
// comparison lets a delivery be looked up without copying its names.
using import_entries = std::map<std::string, import_entry, std::less<>>;
using import_registry = std::map<std::string, import_entries, std::less<>>;

// The registry of this run (kept in the run state).
import_registry& the_import_registry();

// Records one import. Empty names and ordinal 0 are refused with a trace
// line on standard output. Unless raw is set, the symbol name is
// undecorated first. A name the DLL already holds keeps its first entry.
void out_idt_symbol(const char* dll_name, const char* symbol_name, uint32_t ordinal, bool raw);

// The undecoration alone: drops one leading '_' or '@' and splits off an
// "@digits" suffix as the Pascal value (less 8 after a leading '@', never
// below 0). name is cut to 1023 characters when a suffix was split off.
void undecorate_symbol(const char* symbol_name, std::string& name, int32_t& pascal);
