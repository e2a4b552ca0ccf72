#include "driver/import_registry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "driver/run_state.h"
#include "runtime/messages.h"

namespace {

// Names go into fixed 1024-byte buffers elsewhere; an undecorated name is
// held to the same length.
constexpr size_t max_name_length = 1023;

// The fastcall prefix '@' counts the two register arguments (8 bytes) that
// the suffix includes but the stack does not carry.
constexpr int32_t register_argument_bytes = 8;

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// One or more ASCII digits up to the end.
bool all_digits(const char* text) {
    if (!*text) return false;
    for (; *text; ++text)
        if (!is_ascii_digit(*text)) return false;
    return true;
}

// A suffix too large for 32 bits stays at the largest value rather than
// wrapping: a wrapped value could turn negative, or become the -1 that
// means "no Pascal value".
int32_t decimal_value(const char* digits) {
    int64_t value = 0;
    for (; *digits; ++digits) {
        value = value * 10 + (*digits - '0');
        if (value > INT32_MAX) return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

// A line end in a name would forge lines of the .idt file, and other
// control characters have no business in a DLL or symbol name either.
bool holds_control_character(const char* text) {
    for (; *text; ++text) {
        unsigned char c = static_cast<unsigned char>(*text);
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

}  // namespace

import_registry& the_import_registry() { return the_run_state().imports; }

namespace {

// The undecorated name as a view into the symbol name.
std::string_view undecorated_view(const char* symbol_name, int32_t& pascal) {
    const char* text = symbol_name ? symbol_name : "";
    const char first = text[0];
    if (first == '_' || first == '@') ++text;
    std::string_view name(text);
    pascal = -1;
    const char* at = std::strrchr(text, '@');
    if (!at || !all_digits(at + 1)) return name;
    name = name.substr(0, std::min(static_cast<size_t>(at - text), max_name_length));
    pascal = decimal_value(at + 1);
    if (first == '@') pascal = std::max(pascal - register_argument_bytes, int32_t{0});
    return name;
}

import_entries& entries_of(std::string_view dll) {
    import_registry& registry = the_import_registry();
    auto at = registry.lower_bound(dll);
    if (at != registry.end() && at->first == dll) return at->second;
    return registry.emplace_hint(at, std::string(dll), import_entries{})->second;
}

}  // namespace

void undecorate_symbol(const char* symbol_name, std::string& name, int32_t& pascal) {
    name.assign(undecorated_view(symbol_name, pascal));
}

void out_idt_symbol(const char* dll_name, const char* symbol_name, uint32_t ordinal, bool raw) {
    // A null text is treated as the empty one, so that it is refused with
    // the trace line instead of being handed to printf.
    const char* dll = dll_name ? dll_name : "";
    const char* symbol = symbol_name ? symbol_name : "";
    if (!*dll || !*symbol || ordinal == 0) {
        // Imports by name arrive with ordinal 0; the line shows what came.
        std::printf("out_idt_symbol(%s, %s, %d)\n", dll, symbol, static_cast<int32_t>(ordinal));
        return;
    }
    if (holds_control_character(dll) || holds_control_character(symbol)) {
        report_warning("import by ordinal %u ignored: its name holds a control character", ordinal);
        return;
    }
    int32_t pascal = -1;
    std::string_view name = raw ? std::string_view(symbol) : undecorated_view(symbol, pascal);
    import_entries& entries = entries_of(dll);
    auto at = entries.lower_bound(name);
    if (at != entries.end() && at->first == name) return;
    std::string key(name);
    entries.emplace_hint(at, key, import_entry{key, ordinal, pascal});
}
