// DLL names as import libraries state them in their import descriptors.
// GNU dlltool and Wine put the descriptor of a DLL in a head member: its
// .idata$2 section holds the descriptor, whose Name field a relocation
// points at a symbol (__libwidgets_a_iname, ___wine_import_shlwapi_name)
// that another member defines in its .idata$7 section, over the DLL name
// as a zero-terminated text. Every import member references the head
// member's symbol. The members may come in any order, so the imports wait
// here until the whole library has been read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "coff/coff_reader.h"

struct descriptor_names {
    // The symbol a head member defines in .idata$2 -> the symbol its Name
    // relocation points at. The first definition of a symbol stands.
    std::map<std::string, std::string, std::less<>> name_symbol_of_head;
    // The symbol a member defines in .idata$7 -> the DLL name there.
    std::map<std::string, std::string, std::less<>> dll_of_name_symbol;

    struct held_import {
        uint32_t head;          // index into heads
        size_t symbol_offset;   // into symbol_text
        size_t symbol_length;
        uint32_t ordinal;
        bool raw;               // the name is taken as it stands
    };
    // The descriptor symbols the imports reference, in first-seen order.
    std::vector<std::string> heads;
    std::map<std::string, uint32_t, std::less<>> head_numbers;
    // The imports' names, each followed by a zero byte; one block for all.
    std::string symbol_text;
    std::vector<held_import> held;
};

// Records the head or DLL-name definitions the member makes: the first
// external symbol defined in an .idata$2 section whose descriptor has a
// Name relocation to an external symbol, and the first external symbol
// defined in an .idata$7 section over a zero-terminated, non-empty text.
// The reader holds the member's symbols; reads only bytes[0..size).
void descriptor_names_scan(descriptor_names& names, const coff_reader& reader,
                           const uint8_t* bytes, int64_t size);

// Keeps an import of the member until the library is read: head is the
// name of its DLL descriptor symbol, as stored.
void descriptor_names_hold(descriptor_names& names, std::string_view head,
                           std::string_view symbol, uint32_t ordinal, bool raw);

// The DLL name the descriptors give for head; empty when the library does
// not name one.
std::string_view descriptor_names_dll(const descriptor_names& names, std::string_view head);

// Forgets every definition and held import.
void descriptor_names_clear(descriptor_names& names);
