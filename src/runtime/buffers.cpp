// Allocation, the growth rule shared by every growable array, the string
// operations built on it, bounded copies and LEB128 numbers.
#include "runtime/buffers.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/error_text.h"
#include "runtime/failure.h"

namespace {

constexpr uint64_t max_u64 = ~uint64_t{0};
// Blocks this large are refused before the allocator is asked, so that a
// byte size never reaches the range where signed sizes turn negative.
constexpr uint64_t max_block_bytes = (uint64_t{1} << 63) - 1;

[[noreturn]] void throw_allocation_failure() { throw allocation_failure(); }

// The chosen element count: the larger of need and twice the capacity,
// backing off to need alone when the doubled count has no byte size.
uint64_t grown_count(uint64_t capacity, uint64_t need, uint64_t element_size) {
    // Saturate rather than wrap: a wrapped double would look small.
    uint64_t twice = capacity > max_u64 / 2 ? max_u64 : capacity * 2;
    uint64_t n = need > twice ? need : twice;
    if (element_size != 0 && n != 0 && n > max_u64 / element_size) {
        if (need >= twice || need > max_u64 / element_size) throw_allocation_failure();
        n = need;
    }
    return n;
}

// True when p points into the block [data, data + size).
bool points_into(const void* p, const void* data, uint64_t size) {
    auto at = reinterpret_cast<uintptr_t>(p);
    auto base = reinterpret_cast<uintptr_t>(data);
    return data && at >= base && at - base < size;
}

// Offset of the terminator, where the next text byte goes.
uint64_t end_of_text(uint64_t count) { return count ? count - 1 : 0; }

}  // namespace

void* mem_alloc(int64_t size) {
    if (size == 0) return nullptr;
    if (size < 0) {
        errno = ENOMEM;
        set_last_error_code(error_system);
        return nullptr;
    }
    void* block = std::malloc(static_cast<size_t>(size));
    if (!block) set_last_error_code(error_system);
    return block;
}

void mem_free(void* block) { std::free(block); }

void* grow_storage(uint64_t* capacity, void* data, uint64_t need, uint64_t element_size) {
    if (!capacity) raise_internal_error(internal_null_capacity);
    uint64_t n = grown_count(*capacity, need, element_size);
    uint64_t bytes = n * element_size;
    if (bytes >= max_block_bytes) throw_allocation_failure();
    // A zero-byte block cannot hold anything. The old block stays with its
    // owner, which frees it, so no record is left pointing at freed memory.
    if (bytes == 0) throw_allocation_failure();
    void* block = std::realloc(data, static_cast<size_t>(bytes));
    if (!block) {
        set_last_error_code(error_system);
        throw_allocation_failure();
    }
    *capacity = n;
    return block;
}

char* string_assign(grow_string& s, const char* bytes, int64_t n) {
    check_size(n);
    uint64_t length = static_cast<uint64_t>(n);
    // The source may be the string's own text; keep it as an offset so a
    // moved block does not leave it dangling.
    bool own = points_into(bytes, s.data, s.capacity);
    uint64_t offset = own ? static_cast<uint64_t>(bytes - s.data) : 0;
    array_reserve(s, length + 1);
    if (own) bytes = s.data + offset;
    if (length) std::memmove(s.data, bytes, length);
    s.data[length] = 0;
    s.count = length + 1;
    return s.data;
}

void wstring_push_unit(grow_wstring& s, char16_t unit) {
    uint64_t at = end_of_text(s.count);
    array_reserve(s, at + 2);
    s.data[at] = unit;
    s.data[at + 1] = 0;
    s.count = at + 2;
}

char* copy_bounded_end(char* dest, const char* src, int64_t size) {
    check_size(size);
    if (size == 0) raise_internal_error(internal_empty_destination);
    // Names are copied for every member of a library: the length is found
    // with one search that stops at the terminator or the room left.
    const void* zero = std::memchr(src, 0, static_cast<size_t>(size - 1));
    size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - src)
                         : static_cast<size_t>(size - 1);
    std::memmove(dest, src, length);
    dest[length] = 0;
    return dest + length;
}

char* copy_bounded(char* dest, const char* src, int64_t size) {
    copy_bounded_end(dest, src, size);
    return dest;
}

char* append_bounded(char* dest, const char* src, int64_t size) {
    check_size(size);
    if (size == 0) raise_internal_error(internal_empty_destination);
    // Look for the terminator only inside the buffer: a text that fills it
    // has no room left, and reading on would leave the buffer.
    void* end = std::memchr(dest, 0, static_cast<size_t>(size));
    if (!end) raise_internal_error(internal_empty_destination);
    char* at = static_cast<char*>(end);
    copy_bounded_end(at, src, size - (at - dest));
    return dest;
}

namespace {

// Stores the low bits of value at dest according to width.
void store_leb128(void* dest, int width, uint64_t value) {
    if (width == 16) {
        auto v = static_cast<uint16_t>(value);
        std::memcpy(dest, &v, sizeof v);
    } else if (width == 32) {
        auto v = static_cast<uint32_t>(value);
        std::memcpy(dest, &v, sizeof v);
    } else if (width == 64) {
        std::memcpy(dest, &value, sizeof value);
    } else {
        raise_internal_error(internal_bad_leb128_width);
    }
}

// Whether the payload of a byte fits in the budget bits the width has left.
// Unsigned: the bits above the budget must be clear. The last byte of a
// signed number: its top bits only extend the sign, so the bits from the
// width's own sign bit (budget - 1) up to bit 6 must all be equal. Testing
// bit 6 alone would refuse every negative number that needs this byte
// (such as the 32-bit minimum, 80 80 80 80 78) and accept positive ones
// that overflow the width.
bool leb128_payload_fits(uint8_t payload, int64_t budget, bool sign_byte) {
    if (budget >= 7) return true;
    if (sign_byte) {
        int64_t sign_bit = budget > 0 ? budget - 1 : 0;
        unsigned extension = 0x7Fu & ~((1u << sign_bit) - 1);
        unsigned bits = payload & extension;
        return bits == 0 || bits == extension;
    }
    unsigned allowed = budget > 0 ? (1u << budget) - 1 : 0;
    return (payload & ~allowed) == 0;
}

}  // namespace

bool read_leb128(void* dest, int width, bool is_signed, const uint8_t** cursor, const uint8_t* end) {
    uint64_t value = 0;
    // 64-bit so that a wide width over a long buffer cannot overflow them.
    int64_t shift = 0;
    int64_t budget = width;
    for (const uint8_t* p = *cursor; p < end;) {
        uint8_t b = *p++;
        uint8_t payload = b & 0x7F;
        bool last = (b & 0x80) == 0;
        if (!leb128_payload_fits(payload, budget, is_signed && last)) return false;
        // Widths past 64 have no more room in the value; such bits are lost.
        if (shift < 64) value |= uint64_t{payload} << shift;
        shift += 7;
        budget -= 7;
        if (last) {
            if (is_signed && (b & 0x40) && shift < 64) value |= max_u64 << shift;
            if (dest) store_leb128(dest, width, value);
            *cursor = p;
            return true;
        }
        if (shift >= width) return false;
    }
    return false;
}
