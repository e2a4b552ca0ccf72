// The ELF reader context: the working record through which one ELF archive
// member is read, with its identification, header checks, record reads and
// warnings. Section and symbol data live here too and are filled
// by elf_sections and elf_symbols.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/byte_reader.h"
#include "runtime/input_file.h"
#include "runtime/reader_sink.h"

struct elf_context;
struct elf_session;

// ELF warning codes.
enum elf_warning_code : int {
    elf_warn_bad_class = 1,
    elf_warn_bad_ehsize = 2,
    elf_warn_bad_byte_sex = 3,
    elf_warn_bad_phentsize = 4,
    elf_warn_bad_pht = 5,
    elf_warn_bad_shentsize = 6,
    elf_warn_bad_sht = 7,
    elf_warn_bad_shstrndx = 17,
    elf_warn_rel_with_pht = 18,
    elf_warn_read_error = 19,
};

struct elf_section {
    uint32_t sh_name;
    uint32_t sh_type;
    uint64_t sh_flags;
    uint64_t sh_addr;
    uint64_t sh_offset;
    uint64_t sh_size;
    uint32_t sh_link;
    uint32_t sh_info;
    uint64_t sh_addralign;
    uint64_t sh_entsize;
    uint32_t index;  // its place in the section table, set when the table is read
};

// A string table's place in the image; set when offset > 0 and size != 0.
struct elf_string_slot {
    uint64_t offset;
    uint64_t size;
};

inline bool elf_slot_set(const elf_string_slot& s) { return s.offset > 0 && s.size != 0; }

// Well-known-section slots (1..25) that this program fills.
enum elf_special_slot : int {
    elf_slot_dynsym = 6,
    elf_slot_symtab = 14,
    elf_slot_symtab_shndx = 17,
    elf_slot_dynsym_shndx = 18,
    elf_slot_verdef = 20,
    elf_slot_verneed = 21,
    elf_slot_versym = 22,
    elf_slot_count = 25,
};

// One symbol as read from a table. It lives only while the scan takes it;
// the symbol list keeps an elf_listed_symbol instead.
struct elf_symbol {
    uint32_t st_name;
    uint8_t st_info;
    uint8_t st_other;
    uint16_t st_shndx;
    uint64_t st_value;
    uint64_t st_size;
    uint8_t type;  // st_info & 0x0F
};

// What the symbol list keeps of a scanned symbol. Only the version report
// looks at the list after the scan, and it needs no more than the name,
// which is read again at st_name: a table whose entries overlap byte by
// byte has as many records as bytes, so each must stay small.
struct elf_listed_symbol {
    uint32_t st_name;
};

struct elf_context {
    linput* input = nullptr;  // borrowed; the image starts at its offset 0
    uint64_t image_size = 0;
    // The conversion's ELF session (borrowed): where the scan delivers
    // imports and what lasts from member to member. None for the silent
    // accept test and for contexts a test puts together.
    elf_session* session = nullptr;
    // Where every line and warning of the ELF readers goes (borrowed): the
    // session's writer for the member driver, nowhere for the accept test.
    reader_sink* messages = nullptr;

    uint8_t e_ident[16] = {};
    uint16_t e_type = 0;
    uint16_t e_machine = 0;
    uint32_t e_version = 0;
    uint64_t e_entry = 0;
    uint64_t e_phoff = 0;
    uint64_t e_shoff = 0;
    uint32_t e_flags = 0;
    uint16_t e_ehsize = 0;
    uint16_t e_phentsize = 0;
    uint16_t e_phnum = 0;
    uint16_t e_shentsize = 0;
    uint16_t e_shnum = 0;
    uint16_t e_shstrndx = 0;

    uint32_t section_count = 0;       // 0: no usable section header table
    uint32_t section_name_index = 0;  // 0: none
    bool big_endian = false;
    bool is_64 = false;
    uint32_t header_size = 0;
    uint32_t phent_size = 0;
    uint32_t shent_size = 0;
    uint32_t addr_width = 0;
    uint32_t off_width = 0;
    uint32_t word_width = 0;

    // Sections (elf_sections). Loading makes the table section-count
    // records long, and a usable table has at least one, so an empty table
    // means the sections were not loaded.
    std::vector<elf_section> sections;
    uint32_t special[elf_slot_count + 1] = {};
    elf_string_slot section_names = {};
    elf_string_slot symbol_strings = {};
    elf_string_slot dynamic_strings = {};

    // Symbols (elf_symbols): static records first, then dynamic ones.
    std::vector<elf_listed_symbol> symbols;
    uint64_t static_symbol_count = 0;
    std::string symbol_name;  // the text of the name asked for last
};

// A context for the image the input holds, reporting to messages, which
// must outlive it.
void elf_init(elf_context& ctx, linput* input, reader_sink& messages);
void elf_release(elf_context& ctx);

bool elf_identify(elf_context& ctx);
bool elf_validate_header(elf_context& ctx);

// A record of the image (a header, a section header, a symbol) is read
// from the input in one piece and then decoded from memory field by field.
// The largest record is a 64-bit ELF header or section header.
constexpr uint32_t elf_record_max = 64;
using elf_record_bytes = uint8_t[elf_record_max];

struct elf_record {
    byte_reader fields;  // over the bytes that arrived, in the image's byte order
    uint32_t missing;    // width of the first field past them; 0 while all arrived
};

// The bytes that arrived of a record read at the input's position: the
// read stops at the end of the input, and a size above elf_record_max
// reads nothing. -1 when the input cannot be read at all.
int64_t elf_read_bytes(elf_context& ctx, elf_record_bytes& bytes, uint32_t size);
// A record over `got` bytes that arrived, to be decoded in the given order.
elf_record elf_record_over(const elf_record_bytes& bytes, int64_t got, bool big_endian);
// One read of `size` bytes at the input's position, decoded in the image's
// byte order.
elf_record elf_read_record(elf_context& ctx, elf_record_bytes& bytes, uint32_t size);
// The next field of `width` bytes (1 to 8); 0 once a field did not arrive.
// Inline, with the widths an image's layout gives as constants of their
// own: every header and symbol field of every member is read through it.
inline uint64_t elf_field(elf_record& record, uint32_t width) {
    if (record.missing == 0 && !reader_has(record.fields, width)) record.missing = width;
    return reader_uint(record.fields, static_cast<int>(width));
}
inline uint8_t elf_u8(elf_record& r) { return static_cast<uint8_t>(elf_field(r, 1)); }
inline uint16_t elf_u16(elf_record& r) { return static_cast<uint16_t>(elf_field(r, 2)); }
inline uint32_t elf_u32(elf_record& r) { return static_cast<uint32_t>(elf_field(r, 4)); }
// True when every field decoded so far arrived; otherwise raises warning 19
// for the first that did not, with the input where the read stopped.
bool elf_record_complete(elf_context& ctx, const elf_record& record);

// A 32-bit value at the input's position, read as a record of its own;
// false after warning 19 on a short read.
bool elf_read_u32(elf_context& ctx, uint32_t& out);

// Seeks to an image offset. False when the offset does not fit or the
// platform refuses the seek.
bool elf_seek(elf_context& ctx, uint64_t image_offset);

// Every context operation that moves the input puts it back where it found
// it; the guard does so on every way out of its scope. It keeps the input's
// own position, so putting it back needs no arithmetic that could wrap.
struct elf_position_guard {
    linput* input;
    int64_t saved;  // -1: the input could not tell, so nothing is put back
    explicit elf_position_guard(elf_context& c)
        : input(c.input), saved(linput_seek(c.input, 0, seek_cur)) {}
    ~elf_position_guard() {
        if (saved >= 0) linput_seek(input, saved, seek_set);
    }
    elf_position_guard(const elf_position_guard&) = delete;
    elf_position_guard& operator=(const elf_position_guard&) = delete;
};

// Raises warning 19 for a read of `wanted` bytes that gave `result`.
void elf_read_error(elf_context& ctx, uint64_t wanted, int64_t result);

int64_t elf_warning_text(char* buffer, int64_t capacity, int code, uint64_t a, uint64_t b,
                         uint64_t c);
// Hands the text of the warning to the context's messages; only the first
// read error of a session is passed on.
void elf_warn(elf_context& ctx, int code, uint64_t a, uint64_t b, uint64_t c);
