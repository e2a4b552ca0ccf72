// The published numbers of the COFF format that this program reads: record
// sizes, the machine numbers the header check treats apart, the short
// import header's signature, and the by-ordinal flag of an address entry.
#pragma once

#include <cstdint>

// Record sizes.
constexpr int64_t coff_file_header_bytes = 20;
// TI COFF adds a 2-byte target id to the file header.
constexpr int64_t coff_ti_file_header_bytes = 22;
// XCOFF64 widens the symbol table pointer of the file header.
constexpr int64_t xcoff64_file_header_bytes = 24;
constexpr int64_t coff_section_header_bytes = 40;
constexpr int64_t coff_symbol_bytes = 18;
constexpr int64_t coff_relocation_bytes = 10;
// The string table starts with its own length, this field included.
constexpr int64_t coff_string_table_length_bytes = 4;

// StorageClass of a symbol visible outside its object.
constexpr uint8_t coff_storage_external = 2;

enum : uint16_t {
    coff_machine_unknown = 0x0000,
    coff_machine_ti_level1 = 0x00C1,
    coff_machine_ti_level2 = 0x00C2,
    // The PDP-11 magics.
    coff_machine_pdp11_unix_rt_ldp = 0x0101,
    coff_machine_pdp11_overlay = 0x0105,
    coff_machine_pdp11_executable = 0x0107,
    coff_machine_pdp11_pure_executable = 0x0108,
    coff_machine_pdp11_separate_i_d = 0x0109,
    coff_machine_pdp11_kernel_overlay = 0x011F,
    // Alpha objects are ECOFF.
    coff_machine_alpha = 0x0183,
    coff_machine_alpha_bsd = 0x0185,
    coff_machine_i386 = 0x014C,
    coff_machine_xcoff64_obsolete = 0x01E7,
    coff_machine_xcoff64_aix4 = 0x01EF,
    coff_machine_xcoff64_aix5 = 0x01F7,
    // Windows on ARM's emulation-compatible code, and the mixed objects
    // that hold it beside native ARM64 code.
    coff_machine_arm64ec = 0xA641,
    coff_machine_arm64x = 0xA64E,
};

// Only i386 compilers decorate C names (a leading '_', "@N" for stdcall):
// the extended reading takes every other machine's names as they stand.
inline bool coff_machine_decorates_names(uint16_t machine) { return machine == coff_machine_i386; }

// The short import header starts with Sig1, Sig2 and Version; it is 20
// bytes in all.
constexpr uint16_t short_import_sig1 = 0x0000;
constexpr uint16_t short_import_sig2 = 0xFFFF;
constexpr uint16_t short_import_version = 0;
constexpr int64_t short_import_header_size = 20;
// The name type (bits 2 to 4 of Type) of an import by ordinal.
constexpr int short_import_name_by_ordinal = 0;

// A 32-bit import address-table entry: with this bit set, the low 31 bits
// are the ordinal; without it, the entry points at a name.
constexpr int64_t import_address_entry32_bytes = 4;
constexpr uint32_t import_by_ordinal_flag32 = 0x80000000u;

// A 64-bit entry: bit 63 marks an ordinal, which lies in the low 31 bits
// as in the 32-bit form; the bits between must then be clear.
constexpr int64_t import_address_entry64_bytes = 8;
constexpr uint64_t import_by_ordinal_flag64 = 0x8000000000000000u;
constexpr uint64_t import_ordinal_mask = 0x7FFFFFFFu;

// The import descriptor of an .idata$2 section: its DLL name field, an
// address that a relocation fills in, lies this far into it.
constexpr int64_t import_descriptor_name_offset = 12;
