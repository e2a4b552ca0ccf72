// ELF section headers, the special sections and the string tables.
#pragma once

#include <cstdint>
#include <string>

#include "elf/elf_context.h"
#include "elf/elf_format.h"

enum elf_string_kind : int { elf_symbol_strings = 1, elf_dynamic_strings = 2 };

bool elf_read_section_header(elf_context& ctx, elf_section& record);
// True when section-count headers of e_shentsize bytes from e_shoff lie
// inside the image.
bool elf_section_table_fits(const elf_context& ctx);
bool elf_load_sections(elf_context& ctx);
// Places the candidate in the slot of the string-table kind, unless it can
// hold no strings; a second table for a slot is warned about.
void elf_set_string_table(elf_context& ctx, int kind, const elf_section& candidate,
                          bool from_link);
const char* elf_section_type_name(uint32_t type);
// The section of a well-known slot, or null when the slot is empty or names
// no section. Internal error 20054 for a slot outside 1..25, 20099 before
// the sections were loaded.
const elf_section* elf_special_section(elf_context& ctx, int slot);

bool elf_read_string(elf_context& ctx, std::string& text, uint64_t image_offset);
// The string at name_offset inside a table: "{no string table}" when the
// slot is not set, and an offset outside the table is not read but shown,
// cut to 32 bits, as "bad offset %08x".
void elf_table_string(elf_context& ctx, std::string& text, const elf_string_slot& table,
                      uint64_t name_offset);
// The same in the string table of a kind; any other kind has none.
void elf_name_from_table(elf_context& ctx, std::string& text, int kind, uint32_t name_offset);
void elf_section_name(elf_context& ctx, std::string& text, uint32_t section_index);
