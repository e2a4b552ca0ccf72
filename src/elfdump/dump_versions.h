// The symbol version report: the VERDEF, VERNEED and VERSYM tables of the
// GNU symbol-versioning sections of an ELF member, on standard output.
#pragma once

#include "elf/elf_context.h"
#include "elfdump/version_tables.h"

// Prints a table for each version section the section load found, in the
// order VERDEF, VERNEED, VERSYM. Rows show the entries' fields as the
// tables hold them; only the symbol names of VERSYM are read from the
// input. Leaves the input position where it found it.
void dump_symbol_versions(elf_context& ctx, const version_tables& tables);
