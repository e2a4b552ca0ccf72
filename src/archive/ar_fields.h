// The ASCII number fields of archive headers, read as ar tools write them
// and safely as hostile ones may: every value is some number, never
// undefined behaviour, whatever the bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// ' ', or '\t' '\n' '\v' '\f' '\r'.
bool archive_is_space(unsigned char c);

enum class on_overflow { wrap, saturate };

// Decimal number of a fixed-width ASCII field: leading blanks skipped, an
// optional sign, digits up to the first non-digit or the end of the field.
// It wraps rather than overflows, or under saturate stays at the largest
// (or smallest) value.
int64_t archive_decimal_field(const char* field, size_t width, unsigned base = 10,
                              on_overflow overflow = on_overflow::wrap);

// A member header's ten-byte size field.
int64_t archive_size_field(const char* field);

// An AIX member offset, which saturates.
int64_t archive_aix_offset(const char* field, size_t width);

// A 32-bit number in a name, which saturates.
int32_t archive_int32_field(const char* text, size_t width);
