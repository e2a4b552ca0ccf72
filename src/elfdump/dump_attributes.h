// The object attributes report: the build-attributes section of an ELF
// member (ARM EABI or GNU), its vendor subsections and every attribute by
// name and value.
#pragma once

#include <cstdint>

#include "elf/elf_context.h"
#include "runtime/byte_reader.h"

// Prints the report for the section at image offset `offset` of `size`
// bytes; prints nothing when either is 0. Leaves the input position where
// it found it.
void dump_attributes_section(elf_context& ctx, uint32_t offset, uint32_t size);

// Prints the attributes from the reader's position to its end for the
// given vendor name, moving the position; stops at the first number that
// does not decode.
void dump_attribute_list(byte_reader& list, const char* vendor);

// Prints one Tag_also_compatible_with attribute from the bytes of its
// string value (terminating NUL included, when there is one).
void dump_also_compatible_with(byte_reader bytes, const char* vendor);

// The name of an attribute tag for a vendor ("Unknown tag" when there is
// none); -1 stands for a tag that did not decode.
const char* attribute_tag_name(int64_t tag, const char* vendor);

// A 32-bit length or size field in the reader's byte order. A field cut
// short by the end reads as if zero bytes followed it, and only the bytes
// that are there are consumed.
uint32_t read_attr_u32(byte_reader& r);
