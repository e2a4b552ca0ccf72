#include "archive/ar_fields.h"

// ' ', or '\t' '\n' '\v' '\f' '\r', which follow each other.
bool archive_is_space(unsigned char c) {
    return c == ' ' || static_cast<unsigned>(c - '\t') <= '\r' - '\t';
}

// Decimal number of a fixed-width ASCII field: leading blanks skipped, an
// optional sign, digits up to the first non-digit or the end of the field.
// Wraps rather than overflows, so hostile fields give some value, never UB;
// or, where a wrapped value could land back inside the file, stays at the
// largest (or smallest) value instead.
int64_t archive_decimal_field(const char* field, size_t width, unsigned base,
                              on_overflow overflow) {
    size_t i = 0;
    while (i < width && archive_is_space(static_cast<unsigned char>(field[i]))) ++i;
    bool negative = false;
    if (i < width && (field[i] == '-' || field[i] == '+')) negative = field[i++] == '-';
    uint64_t value = 0;
    const uint64_t limit = static_cast<uint64_t>(INT64_MAX);
    // value * base + digit > limit, found without a division per digit,
    // and looked for only past the 18 digits that always fit (bases up to
    // ten).
    const uint64_t cutoff = limit / base;
    const unsigned cutoff_digit = static_cast<unsigned>(limit % base);
    const size_t always_fit = i + 18;
    bool saturated = false;
    for (; i < width; ++i) {
        unsigned digit = static_cast<unsigned char>(field[i]) - '0';
        if (digit >= base) break;
        if (i >= always_fit && (value > cutoff || (value == cutoff && digit > cutoff_digit)))
            saturated = true;
        value = value * base + digit;
    }
    if (saturated && overflow == on_overflow::saturate) return negative ? INT64_MIN : INT64_MAX;
    return static_cast<int64_t>(negative ? 0 - value : value);
}

// A member's size field: its ten bytes hold no value that could overflow,
// and a size written as plain digits, as every tool writes it, needs none
// of the general field's cases.
int64_t archive_size_field(const char* field) {
    const size_t width = 10;
    if (static_cast<unsigned>(field[0] - '0') > 9) return archive_decimal_field(field, width);
    int64_t value = 0;
    for (size_t i = 0; i < width; ++i) {
        const unsigned digit = static_cast<unsigned char>(field[i]) - '0';
        if (digit > 9) break;
        value = value * 10 + digit;
    }
    return value;
}

// AIX member offsets: 20 digits may not fit 64 bits, and a wrapped offset
// could name 0 (the end of the chain) or a header already listed.
int64_t archive_aix_offset(const char* field, size_t width) {
    return archive_decimal_field(field, width, 10, on_overflow::saturate);
}

// A 32-bit number in a name saturates: a long-name offset or BSD name
// length too large for 32 bits must stay too large, not wrap back into the
// table or the archive (/4294967296 is no reference to offset 0).
int32_t archive_int32_field(const char* text, size_t width) {
    int64_t value = archive_decimal_field(text, width);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}
