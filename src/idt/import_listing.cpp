#include "idt/import_listing.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>
#include <string_view>
#include <utility>

#include "idt/name_bytes.h"

namespace {

// A slot of the table of names seen: the hash, so that names are compared
// only when it agrees, and which kept entry holds the name, plus one (0 is
// a free slot). 32 bits each keep the table small; a DLL's deliveries are
// far fewer than 2^32.
struct name_slot {
    uint32_t hash;
    uint32_t entry;
};

// At most half full, so that probe runs stay short.
size_t table_size(size_t names) {
    size_t size = 16;
    while (size < names * 2) size *= 2;
    return size;
}

// The table of names seen, cleared in one sweep rather than slot by slot.
class name_table {
public:
    explicit name_table(size_t names)
        : mask_(table_size(names) - 1), slots_(new name_slot[mask_ + 1]()) {}
    // Open addressing with linear probing: the slot that holds name, or
    // the free one where it goes.
    name_slot& slot_of(const std::vector<import_entry>& kept, std::string_view name, uint32_t hash) {
        size_t at = hash & mask_;
        for (; slots_[at].entry != 0; at = (at + 1) & mask_)
            if (slots_[at].hash == hash && kept[slots_[at].entry - 1].name == name) break;
        return slots_[at];
    }
    // The first slot a hash looks at, asked for ahead of the look: a large
    // library's table is far larger than the nearest cache (win32-unsorted,
    // whose names come out of order).
    void fetch(uint32_t hash) const { __builtin_prefetch(&slots_[hash & mask_]); }

private:
    size_t mask_;
    std::unique_ptr<name_slot[]> slots_;
};

// The hashes of the next few names, worked out and their slots asked for
// before they are looked up.
constexpr size_t hashes_ahead = 8;

// Only the first delivery of each name stays, in delivery order. The kept
// entries move down over the dropped ones: a kept entry never stands past
// the one being looked at, so nothing unread is overwritten.
void keep_first_deliveries(std::vector<import_entry>& entries) {
    const size_t n = entries.size();
    name_table table(n);
    uint32_t ahead[hashes_ahead];
    for (size_t i = 0; i < std::min(n, hashes_ahead); ++i) table.fetch(ahead[i] = name_hash(entries[i].name));
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i) {
        const import_entry entry = entries[i];
        const uint32_t hash = ahead[i % hashes_ahead];
        if (i + hashes_ahead < n) table.fetch(ahead[i % hashes_ahead] = name_hash(entries[i + hashes_ahead].name));
        name_slot& slot = table.slot_of(entries, entry.name, hash);
        if (slot.entry != 0) continue;
        entries[kept++] = entry;
        slot = name_slot{hash, static_cast<uint32_t>(kept)};
    }
    entries.resize(kept);
}

// How many entries have each value of each byte of the ordinal: one pass
// counts for all four bytes.
struct ordinal_digit_counts {
    size_t of[4][256] = {};
};

void count_ordinal_digits(const std::vector<import_entry>& entries, ordinal_digit_counts& counts) {
    for (const import_entry& entry : entries)
        for (int byte = 0; byte < 4; ++byte) ++counts.of[byte][entry.ordinal >> (8 * byte) & 0xFF];
}

// One stable pass by one byte of the ordinal, given how many entries have
// each of its values.
void scatter_by_digit(const std::vector<import_entry>& from, std::vector<import_entry>& to, int byte,
                      const size_t (&count)[256]) {
    size_t starts[256];
    size_t next = 0;
    for (int digit = 0; digit < 256; ++digit) starts[digit] = next, next += count[digit];
    const int shift = 8 * byte;
    for (const import_entry& entry : from) to[starts[entry.ordinal >> shift & 0xFF]++] = entry;
}

// A stable radix sort, a byte of the ordinal per pass: ordinals are small
// numbers, so the passes over bytes that every entry shares are skipped.
// No bench row comes here, their ordinals spanning little more than their
// count, which the table below takes; the sort keeps a library of widely
// scattered ordinals linear too.
void sort_by_ordinal(std::vector<import_entry>& entries) {
    ordinal_digit_counts counts;
    count_ordinal_digits(entries, counts);
    std::vector<import_entry> scratch(entries.size());
    for (int byte = 0; byte < 4; ++byte) {
        const size_t(&count)[256] = counts.of[byte];
        if (std::find(count, count + 256, entries.size()) != count + 256) continue;
        scatter_by_digit(entries, scratch, byte, count);
        entries.swap(scratch);
    }
}

bool by_ordinal(const import_entry& a, const import_entry& b) { return a.ordinal < b.ordinal; }

// Of entries in ordinal order, the one per ordinal whose name sorts first,
// the earliest of equal names: names are compared only among the entries
// of one ordinal, which are few.
void keep_first_name_per_ordinal(std::vector<import_entry>& entries) {
    size_t written = 0;
    for (size_t run = 0, end = 0; run < entries.size(); run = end) {
        size_t first = run;
        for (end = run + 1; end < entries.size() && entries[end].ordinal == entries[run].ordinal; ++end)
            if (name_less(entries[end].name, entries[first].name)) first = end;
        entries[written++] = entries[first];
    }
    entries.resize(written);
}

// Ordinals that span little more than their count, as a library's mostly
// do, are listed through a table with a slot per ordinal of the span: one
// pass in delivery order fills it, keeping per ordinal the entry whose name
// sorts first (the earliest of equal names, as the stable sort keeps it),
// and one pass over it lists them: no sort for the scrambled ordinals of
// win32-shaped and win32-600k. False, doing nothing, for a wider span.
bool list_through_ordinal_table(std::vector<import_entry>& entries, uint32_t lowest, uint32_t highest) {
    const uint64_t span = uint64_t{highest} - lowest + 1;
    if (span > 2 * uint64_t{entries.size()} + 1024) return false;
    std::vector<uint32_t> kept(span);  // per ordinal: which entry, plus one; 0 for none
    size_t listed = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        uint32_t& slot = kept[entries[i].ordinal - lowest];
        if (slot == 0) ++listed;
        if (slot == 0 || name_less(entries[i].name, entries[slot - 1].name)) slot = static_cast<uint32_t>(i + 1);
    }
    std::vector<import_entry> in_order;
    in_order.reserve(listed);
    for (const uint32_t slot : kept)
        if (slot != 0) in_order.push_back(entries[slot - 1]);
    entries.swap(in_order);
    return true;
}

// The radix sort is stable, so at a shared ordinal an earlier entry wins a
// tie of equal names. Strictly ascending ordinals, the common case, are
// kept as they are (short, win32-unsorted, batch). The shape's bounds hold
// for any part of its entries.
void one_entry_per_ordinal(std::vector<import_entry>& entries, const delivery_shape& shape) {
    if (shape.ordinals_ascend) return;
    if (list_through_ordinal_table(entries, shape.lowest, shape.highest)) return;
    if (!std::is_sorted(entries.begin(), entries.end(), by_ordinal)) sort_by_ordinal(entries);
    keep_first_name_per_ordinal(entries);
}

// Strictly ascending names hold no name twice: names already in order, as
// libraries often list them (short, win32-shaped, win32-600k, batch), need
// no set to drop their repeats.
void list_own_deliveries(std::vector<import_entry>& entries, const delivery_shape& shape) {
    if (!shape.names_ascend && !shape.names_repeat) keep_first_deliveries(entries);
}

}  // namespace

delivery_shape shape_of(const std::vector<import_entry>& entries) {
    delivery_shape shape;
    for (size_t i = 0; i < entries.size(); ++i) shape.follow(i ? &entries[i - 1] : nullptr, entries[i]);
    return shape;
}

void list_by_ordinal(std::vector<import_entry>& entries, const delivery_shape& shape) {
    list_own_deliveries(entries, shape);
    one_entry_per_ordinal(entries, shape);
}

std::vector<import_entry> ordinal_listing(std::vector<import_entry> delivered) {
    list_by_ordinal(delivered, shape_of(delivered));
    return delivered;
}

std::vector<import_entry> ordinal_listing(const delivery_lists& deliveries) {
    std::vector<import_entry> entries;
    for (const delivery_list& list : deliveries) {
        delivery_shape shape = shape_of(*list.entries);
        shape.names_repeat = list.names_repeat;
        list_own_deliveries(*list.entries, shape);
        entries.insert(entries.end(), list.entries->begin(), list.entries->end());
    }
    one_entry_per_ordinal(entries, shape_of(entries));
    return entries;
}
