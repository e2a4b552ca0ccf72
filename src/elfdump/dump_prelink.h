// The Android prelink marker.
#pragma once

#include "elf/elf_context.h"
#include "runtime/output_writer.h"

// Prints the image base of a "PRE " trailer at the end of the image, if
// there is one. Leaves the input position where it found it.
void dump_prelink_marker(elf_context& ctx, output_writer& out);
