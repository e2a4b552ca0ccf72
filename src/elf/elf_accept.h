// The ELF accept test the Member dispatcher offers every member to.
#pragma once

#include "runtime/input_file.h"

// True when the Input file holds an ELF image the ELF reader takes.
bool elf_accept(linput* input);
