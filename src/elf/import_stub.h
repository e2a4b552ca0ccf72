// The import stub recogniser: watches the symbol names of ELF members for
// the three-name description of an import (the marker theImportedSymbol,
// the imported name, then "#<DLL>" with the DLL name and a hexadecimal
// ordinal at its end) and records each complete description.
#pragma once

#include <string>

#include "runtime/import_sink.h"
#include "runtime/reader_sink.h"

enum import_stub_state : int { waiting_for_marker = 0, expecting_name = 1, expecting_dll = 2 };

// How far the recogniser has come through a description. The program never
// resets it: a description cut off at the end of one symbol table continues
// with the names the next table, or the next member, offers.
struct import_stub_progress {
    int state = waiting_for_marker;
    std::string imported_name;
};

// Offers one symbol name, in table order, to the description under way in
// `progress`. True when the name was consumed and must not be passed on as
// an ordinary symbol. A complete description is delivered to `imports` as
// a raw import; a DLL name without an ordinal is reported to `messages`.
bool import_stub_step(const char* name, import_stub_progress& progress, import_sink& imports,
                      reader_sink& messages);
