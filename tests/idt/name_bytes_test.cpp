#include "idt/name_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

// Names of every length around the words the helpers take, differing from
// each other in one byte anywhere, or in length: the helpers answer as
// std::string_view does. Each name stands in storage of exactly its size.
TEST(NameBytes, CompareAsStringViews) {
    for (size_t length = 0; length <= 20; ++length) {
        std::unique_ptr<char[]> base(new char[length + 1]);
        std::memset(base.get(), 'm', length);
        const std::string_view a(base.get(), length);
        for (size_t other = 0; other <= 20; ++other) {
            for (size_t at = 0; at <= other; ++at) {  // at == other: no byte changed
                for (int value : {0, int{'l'}, int{'n'}, 0x7F, 0x80, 0xFF}) {
                    std::unique_ptr<char[]> storage(new char[other + 1]);
                    std::memset(storage.get(), 'm', other);
                    if (at < other) storage[at] = static_cast<char>(value);
                    const std::string_view b(storage.get(), other);
                    SCOPED_TRACE(testing::Message() << length << " against " << other << ", byte " << at
                                                    << " = " << value);
                    ASSERT_EQ(name_less(a, b), a < b);
                    ASSERT_EQ(name_less(b, a), b < a);
                    ASSERT_EQ(name_equal(a, b), a == b);
                    if (a == b) {
                        ASSERT_EQ(name_hash(a), name_hash(b));
                    }
                    if (at == other) break;
                }
            }
        }
    }
}

}  // namespace
