// The COFF machine numbers this program knows, with the byte order their
// objects are stored in. Short import recognition and the COFF file header
// check both look machines up here.
#pragma once

#include <cstdint>

enum class machine_byte_order { little, big, either };

struct coff_machine {
    uint16_t number;
    machine_byte_order order;
    const char* description;
};

// A number may appear in several rows, since several numbers were given to
// more than one machine family; every lookup takes the first row that fits.

// The first row with that number, or nullptr.
const coff_machine* coff_find_machine(uint16_t number);
// Some row with that number is stored little-endian (or either way), so a
// header read as stored may carry it.
bool machine_fits_native(uint16_t number);
// Some row with that number is stored big-endian (or either way), so a
// header read byte-swapped may carry it.
bool machine_fits_swapped(uint16_t number);

// As coff_find_machine, and also ARM64EC and ARM64X, which only the
// extended reading takes: they are kept out of the table above so that
// without it their members stay unread.
const coff_machine* coff_find_extended_machine(uint16_t number);
