#include "elfdump/dump_prelink.h"

void dump_prelink_marker(uint32_t base, output_writer& out) {
    out.print("\nAndroid prelink image base: 0x%08X\n", base);
}
