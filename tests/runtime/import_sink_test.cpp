#include "runtime/import_sink.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A sink that knows only add.
struct add_only final : import_sink {
    std::string seen;
    void add(std::string_view dll, std::string_view symbol, uint32_t ordinal, bool raw) override {
        seen += std::string(dll) + ":" + std::string(symbol) + "=" + std::to_string(ordinal);
        seen += raw ? "!raw " : " ";
    }
};

// Such a sink takes a plain import as add would, not raw.
TEST(ImportSink, PlainImportsReachASinkOfAddAlone) {
    add_only sink;
    import_sink& imports = sink;
    imports.add_plain("K.dll", "_f@4", 7, false);
    imports.add("K.dll", "g", 8, true);
    EXPECT_EQ(sink.seen, "K.dll:_f@4=7 K.dll:g=8!raw ");
}

}  // namespace
