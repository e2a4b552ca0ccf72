// How a run ends early. A fatal error (bad input, a file that cannot be
// made) and an internal error (a fault of the program itself) both unwind
// to the top of the run as one run_failure, which prints its line there;
// the process goes on, so one process can convert many libraries.
#pragma once

#include <cstdint>
#include <string>

struct run_failure {
    std::string message;            // the text after "Error: "
    bool blank_line_after = false;  // see fatal_forms in runtime/format.h
    std::string option_message;     // the option form's text: empty when the same
};

// The option form's text after "quillex: LIBRARY: ".
inline const std::string& option_error_text(const run_failure& failure) {
    return failure.option_message.empty() ? failure.message : failure.option_message;
}

// What the classic form prints for a failure: "Error: TEXT" on a line of
// its own, and an empty line after it where the failure's form asks.
inline std::string classic_error_lines(const run_failure& failure) {
    return "Error: " + failure.message + (failure.blank_line_after ? "\n\n" : "\n");
}

// The numbers internal errors are reported under, one per broken promise.
enum internal_error_number : int {
    internal_no_room_for_terminator = 518,  // a bounded write reached its last byte
    internal_join_overflow = 519,           // a path join passed its buffer
    internal_empty_destination = 520,       // a bounded write into 0 bytes
    internal_null_format = 539,
    internal_null_stream = 552,
    internal_bad_column_kind = 564,
    internal_bad_leb128_width = 1187,
    internal_negative_size = 1225,
    internal_empty_utf8_destination = 1538,
    internal_null_capacity = 2676,
    internal_unknown_elf_warning = 20035,
    internal_bad_special_slot = 20054,
    internal_symbol_name_index = 20086,
    internal_section_index_record = 20088,
    internal_bad_symbol_kind = 20098,
    internal_sections_not_loaded = 20099,
    internal_static_count = 20133,
};

// Stops at a breakpoint first when a debugger was attached at start, then
// ends the run with "Oops! internal error <number> occurred.".
[[noreturn]] void raise_internal_error(int number);

// Internal error 1225 when a size or count is negative.
inline void check_size(int64_t size) {
    if (size < 0) raise_internal_error(internal_negative_size);
}
