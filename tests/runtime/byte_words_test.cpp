#include "runtime/byte_words.h"

#include <gtest/gtest.h>

#include <algorithm>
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

#if defined(__SSE2__)
// The mask over 1 to 64 bytes, for ends from 16 on, against the same look.
TEST(ByteWords, ControlMaskAgreesWithBytes) {
    std::unique_ptr<uint8_t[]> text(new uint8_t[90]);
    const uint8_t near_controls[] = {0, 0x1F, 0x7F, 0x20, 0x7E, 0x80};
    for (int64_t i = 0; i < 90; ++i) text[i] = i % 7 == 3 ? near_controls[i % 6] : static_cast<uint8_t>('a' + i % 5 * 0x1F);
    for (int64_t end = 16; end <= 90; ++end) {
        for (int64_t from = std::max<int64_t>(0, end - 64); from < end; ++from) {
            uint64_t expected = 0;
            for (int64_t i = from; i < end; ++i)
                if (text[i] < 0x20 || text[i] == 0x7F) expected |= uint64_t{1} << (i - from);
            ASSERT_EQ(control_mask_64(text.get(), from, end), expected) << "from " << from << " end " << end;
        }
    }
}
#endif

}  // namespace
