// The import stub recogniser: watches the symbol names of ELF members for
// the three-name description of an import (the marker theImportedSymbol,
// the imported name, then "#<DLL>" with the DLL name and a hexadecimal
// ordinal at its end) and records each complete description.
#pragma once

// Offers one symbol name, in table order. True when the name was consumed
// and must not be passed on as an ordinary symbol.
bool import_stub_step(const char* name);

// Puts the recogniser back to waiting for the marker. For tests only: the
// program itself never resets it, so a description may run on from one
// symbol table or member into the next.
void import_stub_reset_for_tests();
