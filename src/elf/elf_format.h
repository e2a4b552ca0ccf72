// The published numbers of the ELF format that this program reads: the
// identification, the record sizes of both classes, and the values of the
// header, section and symbol fields it looks at.
#pragma once

#include <cstdint>

// The identification bytes e_ident.
inline constexpr uint8_t elf_magic[4] = {0x7F, 'E', 'L', 'F'};
enum : int { ei_class = 4, ei_data = 5, ei_osabi = 7, ei_nident = 16 };
enum : uint8_t { elfclass32 = 1, elfclass64 = 2 };
enum : uint8_t { elfdata2lsb = 1, elfdata2msb = 2 };
// EI_OSABI 6 (Solaris) gives SHT_GNU_ATTRIBUTES' number another meaning.
enum : uint8_t { elfosabi_solaris = 6 };

// Record sizes of the two classes.
enum : uint32_t {
    elf32_header_size = 52,
    elf64_header_size = 64,
    elf32_phent_size = 32,
    elf64_phent_size = 56,
    elf32_shent_size = 40,
    elf64_shent_size = 64,
    elf32_symbol_size = 16,
    elf64_symbol_size = 24,
};

// The smallest image that can be ELF: a 32-bit header.
constexpr int64_t elf_header_min_size = elf32_header_size;

enum : uint16_t { et_rel = 1, et_exec = 2, et_dyn = 3 };

enum : uint16_t {
    em_386 = 3,
    em_486 = 6,  // once given to the Intel 80486
    em_arm = 40,
    em_x86_64 = 62,
};

enum : uint32_t {
    sht_null = 0,
    sht_progbits = 1,
    sht_symtab = 2,
    sht_strtab = 3,
    sht_rela = 4,
    sht_hash = 5,
    sht_dynamic = 6,
    sht_note = 7,
    sht_nobits = 8,
    sht_rel = 9,
    sht_shlib = 10,
    sht_dynsym = 11,
    sht_init_array = 14,
    sht_fini_array = 15,
    sht_preinit_array = 16,
    sht_group = 17,
    sht_symtab_shndx = 18,
    sht_gnu_attributes = 0x6FFFFFF5,
    sht_gnu_verdef = 0x6FFFFFFD,
    sht_gnu_verneed = 0x6FFFFFFE,
    sht_gnu_versym = 0x6FFFFFFF,
    sht_arm_attributes = 0x70000003,
};

enum : uint16_t {
    shn_loreserve = 0xFF00,
    shn_xindex = 0xFFFF,
};

enum : uint8_t { stt_section = 3 };
