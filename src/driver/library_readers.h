// The readers of the kinds of library, behind one interface: a reader
// reads the whole library, converting its imports into the session's
// registry or listing it, and says which it did. The .idt files are not
// written yet. A fatal error ends it by throwing, as everywhere.
#pragma once

#include "driver/input_kind.h"
#include "driver/session.h"
#include "runtime/input_file.h"

enum class library_outcome { converted, listed, failed };

// name is the library as the user named it, for messages.
using library_reader = library_outcome (*)(linput* input, const char* name,
                                           conversion_session& session);

library_reader library_reader_for(input_kind kind);
