// The build-attributes section of an ELF member (ARM EABI or GNU): where it
// is and its bytes, read once into memory for attribute_records to decode.
#pragma once

#include <cstdint>

#include "elf/elf_context.h"
#include "runtime/buffers.h"

// Where the section header puts the section. Only the low 32 bits of
// sh_offset and sh_size are kept: the report has always shown a 32-bit
// size and read no more.
struct elf_attributes_location {
    uint32_t offset = 0;
    uint32_t size = 0;  // 0 with offset 0: no section
};

// A section at offset 0 or of size 0 holds no report.
inline bool elf_attributes_present(const elf_attributes_location& where) {
    return where.offset != 0 && where.size != 0;
}

struct elf_attributes_bytes {
    grow_array<uint8_t> data;
    uint32_t size = 0;        // the bytes read: the section, cut at the image end
    bool big_endian = false;  // the order EI_DATA states, which the records use
};

// The first build-attributes section in section order among the loaded
// sections; none when there is none or the sections were not loaded.
elf_attributes_location elf_find_attributes(const elf_context& ctx);

// Reads the section's bytes. A section that starts past the image end is
// refused, one that runs past it is cut there, and either is reported as a
// warning to the context's messages, as is a read that fails. Leaves the
// input position where it found it.
bool elf_read_attributes(elf_context& ctx, const elf_attributes_location& where,
                         elf_attributes_bytes& out);
