#include "runtime/byte_words.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

int64_t first_control_by_bytes(const uint8_t* bytes, int64_t from, int64_t size) {
    for (int64_t i = from; i < size; ++i)
        if (bytes[i] < 0x20 || bytes[i] == 0x7F) return i;
    return size;
}

// Every start and end over texts whose one control byte (or none) stands
// anywhere: the word loop, the shifted last word and the short tail must
// agree with a look at each byte, and nothing past size may count. Each
// text is copied to storage of exactly its size, so that a read past it
// shows under the sanitizers.
TEST(ByteWords, ControlSearchAgreesWithBytes) {
    const uint8_t controls[] = {0, '\n', '\r', 0x1F, 0x7F};
    for (int64_t size = 0; size <= 40; ++size) {
        for (int64_t mark = -1; mark < size; ++mark) {
            for (uint8_t control : controls) {
                std::unique_ptr<uint8_t[]> text(new uint8_t[size ? size : 1]);
                for (int64_t i = 0; i < size; ++i) text[i] = static_cast<uint8_t>(i == mark ? control : 'a' + i % 3 * 0x1F);
                for (int64_t from = 0; from <= size; ++from) {
                    SCOPED_TRACE(testing::Message() << "size " << size << " mark " << mark << " from " << from);
                    EXPECT_EQ(control_at_or_after(text.get(), from, size),
                              first_control_by_bytes(text.get(), from, size));
                }
                if (mark < 0) break;
            }
        }
    }
}

}  // namespace
