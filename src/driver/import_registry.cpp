#include "driver/import_registry.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

#include "driver/name_bytes.h"
#include "runtime/buffers.h"
#include "runtime/byte_words.h"
#include "runtime/format.h"

namespace {

// The fastcall prefix '@' counts the two register arguments (8 bytes) that
// the suffix includes but the stack does not carry.
constexpr int32_t register_argument_bytes = 8;

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// A suffix too large for 32 bits stays at the largest value rather than
// wrapping: a wrapped value could turn negative, or become the -1 that
// means "no Pascal value".
int32_t decimal_value(std::string_view digits) {
    int64_t value = 0;
    for (char digit : digits) {
        value = value * 10 + (digit - '0');
        if (value > INT32_MAX) return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

// What one look at a name's bytes finds, a word at a time; only the high
// bit of each byte counts. No '@' is looked for: the suffix test starts
// from the name's last byte, which is seldom a digit, so it costs less
// than a look at every word for one.
struct name_scan {
    uint64_t control_bits = 0;  // a byte below 0x20, or 0x7F
    void word(uint64_t x) { control_bits |= bytes_below(x, 0x20) | bytes_equal(x, 0x7F); }
    bool control() const { return (control_bits & byte_highs) != 0; }
};

// A line end in a name would forge lines of the .idt file, and other
// control characters have no business in a DLL or symbol name either.
// Every import's names are looked at, so eight bytes are taken at a time,
// the last word overlapping the one before it.
name_scan scan_name(std::string_view text) {
    name_scan found;
    const size_t n = text.size();
    if (n == 0) return found;
    if (n < 8) {
        found.word(short_name_word(text.data(), n));
        return found;
    }
    // Most names fit in two words, which need no loop.
    found.word(name_load_word(text.data()));
    for (size_t i = 8; i + 8 < n; i += 8) found.word(name_load_word(text.data() + i));
    found.word(name_load_word(text.data() + n - 8));
    return found;
}

// Where the "@digits" suffix starts (at its '@'), or npos: one pass back
// over the trailing digits, which equals finding the last '@' and checking
// that only digits follow it.
size_t pascal_suffix_at(std::string_view name) {
    size_t start = name.size();
    while (start > 0 && is_ascii_digit(name[start - 1])) --start;
    if (start == name.size() || start == 0 || name[start - 1] != '@') return std::string_view::npos;
    return start - 1;
}

// The undecorated name as a view into the symbol name.
std::string_view undecorated_view(std::string_view symbol, int32_t& pascal) {
    const char first = symbol.empty() ? '\0' : symbol[0];
    std::string_view name = symbol;
    if (first == '_' || first == '@') name.remove_prefix(1);
    pascal = -1;
    const size_t at = pascal_suffix_at(name);
    if (at == std::string_view::npos) return name;
    pascal = decimal_value(name.substr(at + 1));
    name = name.substr(0, std::min(at, max_name_length));
    if (first == '@') pascal = std::max(pascal - register_argument_bytes, int32_t{0});
    return name;
}

// Blocks hold at least this much, so that short names share them.
constexpr size_t arena_block_size = 64 * 1024;

dll_imports& imports_of(import_registry& registry, std::string_view dll) {
    auto at = registry.dlls.lower_bound(dll);
    if (at == registry.dlls.end() || at->first != dll) at = registry.dlls.emplace_hint(at, std::string(dll), dll_imports{});
    registry.last = at;
    return at->second;
}


// The line shows what came, cut where the text would end as a C string.
// Refusals are rare: kept out of line, they leave the common path lean.
[[gnu::noinline]] void trace_refused(output_writer& out, std::string_view dll, std::string_view symbol,
                   uint32_t ordinal) {
    dll = dll.substr(0, dll.find('\0'));
    symbol = symbol.substr(0, symbol.find('\0'));
    char number[12];
    const char* end = std::to_chars(number, number + sizeof number, static_cast<int32_t>(ordinal)).ptr;
    out.text({"out_idt_symbol(", dll, ", ", symbol, ", ", std::string_view(number, end - number), ")\n"});
}

[[gnu::noinline]] void warn_control_character(output_writer& out, uint32_t ordinal) {
    char text[96];
    format_into(text, sizeof text, "import by ordinal %u ignored: its name holds a control character",
                ordinal);
    out.warning(text);
}

}  // namespace

void import_registry::add(std::string_view dll, std::string_view symbol, uint32_t ordinal,
                          bool raw) {
    record(dll, symbol, ordinal, raw, false);
}

void import_registry::add_looked_at(std::string_view dll, std::string_view symbol, uint32_t ordinal,
                                    bool names_plain) {
    record(dll, symbol, ordinal, false, names_plain);
}

void import_registry::record(std::string_view dll, std::string_view symbol, uint32_t ordinal,
                             bool raw, bool names_plain) {
    // Imports by name arrive with ordinal 0.
    if (dll.empty() || symbol.empty() || ordinal == 0) return trace_refused(out, dll, symbol, ordinal);
    // The last DLL's name was looked at when it came first.
    const bool same_dll = last != dlls.end() && name_equal(last->first, dll);
    if (!names_plain && ((!same_dll && scan_name(dll).control()) || scan_name(symbol).control()))
        return warn_control_character(out, ordinal);
    int32_t pascal = -1;
    std::string_view name = raw ? symbol : undecorated_view(symbol, pascal);
    dll_imports& imports = same_dll ? last->second : imports_of(*this, dll);
    imports.delivered.push_back(import_entry{names.keep(name), ordinal, pascal});
}

std::string_view name_arena::keep(std::string_view text) {
    if (text.empty()) return {};
    if (capacity - used < text.size()) {
        size_t size = std::max(arena_block_size, text.size());
        std::unique_ptr<char[]> block(new char[size]);  // no zeroing: every byte is copied over
        blocks.push_back(std::move(block));
        used = 0;
        capacity = size;
    }
    char* at = blocks.back().get() + used;
    std::memcpy(at, text.data(), text.size());
    used += text.size();
    return std::string_view(at, text.size());
}

void name_arena::clear() {
    blocks.clear();
    used = capacity = 0;
}

void import_registry::clear() {
    dlls.clear();
    names.clear();
    last = dlls.end();
}
