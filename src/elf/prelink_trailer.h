// The Android prelink trailer: the prelinker leaves 8 bytes after all ELF
// contents, the image base and then "PRE ".
#pragma once

#include <cstdint>

#include "elf/elf_context.h"

// The image base of a "PRE " trailer at the end of the image; false when
// there is none. Leaves the input position where it found it.
bool elf_read_prelink_base(elf_context& ctx, uint32_t& base);
