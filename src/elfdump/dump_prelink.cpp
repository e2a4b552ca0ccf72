// The Android prelink marker: the prelinker leaves an 8-byte trailer after
// all ELF contents, the image base and then "PRE ".
#include "elfdump/dump_prelink.h"

#include <cstring>

#include "runtime/input_file.h"

namespace {

// The image base from the trailer; false when there is no trailer.
bool read_prelink_base(elf_context& ctx, uint32_t& base) {
    uint64_t image_size = ctx.image_size();
    // A trailer needs its 8 bytes inside the image; seeking before the
    // image start would read bytes that are not part of the member.
    if (image_size < 8 || !elf_seek(ctx, image_size - 4)) return false;
    char marker[4];
    if (linput_read(ctx.input, marker, 4) != 4 || std::memcmp(marker, "PRE ", 4) != 0) return false;
    if (!elf_seek(ctx, image_size - 8)) return false;
    return elf_read_u32(ctx, base);
}

}  // namespace

void dump_prelink_marker(elf_context& ctx, output_writer& out) {
    uint32_t base = 0;
    bool found = false;
    {
        elf_position_guard guard(ctx);
        found = read_prelink_base(ctx, base);
    }
    if (found) out.print("\nAndroid prelink image base: 0x%08X\n", base);
}
