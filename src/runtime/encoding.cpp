// TEMPORARY STUB: replaced by the real implementation.
#include "runtime/encoding.h"
#include <cstdlib>
int32_t utf8_decode_char(const char**) { std::abort(); }
bool utf8_to_utf16(grow_wstring&, const char*) { std::abort(); }
bool utf16_to_utf8(grow_string&, const char16_t*) { std::abort(); }
grow_wstring utf8_to_wide_system(const char*) { std::abort(); }
bool copy_utf8_bounded(char*, const char*, int64_t) { std::abort(); }
