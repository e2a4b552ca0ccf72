// The object attributes report. The section is read into memory once and
// then walked with the bounded reader; every length, size and number in it
// is untrusted, so each step gets a reader of the bytes it may cover, and a
// value that points outside is clipped or ends the walk.
#include "elfdump/dump_attributes.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "elf/elf_format.h"
#include "runtime/buffers.h"
#include "runtime/byte_reader.h"
#include "runtime/format.h"
#include "runtime/input_file.h"
#include "runtime/messages.h"

namespace {

struct tag_name {
    int64_t tag;
    const char* name;
};

// The build attributes of the ABI for the Arm Architecture.
const tag_name aeabi_tag_names[] = {
    {0, "Tag_NULL"},
    {1, "Tag_File"},
    {2, "Tag_Section"},
    {3, "Tag_Symbol"},
    {4, "Tag_CPU_raw_name"},
    {5, "Tag_CPU_name"},
    {6, "Tag_CPU_arch"},
    {7, "Tag_CPU_arch_profile"},
    {8, "Tag_ARM_ISA_use"},
    {9, "Tag_THUMB_ISA_use"},
    {10, "Tag_FP_arch"},
    {11, "Tag_WMMX_arch"},
    {12, "Tag_NEON_arch"},
    {13, "Tag_PCS_config"},
    {14, "Tag_ABI_PCS_R9_use"},
    {15, "Tag_ABI_PCS_RW_data"},
    {16, "Tag_ABI_PCS_RO_data"},
    {17, "Tag_ABI_PCS_GOT_use"},
    {18, "Tag_ABI_PCS_wchar_t"},
    {19, "Tag_ABI_FP_rounding"},
    {20, "Tag_ABI_FP_denormal"},
    {21, "Tag_ABI_FP_exceptions"},
    {22, "Tag_ABI_FP_user_exceptions"},
    {23, "Tag_ABI_FP_number_model"},
    {24, "Tag_ABI_align_needed"},
    {25, "Tag_ABI_align_preserved"},
    {26, "Tag_ABI_enum_size"},
    {27, "Tag_ABI_HardFP_use"},
    {28, "Tag_ABI_VFP_args"},
    {29, "Tag_ABI_WMMX_args"},
    {30, "Tag_ABI_optimization_goals"},
    {31, "Tag_ABI_FP_optimization_goals"},
    {32, "Tag_compatibility"},
    {34, "Tag_CPU_unaligned_access"},
    {36, "Tag_FP_HP_extension"},
    {38, "Tag_ABI_FP_16bit_format"},
    {42, "Tag_MPextension_use"},
    {44, "Tag_DIV_use"},
    {46, "Tag_DSP_extension"},
    {50, "Tag_PAC_extension"},
    {52, "Tag_BTI_extension"},
    {64, "Tag_nodefaults"},
    {65, "Tag_also_compatible_with"},
    {66, "Tag_T2EE_use"},
    {67, "Tag_conformance"},
    {68, "Tag_Virtualization_use"},
    {72, "Tag_FramePointer_use"},
    {74, "Tag_BTI_use"},
    {76, "Tag_PACRET_use"},
};

constexpr uint64_t tag_compatibility = 32;
constexpr uint64_t tag_also_compatible_with = 65;
constexpr uint64_t tag_cpu_arch_profile = 7;

bool vendor_is(const char* vendor, const char* name) {
    return vendor && std::strcmp(vendor, name) == 0;
}

bool vendor_understood(const char* vendor) {
    return vendor_is(vendor, "aeabi") || vendor_is(vendor, "gnu") || vendor_is(vendor, "ARM");
}

// Whether a tag's value is a NUL-terminated string rather than a ULEB128.
// Tag_compatibility, which has a form of its own, is even and so never
// counts here.
bool string_valued(uint64_t tag, bool aeabi) {
    bool odd = (tag & 1) != 0;
    if (aeabi) return tag == 4 || tag == 5 || (tag > 32 && odd);
    return odd;
}

// The text up to the first NUL, or up to the end when there is none; the
// reader moves past the NUL (or to the end).
std::string read_attr_string(byte_reader& r) {
    const int64_t left = reader_left(r);
    if (r.failed || left <= 0) return std::string();
    const char* start = reinterpret_cast<const char*>(reader_here(r));
    const void* nul = std::memchr(start, 0, static_cast<size_t>(left));
    const int64_t length = nul ? static_cast<const char*>(nul) - start : left;
    reader_skip(r, nul ? length + 1 : length);
    return std::string(start, static_cast<size_t>(length));
}

// The bytes of r from its position up to offset `end` of r, as a reader of
// their own; empty when `end` is not past the position. The walk uses it
// for every bounded step, so no length read from the section can reach
// outside it.
byte_reader bytes_until(const byte_reader& r, int64_t end) {
    byte_reader rest = r;
    const int64_t stop = std::min(end, r.size);
    return reader_take(rest, stop > r.pos ? stop - r.pos : 0);
}

// Shows at most nine bytes at the position: enough to see where the broken
// number starts without dumping the rest of the section.
void show_wrong_uleb(const byte_reader& r) {
    const int64_t left = std::max<int64_t>(reader_left(r), 0);
    show_hex(reader_here(r), std::min<int64_t>(left, 9), "Wrong ULEB128 encoding\n");
}

// Prints the value of one attribute whose tag was just read. False when a
// number in it does not decode; the reader then stands at that number.
bool dump_attribute_value(uint64_t tag, byte_reader& r, const char* vendor) {
    bool aeabi = vendor_is(vendor, "aeabi");
    auto shown_tag = static_cast<int64_t>(tag);
    if (tag == tag_compatibility) {
        uint64_t flag = 0;
        if (!reader_uleb128(r, flag)) return false;
        std::string name = flag != 0 ? read_attr_string(r) : std::string();
        std::printf("  %s (=%d): flag: %" PRId64 ", vendor: \"%s\"\n", "Tag_compatibility", 32,
                    static_cast<int64_t>(flag), name.c_str());
        return true;
    }
    if (tag == tag_also_compatible_with && aeabi) {
        byte_reader value = r;
        const int64_t start = r.pos;
        std::string text = read_attr_string(r);
        dump_also_compatible_with(reader_take(value, text.empty() ? 0 : r.pos - start), vendor);
        return true;
    }
    if (string_valued(tag, aeabi)) {
        std::string text = read_attr_string(r);
        std::printf("  %s (=%" PRId64 "): \"%s\"\n", attribute_tag_name(shown_tag, vendor),
                    shown_tag, text.c_str());
        return true;
    }
    uint64_t value = 0;
    if (!reader_uleb128(r, value)) return false;
    if (aeabi && tag == tag_cpu_arch_profile && value >= 33 && value <= 126) {
        std::printf("  %s (=%" PRId64 "): '%c'\n", attribute_tag_name(shown_tag, vendor), shown_tag,
                    static_cast<int>(value));
    } else {
        std::printf("  %s (=%" PRId64 "): %" PRId64 "\n", attribute_tag_name(shown_tag, vendor),
                    shown_tag, static_cast<int64_t>(value));
    }
    return true;
}

// The end, as an offset of the section, of a record that starts at `start`
// and claims `length` bytes, clipped to the section; false when it would
// end before the reader's position, that is inside the fields already read.
bool record_end(int64_t start, uint64_t length, const byte_reader& section, int64_t& end) {
    if (length < static_cast<uint64_t>(section.pos - start)) return false;
    const bool clipped = length > static_cast<uint64_t>(section.size - start);
    end = clipped ? section.size : start + static_cast<int64_t>(length);
    return true;
}

// A section or symbol index list ending with 0, from the sub-subsection's
// bytes in `list`. False when a number does not decode, which ends the
// whole walk; the bytes shown then run on to the section's end.
bool dump_index_list(byte_reader& list, const byte_reader& section) {
    while (reader_left(list) > 0) {
        uint64_t index = 0;
        if (!reader_uleb128(list, index)) {
            byte_reader at = section;
            reader_skip(at, list.pos);
            show_wrong_uleb(at);
            return false;
        }
        if (index == 0) {
            std::printf("\n");
            return true;
        }
        std::printf(" %" PRId64, static_cast<int64_t>(index));
    }
    return true;
}

// The first sub-subsection of a vendor subsection, at the section reader's
// position. Its tag and the bytes its size claims may run past the vendor
// subsection, up to the section's end; its size field may not. False when
// the walk has to stop.
bool dump_first_subsubsection(byte_reader& w, int64_t subsection_end, const char* vendor) {
    const int64_t tag_at = w.pos;
    uint64_t tag = 0;
    if (!reader_uleb128(w, tag)) {
        show_wrong_uleb(w);
        return false;
    }
    byte_reader size_field = bytes_until(w, subsection_end);
    uint32_t size = read_attr_u32(size_field);
    reader_skip(w, size_field.pos);
    // The size counts from the tag, so a size smaller than the tag and the
    // size field would end inside them.
    int64_t sub_end = 0;
    if (!record_end(tag_at, size, w, sub_end)) return false;
    byte_reader body = bytes_until(w, sub_end);
    auto shown_size = static_cast<int32_t>(size);
    switch (tag) {
    case 1:
        std::printf("File attributes (%" PRId32 " bytes)\n", shown_size);
        break;
    case 2:
        std::printf("Section attributes (%" PRId32 " bytes)\n", shown_size);
        std::printf("  Section indexes:\n");
        if (!dump_index_list(body, w)) return false;
        break;
    case 3:
        std::printf("Symbol attributes (%" PRId32 " bytes)\n", shown_size);
        std::printf("  Symbol indexes:\n");
        if (!dump_index_list(body, w)) return false;
        break;
    default:
        show_hex(reader_here(body), reader_left(body),
                 "Unknown top-level aeabi tag (%" PRId64 "). Subsection data:\n",
                 static_cast<int64_t>(tag));
        return true;
    }
    dump_attribute_list(body, vendor);
    return true;
}

// One vendor subsection at the section reader's position. False when the
// walk has to stop.
bool dump_vendor_subsection(byte_reader& w) {
    const int64_t length_at = w.pos;
    uint32_t length = read_attr_u32(w);
    int64_t subsection_end = 0;
    if (!record_end(length_at, length, w, subsection_end)) return false;
    byte_reader name = bytes_until(w, subsection_end);
    std::string vendor = read_attr_string(name);
    reader_skip(w, name.pos);
    std::printf("Attribute section: %s (%" PRId32 " bytes)\n", vendor.c_str(),
                static_cast<int32_t>(length));
    if (!vendor_understood(vendor.c_str())) {
        const byte_reader data = bytes_until(w, subsection_end);
        show_hex(reader_here(data), reader_left(data), "Unknown vendor. Section data:\n");
    } else if (!dump_first_subsubsection(w, subsection_end, vendor.c_str())) {
        return false;
    }
    // Only the first sub-subsection is listed; the rest of the vendor
    // subsection is skipped.
    reader_seek(w, subsection_end);
    return reader_left(w) > 0;
}

void dump_attribute_bytes(const uint8_t* data, uint32_t size, bool big_endian) {
    byte_reader w = make_reader(data, size, big_endian);
    uint8_t version = 0;
    if (reader_left(w) > 0) version = reader_u8(w);
    if (version != 'A')
        std::printf("Warning! Format version is '%c' (expected 'A')\n", static_cast<int>(version));
    while (reader_left(w) > 0 && dump_vendor_subsection(w)) {
    }
}

// The bytes of the image from `offset` on; the section must already fit.
void read_and_dump(elf_context& ctx, uint32_t offset, uint32_t size) {
    grow_array<uint8_t> buffer;
    array_resize(buffer, size);
    if (!elf_seek(ctx, offset)) {
        report_warning("Truncated file.");
        return;
    }
    if (linput_read(ctx.input, buffer.data, size) != static_cast<int64_t>(size)) {
        report_warning("File error when trying to read attributes section");
        return;
    }
    dump_attribute_bytes(buffer.data, size, ctx.e_ident[ei_data] == elfdata2msb);
}

}  // namespace

uint32_t read_attr_u32(byte_reader& r) {
    uint8_t field[4] = {};
    const int64_t n = std::min<int64_t>(std::max<int64_t>(reader_left(r), 0), sizeof field);
    if (!r.failed && n > 0) std::memcpy(field, reader_here(r), static_cast<size_t>(n));
    reader_skip(r, n);
    byte_reader value = make_reader(field, sizeof field, r.big_endian);
    return reader_u32(value);
}

const char* attribute_tag_name(int64_t tag, const char* vendor) {
    if (!vendor_is(vendor, "aeabi")) return tag == 32 ? "Tag_compatibility" : "Unknown tag";
    for (const tag_name& row : aeabi_tag_names)
        if (row.tag == tag) return row.name;
    return "Unknown tag";
}

void dump_also_compatible_with(byte_reader bytes, const char* vendor) {
    byte_reader after_tag = bytes;
    uint64_t raw = 0;
    bool decoded = reader_uleb128(after_tag, raw);
    int64_t inner = decoded ? static_cast<int64_t>(raw) : -1;
    std::printf("  %s (=%d): %s (=%" PRId64 ") ", attribute_tag_name(65, vendor), 65,
                attribute_tag_name(inner, vendor), inner);
    // A tag that did not decode is shown as -1, which counts as an odd tag
    // above 32: its bytes are shown as text.
    if (!decoded || string_valued(raw, vendor_is(vendor, "aeabi"))) {
        byte_reader text = decoded ? after_tag : bytes;
        std::printf("%s\n", read_attr_string(text).c_str());
        return;
    }
    uint64_t value = 0;
    const bool value_decoded = reader_uleb128(after_tag, value);
    std::printf("%" PRId64 "\n", value_decoded ? static_cast<int64_t>(value) : -1);
}

void dump_attribute_list(byte_reader& list, const char* vendor) {
    while (reader_left(list) > 0) {
        uint64_t tag = 0;
        if (!reader_uleb128(list, tag) || !dump_attribute_value(tag, list, vendor)) {
            show_wrong_uleb(list);
            return;
        }
    }
}

void dump_attributes_section(elf_context& ctx, uint32_t offset, uint32_t size) {
    if (offset == 0 || size == 0) return;
    std::printf("\nOBJECT ATTRIBUTES\n\nSection size %" PRId32 "\n", static_cast<int32_t>(size));
    uint64_t image_size = ctx.image_size();
    if (uint64_t{offset} + size > image_size) {
        if (image_size <= offset) {
            std::printf("Warning: attribute section is past file end (%" PRIu32 ")\n", offset);
            return;
        }
        size = static_cast<uint32_t>(image_size - offset);
        std::printf("Warning: attribute section runs past file end; truncating to %zu bytes.\n",
                    static_cast<size_t>(size));
    }
    elf_position_guard guard(ctx);
    read_and_dump(ctx, offset, size);
}
