// The ELF member driver: validates one ELF member, scans its symbols and
// prints its reports.
#pragma once

#include "elf/elf_session.h"
#include "runtime/input_file.h"

// Reads the ELF image the Input file holds from its start: its imports go
// to the session's sink, its reports, warnings and lines to its writer.
void elf_process_member(linput* input, elf_session& session);
