// An import sink for tests: it keeps every import a reader delivers, in
// order, instead of registering it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/import_sink.h"

struct recorded_import {
    std::string dll;
    std::string symbol;
    uint32_t ordinal;
    bool raw;
    bool plain;  // through add_plain: the reader found no control character
};

struct import_recorder final : import_sink {
    std::vector<recorded_import> imports;

    void add(std::string_view dll, std::string_view symbol, uint32_t ordinal, bool raw) override {
        imports.push_back({std::string(dll), std::string(symbol), ordinal, raw, false});
    }
    void add_plain(std::string_view dll, std::string_view symbol, uint32_t ordinal, bool raw) override {
        imports.push_back({std::string(dll), std::string(symbol), ordinal, raw, true});
    }

    // "dll:symbol=ordinal" items in delivery order, separated by blanks;
    // a raw delivery is marked "!raw". Whether it came plain is not shown:
    // a sink may take either way alike.
    std::string text() const {
        std::string out;
        for (const recorded_import& i : imports) {
            if (!out.empty()) out += ' ';
            out += i.dll + ":" + i.symbol + "=" + std::to_string(i.ordinal);
            if (i.raw) out += "!raw";
        }
        return out;
    }
};
