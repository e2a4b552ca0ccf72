// The object attributes report. The section is read into memory once and
// then walked with a cursor and an end pointer; every length, size and
// number in it is untrusted, so each step is bounded by the end it belongs
// to and a value that points outside is clipped or ends the walk.
#include "elfdump/dump_attributes.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "elf/elf_format.h"
#include "runtime/buffers.h"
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

bool read_uleb(uint64_t& value, const uint8_t*& cursor, const uint8_t* end) {
    return read_leb128(&value, 64, false, &cursor, end);
}

// The text up to the first NUL before end, or up to end when there is
// none; the cursor moves past the NUL (or to end).
std::string read_attr_string(const uint8_t*& cursor, const uint8_t* end) {
    if (cursor >= end) return std::string();
    const uint8_t* start = cursor;
    const void* nul = std::memchr(start, 0, static_cast<size_t>(end - start));
    const uint8_t* stop = nul ? static_cast<const uint8_t*>(nul) : end;
    cursor = nul ? stop + 1 : end;
    return std::string(reinterpret_cast<const char*>(start), static_cast<size_t>(stop - start));
}

// Shows at most nine bytes at the cursor: enough to see where the broken
// number starts without dumping the rest of the section.
void show_wrong_uleb(const uint8_t* cursor, const uint8_t* end) {
    int64_t left = cursor < end ? end - cursor : 0;
    show_hex(cursor, left < 9 ? left : 9, "Wrong ULEB128 encoding\n");
}

// Prints the value of one attribute whose tag was just read. False when a
// number in it does not decode; the cursor then points at that number.
bool dump_attribute_value(uint64_t tag, const uint8_t*& c, const uint8_t* end, const char* vendor) {
    bool aeabi = vendor_is(vendor, "aeabi");
    auto shown_tag = static_cast<int64_t>(tag);
    if (tag == tag_compatibility) {
        uint64_t flag = 0;
        if (!read_uleb(flag, c, end)) return false;
        std::string name = flag != 0 ? read_attr_string(c, end) : std::string();
        std::printf("  %s (=%d): flag: %" PRId64 ", vendor: \"%s\"\n", "Tag_compatibility", 32,
                    static_cast<int64_t>(flag), name.c_str());
        return true;
    }
    if (tag == tag_also_compatible_with && aeabi) {
        const uint8_t* start = c;
        std::string text = read_attr_string(c, end);
        dump_also_compatible_with(start, text.empty() ? start : c, vendor);
        return true;
    }
    if (string_valued(tag, aeabi)) {
        std::string text = read_attr_string(c, end);
        std::printf("  %s (=%" PRId64 "): \"%s\"\n", attribute_tag_name(shown_tag, vendor),
                    shown_tag, text.c_str());
        return true;
    }
    uint64_t value = 0;
    if (!read_uleb(value, c, end)) return false;
    if (aeabi && tag == tag_cpu_arch_profile && value >= 33 && value <= 126) {
        std::printf("  %s (=%" PRId64 "): '%c'\n", attribute_tag_name(shown_tag, vendor), shown_tag,
                    static_cast<int>(value));
    } else {
        std::printf("  %s (=%" PRId64 "): %" PRId64 "\n", attribute_tag_name(shown_tag, vendor),
                    shown_tag, static_cast<int64_t>(value));
    }
    return true;
}

struct attr_walk {
    const uint8_t* c;
    const uint8_t* end;
    bool big_endian;
};

// The end of a record that starts at `start` and claims `length` bytes,
// clipped to `limit`; null when it would end before the cursor, that is
// inside the fields already read.
const uint8_t* record_end(const uint8_t* start, uint64_t length, const uint8_t* cursor,
                          const uint8_t* limit) {
    if (length < static_cast<uint64_t>(cursor - start)) return nullptr;
    if (length > static_cast<uint64_t>(limit - start)) return limit;
    return start + length;
}

// A section or symbol index list ending with 0. False when a number does
// not decode, which ends the whole walk.
bool dump_index_list(attr_walk& w, const uint8_t* list_end) {
    while (w.c < list_end) {
        uint64_t index = 0;
        if (!read_uleb(index, w.c, list_end)) {
            show_wrong_uleb(w.c, w.end);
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

// The first sub-subsection of a vendor subsection. False when the walk
// has to stop.
bool dump_first_subsubsection(attr_walk& w, const uint8_t* subsection_end, const char* vendor) {
    const uint8_t* tag_at = w.c;
    uint64_t tag = 0;
    if (!read_uleb(tag, w.c, w.end)) {
        show_wrong_uleb(w.c, w.end);
        return false;
    }
    uint32_t size = read_attr_u32(w.c, subsection_end, w.big_endian);
    // The size counts from the tag, so a size smaller than the tag and the
    // size field would end inside them.
    const uint8_t* sub_end = record_end(tag_at, size, w.c, w.end);
    if (!sub_end) return false;
    auto shown_size = static_cast<int32_t>(size);
    switch (tag) {
    case 1:
        std::printf("File attributes (%" PRId32 " bytes)\n", shown_size);
        break;
    case 2:
        std::printf("Section attributes (%" PRId32 " bytes)\n", shown_size);
        std::printf("  Section indexes:\n");
        if (!dump_index_list(w, sub_end)) return false;
        break;
    case 3:
        std::printf("Symbol attributes (%" PRId32 " bytes)\n", shown_size);
        std::printf("  Symbol indexes:\n");
        if (!dump_index_list(w, sub_end)) return false;
        break;
    default:
        show_hex(w.c, sub_end - w.c, "Unknown top-level aeabi tag (%" PRId64 "). Subsection data:\n",
                 static_cast<int64_t>(tag));
        return true;
    }
    dump_attribute_list(w.c, sub_end, vendor);
    return true;
}

// One vendor subsection. False when the walk has to stop.
bool dump_vendor_subsection(attr_walk& w) {
    const uint8_t* length_at = w.c;
    uint32_t length = read_attr_u32(w.c, w.end, w.big_endian);
    const uint8_t* subsection_end = record_end(length_at, length, w.c, w.end);
    if (!subsection_end) return false;
    std::string vendor = read_attr_string(w.c, subsection_end);
    std::printf("Attribute section: %s (%" PRId32 " bytes)\n", vendor.c_str(),
                static_cast<int32_t>(length));
    if (!vendor_understood(vendor.c_str())) {
        show_hex(w.c, subsection_end - w.c, "Unknown vendor. Section data:\n");
    } else if (!dump_first_subsubsection(w, subsection_end, vendor.c_str())) {
        return false;
    }
    // Only the first sub-subsection is listed; the rest of the vendor
    // subsection is skipped.
    w.c = subsection_end;
    return w.c < w.end;
}

void dump_attribute_bytes(const uint8_t* data, uint32_t size, bool big_endian) {
    attr_walk w{data, data + size, big_endian};
    uint8_t version = 0;
    if (w.c < w.end) version = *w.c++;
    if (version != 'A')
        std::printf("Warning! Format version is '%c' (expected 'A')\n", static_cast<int>(version));
    while (w.c < w.end && dump_vendor_subsection(w)) {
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

uint32_t read_attr_u32(const uint8_t*& cursor, const uint8_t* end, bool big_endian) {
    uint32_t b[4];
    for (uint32_t& byte : b) byte = cursor < end ? *cursor++ : 0;
    if (big_endian) return b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3];
    return b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24;
}

const char* attribute_tag_name(int64_t tag, const char* vendor) {
    if (!vendor_is(vendor, "aeabi")) return tag == 32 ? "Tag_compatibility" : "Unknown tag";
    for (const tag_name& row : aeabi_tag_names)
        if (row.tag == tag) return row.name;
    return "Unknown tag";
}

void dump_also_compatible_with(const uint8_t* bytes, const uint8_t* end, const char* vendor) {
    const uint8_t* c = bytes;
    uint64_t raw = 0;
    bool decoded = read_uleb(raw, c, end);
    int64_t inner = decoded ? static_cast<int64_t>(raw) : -1;
    std::printf("  %s (=%d): %s (=%" PRId64 ") ", attribute_tag_name(65, vendor), 65,
                attribute_tag_name(inner, vendor), inner);
    // A tag that did not decode is shown as -1, which counts as an odd tag
    // above 32: its bytes are shown as text.
    if (!decoded || string_valued(raw, vendor_is(vendor, "aeabi"))) {
        std::printf("%s\n", read_attr_string(c, end).c_str());
        return;
    }
    uint64_t value = 0;
    std::printf("%" PRId64 "\n", read_uleb(value, c, end) ? static_cast<int64_t>(value) : -1);
}

void dump_attribute_list(const uint8_t*& cursor, const uint8_t* end, const char* vendor) {
    while (cursor < end) {
        uint64_t tag = 0;
        if (!read_uleb(tag, cursor, end) || !dump_attribute_value(tag, cursor, end, vendor)) {
            show_wrong_uleb(cursor, end);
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
    uint64_t saved = elf_position(ctx);
    read_and_dump(ctx, offset, size);
    elf_seek(ctx, saved);
}
