// GNU symbol-versioning sections for images made in tests, and one small
// versioned image to change field by field:
//
//   .dynstr (section 1)  "", libx.so, V1, V2, libc.so.6, GLIBC_2.0,
//                        GLIBC_2.1, foo, bar, baz, qux
//   .dynsym (2)          the null symbol, then foo, bar, baz, qux
//   .gnu.version_d (3)   libx.so (BASE, index 1), V1 (2), V2 (3, parent V1)
//   .gnu.version_r (4)   libc.so.6 needing GLIBC_2.0 (index 4) and
//                        GLIBC_2.1 (weak, other 0x8005)
//   .gnu.version (5)     2, 1, 2, 0x8003, 4, 5, 7
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "elf/elf_image_builder.h"
#include "elf/elf_sections.h"

namespace version_images {

struct verdef_fields {
    uint16_t vd_version = 1, vd_flags = 0, vd_ndx = 0, vd_cnt = 1;
    uint32_t vd_hash = 0, vd_aux = 20, vd_next = 0;
};

struct verneed_fields {
    uint16_t vn_version = 1, vn_cnt = 1;
    uint32_t vn_file = 0, vn_aux = 16, vn_next = 0;
};

struct vernaux_fields {
    uint32_t vna_hash = 0;
    uint16_t vna_flags = 0, vna_other = 0;
    uint32_t vna_name = 0, vna_next = 0;
};

inline std::string verdef(const verdef_fields& f, bool be = false) {
    text_writer w{{}, be};
    w.u16(f.vd_version).u16(f.vd_flags).u16(f.vd_ndx).u16(f.vd_cnt);
    w.u32(f.vd_hash).u32(f.vd_aux).u32(f.vd_next);
    return w.out;
}

inline std::string verdaux(uint32_t vda_name, uint32_t vda_next, bool be = false) {
    return text_writer{{}, be}.u32(vda_name).u32(vda_next).out;
}

inline std::string verneed(const verneed_fields& f, bool be = false) {
    text_writer w{{}, be};
    w.u16(f.vn_version).u16(f.vn_cnt).u32(f.vn_file).u32(f.vn_aux).u32(f.vn_next);
    return w.out;
}

inline std::string vernaux(const vernaux_fields& f, bool be = false) {
    text_writer w{{}, be};
    w.u32(f.vna_hash).u16(f.vna_flags).u16(f.vna_other).u32(f.vna_name).u32(f.vna_next);
    return w.out;
}

inline std::string versyms(const std::vector<uint16_t>& values, bool be = false) {
    text_writer w{{}, be};
    for (uint16_t v : values) w.u16(v);
    return w.out;
}

// Offsets in .dynstr of the small image.
enum : uint32_t {
    s_libx = 1, s_v1 = 9, s_v2 = 12, s_libc = 15, s_glibc20 = 25, s_glibc21 = 35,
    s_foo = 45, s_bar = 49, s_baz = 53, s_qux = 57,
};

inline elf_strings small_strings() {
    elf_strings s;
    for (const char* text : {"libx.so", "V1", "V2", "libc.so.6", "GLIBC_2.0", "GLIBC_2.1", "foo",
                             "bar", "baz", "qux"})
        s.add(text);
    return s;
}

inline elf_test_section version_section(const char* name, uint32_t type, std::string contents,
                                        uint32_t link, uint32_t info) {
    elf_test_section s;
    s.name = name;
    s.sh_type = type;
    s.contents = std::move(contents);
    s.sh_link = link;
    s.sh_info = info;
    s.sh_addralign = 4;
    return s;
}

// Field offsets inside the small image's sections, for changing one.
enum : uint64_t {
    verdef_b = 28, verdef_c = 56,                   // entries A at 0, B, C
    verdef_c_aux2 = 84,                             // C's second aux entry
    vd_cnt_at = 6, vd_aux_at = 12, vd_next_at = 16,  // inside an Elf_Verdef
    vernaux_2 = 32,                                 // the second Elf_Vernaux
    vn_cnt_at = 2, vn_next_at = 12,                 // inside an Elf_Verneed
    vna_next_at = 12,                               // inside an Elf_Vernaux
};

inline std::string small_verdef(bool be) {
    return verdef({1, 1, 1, 1, 0x11111111, 20, 28}, be) + verdaux(s_libx, 0, be) +
           verdef({1, 0, 2, 1, 0x22222222, 20, 28}, be) + verdaux(s_v1, 0, be) +
           verdef({1, 0, 3, 2, 0x33333333, 20, 0}, be) + verdaux(s_v2, 8, be) +
           verdaux(s_v1, 0, be);
}

inline std::string small_verneed(bool be) {
    return verneed({1, 2, s_libc, 16, 0}, be) + vernaux({0x0D696910, 0, 4, s_glibc20, 16}, be) +
           vernaux({0x0D696911, 2, 0x8005, s_glibc21, 0}, be);
}

struct small_image {
    bool big_endian;
    bool is_64;
    // A section whose type is set to 0 is left out: an empty section takes
    // its place, so that the indices stay.
    elf_test_section verdef, verneed, versym;

    explicit small_image(bool be = false, bool wide = false)
        : big_endian(be),
          is_64(wide),
          verdef(version_section(".gnu.version_d", sht_gnu_verdef, small_verdef(be), 1, 3)),
          verneed(version_section(".gnu.version_r", sht_gnu_verneed, small_verneed(be), 1, 1)),
          versym(version_section(".gnu.version", sht_gnu_versym,
                                 versyms({2, 1, 2, 0x8003, 4, 5, 7}, be), 2, 0)) {}

    // Writes a field into a section's contents in the image's byte order.
    void put(elf_test_section& section, uint64_t at, uint64_t value, int width) const {
        put_uint(section.contents, at, value, width, big_endian);
    }

    std::string build() const {
        elf_image_builder b;
        b.is_64 = is_64;
        b.big_endian = big_endian;
        b.e_type = 3;  // ET_DYN
        b.add_strings(".dynstr", small_strings());
        elf_test_symbol foo, bar, baz, qux;
        foo.st_name = s_foo;
        bar.st_name = s_bar;
        baz.st_name = s_baz;
        qux.st_name = s_qux;
        for (elf_test_symbol* s : {&foo, &bar, &baz, &qux}) {
            s->st_info = 0x12;  // STB_GLOBAL, STT_FUNC
            s->st_shndx = 1;
        }
        b.add_symbols(".dynsym", sht_dynsym, 1, {{}, foo, bar, baz, qux});
        for (const elf_test_section* s : {&verdef, &verneed, &versym})
            b.add(s->sh_type != 0 ? *s : version_section("", 1, "", 0, 0));
        return b.build();
    }
};

}  // namespace version_images
