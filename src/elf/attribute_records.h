// The records of a build-attributes section (ARM EABI or GNU): what its
// bytes say, decoded apart from how the object attributes report prints it.
// Records are handed over one by one as they are decoded: a section of a
// million two-byte attributes must not become a million records in memory.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/byte_reader.h"

enum attribute_record_kind : int {
    attr_format_version,  // number: the version byte, which is not 'A'
    attr_vendor,          // text: the vendor name; number: the subsection's length
    attr_unknown_vendor,  // bytes: the data of a vendor subsection not understood
    attr_scope,           // tag 1, 2 or 3 (file, section, symbol); number: its size
    attr_unknown_scope,   // tag: another top-level tag; bytes: its data
    attr_index,           // number: one entry of a section or symbol index list
    attr_index_end,       // the 0 that ends an index list
    attr_attribute,       // one attribute: tag, name and a value of value_kind
    attr_wrong_uleb,      // bytes: from a number that does not decode on
};

enum attribute_value_kind : int {
    attr_number,         // number
    attr_character,      // number, shown as the character it codes
    attr_string,         // text
    attr_compatibility,  // Tag_compatibility; number: the flag, text: the vendor
    // Tag_also_compatible_with, naming the attribute inner_tag with a
    // number (in number, -1 when it does not decode) or a text value.
    attr_also_number,
    attr_also_string,
};

struct attribute_record {
    attribute_record_kind kind = attr_attribute;
    attribute_value_kind value_kind = attr_number;
    int64_t tag = 0;  // -1: a tag that did not decode
    const char* name = "";
    int64_t inner_tag = 0;
    const char* inner_name = "";
    uint64_t number = 0;
    std::string text;
    // The bytes a hex-dump record shows: they point into the section's
    // bytes, which must outlive the record.
    const uint8_t* bytes = nullptr;
    int64_t count = 0;
};

class attribute_record_sink {
public:
    virtual void take(const attribute_record& record) = 0;

protected:
    ~attribute_record_sink() = default;
};

// Decodes the section's bytes in order: the format version, then every
// vendor subsection with its first sub-subsection. Every length, size and
// number is untrusted; one that points outside is clipped or ends the walk.
void parse_attribute_section(const uint8_t* data, uint32_t size, bool big_endian,
                             attribute_record_sink& records);

// The attributes from the reader's position to its end for the given
// vendor name, moving the position; stops with a wrong-ULEB128 record at
// the first number that does not decode.
void parse_attribute_list(byte_reader& list, const char* vendor, attribute_record_sink& records);

// One Tag_also_compatible_with attribute from the bytes of its string value
// (terminating NUL included, when there is one).
attribute_record parse_also_compatible_with(byte_reader bytes, const char* vendor);

// The name of an attribute tag for a vendor ("Unknown tag" when there is
// none); -1 stands for a tag that did not decode.
const char* attribute_tag_name(int64_t tag, const char* vendor);

// A 32-bit length or size field in the reader's byte order. A field cut
// short by the end reads as if zero bytes followed it, and only the bytes
// that are there are consumed.
uint32_t read_attr_u32(byte_reader& r);
