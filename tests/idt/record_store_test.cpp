#include "idt/record_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

struct piece {
    char* at;
    size_t size;
    char fill;
};

// Pieces of the given sizes, each filled with a byte of its own once
// taken; all are then still there as written, none overlapping another.
void expect_pieces_keep(record_store& store, const std::vector<size_t>& sizes) {
    std::vector<piece> pieces;
    for (size_t i = 0; i < sizes.size(); ++i) {
        const piece p{store.take(sizes[i]), sizes[i], static_cast<char>('a' + i % 26)};
        ASSERT_NE(p.at, nullptr);
        std::memset(p.at, p.fill, p.size);
        pieces.push_back(p);
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
        const piece& p = pieces[i];
        ASSERT_EQ(std::count(p.at, p.at + p.size, p.fill), static_cast<std::ptrdiff_t>(p.size)) << i;
    }
    std::sort(pieces.begin(), pieces.end(), [](const piece& a, const piece& b) { return a.at < b.at; });
    for (size_t i = 1; i < pieces.size(); ++i)
        ASSERT_LE(pieces[i - 1].at + pieces[i - 1].size, pieces[i].at) << i;
}

// Many small pieces fill slab after slab; pieces larger than the first
// slab (64 KiB), than a huge-page slab (4 MiB) and than the largest slab
// (32 MiB) get slabs of their own size, between small ones.
TEST(RecordStore, PiecesStayWhereTheyWereTaken) {
    record_store store;
    std::vector<size_t> sizes;
    for (size_t i = 0; i < 60000; ++i) sizes.push_back(1 + i % 97);
    sizes.insert(sizes.begin() + 10, size_t{300} * 1024);
    sizes.insert(sizes.begin() + 20000, size_t{5} << 20);
    sizes.insert(sizes.begin() + 40000, (size_t{40} << 20) + 1);
    expect_pieces_keep(store, sizes);
}

// A cleared store gives its slabs back and serves again from the start.
TEST(RecordStore, ClearedStoreServesAgain) {
    record_store store;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        expect_pieces_keep(store, {1, 64 * 1024, 1, 200 * 1024, 7});
        store.clear();
    }
    store.clear();  // twice is harmless
    expect_pieces_keep(store, {12});
}

}  // namespace
