// The object attributes report: the build-attributes section of an ELF
// member (ARM EABI or GNU), its vendor subsections and every attribute by
// name and value.
#pragma once

#include <cstdint>

#include "elf/elf_context.h"

// Prints the report for the section at image offset `offset` of `size`
// bytes; prints nothing when either is 0. Leaves the input position where
// it found it.
void dump_attributes_section(elf_context& ctx, uint32_t offset, uint32_t size);

// Prints the attributes from `cursor` up to `end` (exclusive) for the given
// vendor name and advances the cursor; stops at the first number that does
// not decode.
void dump_attribute_list(const uint8_t*& cursor, const uint8_t* end, const char* vendor);

// Prints one Tag_also_compatible_with attribute from the bytes of its
// string value (terminating NUL included, when there is one).
void dump_also_compatible_with(const uint8_t* bytes, const uint8_t* end, const char* vendor);

// The name of an attribute tag for a vendor ("Unknown tag" when there is
// none); -1 stands for a tag that did not decode.
const char* attribute_tag_name(int64_t tag, const char* vendor);

// Four bytes combined big-endian or little-endian; a byte at or past `end`
// counts as 0 and does not move the cursor.
uint32_t read_attr_u32(const uint8_t*& cursor, const uint8_t* end, bool big_endian);
