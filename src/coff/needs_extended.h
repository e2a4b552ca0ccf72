// What the reading without -x passes over that -x reads: the imports by
// ordinal of today's libraries, counted by what kept them out, so that the
// run can say why a library gave no file and point to -x.
#pragma once

#include <cstdint>

struct needs_extended {
    int64_t ec_short_imports = 0;   // ARM64EC and ARM64X short imports by ordinal
    int64_t wide_long_imports = 0;  // 64-bit long-format members by ordinal
    // Imports filed under a descriptor symbol that names no DLL this
    // reading knows (GNU dlltool's __head_libwidgets_a, Wine's
    // ___wine_import_shlwapi_desc): -x reads the DLL name from the
    // descriptor instead.
    int64_t descriptor_imports = 0;
};
