// The symbol version report: the VERDEF, VERNEED and VERSYM tables of the
// GNU symbol-versioning sections of an ELF member.
#pragma once

#include "elf/elf_context.h"
#include "elf/version_tables.h"
#include "runtime/output_writer.h"

// Prints a table for each version section the section load found, in the
// order VERDEF, VERNEED, VERSYM. Rows show the entries' fields and names
// as the tables hold them; nothing is read from the input.
void dump_symbol_versions(elf_context& ctx, const version_tables& tables, output_writer& out);
