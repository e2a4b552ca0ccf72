// The object attributes report: the build-attributes section of an ELF
// member (ARM EABI or GNU), its vendor subsections and every attribute by
// name and value.
#pragma once

#include <cstdint>

#include "elf/elf_context.h"
#include "elf/attribute_records.h"
#include "runtime/output_writer.h"

// Prints the report for the section at image offset `offset` of `size`
// bytes; prints nothing when either is 0. Leaves the input position where
// it found it.
void dump_attributes_section(elf_context& ctx, uint32_t offset, uint32_t size, output_writer& out);

// The lines of one record.
void print_attribute_record(const attribute_record& record, output_writer& out);

// Prints every record it is handed, as it is handed.
class attribute_printer final : public attribute_record_sink {
public:
    explicit attribute_printer(output_writer& out) : out_(out) {}
    void take(const attribute_record& record) override { print_attribute_record(record, out_); }

private:
    output_writer& out_;
};
