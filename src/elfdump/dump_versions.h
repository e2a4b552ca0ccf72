// The symbol version report.
#pragma once

#include "elf/elf_context.h"

// The version tables the report takes names from.
struct version_tables {};

void collect_version_tables(elf_context& ctx, version_tables& tables);
void dump_symbol_versions(elf_context& ctx, const version_tables& tables);
