// Column headers of the ELF reports: a title line with each column's title
// centred in its cell, and a rule line of dashes under every cell.
#pragma once

#include <cstdint>
#include <vector>

#include "elf/elf_context.h"
#include "runtime/output_writer.h"

// A column's kind fixes its width: the number of characters its values
// take when printed in hexadecimal (kinds 1 to 7) or as a row number.
enum column_kind : int {
    column_u8 = 1,     // 2
    column_u16 = 2,    // 4
    column_u32 = 3,    // 8
    column_u64 = 4,    // 16
    column_addr = 5,   // twice the context's address width: 8 or 16
    column_off = 6,    // twice the context's offset width
    column_word = 7,   // twice the context's word width
    column_index = 8,  // 7, a row number as "[% 5d]" prints it
};

struct column_def {
    int kind;
    const char* title;
};

// Both lines hold at most 1,023 characters; a longer header is cut.
struct column_header {
    static constexpr uint32_t capacity = 1024;
    char title[capacity] = {};
    uint32_t title_length = 0;
    char rule[capacity] = {};
    uint32_t rule_length = 0;
    // Settles the widths of the address, offset and word kinds; without
    // one (or before the class is known) they are 32-bit columns.
    const elf_context* ctx = nullptr;
};

// The width of a kind; Internal error 564 for a kind outside 1..8.
uint32_t column_width(const column_header& header, int kind);

// Appends the columns in order, one blank between neighbours.
void build_column_header(column_header& header, const std::vector<column_def>& columns);

// Prints the title line and then the rule line.
void print_column_header(const column_header& header, output_writer& out);
