// A conversion session: everything one conversion of one library keeps
// from member to member. The run makes it and passes it down; nothing of it
// outlives the conversion, so one process can convert library after
// library, each as a fresh process would.
#pragma once

#include "coff/descriptor_names.h"
#include "coff/needs_extended.h"
#include "idt/import_registry.h"
#include "elf/elf_session.h"
#include "runtime/input_file.h"
#include "runtime/output_writer.h"

// What the command line asks of a conversion beyond the library.
struct run_settings {
    bool extended = false;  // -x: the readings of today's libraries
    // A member that claims more bytes than are left ends the library as a
    // truncated archive; the classic form passes over such a symbol table.
    bool members_must_fit = false;
};

struct conversion_session {
    output_writer& out;  // every byte the conversion prints
    run_settings settings;
    import_registry imports;
    elf_session elf;
    // Under -x, the DLL names the library's descriptors give, and the
    // long-format imports that wait for them until the walk ends.
    descriptor_names descriptors;
    // Without -x, what -x would have read: for -v and the hint to tell.
    needs_extended needs_x;
    // What a DLL's export table or a module-definition file held beside
    // the ordinals it names, for -v.
    struct export_counts {
        bool read = false;           // the library was such a source
        bool image = false;          // the source was a PE image
        bool has_table = false;      // a PE image had an export table
        int64_t without_name = 0;    // ordinals exported without a name
    } exports;

    explicit conversion_session(output_writer& writer, run_settings run = {})
        : out(writer), settings(run), imports(writer), elf(imports, writer) {}
    conversion_session(const conversion_session&) = delete;
    conversion_session& operator=(const conversion_session&) = delete;
};
