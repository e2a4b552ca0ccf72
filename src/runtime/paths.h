// Small path operations. Both '/' and '\\' separate components; a letter and
// a colon at the start name a drive.
#pragma once

#include <cstdint>

const char* path_file_part(const char* path);
// Joins the components (a null pointer ends the list) with the platform's
// separator.
char* path_join(char* dest, int64_t size, const char* first, ...);
char* string_tolower(char* text);
