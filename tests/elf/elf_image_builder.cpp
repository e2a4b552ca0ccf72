/*
 * Lays out ELF images in memory and opens them for the readers under test. build() places section
 * 0, the added sections and the name table, copies their contents in behind a zeroed header area,
 * appends the section headers, and writes the ELF header over the zeros once the offsets are
 * known. Overrides replace values as they are written, so a false size or offset leaves the real
 * contents in place; e_shentsize can also widen the spacing of the section headers.
 */
#include "elf/elf_image_builder.h"

#include <algorithm>

#include "elf/elf_sections.h"
#include "support/memory_input.h"

namespace {

void pad_to(std::string& image, uint64_t alignment) {
    while (image.size() % alignment != 0) image.push_back('\0');
}

// Holds a copy of the section, so build() can fill in sizes, links and contents while the builder
// stays const and can build again.
struct placed_section {
    elf_test_section section;
    uint32_t sh_name;
    uint64_t sh_offset;
};

std::string section_header(bool is_64, bool big_endian, const placed_section& p) {
    const elf_test_section& s = p.section;
    const int word = is_64 ? 8 : 4;
    text_writer w{{}, big_endian};
    w.u32(s.sh_name.value_or(p.sh_name)).u32(s.sh_type);
    w.uint(s.sh_flags, word).uint(s.sh_addr, word);
    w.uint(s.sh_offset.value_or(p.sh_offset), word);
    w.uint(s.sh_size.value_or(s.contents.size()), word);
    w.u32(s.sh_link).u32(s.sh_info).uint(s.sh_addralign, word).uint(s.sh_entsize, word);
    return w.out;
}

}  // namespace

// The old size is the new text's offset: in a fresh table "foo" gets 1 and the next text 5.
// Repeated texts are stored again, not shared.
uint32_t elf_strings::add(const std::string& text) {
    uint32_t offset = static_cast<uint32_t>(bytes.size());
    bytes += text;
    bytes.push_back('\0');
    return offset;
}

uint32_t elf_image_builder::add(const elf_test_section& section) {
    sections.push_back(section);
    // Section 0 is kept apart from the vector, so the size after the push is the index in the
    // image: 1 for the first.
    return static_cast<uint32_t>(sections.size());
}

uint32_t elf_image_builder::add_strings(const std::string& name, const elf_strings& strings) {
    elf_test_section s;
    s.name = name;
    s.sh_type = sht_strtab;
    s.contents = strings.bytes;
    return add(s);
}

uint32_t elf_image_builder::add_symbols(const std::string& name, uint32_t type, uint32_t link,
                                        const std::vector<elf_test_symbol>& symbols) {
    elf_test_section s;
    s.name = name;
    s.sh_type = type;
    s.contents = symbol_bytes(symbols);
    s.sh_link = link;
    // sh_info is the index of the first non-local symbol, so just symbol 0 counts as local.
    s.sh_info = 1;
    s.sh_entsize = symbol_size();
    s.sh_addralign = is_64 ? 8 : 4;
    return add(s);
}

std::string elf_image_builder::symbol_bytes(const std::vector<elf_test_symbol>& symbols) const {
    const int word = is_64 ? 8 : 4;
    text_writer w{{}, big_endian};
    for (const elf_test_symbol& s : symbols) {
        w.u32(s.st_name);
        if (is_64) {
            w.u8(s.st_info).u8(s.st_other).u16(s.st_shndx).u64(s.st_value).u64(s.st_size);
        } else {
            w.uint(s.st_value, word).uint(s.st_size, word);
            w.u8(s.st_info).u8(s.st_other).u16(s.st_shndx);
        }
    }
    return w.out;
}

std::string elf_image_builder::build(elf_image_layout* layout_out) const {
    elf_image_layout layout;
    std::vector<placed_section> placed;
    if (section_table) {
        placed.push_back({section0, 0, 0});
        for (const elf_test_section& s : sections) placed.push_back({s, 0, 0});
        if (shstrtab) {
            elf_test_section names;
            names.name = ".shstrtab";
            names.sh_type = sht_strtab;
            placed.push_back({names, 0, 0});
            layout.shstrndx = static_cast<uint32_t>(placed.size() - 1);
            elf_strings table;
            // The name table is already in the list here, so its own name is entered too; its
            // contents are stored when the loop is done. An empty name shares offset 0.
            for (placed_section& p : placed) p.sh_name = p.section.name.empty() ? 0 : table.add(p.section.name);
            placed.back().section.contents = table.bytes;
        }
    }

    uint32_t count = static_cast<uint32_t>(placed.size());
    if (extended_numbering && count > 0) {
        if (!placed[0].section.sh_size) placed[0].section.sh_size = count;
        if (placed[0].section.sh_link == 0) placed[0].section.sh_link = layout.shstrndx;
    }

    std::string image(header_size(), '\0');
    uint64_t alignment = is_64 ? 8 : 4;
    for (placed_section& p : placed) {
        // An empty section 0 keeps sh_offset 0; an empty section elsewhere still gets an aligned,
        // nonzero offset.
        if (&p == &placed[0] && p.section.contents.empty()) continue;
        pad_to(image, alignment);
        p.sh_offset = image.size();
        image += p.section.contents;
    }

    uint32_t standard = section_header_size();
    // An e_shentsize below the standard size is written to the header but does not shrink the
    // stride, so headers never overlap.
    layout.stride = std::max<uint64_t>(standard, e_shentsize.value_or(standard));
    if (section_table) {
        pad_to(image, 8);
        layout.shoff = image.size();
        for (uint32_t i = 0; i < count; ++i) {
            image += section_header(is_64, big_endian, placed[i]);
            // Zeros fill the rest of a wider stride: with ELF32's 40 bytes and an e_shentsize of
            // 64, 24 bytes follow the header.
            image.resize(layout.header_at(i + 1), '\0');
        }
    }
    for (const placed_section& p : placed) {
        layout.sh_offsets.push_back(p.section.sh_offset.value_or(p.sh_offset));
        layout.sh_names.push_back(p.section.sh_name.value_or(p.sh_name));
    }

    // The header, now that the layout is known.
    const int word = is_64 ? 8 : 4;
    text_writer h{{}, big_endian};
    h.raw(std::string(elf_magic, elf_magic + sizeof elf_magic));
    h.u8(ei_class.value_or(is_64 ? elfclass64 : elfclass32));
    h.u8(ei_data.value_or(big_endian ? elfdata2msb : elfdata2lsb));
    h.u8(1);  // EV_CURRENT
    // The OSABI byte is appended before the size is taken, as C++17 evaluates the object of a call
    // before its arguments.
    h.u8(ei_osabi).zeros(ei_nident - h.out.size());
    h.u16(e_type).u16(e_machine).u32(e_version).uint(e_entry, word).uint(e_phoff, word);
    h.uint(e_shoff.value_or(layout.shoff), word).u32(e_flags);
    h.u16(e_ehsize.value_or(static_cast<uint16_t>(header_size())));
    h.u16(e_phentsize).u16(e_phnum);
    h.u16(e_shentsize.value_or(section_table ? static_cast<uint16_t>(standard) : 0));
    uint16_t shnum = extended_numbering ? 0 : static_cast<uint16_t>(count);
    uint16_t shstrndx = extended_numbering ? 0xFFFF : static_cast<uint16_t>(layout.shstrndx);
    h.u16(e_shnum.value_or(shnum)).u16(e_shstrndx.value_or(shstrndx));
    // Replaces as many bytes as it inserts, so the offsets computed above still hold.
    image.replace(0, h.out.size(), h.out);

    if (layout_out) *layout_out = layout;
    return image;
}

std::vector<std::string> elf_warning_texts(const std::vector<elf_raised_warning>& raised) {
    std::vector<std::string> texts;
    for (const elf_raised_warning& w : raised) {
        char text[1024];
        elf_warning_text(text, sizeof text, w.code, w.a, w.b, w.c);
        texts.push_back(text);
    }
    return texts;
}

elf_test_reader::elf_test_reader(const std::string& image) : input(linput_over_bytes(image)) {
    elf_init(ctx, input, reported);
}

elf_test_reader::~elf_test_reader() {
    elf_release(ctx);
    linput_close(input);
}

bool elf_test_reader::open() { return elf_identify(ctx) && elf_validate_header(ctx); }

bool elf_test_reader::load() { return open() && elf_load_sections(ctx); }
