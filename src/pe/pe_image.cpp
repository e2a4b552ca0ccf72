/*
 * Recognises a PE image, loads its headers into a pe_image, and then turns RVAs into section and
 * file positions from what it loaded. pe_read_headers has to succeed first, because the RVA
 * functions work from the sections, file_size and input it stores. Sizes claimed by the headers
 * are held against the file's size before memory is taken for them. The RVA functions all choose
 * their section through pe_section_of, so they agree on what is mapped, and mapped bytes with no
 * file data behind them read as zero.
 */
#include "pe/pe_image.h"

#include <algorithm>
#include <cstdarg>

#include "runtime/byte_reader.h"
#include "runtime/format.h"

namespace {

constexpr int64_t dos_header_size = 64;
constexpr int64_t e_lfanew_at = 0x3C;
constexpr int64_t signature_size = 4;
constexpr int64_t file_header_size = 20;
constexpr int64_t section_header_size = 40;
constexpr uint32_t max_data_directories = 16;

// Reads n bytes at offset, all of which must exist.
bool read_at(linput* input, int64_t offset, void* dest, int64_t n) {
    // A short read counts as a failure, so no caller parses a buffer filled only in part.
    return linput_seek(input, offset, seek_set) == offset && linput_read(input, dest, n) == n;
}

// The parts of the headers the test for a PE image looks at.
struct header_start {
    // Held in 64 bits, so that a 32-bit offset stays positive and sums with header sizes don't
    // wrap.
    int64_t e_lfanew = 0;
    uint16_t Machine = 0;
    uint16_t NumberOfSections = 0;
    uint16_t SizeOfOptionalHeader = 0;
    uint16_t Magic = 0;
};

// "MZ", e_lfanew, "PE\0\0", the file header and the optional header's
// magic; false when any of them is missing or wrong.
bool read_header_start(linput* input, int64_t file_size, header_start& start) {
    uint8_t dos[dos_header_size];
    if (file_size < dos_header_size || !read_at(input, 0, dos, dos_header_size)) return false;
    byte_reader r = make_reader(dos, dos_header_size);
    if (reader_u8(r) != 'M' || reader_u8(r) != 'Z') return false;
    reader_seek(r, e_lfanew_at);
    start.e_lfanew = reader_u32(r);
    // The signature, the file header and the magic must lie inside the file.
    constexpr int64_t needed = signature_size + file_header_size + 2;
    // With 26 bytes needed, a 64-byte file allows an e_lfanew up to 38. The file size was found to
    // be at least 64 above, so the difference can't be negative.
    if (start.e_lfanew > file_size - needed) return false;
    uint8_t pe[needed];
    if (!read_at(input, start.e_lfanew, pe, needed)) return false;
    r = make_reader(pe, needed);
    if (reader_u32(r) != 0x00004550) return false;  // "PE\0\0"
    start.Machine = reader_u16(r);
    start.NumberOfSections = reader_u16(r);
    reader_skip(r, 12);  // TimeDateStamp, PointerToSymbolTable, NumberOfSymbols
    start.SizeOfOptionalHeader = reader_u16(r);
    reader_skip(r, 2);  // Characteristics
    start.Magic = reader_u16(r);
    // The magic is read from its fixed place whatever SizeOfOptionalHeader says; below 2 those
    // bytes would not belong to the optional header.
    return !r.failed && start.SizeOfOptionalHeader >= 2 &&
           (start.Magic == pe_magic_pe32 || start.Magic == pe_magic_pe32_plus);
}

int64_t optional_header_at(const header_start& start) {
    return start.e_lfanew + signature_size + file_header_size;
}

// NumberOfRvaAndSizes and the export directory's entry, from the optional
// header's bytes. A count whose own field lies past SizeOfOptionalHeader is
// taken as 0: such a header has no data directories.
bool read_export_entry(const std::vector<uint8_t>& optional, pe_image& image, std::string& why) {
    // PE32+ widens four stack and heap sizes by 4 bytes each, which puts the count 16 bytes
    // further on; its wider ImageBase takes the room of PE32's BaseOfData.
    const int64_t count_at = image.Magic == pe_magic_pe32 ? 92 : 108;
    byte_reader r = make_reader(optional.data(), static_cast<int64_t>(optional.size()));
    if (!reader_seek(r, count_at) || !reader_has(r, 4)) return true;
    image.NumberOfRvaAndSizes = std::min(reader_u32(r), max_data_directories);
    if (image.NumberOfRvaAndSizes == 0) return true;
    // The export entry is the first directory, right after the count. A PE32 header with a count
    // above 0 thus needs 92 + 4 + 8 = 104 bytes: 100 fails here, while 95 has no whole count and
    // passes above as having no directories.
    if (!reader_has(r, 8)) {
        why = pe_format("the export directory's entry lies past the optional header "
                            "(SizeOfOptionalHeader %zu)", optional.size());
        return false;
    }
    image.export_directory.VirtualAddress = reader_u32(r);
    image.export_directory.Size = reader_u32(r);
    image.has_export_entry = image.export_directory.VirtualAddress != 0;
    return true;
}

bool read_sections(linput* input, int64_t at, uint16_t count, pe_image& image) {
    std::vector<uint8_t> table(static_cast<size_t>(count) * section_header_size);
    if (count == 0) return true;
    if (!read_at(input, at, table.data(), static_cast<int64_t>(table.size()))) return false;
    byte_reader r = make_reader(table.data(), static_cast<int64_t>(table.size()));
    image.sections.resize(count);
    for (pe_section_header& section : image.sections) {
        // Each header gets a reader of its own 40 bytes, so the 16 left after PointerToRawData
        // need no skipping.
        byte_reader entry = reader_take(r, section_header_size);
        reader_skip(entry, 8);  // Name
        section.VirtualSize = reader_u32(entry);
        section.VirtualAddress = reader_u32(entry);
        section.SizeOfRawData = reader_u32(entry);
        section.PointerToRawData = reader_u32(entry);
    }
    return !r.failed;
}

// The end of the RVAs a section maps, in 64 bits: VirtualAddress plus
// VirtualSize never wraps here.
uint64_t section_end(const pe_section_header& section) {
    // A VirtualSize of 0 falls back to the raw size: a section at 0x1000 with 0x200 raw bytes then
    // ends at 0x1200.
    const uint32_t size = section.VirtualSize != 0 ? section.VirtualSize : section.SizeOfRawData;
    return uint64_t{section.VirtualAddress} + size;
}

// The section's file data: SizeOfRawData bytes at PointerToRawData, as
// stored (no rounding to the file alignment), cut at the end of the file.
// What lies past it reads as zero.
uint64_t file_bytes_of(const pe_image& image, const pe_section_header& section) {
    const uint64_t start = section.PointerToRawData;
    const uint64_t size = static_cast<uint64_t>(image.file_size);
    // The test comes first because size - start is unsigned and would wrap. For 0x400 bytes at
    // 0x600 in a file of 0x800, 0x200 remain.
    return start >= size ? 0 : std::min<uint64_t>(section.SizeOfRawData, size - start);
}

}  // namespace

// Looks no further than the magic, so pe_read_headers may still refuse an image accepted here. The
// input is rewound on either result.
bool pe_is_image(linput* input) {
    header_start start;
    const int64_t file_size = linput_size(input);
    const bool image = file_size > 0 && read_header_start(input, file_size, start);
    linput_seek(input, 0, seek_set);
    return image;
}

// The image keeps the input pointer for later reads, so input must outlive its use. On failure the
// image may be partly filled, and the input's position is not restored.
bool pe_read_headers(linput* input, pe_image& image, std::string& why) {
    image = pe_image{};
    image.input = input;
    image.file_size = linput_size(input);
    header_start start;
    if (image.file_size <= 0 || !read_header_start(input, image.file_size, start)) {
        why = "not a PE image";
        return false;
    }
    image.Machine = start.Machine;
    image.Magic = start.Magic;
    const int64_t optional_at = optional_header_at(start);
    // read_header_start has shown that at least 2 bytes follow optional_at, so the subtraction
    // stays positive.
    if (start.SizeOfOptionalHeader > image.file_size - optional_at) {
        why = pe_format("the optional header (SizeOfOptionalHeader %u) runs past the end of the file",
                            start.SizeOfOptionalHeader);
        return false;
    }
    const int64_t sections_at = optional_at + start.SizeOfOptionalHeader;
    if (int64_t{start.NumberOfSections} * section_header_size > image.file_size - sections_at) {
        why = pe_format("the section table (NumberOfSections %u) runs past the end of the file",
                            start.NumberOfSections);
        return false;
    }
    std::vector<uint8_t> optional(start.SizeOfOptionalHeader);
    if (!read_at(input, optional_at, optional.data(), start.SizeOfOptionalHeader) ||
        !read_sections(input, sections_at, start.NumberOfSections, image)) {
        why = "the headers could not be read";
        return false;
    }
    return read_export_entry(optional, image, why);
}

// Where sections overlap, the first in table order wins. The pointer leads into image.sections and
// holds only while that vector is unchanged.
const pe_section_header* pe_section_of(const pe_image& image, uint64_t rva) {
    for (const pe_section_header& section : image.sections)
        if (rva >= section.VirtualAddress && rva < section_end(section)) return &section;
    return nullptr;
}

uint64_t pe_mapped_span(const pe_image& image, uint64_t rva) {
    const pe_section_header* section = pe_section_of(image, rva);
    return section ? section_end(*section) - rva : 0;
}

uint64_t pe_file_backed_span(const pe_image& image, uint64_t rva) {
    const pe_section_header* section = pe_section_of(image, rva);
    if (!section) return 0;
    const uint64_t in_file = file_bytes_of(image, *section);
    const uint64_t from = rva - section->VirtualAddress;
    // File data can run past the section's mapped end, so both limits apply: at offset 0x100, with
    // VirtualSize 0x180 and 0x200 bytes in the file, the span is 0x80.
    return from >= in_file ? 0 : std::min(in_file - from, section_end(*section) - rva);
}

// The whole range must lie in one section; a range running on into the next is unmapped even when
// the two adjoin.
pe_read_status pe_read_rva(const pe_image& image, uint64_t rva, uint64_t n,
                           std::vector<uint8_t>& out) {
    out.clear();
    const pe_section_header* section = pe_section_of(image, rva);
    // Comparing n with what remains, rather than adding it to rva, can't overflow.
    if (!section || n > section_end(*section) - rva) return pe_read_unmapped;
    out.assign(static_cast<size_t>(n), 0);
    const uint64_t start = section->PointerToRawData;
    const uint64_t in_file = file_bytes_of(image, *section);
    const uint64_t from = rva - section->VirtualAddress;
    if (from >= in_file || n == 0) return pe_read_ok;
    // Only the part in the file is read over the zeros: with n 0x100 and 0x40 bytes left in the
    // file, the last 0xC0 stay zero.
    const uint64_t count = std::min(n, in_file - from);
    if (!read_at(image.input, static_cast<int64_t>(start + from), out.data(), static_cast<int64_t>(count))) {
        out.clear();
        return pe_read_failed;
    }
    return pe_read_ok;
}

std::string pe_format(const char* format, ...) {
    std::string text;
    va_list args;
    va_start(args, format);
    vformat_then(format, args, [&](const char* formatted, size_t length) { text.assign(formatted, length); });
    va_end(args);
    return text;
}
