#include "elfdump/column_header.h"

#include <algorithm>
#include <cstring>

#include "runtime/failure.h"

namespace {

constexpr uint32_t line_limit = column_header::capacity - 1;

// Widths are settled by the header checks; before that a field is taken
// to be 32 bits wide.
uint32_t hex_width_of(uint32_t bytes) { return bytes == 4 || bytes == 8 ? 2 * bytes : 8; }

// Appends n copies of c, or the first n characters of text, while the
// line has room; the line stays terminated.
void line_append(char* line, uint32_t& length, const char* text, uint32_t n) {
    uint32_t take = std::min(n, line_limit - length);
    std::memcpy(line + length, text, take);
    length += take;
    line[length] = '\0';
}

void line_fill(char* line, uint32_t& length, char c, uint32_t n) {
    uint32_t take = std::min(n, line_limit - length);
    std::memset(line + length, c, take);
    length += take;
    line[length] = '\0';
}

void add_column(column_header& h, const column_def& column) {
    const uint32_t width = column_width(h, column.kind);
    if (h.title_length != 0) {
        line_fill(h.title, h.title_length, ' ', 1);
        line_fill(h.rule, h.rule_length, ' ', 1);
    }
    // A title longer than its cell is cut; a shorter one is centred, any
    // odd blank going to the right.
    char cell[32];
    std::memset(cell, ' ', width);
    const char* title = column.title ? column.title : "";
    uint32_t shown = static_cast<uint32_t>(std::min<size_t>(width, std::strlen(title)));
    std::memcpy(cell + (width - shown) / 2, title, shown);
    line_append(h.title, h.title_length, cell, width);
    line_fill(h.rule, h.rule_length, '-', width);
}

}  // namespace

uint32_t column_width(const column_header& header, int kind) {
    const elf_context* ctx = header.ctx;
    switch (kind) {
    case column_u8: return 2;
    case column_u16: return 4;
    case column_u32: return 8;
    case column_u64: return 16;
    case column_addr: return hex_width_of(ctx ? ctx->addr_width : 0);
    case column_off: return hex_width_of(ctx ? ctx->off_width : 0);
    case column_word: return hex_width_of(ctx ? ctx->word_width : 0);
    case column_index: return 7;
    default:
        // Kinds are constants of the reports; another one is a fault of
        // the program.
        raise_internal_error(internal_bad_column_kind);
    }
}

void build_column_header(column_header& header, const std::vector<column_def>& columns) {
    for (const column_def& column : columns) add_column(header, column);
}

void print_column_header(const column_header& header, output_writer& out) {
    out.print("%s\n", header.title);
    out.print("%s\n", header.rule);
}
