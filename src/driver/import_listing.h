// What one DLL's .idt file lists, from the imports delivered for it.
#pragma once

#include <vector>

#include "driver/import_registry.h"

// One entry per ordinal, in ascending ordinal order. Of the deliveries of
// one name only the first counts, with its ordinal; of the names left at
// one ordinal, the one that sorts first as unsigned bytes is kept. Linear
// in the deliveries: large libraries seldom list their names in order.
std::vector<import_entry> ordinal_listing(const std::vector<import_entry>& delivered);
