// A small builder of ELF images in memory, for both classes and both byte
// orders: the header, section contents, the section header table, the
// section-name table, string tables and symbol tables. Every field that a
// test may want to falsify has a default taken from the layout and an
// override.
//
//   elf_image_builder b;            // ELF32, little-endian, ET_REL, EM_ARM
//   b.is_64 = true;
//   elf_strings names;
//   uint32_t foo = names.add("foo");
//   uint32_t str = b.add_strings(".strtab", names);
//   uint32_t sym = b.add_symbols(".symtab", sht_symtab, str, {{}, {foo}});
//   std::string image = b.build();  // section ".shstrtab" comes last
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "elf/elf_context.h"
#include "elf/elf_format.h"
#include "support/byte_writer.h"
#include "support/message_recorder.h"

// A string table; offset 0 holds the empty name.
struct elf_strings {
    std::string bytes = std::string(1, '\0');
    // Appends text and its zero byte; returns the text's offset.
    uint32_t add(const std::string& text);
};

struct elf_test_symbol {
    uint32_t st_name = 0;
    uint64_t st_value = 0;
    uint64_t st_size = 0;
    uint8_t st_info = 0;
    uint8_t st_other = 0;
    uint16_t st_shndx = 0;
};

struct elf_test_section {
    std::string name;      // entered into the section-name table
    uint32_t sh_type = 0;
    std::string contents;  // laid out in the image; sh_size is its length
    uint32_t sh_link = 0;
    uint32_t sh_info = 0;
    uint64_t sh_entsize = 0;
    uint64_t sh_flags = 0;
    uint64_t sh_addr = 0;
    uint64_t sh_addralign = 1;
    // Set to write these values instead of what the layout gives.
    std::optional<uint32_t> sh_name = std::nullopt;
    std::optional<uint64_t> sh_offset = std::nullopt;
    std::optional<uint64_t> sh_size = std::nullopt;
};

// Where build() put things.
struct elf_image_layout {
    uint64_t shoff = 0;                 // section header table, 0 when none
    uint64_t stride = 0;                // distance between section headers
    uint32_t shstrndx = 0;              // index of ".shstrtab", 0 when none
    std::vector<uint64_t> sh_offsets;   // sh_offset written per section, 0 included
    std::vector<uint32_t> sh_names;     // sh_name written per section
    uint64_t header_at(uint32_t index) const { return shoff + index * stride; }
};

struct elf_image_builder {
    bool is_64 = false;
    bool big_endian = false;
    std::optional<uint8_t> ei_class;  // default: 2 when is_64, else 1
    std::optional<uint8_t> ei_data;   // default: 2 when big_endian, else 1
    uint8_t ei_osabi = 0;

    uint16_t e_type = 1;      // ET_REL
    uint16_t e_machine = 40;  // EM_ARM
    uint32_t e_version = 1;
    uint64_t e_entry = 0;
    uint64_t e_phoff = 0;     // no program headers are written; only the fields
    uint32_t e_flags = 0;
    std::optional<uint16_t> e_ehsize;  // default: the standard header size
    uint16_t e_phentsize = 0;
    uint16_t e_phnum = 0;
    std::optional<uint64_t> e_shoff;      // default: the table's offset
    std::optional<uint16_t> e_shentsize;  // default: standard; a larger one is the stride
    std::optional<uint16_t> e_shnum;      // default: number of sections, 0 included
    std::optional<uint16_t> e_shstrndx;   // default: index of ".shstrtab"

    bool section_table = true;        // false: no table, e_shoff and e_shnum 0
    bool shstrtab = true;             // add ".shstrtab" as the last section
    // e_shnum 0 with the count in header 0's sh_size, and e_shstrndx
    // 0xFFFF with the real index in header 0's sh_link.
    bool extended_numbering = false;
    elf_test_section section0;              // section header 0
    std::vector<elf_test_section> sections;  // sections from index 1

    // Each returns the new section's index.
    uint32_t add(const elf_test_section& section);
    uint32_t add_strings(const std::string& name, const elf_strings& strings);
    uint32_t add_symbols(const std::string& name, uint32_t type, uint32_t link,
                         const std::vector<elf_test_symbol>& symbols);

    uint32_t header_size() const { return is_64 ? elf64_header_size : elf32_header_size; }
    uint32_t section_header_size() const { return is_64 ? elf64_shent_size : elf32_shent_size; }
    uint32_t symbol_size() const { return is_64 ? elf64_symbol_size : elf32_symbol_size; }
    // Symbols in this image's class and byte order.
    std::string symbol_bytes(const std::vector<elf_test_symbol>& symbols) const;

    std::string build(elf_image_layout* layout = nullptr) const;
};

// A warning as an ELF reader raises it: its code and arguments.
struct elf_raised_warning {
    int code;
    uint64_t a, b, c;
};
// The texts the warnings give, in order, as a message_recorder's
// warnings() lists them.
std::vector<std::string> elf_warning_texts(const std::vector<elf_raised_warning>& raised);

// An ELF reader context over the bytes of an image, with a sink that
// records what the readers report, warnings included. Releases the context
// and closes the input when it goes.
struct elf_test_reader {
    linput* input;
    elf_context ctx;
    message_recorder reported;
    explicit elf_test_reader(const std::string& image);
    ~elf_test_reader();
    elf_test_reader(const elf_test_reader&) = delete;
    elf_test_reader& operator=(const elf_test_reader&) = delete;
    // elf_identify, then elf_validate_header.
    bool open();
    // open(), then elf_load_sections.
    bool load();
};
