// The Android prelink marker.
#pragma once

#include <cstdint>

#include "runtime/output_writer.h"

// The line for the image base a "PRE " trailer gives.
void dump_prelink_marker(uint32_t base, output_writer& out);
