#include "idt/import_listing.h"
#include "idt/name_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Entries over the names given; each delivery's index stands in its Pascal
// value, which tells deliveries of one name apart.
std::vector<import_entry> entries_of(const std::vector<std::string>& names, const std::vector<uint32_t>& ordinals) {
    std::vector<import_entry> entries;
    for (size_t i = 0; i < names.size(); ++i)
        entries.push_back(import_entry{names[i], ordinals[i], static_cast<int32_t>(i)});
    return entries;
}

// "name=ordinal#index" items, blank-separated.
std::string text_of(const std::vector<import_entry>& entries) {
    std::string text;
    for (const import_entry& entry : entries) {
        if (!text.empty()) text += ' ';
        text += std::string(entry.name) + "=" + std::to_string(entry.ordinal) + "#" + std::to_string(entry.pascal);
    }
    return text;
}

TEST(OrdinalListing, Table) {
    struct listing_case {
        const char* what;
        std::vector<std::string> names;
        std::vector<uint32_t> ordinals;
        const char* listed;  // name=ordinal#index of the delivery kept
    };
    const listing_case cases[] = {
        {"empty", {}, {}, ""},
        {"already sorted", {"a", "b", "c"}, {1, 2, 3}, "a=1#0 b=2#1 c=3#2"},
        {"ordinals put in order", {"a", "b", "c"}, {3, 1, 2}, "b=1#1 c=2#2 a=3#0"},
        {"a shared ordinal keeps the smallest name", {"b", "c", "a", "d"}, {5, 5, 5, 2}, "d=2#3 a=5#2"},
        {"names compare as unsigned bytes", {"\xC3\xA9", "z", "Z"}, {1, 1, 1}, "Z=1#2"},
        {"a prefix sorts first", {"ab", "a"}, {1, 1}, "a=1#1"},
        {"a repeated name keeps its first delivery", {"a", "a"}, {5, 3}, "a=5#0"},
        {"its later ordinal goes to another name", {"b", "a", "b"}, {5, 5, 3}, "a=5#1"},
        {"the empty name is a name", {"", "a", ""}, {2, 1, 1}, "a=1#1 =2#0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(text_of(ordinal_listing(entries_of(c.names, c.ordinals))), c.listed);
    }
}

// Deliveries of several DLL names, one list per name: "name=ordinal" items,
// blank-separated, with a '|' between the lists. The Pascal value of each
// delivery is its index over all the lists.
std::vector<std::vector<import_entry>> lists_of(const std::string& text, std::vector<std::string>& names) {
    std::vector<std::vector<import_entry>> lists(1);
    std::vector<uint32_t> ordinals;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find(' ', at), text.size());
        const std::string item = text.substr(at, end - at);
        at = end + 1;
        if (item == "|") { lists.emplace_back(); continue; }
        names.push_back(item.substr(0, item.find('=')));
        ordinals.push_back(static_cast<uint32_t>(std::stoul(item.substr(item.find('=') + 1))));
        lists.back().push_back(import_entry{{}, ordinals.back(), static_cast<int32_t>(names.size() - 1)});
    }
    for (auto& list : lists)
        for (import_entry& entry : list) entry.name = names[static_cast<size_t>(entry.pascal)];
    return lists;
}

TEST(MergedOrdinalListing, Table) {
    struct merge_case {
        const char* what;
        const char* delivered;  // the lists of lists_of
        const char* listed;     // name=ordinal#index of the delivery kept
    };
    const merge_case cases[] = {
        {"one name lists as alone", "b=2 a=1 b=3", "a=1#1 b=2#0"},
        {"ordinals of both names ascend", "a=1 c=3 | b=2", "a=1#0 b=2#2 c=3#1"},
        {"a shared ordinal keeps the smallest name", "b=5 | a=5 | c=5", "a=5#1"},
        {"the smallest even if a later name delivers it", "z=1 y=2 | a=2", "z=1#0 a=2#2"},
        {"a name under two names stands at both ordinals", "a=1 | a=2", "a=1#0 a=2#1"},
        {"each name keeps its own first delivery", "a=1 a=3 | a=2 a=4", "a=1#0 a=2#2"},
        {"at one ordinal the earlier name's delivery wins", "a=7 | a=7", "a=7#0"},
        {"an empty name lists nothing", "| a=1 |", "a=1#0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> names;
        std::vector<std::vector<import_entry>> lists = lists_of(c.delivered, names);
        delivery_lists deliveries;
        for (auto& list : lists) deliveries.push_back({&list, false});
        EXPECT_EQ(text_of(ordinal_listing(deliveries)), c.listed);
    }
}

// The listing by sorting: every name once, its first delivery, by a stable
// sort by name; then every ordinal once, by a stable sort by ordinal.
std::vector<import_entry> sorted_listing(std::vector<import_entry> entries) {
    auto by_name = [](const import_entry& a, const import_entry& b) { return a.name < b.name; };
    auto same_name = [](const import_entry& a, const import_entry& b) { return a.name == b.name; };
    auto by_ordinal = [](const import_entry& a, const import_entry& b) { return a.ordinal < b.ordinal; };
    auto same_ordinal = [](const import_entry& a, const import_entry& b) { return a.ordinal == b.ordinal; };
    std::stable_sort(entries.begin(), entries.end(), by_name);
    entries.erase(std::unique(entries.begin(), entries.end(), same_name), entries.end());
    std::stable_sort(entries.begin(), entries.end(), by_ordinal);
    entries.erase(std::unique(entries.begin(), entries.end(), same_ordinal), entries.end());
    return entries;
}

// Few letters and few ordinals, so that names repeat and ordinals are
// shared; ordinals past 255 and 65535 take the radix sort's later passes,
// and those near the top of 32 bits the table's last slots.
// Names are compared a word at a time: half of them are up to 18 bytes
// long, so that they differ in several bytes of a word, and past the first.
TEST(OrdinalListing, AgreesWithSorting) {
    std::mt19937 random(12345);
    const uint32_t ordinal_bases[] = {1, 250, 65530, 0xFFFFFFF0u};
    for (int round = 0; round < 3000; ++round) {
        const size_t count = random() % 24;
        std::vector<std::string> names(count);
        std::vector<uint32_t> ordinals(count);
        // Narrow spreads share ordinals and take the table by ordinal; wide
        // ones take the radix sort.
        const uint32_t base = ordinal_bases[round % 4],
                       spread = round % 8 < 4 ? 1 + random() % 12 : 2000 + random() % 100000;
        std::string long_names[3];
        for (std::string& name : long_names)
            for (size_t length = random() % 19; name.size() < length;) name += "ab\x80"[random() % 3];
        for (size_t i = 0; i < count; ++i) {
            names[i] = random() % 2 ? std::string(random() % 3, 'a') + static_cast<char>("ab\x80"[random() % 3])
                                    : long_names[random() % 3];
            ordinals[i] = base + random() % spread;
        }
        // Every third round lists its names once each and in order, as
        // libraries mostly do, which the listing takes a shorter way.
        if (round % 3 == 0) {
            std::sort(names.begin(), names.end());
            names.erase(std::unique(names.begin(), names.end()), names.end());
            ordinals.resize(names.size());
        }
        const std::vector<import_entry> delivered = entries_of(names, ordinals);
        ASSERT_EQ(text_of(ordinal_listing(delivered)), text_of(sorted_listing(delivered))) << "round " << round;
    }
}

// Names of a library often differ only in their last characters; the
// table of names seen takes the low bits of the hash as the slot, so those
// characters must reach them, or the table degrades into long probe runs.
TEST(NameHash, LastCharactersReachTheLowBits) {
    for (const char* prefix : {"F", "Func", "Function_of_a_long_name_"}) {
        SCOPED_TRACE(prefix);
        std::set<uint32_t> slots;
        char digits[8];
        for (int i = 0; i < 4096; ++i) {
            std::snprintf(digits, sizeof digits, "%06d", i);
            slots.insert(name_hash(std::string(prefix) + digits) & 0xFFF);
        }
        EXPECT_GT(slots.size(), 2048u);  // random slots would fill about 2,590
    }
}

}  // namespace
