/*
 * Turns the counts gathered during a conversion into sentences for the user. Counts above zero
 * become notes, which notes_tell prints one per line, while the hint joins phrases for what -x
 * would read and ignores the refusals.
 */
#include "driver/conversion_notes.h"

namespace {

const char left_out[] = "left out";

void add_note(std::vector<conversion_note>& notes, int64_t count, const char* what, const char* why) {
    // Notes keep the bare pointers, so the texts passed here must outlive them; string literals
    // and left_out do.
    if (count > 0) notes.push_back({count, "import by ordinal", "imports by ordinal", what, why});
}

// The ELF reader offers every ordinary symbol under its number, without a
// DLL: those are no imports by ordinal, and are not called so.
void add_symbol_note(std::vector<conversion_note>& notes, int64_t count, const char* why) {
    if (count > 0) notes.push_back({count, "symbol", "symbols", left_out, why});
}

// "A", "A and B", "A, B and C".
std::string listed(const std::vector<const char*>& items) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        // The last item gets " and " and earlier ones a comma; a single item gets neither.
        if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
        text += items[i];
    }
    return text;
}

}  // namespace

std::vector<conversion_note> notes_of(const needs_extended& needs, const import_refusals& refused) {
    std::vector<conversion_note> notes;
    add_note(notes, needs.descriptor_imports, "filed under a descriptor symbol, not a DLL name",
             "-x reads the DLL names of import descriptors");
    add_note(notes, needs.wide_long_imports, left_out, "in 64-bit long-format members, which -x reads");
    add_note(notes, needs.ec_short_imports, left_out, "ARM64EC or ARM64X short imports, which -x reads");
    add_note(notes, refused.control_character, left_out, "a name holds a control character");
    add_note(notes, refused.ordinal_zero, left_out, "the ordinal is 0");
    add_note(notes, refused.no_symbol_name, left_out, "no symbol name");
    add_symbol_note(notes, refused.no_dll_name, "no DLL name");
    return notes;
}

void notes_tell(std::string_view library, const std::vector<conversion_note>& notes,
                output_writer& out) {
    // A count of 1 takes the singular: "LIB: 1 import by ordinal left out: the ordinal is 0".
    for (const conversion_note& note : notes)
        out.text({library, ": ", std::to_string(note.count), " ", note.count == 1 ? note.one : note.many,
                  " ", note.what, ": ", note.why, "\n"});
}

std::string notes_extended_hint(const needs_extended& needs) {
    // Phrases keep this order; with only wide_long_imports and ec_short_imports above zero the
    // result is "64-bit long-format members and ARM64EC imports".
    std::vector<const char*> read;
    if (needs.descriptor_imports > 0) read.push_back("the DLL names of GNU dlltool and Wine import descriptors");
    if (needs.wide_long_imports > 0) read.push_back("64-bit long-format members");
    if (needs.ec_short_imports > 0) read.push_back("ARM64EC imports");
    return listed(read);
}
