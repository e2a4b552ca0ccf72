#include "elf/prelink_trailer.h"

#include <cstring>

#include "runtime/input_file.h"

bool elf_read_prelink_base(elf_context& ctx, uint32_t& base) {
    elf_position_guard guard(ctx);
    const uint64_t image_size = ctx.image_size;
    // A trailer needs its 8 bytes inside the image.
    if (image_size < 8 || !elf_seek(ctx, image_size - 4)) return false;
    char marker[4];
    if (linput_read(ctx.input, marker, 4) != 4 || std::memcmp(marker, "PRE ", 4) != 0) return false;
    if (!elf_seek(ctx, image_size - 8)) return false;
    return elf_read_u32(ctx, base);
}
