#include "elf/import_stub.h"

#include <cstring>
#include <string>
#include <string_view>

#include "runtime/format.h"

namespace {

constexpr const char marker[] = "theImportedSymbol";
constexpr const char dll_prefix[] = "#<DLL>";
constexpr size_t dll_prefix_length = sizeof(dll_prefix) - 1;
// Eight hexadecimal digits fill 32 bits.
constexpr size_t ordinal_digits = 8;

// ASCII only: a byte of 0x80 or above is no name character, whatever the
// locale says.
bool is_dll_name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The trailing run of hexadecimal digits read as an unsigned 32-bit number;
// false when the text does not end in one. A longer run keeps its low 32
// bits (its last eight digits), so leading zeros never change the value
// and the scan never sees a number it cannot hold.
bool trailing_ordinal(const char* text, uint32_t& ordinal) {
    size_t end = std::strlen(text);
    size_t start = end;
    while (start > 0 && is_hex_digit(text[start - 1])) --start;
    if (start == end) return false;
    if (end - start > ordinal_digits) start = end - ordinal_digits;
    char digits[ordinal_digits + 1];
    std::memcpy(digits, text + start, end - start);
    digits[end - start] = '\0';
    unsigned int value = 0;
    if (scan_string(digits, "%x", &value) != 1) return false;
    ordinal = static_cast<uint32_t>(value);
    return true;
}

bool take_dll_name(import_stub_progress& r, const char* name, import_sink& imports,
                   reader_sink& messages) {
    if (std::strncmp(name, dll_prefix, dll_prefix_length) != 0) return false;
    const char* rest = name + dll_prefix_length;
    size_t dll_length = 0;
    while (is_dll_name_char(rest[dll_length])) ++dll_length;
    uint32_t ordinal = 0;
    if (!trailing_ordinal(rest, ordinal)) {
        messages.format_line("Unsupported name: %s\n", rest);
        return false;
    }
    const std::string dll(rest, dll_length);
    imports.add(dll, std::string_view(r.imported_name), ordinal, true);
    r.state = waiting_for_marker;
    return true;
}

}  // namespace

bool import_stub_step(const char* name, import_stub_progress& r, import_sink& imports,
                      reader_sink& messages) {
    const char* text = name ? name : "";
    switch (r.state) {
    case waiting_for_marker:
        if (std::strcmp(text, marker) != 0) return false;
        r.state = expecting_name;
        return true;
    case expecting_name:
        // Whatever follows the marker is the imported name, even a second
        // marker or a "#<DLL>" name.
        r.imported_name = text;
        r.state = expecting_dll;
        return true;
    default:
        return take_dll_name(r, text, imports, messages);
    }
}
