// Long-format import members: ordinary COFF objects that carry one import.
#pragma once

#include <cstdint>

#include "coff/coff_reader.h"

void parse_long_import(coff_reader& reader, const uint8_t* bytes, int64_t size);
