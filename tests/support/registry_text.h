// The Import registry as one line of text, for comparing in tests.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "idt/import_registry.h"

// The registry by name: DLL -> name -> the first entry delivered under it.
using registry_listing = std::map<std::string, std::map<std::string, import_entry>>;

inline registry_listing listed_registry(const import_registry& registry) {
    registry_listing listing;
    for (const auto& dll : registry.dlls) {
        std::vector<import_entry> delivered;
        dll.second.entries(delivered);
        for (const import_entry& entry : delivered) listing[dll.first].emplace(std::string(entry.name), entry);
    }
    return listing;
}

// "dll:name=ordinal" items separated by blanks; with_pascal marks entries
// that carry a Pascal value with "!pascal".
inline std::string registry_text(const import_registry& registry, bool with_pascal = false) {
    std::string text;
    for (const auto& dll : listed_registry(registry))
        for (const auto& entry : dll.second) {
            if (!text.empty()) text += ' ';
            text += dll.first + ":" + entry.first + "=" + std::to_string(entry.second.ordinal);
            if (with_pascal && entry.second.pascal != -1) text += "!pascal";
        }
    return text;
}
