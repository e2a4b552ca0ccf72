// Module-definition (.def) files, as the Microsoft and GNU linkers and
// dlltool read them: the DLL's name and the exports that carry an ordinal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Whether a text starts as a module-definition file: its first statement,
// past a UTF-8 byte order mark, blank lines and ';' comment lines, is
// LIBRARY, NAME or EXPORTS (upper case, as the linkers read them).
// bytes/n: the first bytes of the input; a file whose first statement lies
// beyond them is no .def. A keyword that ends exactly at the end of the
// bytes counts, so a file that is nothing but "EXPORTS" is one.
bool def_is_module_definition(const uint8_t* bytes, int64_t n);

struct def_export {
    uint32_t ordinal;  // 1..65535
    std::string name;  // the EXPORTAS name where given, else the entry name; as written, not undecorated
    int64_t line;      // where it stands, for messages
};

struct def_module {
    // From LIBRARY (".dll" added when the name has no extension) or NAME
    // (".exe"), quotes allowed, a directory dropped. Empty when neither
    // names a file: the caller then names the DLL after the input.
    std::string dll_name;
    // Every entry with an ordinal, PRIVATE ones too, in file order.
    std::vector<def_export> exports;
    int64_t without_ordinal = 0;  // entries without @ordinal
    // Entries at @0: no PE export has ordinal 0, and lld reads 0 as "none
    // given", so they give no export; counted apart for -v.
    int64_t ordinal_zero = 0;
};

// Parses the whole text. False on the first line that cannot be read, with
// why set to "line N: WHAT" (e.g. "line 7: '@' is not followed by an
// ordinal"); module then holds what came before and is not to be used.
// Linear in n.
bool def_parse(const uint8_t* bytes, int64_t n, def_module& module, std::string& why);
