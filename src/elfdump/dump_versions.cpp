#include "elfdump/dump_versions.h"

// TODO: the version report is not built yet; printing nothing is what it
// does for members without version sections.
void collect_version_tables(elf_context&, version_tables&) {}
void dump_symbol_versions(elf_context&, const version_tables&) {}
