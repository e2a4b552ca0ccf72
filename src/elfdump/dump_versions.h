// The symbol version report: the VERDEF, VERNEED and VERSYM tables of the
// GNU symbol-versioning sections of an ELF member, on standard output.
#pragma once

#include "elf/elf_context.h"
#include "elfdump/version_tables.h"

// Prints a table for each version section the section load found, in the
// order VERDEF, VERNEED, VERSYM. Rows show the entries' fields as read
// again from the input, names come from the tables. Leaves the input
// position where it found it.
void dump_symbol_versions(elf_context& ctx, const version_tables& tables);
