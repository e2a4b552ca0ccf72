// What one .idt file lists, from the imports delivered for the DLL names
// that share it.
#pragma once

#include <vector>

#include "idt/import_registry.h"

// One entry per ordinal, in ascending ordinal order. Of the deliveries of
// one name only the first counts, with its ordinal; of the names left at
// one ordinal, the one that sorts first as unsigned bytes is kept. Linear
// in the deliveries: large libraries seldom list their names in order.
// Built in the storage of delivered, which a caller done with its
// deliveries moves in.
std::vector<import_entry> ordinal_listing(std::vector<import_entry> delivered);
// The same, turning entries into the listing in place; shape is theirs.
void list_by_ordinal(std::vector<import_entry>& entries, const delivery_shape& shape);
delivery_shape shape_of(const std::vector<import_entry>& entries);

// The deliveries of each DLL name that maps to one file, in registry order.
// The listing uses them up.
struct delivery_list {
    std::vector<import_entry>* entries;
    bool names_repeat;  // as delivery_shape says
};
using delivery_lists = std::vector<delivery_list>;

// The same over several DLL names merged: each name keeps its own first
// delivery of a symbol, so a symbol under two names may stand at two
// ordinals; then one entry per ordinal as above. Of one name at one ordinal
// under two DLL names, the earlier DLL name's delivery is kept. One list
// costs what ordinal_listing costs.
std::vector<import_entry> ordinal_listing(const delivery_lists& deliveries);
