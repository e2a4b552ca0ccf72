#include "coff/machine_table.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct machine_case {
    uint16_t number;
    const char* description;  // nullptr: no row has the number
    bool native;              // a header read as stored may carry it
    bool swapped;             // a header read byte-swapped may carry it
};

const machine_case machine_cases[] = {
    {0x0000, "Unknown COFF machine", true, true},
    {0x0088, "Motorola 68000 w/o TV", false, true},
    {0x0109, "PDP-11 separate I&D", true, false},
    {0x014C, "X386MAGIC", true, false},
    {0x0154, "I386PTXMAGIC (0524)", true, false},
    {0x017D, "VAX 11/780 and VAX 11/750 readonly sharable text segments", true, false},
    {0x01C4, "Windows COFF for ARMv7", true, false},
    {0x0EBC, "EFI Byte Code", true, true},
    // Little-endian only, whatever its text says.
    {0x01F2, "Xbox360 COFF for PowerPC (big endian)", true, false},
    {0x0500, "Hitachi SH GNU COFF (big endian)", false, true},
    {0x808C, "Zilog's Z8/Z89C00 COFF", true, true},
    {0x8664, "Windows AMD64", true, false},
    {0xAA64, "Windows COFF for ARM64", true, false},
    {0x521C, "AD21k ECOFF", true, false},
    // Numbers given to several machines are named by the first; the byte
    // orders of all of them count.
    {0x0093, "TMS320C6, level 0", true, false},
    {0x00C1, "TMS320C6, level 1", true, true},
    {0x00C2, "TMS320C6, level 2", true, true},
    {0x014E, "reserved for Intel", true, false},
    {0x0160, "Intel 960 little-endian (read-only text)", true, true},
    // No row: among them numbers of the list read the other way round.
    {0x0001, nullptr, false, false},
    {0x0005, nullptr, false, false},
    {0x6486, nullptr, false, false},
    {0xF201, nullptr, false, false},
    {0xFFFF, nullptr, false, false},
    // ARM64EC and ARM64X are left to the extended lookup.
    {0xA641, nullptr, false, false},
    {0xA64E, nullptr, false, false},
};

TEST(MachineTable, LooksUpDescriptionAndByteOrders) {
    for (const machine_case& c : machine_cases) {
        SCOPED_TRACE(c.number);
        const coff_machine* found = coff_find_machine(c.number);
        if (c.description == nullptr) {
            EXPECT_EQ(found, nullptr);
        } else {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->number, c.number);
            EXPECT_STREQ(found->description, c.description);
        }
        EXPECT_EQ(machine_fits_native(c.number), c.native);
        EXPECT_EQ(machine_fits_swapped(c.number), c.swapped);
    }
}

// Whatever number is asked for, a machine that is found is described and
// can be stored in some byte order; one that is not fits neither.
TEST(MachineTable, EveryNumberIsAnsweredConsistently) {
    for (uint32_t n = 0; n <= 0xFFFF; ++n) {
        const uint16_t number = static_cast<uint16_t>(n);
        const coff_machine* found = coff_find_machine(number);
        const bool fits = machine_fits_native(number) || machine_fits_swapped(number);
        if (!found) {
            EXPECT_FALSE(fits) << number;
            continue;
        }
        EXPECT_EQ(found->number, number);
        ASSERT_NE(found->description, nullptr) << number;
        EXPECT_GT(std::strlen(found->description), 0u) << number;
        EXPECT_TRUE(fits) << number;
    }
}

// The extended lookup answers as the table does, and knows two more.
TEST(MachineTable, ExtendedLookupAddsArm64ecAndArm64x) {
    EXPECT_STREQ(coff_find_extended_machine(0xA641)->description, "Windows COFF for ARM64EC");
    EXPECT_STREQ(coff_find_extended_machine(0xA64E)->description, "Windows COFF for ARM64X");
    for (uint32_t n = 0; n <= 0xFFFF; ++n) {
        const uint16_t number = static_cast<uint16_t>(n);
        if (number == 0xA641 || number == 0xA64E) continue;
        EXPECT_EQ(coff_find_extended_machine(number), coff_find_machine(number)) << number;
    }
}

}  // namespace
