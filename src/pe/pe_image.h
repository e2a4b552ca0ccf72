// A PE image's headers and section table, and the reading of RVA ranges
// through them: what the export reader stands on. Only the headers and the
// ranges asked for are read from the input, never the whole image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/format.h"
#include "runtime/input_file.h"

constexpr uint16_t pe_magic_pe32 = 0x10B;
constexpr uint16_t pe_magic_pe32_plus = 0x20B;

struct pe_section_header {
    uint32_t VirtualSize;
    uint32_t VirtualAddress;
    uint32_t SizeOfRawData;
    uint32_t PointerToRawData;
};

struct pe_data_directory {
    uint32_t VirtualAddress = 0;
    uint32_t Size = 0;
};

struct pe_image {
    linput* input = nullptr;
    int64_t file_size = 0;
    uint16_t Machine = 0;
    uint16_t Magic = 0;
    uint32_t NumberOfRvaAndSizes = 0;  // as counted: above 16 counts as 16
    bool has_export_entry = false;     // directory 0 is present and its RVA is not 0
    pe_data_directory export_directory;
    std::vector<pe_section_header> sections;
};

// Whether the first bytes of an input are a PE image: "MZ", e_lfanew
// leading (inside the file) to "PE\0\0", a 20-byte file header and an
// optional header whose magic is 0x10B or 0x20B. Reads through the input,
// leaves its position at 0. Any machine.
bool pe_is_image(linput* input);

// Reads the headers and the section table of the PE image at the start of
// input, checking that each lies inside the file. False with why set when
// they do not.
bool pe_read_headers(linput* input, pe_image& image, std::string& why);

// The section that maps rva, the first in table order that holds it; null
// when none does.
const pe_section_header* pe_section_of(const pe_image& image, uint64_t rva);

// How many bytes from rva on its section maps; 0 when rva is unmapped.
uint64_t pe_mapped_span(const pe_image& image, uint64_t rva);
// How many of them the file holds; past them the section reads as zero.
uint64_t pe_file_backed_span(const pe_image& image, uint64_t rva);

enum pe_read_status { pe_read_ok, pe_read_unmapped, pe_read_failed };

// The n bytes at rva into out, when one section maps them all; the bytes
// its file data does not cover read as zero. Unmapped when no section
// maps the whole range, failed when the input does not give bytes the file
// holds; out is then empty. The caller bounds n.
pe_read_status pe_read_rva(const pe_image& image, uint64_t rva, uint64_t n,
                           std::vector<uint8_t>& out);

// A printf-formatted text, for the reasons the readers of this room give.
std::string pe_format(const char* format, ...) QX_PRINTF(1, 2);
