// The version tables: what the GNU symbol-versioning sections of an ELF
// member hold, collected from the sections themselves for the symbol
// version report.
#pragma once

#include <cstdint>
#include <forward_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "elf/elf_context.h"

// The entries of the version sections with every field as stored, decoded
// once; offsets count from the start of their section, and name indexes
// point into version_tables::names (file indexes into file_names).
struct verdaux_record {
    uint64_t offset;
    uint32_t vda_name;
    uint32_t vda_next;
    uint32_t name_index;
};

struct verdef_record {
    uint64_t offset;
    uint16_t vd_version;
    uint16_t vd_flags;
    uint16_t vd_ndx;
    uint16_t vd_cnt;
    uint32_t vd_hash;
    uint32_t vd_aux;
    uint32_t vd_next;
    std::vector<verdaux_record> aux;  // as far as the aux chain could be walked
};

struct vernaux_record {
    uint64_t offset;
    uint32_t vna_hash;
    uint16_t vna_flags;
    uint16_t vna_other;
    uint32_t vna_name;
    uint32_t vna_next;
    uint32_t name_index;
};

struct verneed_record {
    uint64_t offset;
    uint16_t vn_version;
    uint16_t vn_cnt;
    uint32_t vn_file;
    uint32_t vn_aux;
    uint32_t vn_next;
    uint32_t file_index;
    std::vector<vernaux_record> aux;
};

// Moved, never copied: a copy's name views would point into the original.
struct version_tables {
    version_tables() = default;
    version_tables(version_tables&&) = default;
    version_tables& operator=(version_tables&&) = default;
    version_tables(const version_tables&) = delete;
    version_tables& operator=(const version_tables&) = delete;

    std::vector<verdef_record> verdefs;    // chain order
    std::vector<verneed_record> verneeds;  // chain order
    std::vector<uint16_t> versyms;         // the versym array
    // For each versym entry that names a version (value 2 or more), the
    // name of the symbol it belongs to; empty for the other entries. The
    // views point into symbol_strings, other_symbol_names or literals.
    std::vector<std::string_view> versym_names;
    std::vector<std::string> names;        // vna_name texts, then vda_name texts
    std::vector<std::string> file_names;   // vn_file texts
    std::map<uint16_t, uint32_t> version_map;  // version index -> names index
    // The symbols' string table as it lies in the image. Most names are
    // views into it: names at overlapping offsets must not each cost a
    // copy of up to 1,023 bytes, or a small image could claim gigabytes.
    std::vector<uint8_t> symbol_strings;
    // The few names that are not bytes of the table (read past its end,
    // or a text for a name that cannot be read), one per name offset.
    std::forward_list<std::string> other_symbol_names;
};

// Entry sizes of the GNU versioning layouts, the same in both classes.
enum : uint64_t {
    verdef_entry_size = 20,
    verdaux_entry_size = 8,
    verneed_entry_size = 16,
    vernaux_entry_size = 16,
};

// Bit 15 of a versym value marks a hidden version; it is not part of the
// version index.
constexpr uint16_t version_hidden = 0x8000;

// Fills the tables from the version sections the section load found; a
// member without them leaves the tables empty. Every chain is walked from
// the section's start along its next links until a zero link or an entry
// that does not fit in the section's bytes, and ends once its entries would
// cover more bytes than the section has, so a looping or overlapping chain
// cannot run on. The versym entries' symbol names are read here too, so
// that the report reads nothing. Leaves the input position where it found
// it.
void collect_version_tables(elf_context& ctx, version_tables& tables);

// The bytes of a section that lie inside the image: sh_size may claim
// more, and then only the bytes that exist are read. A short read raises
// the read-error warning and keeps what arrived.
std::vector<uint8_t> version_section_bytes(elf_context& ctx, const elf_section& section);

// The name at name_offset in the string table a version section links to,
// with the texts of the string-table lookups when there is none or the
// offset lies outside it.
std::string elfdump_version_name(elf_context& ctx, const elf_section& section, uint32_t name_offset);
