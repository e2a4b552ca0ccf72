// The COFF object reader over one member held in memory: the file header
// check (as stored, or byte-swapped for big-endian machines), section
// headers, and the symbol and string tables read in place from the member's
// bytes, which must outlive the reader's use of them.
#pragma once

#include <cstdint>

#include "coff/coff_format.h"
#include "runtime/buffers.h"
#include "runtime/byte_reader.h"
#include "runtime/reader_sink.h"

// 18 times this still fits in 32 bits; a larger count cannot describe a
// symbol table that lies inside any object this program reads.
constexpr uint32_t coff_max_symbols = 0x0E38E38E;

// One 18-byte symbol table entry, decoded. Auxiliary entries decode in the
// same form, read as stored.
struct coff_symbol {
    uint8_t ShortName[8];  // the name field as stored
    uint32_t name_word0;   // 0: the name lies in the string table
    uint32_t name_word1;   // then its offset there; else part of the name
    uint64_t Value;
    uint32_t SectionNumber;  // 0: undefined
    uint16_t Type;
    uint8_t StorageClass;
    uint8_t NumberOfAuxSymbols;
};

struct coff_section {
    char Name[9];  // up to 8 characters, always terminated
    uint64_t VirtualSize;
    uint64_t VirtualAddress;
    uint64_t SizeOfRawData;
    uint64_t PointerToRawData;
    uint64_t PointerToRelocations;
    uint64_t PointerToLinenumbers;
    uint32_t NumberOfRelocations;
    uint32_t NumberOfLinenumbers;
    uint32_t Characteristics;
};

// One 10-byte relocation record of a section.
struct coff_relocation {
    uint32_t VirtualAddress;  // the section's VirtualAddress plus the offset in it
    uint32_t SymbolTableIndex;
    uint16_t Type;
};

struct coff_reader {
    uint16_t Machine = 0;
    uint32_t NumberOfSections = 0;
    uint32_t NumberOfSymbols = 0;
    int64_t PointerToSymbolTable = 0;  // the 32-bit field sign-extended
    uint16_t SizeOfOptionalHeader = 0;
    bool swapped = false;  // accepted byte-swapped; every multi-byte field is swapped
    // The loaded symbol table in the member's bytes: symbol_count entries of
    // 18 bytes, all inside the member; none when not loaded.
    const uint8_t* symbol_table = nullptr;
    uint32_t symbol_count = 0;
    bool symbols_swapped = false;  // the byte order the table was loaded with
    // The string table in the member's bytes, its length field included;
    // string_table_size is 0 when it is not loaded. A text in it ends at a
    // zero byte or at the table's end.
    const char* string_table = nullptr;
    int64_t string_table_size = 0;
};

void coff_reader_init(coff_reader& reader);
// Makes a used reader ready for the next object as init does.
void coff_reader_reuse(coff_reader& reader);
void coff_reader_release(coff_reader& reader);

// Whether the first 20 bytes are a plausible COFF file header for an object
// of size bytes. On success the header fields and swapped are set.
bool coff_check_header(coff_reader& reader, const uint8_t* bytes, int64_t size);

// Size of the file header for the machine: the section table starts this
// far plus SizeOfOptionalHeader into the object.
int64_t coff_file_header_size(uint16_t Machine);

// Parses one 40-byte section header; false when fewer than 40 bytes are
// given.
bool coff_read_section(const uint8_t* bytes, int64_t size, bool swapped, coff_section& out);

// Loads (in place) count symbol entries from table, which has available bytes up to
// the end of the object, and the string table after them when a symbol
// names one. A table that leaves no room for a string table is refused with
// the line "Bad file (integer overflow)\n" to messages, which also hears of
// a string table length that runs past the object.
bool coff_read_symbols(coff_reader& reader, const uint8_t* table, int64_t available,
                       uint32_t count, bool swapped, reader_sink& messages);

// The stored 18 bytes of the loaded entry at index (below symbol_count).
inline const uint8_t* coff_symbol_entry(const coff_reader& reader, uint64_t index) {
    return reader.symbol_table + index * coff_symbol_bytes;
}
// Fields of a stored entry that read the same in either byte order.
inline uint8_t coff_entry_storage_class(const uint8_t* entry) { return entry[16]; }
inline uint8_t coff_entry_aux_count(const uint8_t* entry) { return entry[17]; }

// The loaded symbol record at index (below symbol_count), in the object's
// byte order; only for records, not for the auxiliary entries after them.
coff_symbol coff_symbol_at(const coff_reader& reader, uint64_t index);
// The loaded auxiliary entry at index in the same form, read as stored
// (little-endian) also in byte-swapped objects.
coff_symbol coff_aux_entry_at(const coff_reader& reader, uint64_t index);

// Copies the symbol's name into out (out_size bytes, cut silently): the
// short name, or the text at its string-table offset. An offset that does
// not point past the length field into the loaded table gives "".
void coff_symbol_name(const coff_reader& reader, const coff_symbol& symbol, char* out,
                      int64_t out_size);

// The 40 stored bytes of the header of the section that a symbol's
// SectionNumber names (1 for the first), so that its name can be looked at
// before anything is decoded; null for 0, the special numbers and any
// number past the table or the member.
const uint8_t* coff_section_header_at(const coff_reader& reader, const uint8_t* bytes, int64_t size,
                                      uint32_t number);

// The section's raw data as a reader of its own; failed, with no bytes,
// when the data does not lie wholly inside the object.
byte_reader coff_section_data(const coff_section& section, const uint8_t* bytes, int64_t size);

// The index-th relocation record of the section. False when index is not
// below NumberOfRelocations or the record does not lie inside the object.
bool coff_read_relocation(const coff_section& section, uint32_t index, const uint8_t* bytes,
                          int64_t size, bool swapped, coff_relocation& out);

// Whether the loaded entry at index is a symbol record rather than one of
// the auxiliary entries after a record: a relocation may name only those.
bool coff_is_symbol_record(const coff_reader& reader, uint64_t index);
