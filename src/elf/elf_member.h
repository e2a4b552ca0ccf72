// The ELF member driver: validates one ELF member, scans its symbols and
// prints its reports.
#pragma once

#include "driver/archive.h"

void elf_process_member(const archive_context& member);
