// Builds small COFF objects for the reader tests from a layout: sections
// with their data and relocations, and symbols with their values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/byte_writer.h"

constexpr uint8_t external = 2, local = 3;

struct symbol_layout {
    std::string name;
    uint16_t section;  // 0: undefined
    uint8_t storage = external;
    uint8_t aux = 0;     // NumberOfAuxSymbols; the entries are not written
    uint32_t value = 0;  // for a defined symbol, its offset in the section
};

struct relocation_layout {
    uint32_t offset;  // VirtualAddress: the sections all start at address 0
    uint32_t symbol;  // SymbolTableIndex
    uint16_t type = 7;  // IMAGE_REL_I386_DIR32NB
};

struct section_layout {
    std::string name;
    bytes data;
    std::vector<relocation_layout> relocations = {};
};

struct object_layout {
    uint16_t machine = 0x014C;
    bool big = false;
    std::vector<section_layout> sections;
    std::vector<symbol_layout> symbols;
};

inline bytes little_u32(uint32_t v) {
    writer w;
    w.u32(v);
    return w.out;
}

inline uint32_t size_u32(size_t n) { return static_cast<uint32_t>(n); }

// Header, section headers, raw data, relocations, symbols, string table.
inline bytes build(const object_layout& layout) {
    const uint32_t raw_at = 20 + 40 * size_u32(layout.sections.size());
    uint32_t relocations_at = raw_at;
    for (const section_layout& s : layout.sections) relocations_at += size_u32(s.data.size());
    writer sections{{}, layout.big};
    writer raw{{}, layout.big};
    writer relocations{{}, layout.big};
    for (const section_layout& s : layout.sections) {
        uint32_t pointer = s.data.empty() ? 0 : raw_at + size_u32(raw.out.size());
        uint32_t relocation_pointer =
            s.relocations.empty() ? 0 : relocations_at + size_u32(relocations.out.size());
        sections.text(s.name).raw(bytes(8 - s.name.size(), 0));
        sections.u32(0).u32(0).u32(size_u32(s.data.size())).u32(pointer);
        sections.u32(relocation_pointer).u32(0).u16(static_cast<uint16_t>(s.relocations.size()));
        sections.u16(0).u32(0xC0300040);
        raw.raw(s.data);
        for (const relocation_layout& r : s.relocations)
            relocations.u32(r.offset).u32(r.symbol).u16(r.type);
    }
    writer symbols{{}, layout.big};
    std::string strings;
    for (const symbol_layout& s : layout.symbols) {
        if (s.name.size() <= 8) {
            symbols.text(s.name).raw(bytes(8 - s.name.size(), 0));
        } else {
            symbols.u32(0).u32(4 + size_u32(strings.size()));
            strings += s.name + '\0';
        }
        symbols.u32(s.value).u16(s.section).u16(0).u8(s.storage).u8(s.aux);
    }
    writer out{{}, layout.big};
    const uint32_t table = relocations_at + size_u32(relocations.out.size());
    out.u16(layout.machine).u16(static_cast<uint16_t>(layout.sections.size())).u32(0).u32(table);
    out.u32(size_u32(layout.symbols.size())).u16(0).u16(0);
    out.raw(sections.out).raw(raw.out).raw(relocations.out).raw(symbols.out);
    out.u32(4 + size_u32(strings.size())).text(strings);
    return out.out;
}
