// The export table of a PE image, read as an ordinal map: which name each
// ordinal is exported under, and counts of what gives no line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pe/pe_image.h"
#include "runtime/input_file.h"
#include "runtime/reader_sink.h"

struct pe_export {
    uint32_t ordinal;  // Base + index, 1..65535
    std::string name;  // as the DLL exports it (not undecorated)
};

struct pe_export_map {
    bool has_export_table = false;
    uint16_t machine = 0;  // the file header's Machine
    // The export directory's Name; empty when empty, unreadable or holding
    // a control character.
    std::string dll_name;
    // One entry per ordinal that gives a line, in ordinal order. Of several
    // names at one ordinal only the one first in byte order is kept (the
    // others are counted in shared_ordinal_names): it is the one that
    // stands, and keeping one bounds the map by NumberOfFunctions.
    std::vector<pe_export> named;
    int64_t unnamed = 0;        // ordinals exported without a name (EAT entry != 0, no name)
    int64_t out_of_range = 0;   // ordinals outside 1..65535 that had a name
    int64_t holes = 0;          // EAT entries of 0
    int64_t forwarded = 0;      // lines whose EAT entry is a forwarder
    int64_t shared_ordinal_names = 0;  // names at an ordinal after its byte-order-first
    int64_t names_at_holes = 0;        // names whose EAT entry is 0
    int64_t names_past_table = 0;      // name-ordinal entries at or past NumberOfFunctions
    int64_t control_character = 0;     // names left out for a control character
    int64_t empty_names = 0;           // names of no characters
};

// Reads the export table of the PE image at the start of input, reading
// only the headers, the section table and the export data (not the whole
// image). It is the table the data directory names: in an ARM64X image the
// native one; the EC table, reached through the load config, is not read. Warnings (a table RVA of 0 with a count above 0, a name-ordinal
// entry at or past NumberOfFunctions, a name holding a control character)
// go to messages. Returns false on damaged headers or a damaged table, with
// why set to a clear text ("the export directory at RVA 0x... is not
// mapped", ...); true otherwise (also when there is no export table).
bool pe_read_exports(linput* input, reader_sink& messages, pe_export_map& map, std::string& why);

// The undecoration of an export name: a name whose last '@' is followed by
// digits only: "Name@N" and "_Name@N" give Name, pascal N; "@Name@N" gives
// Name, pascal max(N-8, 0). Any other name stays as it is (pascal -1), as do
// names starting with '?' and names whose core would be empty ("_@4").
// The view points into exported.
struct pe_undecorated {
    std::string_view name;
    int32_t pascal;
};
pe_undecorated pe_undecorate_export(std::string_view exported);
