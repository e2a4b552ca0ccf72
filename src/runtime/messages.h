// Warnings and plain prints straight to standard output, for the callers
// not yet handed an output writer.
#pragma once

#include <cstdarg>

#include "runtime/format.h"

int handler_print(const char* format, ...) QX_PRINTF(1, 2);
int vhandler_print(const char* format, va_list args);
int report_warning(const char* format, ...) QX_PRINTF(1, 2);
