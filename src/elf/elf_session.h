// What the ELF reader keeps from member to member of one conversion, and
// where it sends what it finds: the imports to the caller's sink, its
// reports to the caller's writer.
#pragma once

#include "elf/import_stub.h"
#include "runtime/import_sink.h"
#include "runtime/input_file.h"
#include "runtime/output_writer.h"

struct elf_session {
    import_sink& imports;
    output_writer& out;  // the reports, and the readers' lines and warnings
    // A description cut off at the end of one symbol table continues with
    // the names the next table, or the next member, offers.
    import_stub_progress import_stub;
    // Only the first read-error warning of a conversion is printed.
    bool read_error_reported = false;

    elf_session(import_sink& delivered_to, output_writer& printed_to)
        : imports(delivered_to), out(printed_to) {}
};
