// Builds small PE images with one export table, and tells where each field
// lies, so that a test can change one field of a valid image at a time.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/byte_writer.h"

struct pe_test_section {
    uint32_t VirtualSize, VirtualAddress, SizeOfRawData, PointerToRawData;
};

struct pe_build {
    bool plus = false;  // PE32+ rather than PE32
    uint16_t machine = 0x14C;
    uint32_t base = 1;
    // The address table: 0 is a hole; entries listed in forwarders are
    // replaced by the RVA of their target text.
    std::vector<uint32_t> eat;
    std::vector<std::pair<uint16_t, std::string>> forwarders;  // index, "DLL.name"
    std::vector<std::pair<std::string, uint16_t>> names;       // name, index, in table order
    std::string dll_name = "sample.dll";
    std::string tail;              // raw bytes after the strings, no NUL added
    uint32_t data_at = 0x2E4;  // file offset of the export data: not a multiple of 0x200
    uint32_t section_rva = 0x1000;
    std::vector<pe_test_section> sections_before, sections_after;
};

// File offsets of the fields a test changes, and a few RVAs.
struct pe_layout {
    size_t e_lfanew = 0x3C;
    size_t signature = 0;
    size_t machine = 0, number_of_sections = 0, size_of_optional_header = 0;
    size_t magic = 0, number_of_rva_and_sizes = 0, export_entry = 0;  // RVA; Size at + 4
    size_t section = 0;  // the export section's header: VirtualSize at + 8, ...
    size_t directory = 0;  // Name at + 12, Base + 16, NumberOfFunctions + 20, ...
    size_t eat = 0, name_pointers = 0, ordinals = 0;
    uint32_t section_rva = 0, data_size = 0;
    uint32_t dll_name_rva = 0, tail_rva = 0;
};

struct pe_built {
    bytes image;
    pe_layout at;
};

inline uint32_t pe_test_align(uint32_t value, uint32_t to) { return (value + to - 1) / to * to; }

inline void pe_test_put_section(writer& w, const char* name, const pe_test_section& s) {
    std::string padded(name);
    padded.resize(8, '\0');
    w.text(padded).u32(s.VirtualSize).u32(s.VirtualAddress).u32(s.SizeOfRawData).u32(s.PointerToRawData);
    w.zeros(12).u32(0x40000040);  // relocations, line numbers; initialised, readable
}

// The export data: directory, address table, name pointers, ordinals, then
// the DLL name, the names, the forwarder targets and the tail.
inline bytes pe_test_export_data(const pe_build& b, pe_layout& at) {
    const uint32_t rva = b.section_rva;
    const uint32_t n_eat = static_cast<uint32_t>(b.eat.size());
    const uint32_t n_names = static_cast<uint32_t>(b.names.size());
    const uint32_t eat_rva = rva + 40, names_rva = eat_rva + 4 * n_eat, ordinals_rva = names_rva + 4 * n_names;
    uint32_t strings_rva = ordinals_rva + 2 * n_names;
    std::string strings;
    auto add = [&](const std::string& s) {
        const uint32_t where = strings_rva + static_cast<uint32_t>(strings.size());
        strings += s;
        strings += '\0';
        return where;
    };
    at.dll_name_rva = add(b.dll_name);
    std::vector<uint32_t> name_rvas;
    for (const auto& name : b.names) name_rvas.push_back(add(name.first));
    std::vector<uint32_t> eat = b.eat;
    for (const auto& fwd : b.forwarders) eat[fwd.first] = add(fwd.second);
    at.tail_rva = strings_rva + static_cast<uint32_t>(strings.size());
    strings += b.tail;
    writer w;
    w.u32(0).u32(0).u16(0).u16(0).u32(at.dll_name_rva).u32(b.base).u32(n_eat).u32(n_names);
    w.u32(eat_rva).u32(names_rva).u32(ordinals_rva);
    for (uint32_t e : eat) w.u32(e);
    for (uint32_t r : name_rvas) w.u32(r);
    for (const auto& name : b.names) w.u16(name.second);
    w.text(strings);
    at.eat = b.data_at + 40;
    at.name_pointers = at.eat + 4 * n_eat;
    at.ordinals = at.name_pointers + 4 * n_names;
    return w.out;
}

inline pe_built build_pe(const pe_build& b) {
    pe_built built;
    pe_layout& at = built.at;
    const bytes data = pe_test_export_data(b, at);
    at.section_rva = b.section_rva;
    at.data_size = static_cast<uint32_t>(data.size());
    at.directory = b.data_at;
    const uint32_t e_lfanew = 0x80;
    const uint16_t optional_size = b.plus ? 240 : 224;
    const uint16_t n_sections =
        static_cast<uint16_t>(1 + b.sections_before.size() + b.sections_after.size());
    writer w;
    w.text("MZ").zeros(0x3C - 2).u32(e_lfanew).zeros(e_lfanew - 0x40);
    at.signature = w.out.size();
    at.machine = at.signature + 4;
    at.number_of_sections = at.machine + 2;
    at.size_of_optional_header = at.machine + 16;
    w.text(std::string("PE\0\0", 4)).u16(b.machine).u16(n_sections).u32(0).u32(0).u32(0);
    w.u16(optional_size).u16(0x2102);
    at.magic = w.out.size();
    at.number_of_rva_and_sizes = at.magic + (b.plus ? 108 : 92);
    at.export_entry = at.number_of_rva_and_sizes + 4;
    put_uint(w.out, at.magic, b.plus ? 0x20B : 0x10B, 2, false);
    put_uint(w.out, at.number_of_rva_and_sizes, 16, 4, false);
    put_uint(w.out, at.export_entry, b.section_rva, 4, false);
    put_uint(w.out, at.export_entry + 4, at.data_size, 4, false);
    w.out.resize(at.magic + optional_size, 0);
    for (const auto& s : b.sections_before) pe_test_put_section(w, ".before", s);
    at.section = w.out.size();
    pe_test_put_section(w, ".edata", {at.data_size, b.section_rva, at.data_size, b.data_at});
    for (const auto& s : b.sections_after) pe_test_put_section(w, ".after", s);
    w.out.resize(b.data_at, 0);
    w.raw(data);
    built.image = std::move(w.out);
    return built;
}

inline bytes pe_with_u16(bytes b, size_t at, uint16_t v) { return with_uint(std::move(b), at, v, 2); }
inline bytes pe_with_u32(bytes b, size_t at, uint32_t v) { return with_uint(std::move(b), at, v, 4); }
