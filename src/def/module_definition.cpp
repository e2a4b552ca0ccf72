#include "def/module_definition.h"

#include <cstring>
#include <string_view>

#include "runtime/byte_reader.h"

namespace {

// --- Lines and words --------------------------------------------------------

enum class def_token_kind { word, quoted, equals, double_equals, comma };

struct def_token {
    def_token_kind kind;
    std::string_view text;  // a quoted token without its quotes
};

constexpr uint8_t utf8_bom[] = {0xEF, 0xBB, 0xBF};

void def_skip_bom(byte_reader& r) {
    if (reader_has(r, 3) && std::memcmp(reader_here(r), utf8_bom, 3) == 0) reader_skip(r, 3);
}

// The next line without its end: LF, CR LF or a lone CR, which old
// editors on the Mac wrote. False when no bytes are left.
bool def_next_line(byte_reader& r, std::string_view& line) {
    const int64_t left = reader_left(r);
    if (left <= 0 || r.failed) return false;
    const uint8_t* start = reader_here(r);
    int64_t length = 0;
    while (length < left && start[length] != '\n' && start[length] != '\r') ++length;
    line = std::string_view(reinterpret_cast<const char*>(start), static_cast<size_t>(length));
    int64_t end = 0;
    if (length < left) end = (start[length] == '\r' && length + 1 < left && start[length + 1] == '\n') ? 2 : 1;
    reader_skip(r, length + end);
    return true;
}

bool def_is_space(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

bool def_is_control(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && !def_is_space(c)) || b == 0x7F;
}

// A word ends where a separator the linkers know begins; '@', '.', ':'
// and '?' stay inside, as in SetColor@12, module.name, STUB:file, ?f@@YAXXZ.
bool def_ends_word(char c) {
    return def_is_space(c) || c == '=' || c == ',' || c == ';' || c == '"';
}

// A word or quoted text as a message shows it: cut short, and bytes that
// are not printable ASCII as \xNN, so that a message stays one plain line.
std::string def_shown(std::string_view text) {
    constexpr size_t most = 32;
    static const char hex[] = "0123456789abcdef";
    std::string shown = "'";
    for (size_t i = 0; i < text.size() && i < most; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0x20 && b < 0x7F) {
            shown += text[i];
        } else {
            shown += "\\x";
            shown += hex[b >> 4];
            shown += hex[b & 15];
        }
    }
    if (text.size() > most) shown += "...";
    return shown + "'";
}

size_t def_quoted_token(std::string_view line, size_t at, std::vector<def_token>& tokens, std::string& what) {
    const size_t close = line.find('"', at + 1);
    if (close == std::string_view::npos) {
        what = "a quoted name is not closed";
        return std::string_view::npos;
    }
    tokens.push_back({def_token_kind::quoted, line.substr(at + 1, close - at - 1)});
    return close + 1;
}

size_t def_word_token(std::string_view line, size_t at, std::vector<def_token>& tokens) {
    size_t end = at;
    while (end < line.size() && !def_ends_word(line[end]) && !def_is_control(line[end])) ++end;
    tokens.push_back({def_token_kind::word, line.substr(at, end - at)});
    return end;
}

// Splits a line into its words, up to a ';' comment. A control character
// outside a comment refuses the line: a text that holds one is not the
// .def its first line promised, and a name with one could not be written.
bool def_tokenize(std::string_view line, std::vector<def_token>& tokens, std::string& what) {
    tokens.clear();
    size_t at = 0;
    while (at < line.size()) {
        const char c = line[at];
        if (c == ';') break;
        if (def_is_space(c)) {
            ++at;
        } else if (c == '"') {
            at = def_quoted_token(line, at, tokens, what);
            if (at == std::string_view::npos) return false;
            for (char q : tokens.back().text)
                if (def_is_control(q)) {
                    what = "a quoted name holds a control character";
                    return false;
                }
        } else if (def_is_control(c)) {
            what = "a control character " + def_shown(line.substr(at, 1)) + " stands outside a comment";
            return false;
        } else if (c == '=') {
            const bool twice = at + 1 < line.size() && line[at + 1] == '=';
            tokens.push_back({twice ? def_token_kind::double_equals : def_token_kind::equals, line.substr(at, twice ? 2 : 1)});
            at += twice ? 2 : 1;
        } else if (c == ',') {
            tokens.push_back({def_token_kind::comma, line.substr(at, 1)});
            ++at;
        } else {
            at = def_word_token(line, at, tokens);
        }
    }
    return true;
}

// --- Statements -------------------------------------------------------------

enum class def_statement { none, library, name, exports, passed_over, sections };

// The statement a line's first word opens; keywords are upper case only,
// as the linkers read them. STUB is written STUB:file as often as STUB file.
def_statement def_statement_of(const def_token& first) {
    if (first.kind != def_token_kind::word) return def_statement::none;
    const std::string_view w = first.text;
    if (w == "LIBRARY") return def_statement::library;
    if (w == "NAME") return def_statement::name;
    if (w == "EXPORTS") return def_statement::exports;
    if (w == "SECTIONS") return def_statement::sections;
    if (w == "DESCRIPTION" || w == "HEAPSIZE" || w == "STACKSIZE" || w == "VERSION" || w == "STUB" ||
        w.substr(0, 5) == "STUB:")
        return def_statement::passed_over;
    return def_statement::none;
}

bool def_is_name(const def_token& t) {
    return t.kind == def_token_kind::word || t.kind == def_token_kind::quoted;
}

// The file a LIBRARY or NAME line names: its directory dropped, and the
// default extension added when it has none.
std::string def_image_name(std::string_view written, const char* extension) {
    const size_t slash = written.find_last_of("/\\:");
    std::string name(slash == std::string_view::npos ? written : written.substr(slash + 1));
    if (!name.empty() && name.find('.') == std::string::npos) name += extension;
    return name;
}

struct def_state {
    def_statement list = def_statement::none;  // the list that lines belong to
    bool named = false;                        // LIBRARY or NAME seen
    int64_t line = 0;
};

// LIBRARY [name] [BASE=address] and NAME [name] [BASE=address].
bool def_read_image_line(const std::vector<def_token>& tokens, def_statement kind, def_state& state,
                         def_module& module, std::string& what) {
    if (state.named) {
        what = "a second LIBRARY or NAME statement";
        return false;
    }
    state.named = true;
    size_t at = 1;
    if (at < tokens.size() && def_is_name(tokens[at]) &&
        !(tokens[at].kind == def_token_kind::word && tokens[at].text == "BASE")) {
        module.dll_name = def_image_name(tokens[at].text, kind == def_statement::library ? ".dll" : ".exe");
        if (module.dll_name.empty()) {
            what = def_shown(tokens[at].text) + " names no file";
            return false;
        }
        ++at;
    }
    if (at + 3 == tokens.size() && tokens[at].kind == def_token_kind::word && tokens[at].text == "BASE" &&
        tokens[at + 1].kind == def_token_kind::equals && tokens[at + 2].kind == def_token_kind::word)
        at += 3;
    if (at < tokens.size()) {
        what = def_shown(tokens[at].text) + " does not belong on a " + std::string(tokens[0].text) + " line";
        return false;
    }
    return true;
}

// --- Entries ----------------------------------------------------------------

struct def_entry {
    std::string_view name;
    std::string_view export_as;
    bool has_ordinal = false;
    uint32_t ordinal = 0;
};

// Decimal digits only, as the linkers read an ordinal; the value is held
// below 65536 so that a long run of digits cannot overflow.
bool def_read_ordinal(std::string_view digits, def_entry& entry, std::string& what) {
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        what = "'@' is not followed by an ordinal";
        return false;
    }
    uint32_t value = 0;
    for (char d : digits) {
        value = value * 10 + static_cast<uint32_t>(d - '0');
        if (value > 65535) {
            what = "ordinal " + def_shown(digits) + " is above 65535";
            return false;
        }
    }
    entry.has_ordinal = true;
    entry.ordinal = value;
    return true;
}

// '@n' or '@ n'.
bool def_read_ordinal_tokens(const std::vector<def_token>& tokens, size_t& at, def_entry& entry, std::string& what) {
    if (entry.has_ordinal) {
        what = "a second ordinal";
        return false;
    }
    std::string_view digits = tokens[at].text.substr(1);
    if (digits.empty() && at + 1 < tokens.size() && tokens[at + 1].kind == def_token_kind::word)
        digits = tokens[++at].text;
    ++at;
    return def_read_ordinal(digits, entry, what);
}

// The token after '=', '==' or EXPORTAS: a name that must be there.
bool def_read_operand(const std::vector<def_token>& tokens, size_t& at, std::string_view& out, std::string& what) {
    const std::string_view after = tokens[at].text;
    if (at + 1 >= tokens.size() || !def_is_name(tokens[at + 1]) || tokens[at + 1].text.empty()) {
        what = "'" + std::string(after) + "' is not followed by a name";
        return false;
    }
    out = tokens[at + 1].text;
    at += 2;
    return true;
}

bool def_is_flag(const def_token& t) {
    return t.kind == def_token_kind::word &&
           (t.text == "NONAME" || t.text == "DATA" || t.text == "PRIVATE" || t.text == "CONSTANT");
}

// name[=internal][==name] [@ordinal] [NONAME] [DATA] [PRIVATE] [CONSTANT]
// [EXPORTAS name], the words after the name in any order, as the linkers
// take them. Only one entry a line: a word that is none of these refuses
// the line rather than becoming an export of its own, so that a misspelt
// NONAME cannot slip in as an export named after it.
bool def_read_entry(const std::vector<def_token>& tokens, size_t at, def_entry& entry, std::string& what) {
    if (!def_is_name(tokens[at]) || tokens[at].text.empty()) {
        what = "an entry does not start with a name";
        return false;
    }
    entry.name = tokens[at++].text;
    std::string_view ignored;
    while (at < tokens.size()) {
        const def_token& t = tokens[at];
        bool read = true;
        if (t.kind == def_token_kind::equals || t.kind == def_token_kind::double_equals)
            read = def_read_operand(tokens, at, ignored, what);
        else if (t.kind == def_token_kind::word && t.text == "EXPORTAS")
            read = def_read_operand(tokens, at, entry.export_as, what);
        else if (t.kind == def_token_kind::word && !t.text.empty() && t.text[0] == '@')
            read = def_read_ordinal_tokens(tokens, at, entry, what);
        else if (def_is_flag(t))
            ++at;
        else {
            what = t.kind == def_token_kind::word ? "unknown keyword " + def_shown(t.text)
                                                  : def_shown(t.text) + " does not belong in an entry";
            read = false;
        }
        if (!read) return false;
    }
    return true;
}

void def_add_entry(const def_entry& entry, int64_t line, def_module& module) {
    if (!entry.has_ordinal) {
        ++module.without_ordinal;
    } else if (entry.ordinal == 0) {
        ++module.ordinal_zero;
    } else {
        const std::string_view name = entry.export_as.empty() ? entry.name : entry.export_as;
        module.exports.push_back({entry.ordinal, std::string(name), line});
    }
}

bool def_read_entry_line(const std::vector<def_token>& tokens, size_t at, int64_t line, def_module& module,
                         std::string& what) {
    def_entry entry;
    if (!def_read_entry(tokens, at, entry, what)) return false;
    def_add_entry(entry, line, module);
    return true;
}

// One line: a statement, or an entry of the list the last statement opened.
bool def_read_line(const std::vector<def_token>& tokens, def_state& state, def_module& module, std::string& what) {
    if (tokens.empty()) return true;
    const def_statement statement = def_statement_of(tokens[0]);
    switch (statement) {
    case def_statement::library:
    case def_statement::name:
        state.list = def_statement::none;
        return def_read_image_line(tokens, statement, state, module, what);
    case def_statement::exports:
        state.list = def_statement::exports;
        return tokens.size() == 1 || def_read_entry_line(tokens, 1, state.line, module, what);
    case def_statement::sections:
        state.list = def_statement::sections;
        return true;
    case def_statement::passed_over:
        state.list = def_statement::none;
        return true;
    case def_statement::none:
        break;
    }
    if (state.list == def_statement::exports) return def_read_entry_line(tokens, 0, state.line, module, what);
    // A section's name and attributes: nothing an ordinal map needs.
    if (state.list == def_statement::sections) return true;
    what = "unknown statement " + def_shown(tokens[0].text);
    return false;
}

}  // namespace

bool def_is_module_definition(const uint8_t* bytes, int64_t n) {
    byte_reader r = make_reader(bytes, n);
    def_skip_bom(r);
    std::string_view line;
    while (def_next_line(r, line)) {
        size_t at = 0;
        while (at < line.size() && def_is_space(line[at])) ++at;
        if (at == line.size() || line[at] == ';') continue;
        size_t end = at;
        while (end < line.size() && !def_ends_word(line[end]) && !def_is_control(line[end])) ++end;
        const std::string_view word = line.substr(at, end - at);
        return word == "LIBRARY" || word == "NAME" || word == "EXPORTS";
    }
    return false;
}

bool def_parse(const uint8_t* bytes, int64_t n, def_module& module, std::string& why) {
    module = def_module{};
    byte_reader r = make_reader(bytes, n);
    def_skip_bom(r);
    def_state state;
    std::vector<def_token> tokens;
    std::string what;
    std::string_view line;
    while (def_next_line(r, line)) {
        ++state.line;
        if (!def_tokenize(line, tokens, what) || !def_read_line(tokens, state, module, what)) {
            why = "line " + std::to_string(state.line) + ": " + what;
            return false;
        }
    }
    return true;
}
