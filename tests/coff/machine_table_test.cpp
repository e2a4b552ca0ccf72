#include "coff/machine_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

namespace {

using order = machine_byte_order;

TEST(MachineTable, HasAllRowsWithTheirOrders) {
    ASSERT_EQ(std::size(machine_table), 112u);
    // A row dropped, doubled or given the wrong order moves these counts.
    int little = 0, big = 0, either = 0;
    for (const coff_machine& row : machine_table) {
        if (row.order == order::little) ++little;
        if (row.order == order::big) ++big;
        if (row.order == order::either) ++either;
        EXPECT_NE(row.description, nullptr);
    }
    EXPECT_EQ(little, 55);
    EXPECT_EQ(big, 19);
    EXPECT_EQ(either, 38);
}

TEST(MachineTable, SpotRowsKeepNumberOrderAndText) {
    struct row_case {
        int row;
        uint16_t number;
        order byte_order;
        const char* description;
    };
    const row_case cases[] = {
        {0, 0x0000, order::either, "Unknown COFF machine"},
        {4, 0x0093, order::little, "TMS320C6, level 0"},
        {9, 0x0093, order::little, "TMS320C3, level 0"},
        {19, 0x00C2, order::either, "TMS320C28, level 2"},
        {24, 0x0109, order::little, "PDP-11 seperate I&D"},
        {36, 0x014C, order::little, "X386MAGIC"},
        {43, 0x0154, order::little, "I386PTXMAGIC (0524)"},
        {51, 0x0160, order::little, "Intel 960 little-endian (read-only text)"},
        {54, 0x0160, order::big, "big-endian MIPS"},
        {66, 0x017D, order::little, "VAX 11/780 and VAX 11/750 readonly sharable text segments"},
        {79, 0x01C4, order::little, "Windows COFF for ARMv7"},
        {80, 0xAA64, order::little, "Windows COFF for ARM64"},
        {81, 0x0EBC, order::either, "EFI Byte Code"},
        {89, 0x01F2, order::little, "Xbox360 COFF for PowerPC (big endian)"},
        {91, 0x0500, order::big, "Hitachi SH GNU COFF (big endian)"},
        {98, 0x808C, order::either, "Zilog's Z8/Z89C00 COFF"},
        {106, 0x8664, order::little, "Windows AMD64"},
        {111, 0x521C, order::little, "AD21k ECOFF"},
    };
    for (const row_case& c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.row));
        const coff_machine& row = machine_table[c.row];
        EXPECT_EQ(row.number, c.number);
        EXPECT_EQ(row.order, c.byte_order);
        EXPECT_STREQ(row.description, c.description);
    }
}

TEST(MachineTable, FindTakesTheFirstRowOfANumber) {
    struct find_case {
        uint16_t number;
        int row;  // -1: no row
    };
    const find_case cases[] = {
        {0x0000, 0}, {0x0093, 4}, {0x00C1, 10}, {0x00C2, 13}, {0x014E, 38},
        {0x0160, 51}, {0x521C, 111}, {0x0001, -1}, {0xFFFF, -1}, {0x6486, -1},
    };
    for (const find_case& c : cases) {
        SCOPED_TRACE(c.number);
        const coff_machine* found = find_machine(c.number);
        if (c.row < 0) {
            EXPECT_EQ(found, nullptr);
        } else {
            EXPECT_EQ(found, &machine_table[c.row]);
        }
    }
}

TEST(MachineTable, ByteOrderLookupsSeeEveryRowOfANumber) {
    struct order_case {
        uint16_t number;
        bool native;
        bool swapped;
    };
    const order_case cases[] = {
        {0x0500, false, true},  // big only
        {0x0005, false, false}, // 0x0500 read the other way round
        {0x01F2, true, false},  // little only, whatever its text says
        {0xF201, false, false},
        {0x0160, true, true},   // first row little, a later row big
        {0x0000, true, true},   // either
        {0x00C2, true, true},
        {0x0093, true, false},
        {0x0088, false, true},
        {0x8664, true, false},
        {0x0001, false, false},
    };
    for (const order_case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(machine_fits_native(c.number), c.native);
        EXPECT_EQ(machine_fits_swapped(c.number), c.swapped);
    }
}

}  // namespace
