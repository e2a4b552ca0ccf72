/*
 * Checks that imports by ordinal from long-format library members get their DLL name by following
 * a chain: the import's descriptor symbol, the head member that defines it, the relocated Name
 * field, the name symbol, and the text in .idata$7. The layout helpers build one sound member of
 * each kind, and the with_ helpers swap a single part of a layout so that one link breaks.
 * read_extended feeds the members in order through one shared descriptor_names, then delivers the
 * imports still held. Each test but the last compares the delivered imports and, in most cases,
 * the reported messages. The last one only exercises damaged bytes.
 */
#include "coff/descriptor_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "coff/long_import.h"
#include "coff_object_builder.h"
#include "support/byte_writer.h"
#include "support/import_recorder.h"
#include "support/message_recorder.h"
#include "extended_reading.h"
#include "terminated_import_check.h"

namespace {

// The members of a GNU dlltool (i686) or Wine library, cut to what the
// descriptor reading looks at. The head member defines the descriptor
// symbol over .idata$2, whose Name field (offset 12) is relocated to the
// name symbol; the tail member defines the name symbol over the DLL name
// in .idata$7; each import member references the descriptor symbol.
object_layout head_layout(const std::string& head, const std::string& name_symbol) {
    object_layout layout;
    // The relocations pair an offset with a symbol index: offset 12 goes to index 2, the name
    // symbol, while offsets 0 and 16 go to the section symbol. Reordering the symbols means
    // changing these indexes too.
    layout.sections = {{".idata$2", bytes(20, 0), {{0, 0}, {12, 2}, {16, 0}}}};
    layout.symbols = {{".idata$2", 1, local}, {head, 1}, {name_symbol, 0}};
    return layout;
}

object_layout name_layout(const std::string& name_symbol, const std::string& dll) {
    object_layout layout;
    bytes text(dll.begin(), dll.end());
    // The terminator counts as section data, so "widgets.dll" takes 12 bytes, at offsets 0 to 11.
    // The damaged case that places the name symbol at value 12 relies on this.
    text.push_back(0);
    layout.sections = {{".idata$4", bytes(4, 0)}, {".idata$5", bytes(4, 0)}, {".idata$7", text}};
    // Section numbers in symbols start at 1, so 3 is .idata$7, which sits at index 2 of the
    // sections vector.
    layout.symbols = {{".idata$7", 3, local}, {name_symbol, 3}};
    return layout;
}

object_layout import_layout(const std::string& symbol, const std::string& head, bytes entry) {
    object_layout layout;
    layout.sections = {{".text", bytes{0xFF, 0x25, 0, 0, 0, 0, 0x90, 0x90}}, {".idata$5", entry}};
    // The descriptor symbol has section 0, undefined here, which ties the import to the head
    // member that defines the same name.
    layout.symbols = {{symbol, 1}, {"__imp_" + symbol, 2}, {head, 0}};
    return layout;
}

// The entry's top bit marks an import by ordinal and the rest is the number: 0x80000003 is
// delivered as "=3".
bytes import_member(const std::string& symbol, const std::string& head, uint32_t entry) {
    return build(import_layout(symbol, head, little_u32(entry)));
}

// Two leading underscores keep this name out of the DLL name reduction, so a failed lookup
// delivers the symbol unchanged along with an UNKNOWN IMPORT DESC message. With one underscore it
// would reduce to widgets_a and report nothing.
const std::string head = "__head_libwidgets_a";
const std::string name_symbol = "__libwidgets_a_iname";

bytes head_member() { return build(head_layout(head, name_symbol)); }
bytes name_member() { return build(name_layout(name_symbol, "widgets.dll")); }

// Field offsets of section i's header.
size_t raw_pointer_at(size_t i) { return 20 + 40 * i + 20; }
// A 20-byte file header comes first, then 40-byte section headers, with i counted from 0. Section
// 0's relocation pointer is at 44 and its 2-byte relocation count at 52.
size_t relocation_pointer_at(size_t i) { return 20 + 40 * i + 24; }
size_t relocation_count_at(size_t i) { return 20 + 40 * i + 32; }

TEST(DescriptorNames, NameTheDllInEveryMemberOrder) {
    std::vector<bytes> members = {head_member(), name_member(),
                                  import_member("_CreateWidget", head, 0x80000001),
                                  import_member("_SetColor@12", head, 0x80000003)};
    // Must start sorted, since next_permutation stops on wrapping back to ascending order; that
    // gives all 24 orders.
    std::vector<size_t> order = {0, 1, 2, 3};
    do {
        std::vector<bytes> shuffled;
        for (size_t i : order) shuffled.push_back(members[i]);
        extended_reading r = read_extended(shuffled);
        // Indexes 2 and 3 are the two imports. They come out in the order they were read, wherever
        // the head and name members stand.
        bool create_first = std::find(order.begin(), order.end(), 2) <
                            std::find(order.begin(), order.end(), 3);
        EXPECT_EQ(r.delivered, create_first
                                   ? "widgets.dll:_CreateWidget=1 widgets.dll:_SetColor@12=3"
                                   : "widgets.dll:_SetColor@12=3 widgets.dll:_CreateWidget=1");
        // Nothing may be reported even when an import precedes its descriptor, because the lookup
        // waits until the members have been read.
        EXPECT_EQ(r.reported, "");
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST(DescriptorNames, WithoutADescriptorTheSymbolIsReduced) {
    const bytes one = import_member("_one", head, 0x80000001);
    const bytes two = import_member("_two", head, 0x80000002);
    const std::string unknown = "UNKNOWN IMPORT DESC: " + head + "\n";
    struct library_case {
        const char* what;
        std::vector<bytes> members;
        std::string delivered;
        std::string reported;
    };
    // The message is expected once per unresolved descriptor, not once per import: _x and _y share
    // __head_libother_a and give a single line, while _one in the same archive still resolves to
    // widgets.dll.
    const library_case cases[] = {
        {"no name member: told once", {head_member(), one, two},
         head + ":_one=1 " + head + ":_two=2", unknown},
        {"no head member", {name_member(), one, two}, head + ":_one=1 " + head + ":_two=2",
         unknown},
        {"a descriptor symbol that reduces",
         {import_member("_one", "_head_libwidgets_a", 0x80000001)}, "widgets_a:_one=1", ""},
        {"two libraries in one archive",
         {head_member(), name_member(), one, import_member("_x", "__head_libother_a", 0x80000005),
          import_member("_y", "__head_libother_a", 0x80000006)},
         "widgets.dll:_one=1 __head_libother_a:_x=5 __head_libother_a:_y=6",
         "UNKNOWN IMPORT DESC: __head_libother_a\n"},
        {"the first definition of a name stands",
         {head_member(), name_member(), build(name_layout(name_symbol, "later.dll")), one},
         "widgets.dll:_one=1", ""},
        {"an empty DLL name is none", {head_member(), build(name_layout(name_symbol, "")), one},
         head + ":_one=1", unknown},
        // Nothing to wait for: handed on at once, for the sink to refuse.
        {"no descriptor symbol", {build(import_layout("_one", "", little_u32(0x80000001)))},
         ":_one=1", ""},
    };
    for (const library_case& c : cases) {
        SCOPED_TRACE(c.what);
        extended_reading r = read_extended(c.members);
        EXPECT_EQ(r.delivered, c.delivered);
        EXPECT_EQ(r.reported, c.reported);
    }
}

object_layout with_relocations(std::vector<relocation_layout> relocations) {
    object_layout layout = head_layout(head, name_symbol);
    // Replaces the whole list, so a case that passes {{8, 2}} has no relocation left at offset 12.
    layout.sections[0].relocations = std::move(relocations);
    return layout;
}

// Takes the layout by value, so good_head and good_name stay sound for the next case. Relocations
// keep their old indexes, and an aux entry takes up an index of its own.
object_layout with_symbols(object_layout layout, std::vector<symbol_layout> symbols) {
    layout.symbols = std::move(symbols);
    return layout;
}

object_layout with_section(object_layout layout, size_t i, section_layout section) {
    // The section's relocations are replaced with it, so a head case must list offset 12 again to
    // keep its damage to one link.
    layout.sections[i] = std::move(section);
    return layout;
}

// A damaged head or name member gives no descriptor; the imports fall back
// to the descriptor symbol's own name.
TEST(DescriptorNames, DamagedDescriptorsNameNothing) {
    const object_layout good_head = head_layout(head, name_symbol);
    const object_layout good_name = name_layout(name_symbol, "widgets.dll");
    const bytes unterminated = {'w', 'i', 'd', 'g', 'e', 't', 's'};
    struct damaged_case {
        const char* what;
        bytes head;
        bytes name;
    };
    // Each row damages one member and leaves the other sound. In the row with count 0xFFFF the one
    // real relocation is at offset 0, so no match at offset 12 turns up before the entries run
    // past the member's end.
    const damaged_case cases[] = {
        {"relocation at offset 8", build(with_relocations({{8, 2}})), name_member()},
        {"relocation to a symbol past the table", build(with_relocations({{12, 99}})),
         name_member()},
        {"relocation to an aux entry",
         build(with_symbols(with_relocations({{12, 1}}),
                            {{".idata$2", 1, local, 1}, {name_symbol, 0}, {head, 1}})),
         name_member()},
        {"relocation to a local symbol",
         build(with_symbols(good_head,
                            {{".idata$2", 1, local}, {head, 1}, {name_symbol, 0, local}})),
         name_member()},
        {"Name field outside the descriptor",
         build(with_section(good_head, 0, {".idata$2", bytes(12, 0), {{12, 2}}})), name_member()},
        {"relocations outside the member",
         with_uint(head_member(), relocation_pointer_at(0), 0xFFFFFFF0, 4), name_member()},
        {"relocations running past the end",
         with_uint(build(with_relocations({{0, 0}})), relocation_count_at(0), 0xFFFF, 2),
         name_member()},
        {"head defined in no section",
         build(with_symbols(good_head, {{".idata$2", 1, local}, {head, 9}, {name_symbol, 0}})),
         name_member()},
        {"head defined in .idata$3",
         build(with_section(good_head, 0, {".idata$3", bytes(20, 0), {{12, 2}}})), name_member()},
        {"name past its section",
         head_member(), build(with_symbols(good_name, {{name_symbol, 3, external, 0, 12}}))},
        {"name not ended in its section", head_member(),
         build(with_section(good_name, 2, {".idata$7", unterminated}))},
        {"name data outside the member", head_member(),
         with_uint(name_member(), raw_pointer_at(2), 0xFFFFFFF0, 4)},
        {"name defined in .idata$6", head_member(),
         build(with_section(good_name, 2, {".idata$6", bytes{'w', 0}}))},
    };
    // The damage alone decides: built the same way but sound, they name it.
    const bytes sound_head = build(with_symbols(
        with_relocations({{12, 1}}), {{".idata$2", 1, local}, {name_symbol, 0}, {head, 1}}));
    // Same single-symbol table as the "name past its section" case, but with value 0 instead of
    // 12.
    const bytes sound_name = build(with_symbols(good_name, {{name_symbol, 3, external, 0, 0}}));
    const bytes one = import_member("_one", head, 0x80000001);
    EXPECT_EQ(read_extended({sound_head, sound_name, one}).delivered, "widgets.dll:_one=1");
    for (const damaged_case& c : cases) {
        SCOPED_TRACE(c.what);
        extended_reading r = read_extended({c.head, c.name, import_member("_one", head, 0x80000001)});
        EXPECT_EQ(r.delivered, head + ":_one=1");
        EXPECT_EQ(r.reported, "UNKNOWN IMPORT DESC: " + head + "\n");
    }
}

TEST(DescriptorNames, BigEndianDescriptorsAreRead) {
    object_layout big_head = head_layout(head, name_symbol);
    object_layout big_name = name_layout(name_symbol, "widgets.dll");
    // Goes through pointers because the elements of an initializer list are const copies, so the
    // layouts themselves could not be changed by value.
    for (object_layout* layout : {&big_head, &big_name}) {
        layout->machine = 0x0500;  // SH, big-endian
        layout->big = true;
    }
    // The import keeps the builder's default byte order, so names read from big-endian members
    // must serve a little-endian one.
    extended_reading r =
        read_extended({build(big_head), build(big_name), import_member("_one", head, 0x80000001)});
    EXPECT_EQ(r.delivered, "widgets.dll:_one=1");
}

// Every prefix of a head and a name member, and each with every byte
// changed, is read without leaving its bytes.
TEST(DescriptorNames, DamagedMembersStayInBounds) {
    for (const bytes& member : {head_member(), name_member()}) {
        // Nothing is compared here: a read past the exact-size heap copy shows up under the
        // address sanitizer.
        for (size_t size = 0; size < member.size(); ++size)
            read_extended({bytes(member.begin(), member.begin() + static_cast<long>(size))});
        for (size_t at = 0; at < member.size(); ++at) {
            // 0x0C is 12, the Name field's offset, so this value can turn the relocation at offset
            // 0 or 16 into a second one for that field.
            for (uint8_t value : {uint8_t{0x00}, uint8_t{0x0C}, uint8_t{0xFF}}) {
                bytes changed = member;
                changed[at] = value;
                // The import makes delivery look up whatever the changed member left in the names.
                read_extended({changed, import_member("_one", head, 0x80000001)});
            }
        }
    }
}

}  // namespace
