// Builds test inputs field by field in either byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using bytes = std::vector<uint8_t>;

struct writer {
    bytes out;
    bool big = false;

    writer& u8(uint8_t v) {
        out.push_back(v);
        return *this;
    }
    writer& u16(uint16_t v) {
        return big ? u8(static_cast<uint8_t>(v >> 8)).u8(static_cast<uint8_t>(v))
                   : u8(static_cast<uint8_t>(v)).u8(static_cast<uint8_t>(v >> 8));
    }
    writer& u32(uint32_t v) {
        return big ? u16(static_cast<uint16_t>(v >> 16)).u16(static_cast<uint16_t>(v))
                   : u16(static_cast<uint16_t>(v)).u16(static_cast<uint16_t>(v >> 16));
    }
    writer& raw(const bytes& b) {
        out.insert(out.end(), b.begin(), b.end());
        return *this;
    }
    writer& text(const std::string& s) {
        out.insert(out.end(), s.begin(), s.end());
        return *this;
    }
    writer& zeros(size_t n) {
        out.insert(out.end(), n, 0);
        return *this;
    }
};
