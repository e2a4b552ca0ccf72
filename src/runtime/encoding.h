// UTF-8 and UTF-16 conversions.
#pragma once

#include <cstdint>

#include "runtime/buffers.h"
#include "runtime/utf8_decode.h"

bool utf8_to_utf16(grow_wstring& out, const char* text);
// File names take this way; empty (count 0) when the platform refuses them.
grow_wstring utf8_to_wide_system(const char* text);
// Bounded copy that never leaves half a character; true when all fitted.
bool copy_utf8_bounded(char* dest, const char* src, int64_t size);
