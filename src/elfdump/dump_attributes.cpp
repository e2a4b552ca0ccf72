// The object attributes report. The section is read into memory once, and
// its records are printed as the decoding hands them over.
#include "elfdump/dump_attributes.h"

#include <cinttypes>

#include "elf/elf_format.h"
#include "runtime/buffers.h"
#include "runtime/format.h"
#include "runtime/input_file.h"

namespace {

// Lengths and sizes are shown as the signed numbers of their 32 bits.
int32_t as_signed32(uint64_t field) { return static_cast<int32_t>(static_cast<uint32_t>(field)); }

// The caption brings its own line end, since the dump starts right after it. The record's bytes
// are borrowed from the section buffer, so they have to be printed before that buffer goes away.
void print_hex_record(const char* caption, const attribute_record& record, output_writer& out) {
    out.text(caption);
    out.hex_dump(record.bytes, record.count);
}

void print_also_compatible_with(const attribute_record& r, output_writer& out) {
    out.print("  %s (=%" PRId64 "): %s (=%" PRId64 ") ", r.name, r.tag, r.inner_name, r.inner_tag);
    // The outer and inner tags are already on the line, so either branch only adds the value and
    // the line end. The signed cast turns the all-ones number of an undecoded value back into -1.
    if (r.value_kind == attr_also_string)
        out.print("%s\n", r.text.c_str());
    else
        out.print("%" PRId64 "\n", static_cast<int64_t>(r.number));
}

void print_attribute(const attribute_record& r, output_writer& out) {
    const auto number = static_cast<int64_t>(r.number);
    switch (r.value_kind) {
    case attr_number:
        out.print("  %s (=%" PRId64 "): %" PRId64 "\n", r.name, r.tag, number);
        return;
    case attr_character:
        out.print("  %s (=%" PRId64 "): '%c'\n", r.name, r.tag, static_cast<int>(r.number));
        return;
    case attr_string:
        out.print("  %s (=%" PRId64 "): \"%s\"\n", r.name, r.tag, r.text.c_str());
        return;
    case attr_compatibility:
        out.print("  %s (=%" PRId64 "): flag: %" PRId64 ", vendor: \"%s\"\n", r.name, r.tag, number,
                  r.text.c_str());
        return;
    // Both kinds share one line prefix; the helper looks at value_kind again to pick text or
    // number.
    case attr_also_number:
    case attr_also_string: print_also_compatible_with(r, out); return;
    }
}

// Tags 1, 2 and 3: the file, or lists of sections or symbols.
void print_scope(const attribute_record& r, output_writer& out) {
    // Any tag other than 1 and 2 comes out as Symbol, so this relies on attr_scope records
    // carrying only tags 1 to 3.
    const char* scope = r.tag == 1 ? "File" : r.tag == 2 ? "Section" : "Symbol";
    out.print("%s attributes (%" PRId32 " bytes)\n", scope, as_signed32(r.number));
    // The index records that follow each add a blank and a number to one line, and attr_index_end
    // closes it: entries 3, 5, 0 print as " 3 5" and a line end.
    if (r.tag != 1) out.print("  %s indexes:\n", scope);
}

void print_unknown_scope(const attribute_record& r, output_writer& out) {
    out.print("Unknown top-level aeabi tag (%" PRId64 "). Subsection data:\n", r.tag);
    out.hex_dump(r.bytes, r.count);
}

// The section's bytes from image offset `offset` on; the section must
// already fit in the image.
void read_and_dump(elf_context& ctx, uint32_t offset, uint32_t size, output_writer& out) {
    // Has to outlive the parse call below, because hex-dump records point into it instead of
    // owning a copy.
    grow_array<uint8_t> buffer;
    array_resize(buffer, size);
    if (!elf_seek(ctx, offset)) {
        out.warning("Truncated file.");
        return;
    }
    // A short read drops the whole section, so the parser never sees buffer bytes that were not
    // filled from the input.
    if (linput_read(ctx.input, buffer.data, size) != static_cast<int64_t>(size)) {
        out.warning("File error when trying to read attributes section");
        return;
    }
    attribute_printer printer(out);
    parse_attribute_section(buffer.data, size, ctx.e_ident[ei_data] == elfdata2msb, printer);
}

void warn_past_end(uint32_t offset, output_writer& out) {
    // The longest text, with a ten-digit offset, takes 48 bytes including the NUL.
    char text[64];
    format_into(text, sizeof text, "attribute section is past file end (%" PRIu32 ")", offset);
    out.warning(text);
}

void warn_truncated_to(uint32_t size, output_writer& out) {
    char text[96];
    format_into(text, sizeof text,
                "attribute section runs past file end; truncating to %" PRIu32 " bytes.", size);
    out.warning(text);
}

}  // namespace

void print_attribute_record(const attribute_record& record, output_writer& out) {
    // The order of the output is the order of the calls: nothing is kept between records, so an
    // index list reads correctly only if its records arrive one after another.
    switch (record.kind) {
    case attr_format_version:
        out.print("Warning! Format version is '%c' (expected 'A')\n",
                  static_cast<int>(record.number));
        return;
    case attr_vendor:
        out.print("Attribute section: %s (%" PRId32 " bytes)\n", record.text.c_str(),
                  as_signed32(record.number));
        return;
    case attr_unknown_vendor:
        print_hex_record("Unknown vendor. Section data:\n", record, out);
        return;
    case attr_scope: print_scope(record, out); return;
    case attr_unknown_scope: print_unknown_scope(record, out); return;
    case attr_index: out.print(" %" PRId64, static_cast<int64_t>(record.number)); return;
    case attr_index_end: out.text("\n"); return;
    case attr_attribute: print_attribute(record, out); return;
    case attr_wrong_uleb: print_hex_record("Wrong ULEB128 encoding\n", record, out); return;
    }
}

void dump_attributes_section(elf_context& ctx, uint32_t offset, uint32_t size, output_writer& out) {
    if (offset == 0 || size == 0) return;
    // Shows the size as passed in, before any truncation below; 0x80000000 and above print as
    // negative numbers.
    out.print("\nOBJECT ATTRIBUTES\n\nSection size %" PRId32 "\n", static_cast<int32_t>(size));
    const uint64_t image_size = ctx.image_size();
    // The sum is taken in 64 bits: offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in 32 bits
    // and pass the check.
    if (uint64_t{offset} + size > image_size) {
        if (image_size <= offset) {
            warn_past_end(offset, out);
            return;
        }
        // The cast loses nothing, as the remainder is smaller than the old size here. With an
        // image of 1000 bytes, offset 900 and size 200, it leaves 100.
        size = static_cast<uint32_t>(image_size - offset);
        warn_truncated_to(size, out);
    }
    // Must be set up before read_and_dump seeks, and covers its early returns too.
    elf_position_guard guard(ctx);
    read_and_dump(ctx, offset, size, out);
}
