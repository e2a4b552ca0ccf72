#include "idt/import_registry.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "idt/name_bytes.h"
#include "runtime/buffers.h"
#include "runtime/byte_words.h"
#include "runtime/format.h"

namespace {

// The fastcall prefix '@' counts the two register arguments (8 bytes) that
// the suffix includes but the stack does not carry.
constexpr int32_t register_argument_bytes = 8;

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// A suffix too large for 32 bits stays at the largest value rather than
// wrapping: a wrapped value could turn negative, or become the -1 that
// means "no Pascal value".
int32_t decimal_value(std::string_view digits) {
    int64_t value = 0;
    for (char digit : digits) {
        value = value * 10 + (digit - '0');
        if (value > INT32_MAX) return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

// A line end in a name would forge lines of the .idt file, and other
// control characters have no business in a DLL or symbol name either.
bool holds_control_character(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto size = static_cast<int64_t>(text.size());
    return control_at_or_after(bytes, 0, size) < size;
}

// Where the "@digits" suffix starts (at its '@'), or npos: one pass back
// over the trailing digits, which equals finding the last '@' and checking
// that only digits follow it. A name of eight bytes or more has its last
// eight looked at as one word, its last byte the highest: the highest byte
// that is no digit ends the run of digits, and is the '@' or not. Every
// second name of the win32-shaped, win32-600k and win32-unsorted bench
// rows carries a suffix, and every name is asked.
size_t pascal_suffix_at(std::string_view name) {
    size_t start = name.size();
    if (start >= 8) {
        const uint64_t word = little_word(name.data() + start - 8);
        if (const uint64_t found = non_digit_bytes(word)) {
            const int last_non_digit = highest_byte_index(found);
            if (last_non_digit == 7 || static_cast<char>(word >> (8 * last_non_digit)) != '@')
                return std::string_view::npos;
            return start - 8 + static_cast<size_t>(last_non_digit);
        }
        start -= 8;
    }
    while (start > 0 && is_ascii_digit(name[start - 1])) --start;
    if (start == name.size() || start == 0 || name[start - 1] != '@') return std::string_view::npos;
    return start - 1;
}

// The undecorated name as a view into the symbol name.
std::string_view undecorated_view(std::string_view symbol, int32_t& pascal) {
    const char first = symbol.empty() ? '\0' : symbol[0];
    std::string_view name = symbol;
    if (first == '_' || first == '@') name.remove_prefix(1);
    pascal = -1;
    const size_t at = pascal_suffix_at(name);
    if (at == std::string_view::npos) return name;
    pascal = decimal_value(name.substr(at + 1));
    name = name.substr(0, std::min(at, max_name_length));
    if (first == '@') pascal = std::max(pascal - register_argument_bytes, int32_t{0});
    return name;
}

// A DLL's first block holds a few records; each later one doubles, up to
// the largest, so that a DLL of few imports takes little of a slab (the
// batch bench row's, of 20) and a large one few blocks (win32-600k's).
constexpr size_t first_block_size = 512;
constexpr size_t largest_block_size = 64 * 1024;

// ordinal, Pascal value, name length: each 32 bits, before the name.
constexpr size_t record_header_size = 12;

void put_u32(char* at, uint32_t value) { std::memcpy(at, &value, sizeof value); }
uint32_t get_u32(const char* at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

dll_imports& imports_of(import_registry& registry, std::string_view dll) {
    auto at = registry.dlls.lower_bound(dll);
    if (at == registry.dlls.end() || at->first != dll)
        at = registry.dlls.emplace_hint(at, std::string(dll), dll_imports{});
    registry.last = at;
    return at->second;
}

// The line shows what came, cut where the text would end as a C string.
// Refusals are rare: kept out of line, they leave the common path lean
// (every import of every bench row but elf passes it).
[[gnu::noinline]] void trace_refused(import_registry& registry, std::string_view dll,
                                     std::string_view symbol, uint32_t ordinal) {
    import_refusals& refused = registry.refused;
    ++(dll.empty() ? refused.no_dll_name : symbol.empty() ? refused.no_symbol_name : refused.ordinal_zero);
    output_writer& out = registry.out;
    dll = dll.substr(0, dll.find('\0'));
    symbol = symbol.substr(0, symbol.find('\0'));
    char number[12];
    const char* end = std::to_chars(number, number + sizeof number, static_cast<int32_t>(ordinal)).ptr;
    out.text({"out_idt_symbol(", dll, ", ", symbol, ", ", std::string_view(number, end - number), ")\n"});
}

[[gnu::noinline]] void warn_control_character(import_registry& registry, std::string_view dll,
                                              uint32_t ordinal) {
    ++registry.refused.control_character;
    char text[96];
    format_into(text, sizeof text, "import by ordinal %u ignored: its name holds a control character",
                ordinal);
    registry.out.warning_about(dll, text);
}

}  // namespace

void import_registry::add(std::string_view dll, std::string_view symbol, uint32_t ordinal,
                          bool raw) {
    record(dll, symbol, ordinal, raw, false);
}

void import_registry::add_plain(std::string_view dll, std::string_view symbol, uint32_t ordinal,
                                bool raw) {
    record(dll, symbol, ordinal, raw, true);
}

void import_registry::record(std::string_view dll, std::string_view symbol, uint32_t ordinal,
                             bool raw, bool names_plain) {
    // Imports by name arrive with ordinal 0.
    if (dll.empty() || symbol.empty() || ordinal == 0) return trace_refused(*this, dll, symbol, ordinal);
    // The last DLL's name was looked at when it came first. Libraries give
    // a DLL's imports one after the other (short, win32-600k), so most
    // deliveries need neither that look nor a lookup in the map.
    const bool same_dll = last != dlls.end() && name_equal(last->first, dll);
    if (!names_plain && ((!same_dll && holds_control_character(dll)) || holds_control_character(symbol)))
        return warn_control_character(*this, dll, ordinal);
    int32_t pascal = -1;
    std::string_view name = raw ? symbol : undecorated_view(symbol, pascal);
    dll_imports& imports = same_dll ? last->second : imports_of(*this, dll);
    imports.append(store, name, ordinal, pascal);
}

void import_registry::add_export(std::string_view dll, std::string_view name, uint32_t ordinal,
                                 int32_t pascal) {
    dll_imports& imports = imports_of(*this, dll);
    imports.let_names_repeat();
    imports.append(store, name, ordinal, pascal);
}

// Inlined into each caller: every import of every library passes here (the
// short and win32-600k bench rows), and with a second and third caller
// the compiler left it out of line, some 50 instructions more an import.
[[gnu::always_inline]] inline void dll_imports::append(record_store& store, std::string_view name,
                                                       uint32_t ordinal, int32_t pascal) {
    // A name that a 32-bit length cannot hold could never be stored either.
    if (name.size() > UINT32_MAX - record_header_size) throw allocation_failure();
    const size_t n = record_header_size + name.size();
    if (room_ < n) {
        const size_t last = blocks_.empty() ? 0 : blocks_.back().used + room_;
        const size_t size = std::max(std::min(std::max(last * 2, first_block_size), largest_block_size), n);
        blocks_.push_back(block{store.take(size), 0});
        room_ = size;
    }
    block& last = blocks_.back();
    char* at = last.bytes + last.used;
    put_u32(at, ordinal);
    put_u32(at + 4, static_cast<uint32_t>(pascal));
    put_u32(at + 8, static_cast<uint32_t>(name.size()));
    if (!name.empty()) std::memcpy(at + record_header_size, name.data(), name.size());
    last.used += n;
    room_ -= n;
    ++count_;
}

// Each entry is written field by field where it stays: built whole first
// and then copied, it would be read back before its stores had landed.
delivery_shape dll_imports::entries(std::vector<import_entry>& out) const {
    delivery_shape shape;
    shape.names_repeat = names_repeat_;
    const size_t first = out.size();
    out.resize(first + count_);
    import_entry* entry = out.data() + first;
    for (const block& b : blocks_) {
        for (size_t at = 0; at < b.used; ++entry) {
            const char* record = b.bytes + at;
            const uint32_t length = get_u32(record + 8);
            entry->name = std::string_view(record + record_header_size, length);
            entry->ordinal = get_u32(record);
            entry->pascal = static_cast<int32_t>(get_u32(record + 4));
            shape.follow(entry > out.data() + first ? entry - 1 : nullptr, *entry);
            at += record_header_size + length;
        }
    }
    return shape;
}

void dll_imports::set_pascal(const import_entry& entry, int32_t pascal) {
    // The name lies right after its record's header, in the store's
    // memory, which the registry owns and may write.
    char* record = const_cast<char*>(entry.name.data()) - record_header_size;
    put_u32(record + 4, static_cast<uint32_t>(pascal));
}

namespace {

// A name, or where names repeat a name at one ordinal.
struct held_key {
    std::string_view name;
    uint32_t ordinal;
    bool operator==(const held_key& other) const { return ordinal == other.ordinal && name == other.name; }
};

struct held_key_hash {
    size_t operator()(const held_key& key) const {
        return std::hash<std::string_view>()(key.name) ^ (static_cast<size_t>(key.ordinal) * 0x9E3779B97F4A7C15u);
    }
};

}  // namespace

void import_registry_absorb(import_registry& into, const import_registry& from) {
    std::vector<import_entry> held, given;
    for (const auto& [dll, imports] : from.dlls) {
        dll_imports& target = into.dlls[dll];
        held.clear();
        given.clear();
        target.entries(held);
        imports.entries(given);
        // Where names repeat (export tables), each name at each ordinal
        // stands; otherwise the first delivery of a name.
        if (imports.names_repeat()) target.let_names_repeat();
        const bool by_ordinal = target.names_repeat();
        std::unordered_map<held_key, const import_entry*, held_key_hash> first;
        first.reserve(held.size());
        for (const import_entry& entry : held)
            first.emplace(held_key{entry.name, by_ordinal ? entry.ordinal : 0}, &entry);
        for (const import_entry& entry : given) {
            const auto found = first.find(held_key{entry.name, by_ordinal ? entry.ordinal : 0});
            if (found == first.end()) {
                target.append(into.store, entry.name, entry.ordinal, entry.pascal);
                continue;
            }
            const import_entry& earlier = *found->second;
            if (earlier.ordinal == entry.ordinal && earlier.pascal < 0 && entry.pascal >= 0)
                dll_imports::set_pascal(earlier, entry.pascal);
        }
    }
    into.last = into.dlls.end();
}

void delivery_shape::follow(const import_entry* previous, const import_entry& entry) {
    lowest = std::min(lowest, entry.ordinal);
    highest = std::max(highest, entry.ordinal);
    if (!previous) return;
    if (ordinals_ascend && previous->ordinal >= entry.ordinal) ordinals_ascend = false;
    if (names_ascend && !name_less(previous->name, entry.name)) names_ascend = false;
}

void import_registry::clear() {
    dlls.clear();
    store.clear();
    last = dlls.end();
}
