// The object attributes report: the build-attributes section of an ELF
// member (ARM EABI or GNU), its vendor subsections and every attribute by
// name and value.
#pragma once

#include <cstdint>

#include "elf/attribute_records.h"
#include "runtime/output_writer.h"

// The heading of the report for a section of `size` bytes, as its header
// states the size.
void dump_attributes_heading(uint32_t size, output_writer& out);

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
