#include "runtime/reader_sink.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/output_writer.h"

namespace {

// Lines go out as they are; a warning becomes the writer's "Warning: "
// line. Formatted messages arrive whole, also past the short buffer the
// formatting starts with.
TEST(ReaderSink, WriterSinkPrintsLinesAndWarnings) {
    string_writer out;
    writer_sink messages(out);
    messages.line("as it is\n");
    messages.warning("one text");
    messages.format_line("%s %d\n", "line", 7);
    const std::string long_text(700, 'x');
    messages.format_warning("%s", long_text.c_str());
    EXPECT_EQ(out.written, "as it is\nWarning: one text\nline 7\nWarning: " + long_text + "\n");
}

}  // namespace
