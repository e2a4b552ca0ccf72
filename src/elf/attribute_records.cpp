// Decoding the build-attributes section. The section is in memory and is
// walked with the bounded reader; every length, size and number in it is
// untrusted, so each step gets a reader of the bytes it may cover, and a
// value that points outside is clipped or ends the walk.
#include "elf/attribute_records.h"

#include <algorithm>
#include <cstring>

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

attribute_record structure_record(attribute_record_kind kind, uint64_t number = 0) {
    attribute_record record;
    record.kind = kind;
    record.number = number;
    return record;
}

// The `count` bytes at the reader's position; they are never read past
// the reader's bytes, so a dump cannot show anything outside the section.
attribute_record hex_record(attribute_record_kind kind, const byte_reader& r, int64_t count) {
    attribute_record record = structure_record(kind);
    record.bytes = reader_here(r);
    record.count = count;
    return record;
}

// At most nine bytes at the position: enough to see where the broken
// number starts without dumping the rest of the section.
void add_wrong_uleb(const byte_reader& r, attribute_record_sink& out) {
    const int64_t left = std::max<int64_t>(reader_left(r), 0);
    out.take(hex_record(attr_wrong_uleb, r, std::min<int64_t>(left, 9)));
}

attribute_record attribute_of(attribute_value_kind value_kind, uint64_t tag, const char* vendor) {
    attribute_record record;
    record.value_kind = value_kind;
    record.tag = static_cast<int64_t>(tag);
    record.name = attribute_tag_name(record.tag, vendor);
    return record;
}

bool parse_compatibility(byte_reader& r, const char* vendor, attribute_record_sink& out) {
    uint64_t flag = 0;
    if (!reader_uleb128(r, flag)) return false;
    attribute_record record = attribute_of(attr_compatibility, tag_compatibility, vendor);
    record.number = flag;
    if (flag != 0) record.text = read_attr_string(r);
    out.take(record);
    return true;
}

// The value is a string whose bytes are those of another attribute.
void parse_also_compatible_value(byte_reader& r, const char* vendor, attribute_record_sink& out) {
    byte_reader value = r;
    const int64_t start = r.pos;
    const std::string text = read_attr_string(r);
    const int64_t length = text.empty() ? 0 : r.pos - start;
    out.take(parse_also_compatible_with(reader_take(value, length), vendor));
}

bool parse_number_value(uint64_t tag, byte_reader& r, const char* vendor,
                        attribute_record_sink& out) {
    uint64_t value = 0;
    if (!reader_uleb128(r, value)) return false;
    const bool shown_as_character = vendor_is(vendor, "aeabi") && tag == tag_cpu_arch_profile &&
                                    value >= 33 && value <= 126;
    attribute_record record =
        attribute_of(shown_as_character ? attr_character : attr_number, tag, vendor);
    record.number = value;
    out.take(record);
    return true;
}

// The value of one attribute whose tag was just read. False when a number
// in it does not decode; the reader then stands at that number.
bool parse_attribute_value(uint64_t tag, byte_reader& r, const char* vendor,
                           attribute_record_sink& out) {
    const bool aeabi = vendor_is(vendor, "aeabi");
    if (tag == tag_compatibility) return parse_compatibility(r, vendor, out);
    if (tag == tag_also_compatible_with && aeabi) {
        parse_also_compatible_value(r, vendor, out);
        return true;
    }
    if (!string_valued(tag, aeabi)) return parse_number_value(tag, r, vendor, out);
    attribute_record record = attribute_of(attr_string, tag, vendor);
    record.text = read_attr_string(r);
    out.take(record);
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
bool parse_index_list(byte_reader& list, const byte_reader& section, attribute_record_sink& out) {
    while (reader_left(list) > 0) {
        uint64_t index = 0;
        if (!reader_uleb128(list, index)) {
            byte_reader at = section;
            reader_skip(at, list.pos);
            add_wrong_uleb(at, out);
            return false;
        }
        out.take(structure_record(index == 0 ? attr_index_end : attr_index, index));
        if (index == 0) return true;
    }
    return true;
}

// The records of a sub-subsection whose body was found: its scope with
// any index list and its attributes, or the dump of an unknown tag. False
// when the walk has to stop.
bool parse_scope(uint64_t tag, uint32_t size, byte_reader& body, const byte_reader& section,
                 const char* vendor, attribute_record_sink& out) {
    if (tag < 1 || tag > 3) {
        attribute_record record = hex_record(attr_unknown_scope, body, reader_left(body));
        record.tag = static_cast<int64_t>(tag);
        out.take(record);
        return true;
    }
    attribute_record scope = structure_record(attr_scope, size);
    scope.tag = static_cast<int64_t>(tag);
    out.take(scope);
    if (tag != 1 && !parse_index_list(body, section, out)) return false;
    parse_attribute_list(body, vendor, out);
    return true;
}

// The first sub-subsection of a vendor subsection, at the section reader's
// position. Its tag and the bytes its size claims may run past the vendor
// subsection, up to the section's end; its size field may not. False when
// the walk has to stop.
bool parse_first_subsubsection(byte_reader& w, int64_t subsection_end, const char* vendor,
                               attribute_record_sink& out) {
    const int64_t tag_at = w.pos;
    uint64_t tag = 0;
    if (!reader_uleb128(w, tag)) {
        add_wrong_uleb(w, out);
        return false;
    }
    byte_reader size_field = bytes_until(w, subsection_end);
    const uint32_t size = read_attr_u32(size_field);
    reader_skip(w, size_field.pos);
    // The size counts from the tag, so a size smaller than the tag and the
    // size field would end inside them.
    int64_t sub_end = 0;
    if (!record_end(tag_at, size, w, sub_end)) return false;
    byte_reader body = bytes_until(w, sub_end);
    return parse_scope(tag, size, body, w, vendor, out);
}

// One vendor subsection at the section reader's position. False when the
// walk has to stop.
bool parse_vendor_subsection(byte_reader& w, attribute_record_sink& out) {
    const int64_t length_at = w.pos;
    const uint32_t length = read_attr_u32(w);
    int64_t subsection_end = 0;
    if (!record_end(length_at, length, w, subsection_end)) return false;
    byte_reader name = bytes_until(w, subsection_end);
    attribute_record vendor = structure_record(attr_vendor, length);
    vendor.text = read_attr_string(name);
    reader_skip(w, name.pos);
    out.take(vendor);
    if (!vendor_understood(vendor.text.c_str())) {
        const byte_reader data = bytes_until(w, subsection_end);
        out.take(hex_record(attr_unknown_vendor, data, reader_left(data)));
    } else if (!parse_first_subsubsection(w, subsection_end, vendor.text.c_str(), out)) {
        return false;
    }
    // Only the first sub-subsection is listed; the rest of the vendor
    // subsection is skipped.
    reader_seek(w, subsection_end);
    return reader_left(w) > 0;
}

}  // namespace

void parse_attribute_section(const uint8_t* data, uint32_t size, bool big_endian,
                             attribute_record_sink& records) {
    byte_reader w = make_reader(data, size, big_endian);
    uint8_t version = 0;
    if (reader_left(w) > 0) version = reader_u8(w);
    if (version != 'A') records.take(structure_record(attr_format_version, version));
    while (reader_left(w) > 0 && parse_vendor_subsection(w, records)) {
    }
}

void parse_attribute_list(byte_reader& list, const char* vendor, attribute_record_sink& records) {
    while (reader_left(list) > 0) {
        uint64_t tag = 0;
        if (!reader_uleb128(list, tag) || !parse_attribute_value(tag, list, vendor, records)) {
            add_wrong_uleb(list, records);
            return;
        }
    }
}

attribute_record parse_also_compatible_with(byte_reader bytes, const char* vendor) {
    attribute_record record = attribute_of(attr_also_number, tag_also_compatible_with, vendor);
    byte_reader after_tag = bytes;
    uint64_t raw = 0;
    const bool decoded = reader_uleb128(after_tag, raw);
    record.inner_tag = decoded ? static_cast<int64_t>(raw) : -1;
    record.inner_name = attribute_tag_name(record.inner_tag, vendor);
    // A tag that did not decode is shown as -1, which counts as an odd tag
    // above 32: its bytes are shown as text.
    if (!decoded || string_valued(raw, vendor_is(vendor, "aeabi"))) {
        byte_reader text = decoded ? after_tag : bytes;
        record.value_kind = attr_also_string;
        record.text = read_attr_string(text);
        return record;
    }
    uint64_t value = 0;
    record.number = reader_uleb128(after_tag, value) ? value : UINT64_MAX;  // -1 when shown
    return record;
}

const char* attribute_tag_name(int64_t tag, const char* vendor) {
    if (!vendor_is(vendor, "aeabi")) return tag == 32 ? "Tag_compatibility" : "Unknown tag";
    for (const tag_name& row : aeabi_tag_names)
        if (row.tag == tag) return row.name;
    return "Unknown tag";
}

uint32_t read_attr_u32(byte_reader& r) {
    uint8_t field[4] = {};
    const int64_t n = std::min<int64_t>(std::max<int64_t>(reader_left(r), 0), sizeof field);
    if (!r.failed && n > 0) std::memcpy(field, reader_here(r), static_cast<size_t>(n));
    reader_skip(r, n);
    byte_reader value = make_reader(field, sizeof field, r.big_endian);
    return reader_u32(value);
}
