// What a conversion noticed beyond the files it wrote: what it left out
// and why, for -v to tell, and what -x would read, for the hint. Only the
// option form says these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "coff/needs_extended.h"
#include "idt/import_registry.h"
#include "runtime/output_writer.h"

// One reason, with how many it kept out or misfiled.
struct conversion_note {
    int64_t count;
    const char* one;   // what is counted: "import by ordinal"
    const char* many;  // "imports by ordinal"
    const char* what;  // "left out", or how the imports were misfiled
    const char* why;
};

// The reasons that apply, in a fixed order: those -x answers first.
std::vector<conversion_note> notes_of(const needs_extended& needs, const import_refusals& refused);

// "LIBRARY: COUNT NOUN WHAT: WHY", one line per note.
void notes_tell(std::string_view library, const std::vector<conversion_note>& notes,
                output_writer& out);

// What -x would read of the library, to finish "-x reads ..."; empty when
// nothing.
std::string notes_extended_hint(const needs_extended& needs);
