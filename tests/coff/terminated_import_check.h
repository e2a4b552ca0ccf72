// An import sink for the COFF reader tests: it checks that each view it is
// given ends just before a zero byte, as import_sink requires, and passes
// the import on to the recorder.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "runtime/import_sink.h"
#include "support/import_recorder.h"

struct terminated_import_check final : import_sink {
    import_recorder& recorder;
    explicit terminated_import_check(import_recorder& r) : recorder(r) {}

    void add(std::string_view dll, std::string_view symbol, uint32_t ordinal, bool raw) override {
        check(dll, symbol);
        recorder.add(dll, symbol, ordinal, raw);
    }
    void add_plain(std::string_view dll, std::string_view symbol, uint32_t ordinal, bool raw) override {
        check(dll, symbol);
        recorder.add_plain(dll, symbol, ordinal, raw);
    }

private:
    static void check(std::string_view dll, std::string_view symbol) {
        EXPECT_EQ(dll.data()[dll.size()], '\0') << dll;
        EXPECT_EQ(symbol.data()[symbol.size()], '\0') << symbol;
    }
};
