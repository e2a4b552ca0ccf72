// Where the member readers hand the imports by ordinal they find.
#pragma once

#include <cstdint>
#include <string_view>

// One import as a reader found it: the DLL and symbol names (each view
// ends just before a zero byte, as a C string's text does), the ordinal,
// and whether the name is to be taken as it stands (raw) or undecorated.
// The conversion's registry is one sink; a test records instead.
class import_sink {
public:
    virtual void add(std::string_view dll, std::string_view symbol, uint32_t ordinal,
                     bool raw) = 0;
    // add from a reader that has looked at every byte of both
    // names already and found no control character: the short import
    // reader does while it searches for the terminators, and the registry
    // need not look again (every import of the short, win32-shaped,
    // win32-600k, win32-unsorted and batch bench rows comes this way). A
    // sink that looks anyway loses nothing by taking it as add.
    virtual void add_plain(std::string_view dll, std::string_view symbol, uint32_t ordinal,
                           bool raw) {
        add(dll, symbol, ordinal, raw);
    }

protected:
    ~import_sink() = default;
};
