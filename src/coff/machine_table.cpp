/*
 * Answers two questions about a 16-bit COFF machine number: which table row describes it, and in
 * which byte orders a header may carry it. The ordered table is the source for both. A constructor
 * that runs at static initialisation folds it into an index with one slot per possible number, and
 * the lookups then read that index instead of scanning. The extended lookup asks the index first
 * and turns to a small second table only when that finds nothing. Nothing is written after
 * construction, so the lookups share the data without any locking.
 */
#include "coff/machine_table.h"

#include <bitset>

namespace {

// The order matters: several numbers were given to more than one machine
// family, and the first row names the number.
const coff_machine machine_table[] = {
    {0x0000, machine_byte_order::either, "Unknown COFF machine"},
    {0x0088, machine_byte_order::big, "Motorola 68000 w/o TV"},
    {0x0089, machine_byte_order::big, "Motorola 68000 with TV"},
    {0x0092, machine_byte_order::little, "TMS320C5"},
    {0x0093, machine_byte_order::little, "TMS320C6, level 0"},
    {0x0093, machine_byte_order::little, "TMS320C54, level 0"},
    {0x0093, machine_byte_order::little, "TMS320C55, level 0"},
    {0x0093, machine_byte_order::little, "TMS470, level 0"},
    {0x0093, machine_byte_order::little, "MSP430, level 0"},
    {0x0093, machine_byte_order::little, "TMS320C3, level 0"},
    {0x00C1, machine_byte_order::either, "TMS320C6, level 1"},
    {0x00C1, machine_byte_order::either, "TMS320C54, level 1"},
    {0x00C1, machine_byte_order::either, "TMS320C55, level 1"},
    {0x00C2, machine_byte_order::either, "TMS320C6, level 2"},
    {0x00C2, machine_byte_order::either, "TMS320C54, level 2"},
    {0x00C2, machine_byte_order::either, "TMS320C55, level 2"},
    {0x00C2, machine_byte_order::either, "TMS470, level 2"},
    {0x00C2, machine_byte_order::either, "MSP430, level 2"},
    {0x00C2, machine_byte_order::either, "TMS320C3, level 2"},
    {0x00C2, machine_byte_order::either, "TMS320C28, level 2"},
    {0x0101, machine_byte_order::little, "PDP-11 UNIX-rt ldp"},
    {0x0105, machine_byte_order::little, "PDP-11 overlay"},
    {0x0107, machine_byte_order::little, "PDP-11/pre System V vax executable"},
    {0x0108, machine_byte_order::little, "PDP-11/pre System V vax pure executable"},
    {0x0109, machine_byte_order::little, "PDP-11 separate I&D"},
    {0x011F, machine_byte_order::little, "PDP-11 kernel overlay"},
    {0x0140, machine_byte_order::big, "big-endian MIPS III"},
    {0x0142, machine_byte_order::little, "little-endian MIPS III"},
    {0x0143, machine_byte_order::either, "Basic-16 with TV"},
    {0x0144, machine_byte_order::either, "Intel iAPX 16 w/o TV"},
    {0x0145, machine_byte_order::either, "Intel iAPX 16 with TV"},
    {0x0146, machine_byte_order::either, "Intel iAPX 20 w/o TV"},
    {0x0147, machine_byte_order::either, "Intel iAPX 20 with TV"},
    {0x0148, machine_byte_order::little, "x86 w/o TV"},
    {0x0149, machine_byte_order::little, "x86 with TV"},
    {0x014A, machine_byte_order::little, "Intel 286"},
    {0x014C, machine_byte_order::little, "X386MAGIC"},
    {0x014D, machine_byte_order::little, "Intel 860"},
    {0x014E, machine_byte_order::little, "reserved for Intel"},
    {0x014F, machine_byte_order::little, "reserved for Intel"},
    {0x0150, machine_byte_order::big, "Motorola 68000 writeable text segments"},
    {0x0151, machine_byte_order::big, "Motorola 68000 readonly shareable text segments"},
    {0x0152, machine_byte_order::big, "Motorola 68000 demand paged text segments"},
    {0x0154, machine_byte_order::little, "I386PTXMAGIC (0524)"},
    {0x0155, machine_byte_order::either, "reserved for NSC (0525)"},
    {0x0158, machine_byte_order::either, "IBM 370 writable text segments"},
    {0x0159, machine_byte_order::either, "Amdahl 470/580 writable text segments"},
    {0x015A, machine_byte_order::either, "reserved for u370 (0532)"},
    {0x015B, machine_byte_order::either, "reserved for u370 (0533)"},
    {0x015C, machine_byte_order::either, "Amdahl 470/580 readonly sharable text segments"},
    {0x015D, machine_byte_order::either, "IBM 370 readonly sharable text segments"},
    {0x0160, machine_byte_order::little, "Intel 960 little-endian (read-only text)"},
    {0x0161, machine_byte_order::little, "Intel 960 little-endian (read-write text)"},
    {0x0162, machine_byte_order::little, "little-endian MIPS I"},
    {0x0160, machine_byte_order::big, "big-endian MIPS"},
    {0x0163, machine_byte_order::big, "big-endian MIPS II"},
    {0x0164, machine_byte_order::either, "reserved for Zilog (0544)"},
    {0x0165, machine_byte_order::either, "reserved for Zilog (0545)"},
    {0x0166, machine_byte_order::little, "Windows CE COFF for MIPS"},
    {0x0168, machine_byte_order::either, "3B20 executable, no TV"},
    {0x0169, machine_byte_order::either, "3B20 executable with TV"},
    {0x0170, machine_byte_order::either, "WE 32000, no TV"},
    {0x0171, machine_byte_order::either, "WE 32000 with TV"},
    {0x0172, machine_byte_order::either, "reserved for WE 32000"},
    {0x0175, machine_byte_order::little, "I386AIXMAGIC"},
    {0x0178, machine_byte_order::little, "VAX 11/780 and VAX 11/750 writeable text segments"},
    {0x017D, machine_byte_order::little, "VAX 11/780 and VAX 11/750 readonly sharable text segments"},
    {0x0183, machine_byte_order::little, "DEC Alpha"},
    {0x0184, machine_byte_order::little, "Windows NT COFF for Alpha AXP"},
    {0x0185, machine_byte_order::little, "DEC Alpha BSD"},
    {0x0198, machine_byte_order::either, "IBM RT writeable text segments"},
    {0x019D, machine_byte_order::either, "IBM RT readonly sharable text segments"},
    {0x019F, machine_byte_order::either, "IBM RT readonly text segments and TOC"},
    {0x01A2, machine_byte_order::little, "Windows CE COFF for SH3"},
    {0x01A3, machine_byte_order::little, "Windows CE COFF for SH3-DSP"},
    {0x01A6, machine_byte_order::little, "Windows CE COFF for SH4"},
    {0x01A8, machine_byte_order::little, "Windows CE COFF for SH5"},
    {0x01C0, machine_byte_order::little, "Windows CE COFF for ARM"},
    {0x01C2, machine_byte_order::little, "Windows CE COFF for ARMI"},
    {0x01C4, machine_byte_order::little, "Windows COFF for ARMv7"},
    {0xAA64, machine_byte_order::little, "Windows COFF for ARM64"},
    {0x0EBC, machine_byte_order::either, "EFI Byte Code"},
    {0x01D8, machine_byte_order::big, "IBM XCOFF writeable text segments"},
    {0x01DD, machine_byte_order::big, "IBM XCOFF readonly sharable text segments"},
    {0x01DF, machine_byte_order::big, "IBM XCOFF readonly text segments and TOC"},
    {0x01E7, machine_byte_order::big, "IBM AIX XCOFF64 (obsolete)"},
    {0x01EF, machine_byte_order::big, "IBM AIX 4.3 XCOFF64"},
    {0x01F0, machine_byte_order::little, "Windows NT COFF for PowerPC"},
    {0x01F1, machine_byte_order::little, "Windows NT COFF for PowerPC with FP support"},
    {0x01F2, machine_byte_order::little, "Xbox360 COFF for PowerPC (big endian)"},
    {0x01F7, machine_byte_order::big, "IBM AIX 5+ XCOFF64"},
    {0x0500, machine_byte_order::big, "Hitachi SH GNU COFF (big endian)"},
    {0x0550, machine_byte_order::little, "Hitachi SH GNU COFF (little endian)"},
    {0x0200, machine_byte_order::little, "Windows-64 COFF (IA-64)"},
    {0x0C13, machine_byte_order::little, "Microsoft CIL bytecode"},
    {0x0A00, machine_byte_order::little, "EPOC ARM COFF (little endian)"},
    {0x8000, machine_byte_order::either, "Zilog's Z8 COFF"},
    {0x8001, machine_byte_order::either, "Zilog's Z8/DSP COFF"},
    {0x808C, machine_byte_order::either, "Zilog's Z8/Z89C00 COFF"},
    {0x8180, machine_byte_order::either, "Zilog's Z180 COFF"},
    {0x8300, machine_byte_order::big, "Hitachi H8/300 GNU COFF"},
    {0x8301, machine_byte_order::big, "Hitachi H8/300H GNU COFF"},
    {0x8302, machine_byte_order::big, "Hitachi H8S GNU COFF"},
    {0x8500, machine_byte_order::big, "Hitachi H8/500 GNU COFF"},
    {0x8380, machine_byte_order::little, "Zilog's Z380 COFF"},
    {0x8462, machine_byte_order::little, "Zilog's Z89462 COFF"},
    {0x8664, machine_byte_order::little, "Windows AMD64"},
    {0x8C00, machine_byte_order::little, "Zilog's Z89C00/Z8PLUS COFF"},
    {0x8C25, machine_byte_order::little, "Zilog's Z89C25 COFF"},
    {0x8C50, machine_byte_order::little, "Zilog's Z89C50/Z02000/Z8DSP COFF"},
    {0x8E00, machine_byte_order::little, "Zilog's Z8/RISC COFF"},
    {0x521C, machine_byte_order::little, "AD21k ECOFF"},
};

// These rows never enter the index, so only coff_find_extended_machine sees them: for 0xA641
// coff_find_machine gives nullptr, and machine_fits_native and machine_fits_swapped both give
// false.
const coff_machine extended_machine_table[] = {
    {0xA641, machine_byte_order::little, "Windows COFF for ARM64EC"},
    {0xA64E, machine_byte_order::little, "Windows COFF for ARM64X"},
};

// Follows the table, so a new row needs no change here. It is signed because the constructor
// counts down until the index is -1, and it must stay within int16_t, the type in which the index
// stores row positions.
constexpr int machine_table_rows = static_cast<int>(sizeof machine_table / sizeof machine_table[0]);

// A row marked either satisfies both questions, so it sets a bit in both sets: 0x00C1 is accepted
// as stored and byte-swapped, while 0x8664, marked little, is accepted only as stored.
bool has_order(const coff_machine& row, machine_byte_order wanted) {
    return row.order == wanted || row.order == machine_byte_order::either;
}

// For every machine number: the row of its first entry, and which byte
// orders its entries take. Built once, since every archive
// member asks, and the table is scanned in order only here.
struct machine_index {
    // Position in machine_table of the first row with that number, or -1 when there is none. With
    // one slot for every uint16_t value, a lookup needs no range check.
    int16_t row[65536];
    // Unlike row, these gather the orders of all rows that share a number. 0x0160 has a
    // little-endian Intel 960 row and a later big-endian MIPS row, so it is set in both, although
    // row leads only to the Intel one.
    std::bitset<65536> little, big;
    machine_index() {
        // Has to come before the table is entered. Zero could not stand for a missing number,
        // because position 0 is a real row, the one for 0x0000.
        for (int16_t& r : row) r = -1;
        // Runs from the last row to the first so that the earliest row is written last and wins.
        // 0x0093 fills positions 4 to 9: its slot takes 9 first, is overwritten on the way down
        // and ends as 4, "TMS320C6, level 0". Counting upwards would leave 9, "TMS320C3, level 0".
        for (int i = machine_table_rows - 1; i >= 0; --i) {
            const coff_machine& entry = machine_table[i];
            row[entry.number] = static_cast<int16_t>(i);
            // Bits are only ever set, so a later pass with another row of the same number adds its
            // order and takes none away; the direction of the loop does not matter for them.
            if (has_order(entry, machine_byte_order::little)) little.set(entry.number);
            if (has_order(entry, machine_byte_order::big)) big.set(entry.number);
        }
    }
};

// Built before main, so that a lookup is one load with no guard to test
// first; no lookup happens during static initialisation.
const machine_index machine_numbers;

// Returns a reference because the index is large: 128 KB of row positions and 8 KB for each bit
// set. The initialiser of a static object in another source file must not call the lookups. Before
// the constructor has run the index may still be all zero, and then every number would appear to
// be row 0, "Unknown COFF machine".
const machine_index& the_machine_index() { return machine_numbers; }

}  // namespace

// The result points into a static table, so it stays valid for the whole run and the caller must
// not free it. Two calls with the same number give the same pointer.
const coff_machine* coff_find_machine(uint16_t number) {
    int16_t row = the_machine_index().row[number];
    // The sign test must come first, since -1 would address memory before the table. Number 0x0000
    // is found like any other and gives a description, not nullptr.
    return row < 0 ? nullptr : &machine_table[row];
}

// Ask this rather than looking at the order field of the row from coff_find_machine: that row
// speaks only for itself, while the bit covers every row with the number.
bool machine_fits_native(uint16_t number) { return the_machine_index().little.test(number); }

// Expects the number after swapping. The stored bytes 01 60 read as 0x0160, which has a big-endian
// row, so the answer is true; 01 4C read as 0x014C, which has only a little-endian row, so it is
// false.
bool machine_fits_swapped(uint16_t number) { return the_machine_index().big.test(number); }

// Has the same signature as coff_find_machine, so short import recognition can be handed either
// one as its lookup function and otherwise run the same tests.
const coff_machine* coff_find_extended_machine(uint16_t number) {
    // The indexed table goes first, so this reading gives a number known there the same row as the
    // classic one does.
    if (const coff_machine* known = coff_find_machine(number)) return known;
    // A plain scan is enough here: the table has two rows, and only numbers the index does not
    // know get this far.
    for (const coff_machine& row : extended_machine_table)
        if (row.number == number) return &row;
    // Short import recognition takes nullptr as a refusal, so a member with such a number is not
    // treated as a short import even when the rest of its header fits.
    return nullptr;
}
