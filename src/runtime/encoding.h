// UTF-8 and UTF-16 conversions.
#pragma once

#include <cstdint>

#include "runtime/buffers.h"

// Decodes one character and moves *cursor past it; 0 at the terminator and
// -1 for an invalid sequence, both leaving *cursor unchanged.
int32_t utf8_decode_char(const char** cursor);
bool utf8_to_utf16(grow_wstring& out, const char* text);
// File names take this way; empty (count 0) when the platform refuses them.
grow_wstring utf8_to_wide_system(const char* text);
// Bounded copy that never leaves half a character; true when all fitted.
bool copy_utf8_bounded(char* dest, const char* src, int64_t size);
