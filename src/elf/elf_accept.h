// The ELF accept test the Member dispatcher offers every member to.
#pragma once

#include "driver/archive.h"

// True when the member is an ELF image the ELF reader takes.
bool elf_accept(const archive_context& member);
