// The import stub recogniser: watches the symbol names of ELF members for
// the three-name description of an import (the marker theImportedSymbol,
// the imported name, then "#<DLL>" with the DLL name and a hexadecimal
// ordinal at its end) and records each complete description.
#pragma once

#include <string>

#include "runtime/reader_sink.h"

enum import_stub_state : int { waiting_for_marker = 0, expecting_name = 1, expecting_dll = 2 };

// How far the recogniser has come through a description. The program never
// resets it: a description cut off at the end of one symbol table continues
// with the names the next table, or the next member, offers.
struct import_stub_progress {
    int state = waiting_for_marker;
    std::string imported_name;
};

// Offers one symbol name, in table order. True when the name was consumed
// and must not be passed on as an ordinary symbol. A DLL name without an
// ordinal is reported to the sink.
bool import_stub_step(const char* name, const reader_sink& sink);
