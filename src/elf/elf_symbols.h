// ELF symbol tables and the import scan.
#pragma once

#include <cstdint>
#include <string>

#include "elf/elf_context.h"
#include "elf/elf_format.h"

// Which table a scan reads.
enum elf_symbol_kind : int {
    elf_static_symbols = 1,
    elf_dynamic_symbols = 2,
};

// Reads the table's records into the symbol list, resolves their section
// indices and names, and offers every kept name to the session's import
// stub recogniser and then, as a raw import without a DLL name, to the
// session's imports, with the record's number in its table as the
// ordinal. A context without a session only lists the records. Answers
// the number of records taken.
uint64_t elf_scan_symbols(elf_context& ctx, const elf_section& table, int kind);

// The number of entries the table's readable bytes hold: its bytes are cut
// at the image end and at the offset of the section header that follows it.
uint64_t elf_symbol_entry_count(const elf_context& ctx, const elf_section& table);

// One symbol at the input's current position, in the layout of the image's
// class; false after warning 19 on a short read.
bool elf_read_symbol(elf_context& ctx, elf_symbol& record);

// The section index of the record at `index` in the symbol list, whose
// st_shndx is given; the position decides the record's table and its
// number there, which an SHN_XINDEX value needs.
uint32_t elf_resolve_section_index(elf_context& ctx, uint64_t index, uint16_t st_shndx);

// The name text of the record at `index` in the symbol list, read from its
// table's strings at st_name. The text stays valid until the next call.
const std::string& elf_symbol_name(elf_context& ctx, uint64_t index);
