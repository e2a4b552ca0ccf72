// The Import registry as one line of text, for comparing in tests.
#pragma once

#include <string>

#include "driver/import_registry.h"

// "dll:name=ordinal" items separated by blanks; with_pascal marks entries
// that carry a Pascal value with "!pascal".
inline std::string registry_text(bool with_pascal = false) {
    std::string text;
    for (const auto& dll : the_import_registry())
        for (const auto& entry : dll.second) {
            if (!text.empty()) text += ' ';
            text += dll.first + ":" + entry.first + "=" + std::to_string(entry.second.ordinal);
            if (with_pascal && entry.second.pascal != -1) text += "!pascal";
        }
    return text;
}
