// The extended reading of a library's long-format members, in order, each
// from a heap copy of exactly its bytes so that the address sanitizer sees
// any read past them, then the held imports delivered.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "coff/descriptor_names.h"
#include "coff/long_import.h"
#include "support/byte_writer.h"
#include "support/import_recorder.h"
#include "support/message_recorder.h"
#include "terminated_import_check.h"

struct extended_reading {
    std::string reported;   // what the COFF readers reported
    std::string delivered;  // the imports handed over, as import_recorder::text
};

inline extended_reading read_extended(const std::vector<bytes>& members) {
    message_recorder reported;
    import_recorder imports;
    terminated_import_check checked(imports);
    descriptor_names names;
    coff_reader reader;
    coff_reader_init(reader);
    for (const bytes& member : members) {
        std::unique_ptr<uint8_t[]> copy(new uint8_t[std::max<size_t>(member.size(), 1)]);
        if (!member.empty()) std::memcpy(copy.get(), member.data(), member.size());
        coff_reader_reuse(reader);
        parse_long_import_extended(reader, copy.get(), static_cast<int64_t>(member.size()),
                                   names, checked, reported);
    }
    coff_reader_release(reader);
    long_import_deliver_held(names, checked, reported);
    return {reported.transcript(), imports.text()};
}
