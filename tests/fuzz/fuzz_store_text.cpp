// fuzz_store_text - the configuration file's text rules: reading its lines
// (for_each_line) and changing one value (with_value).
//
// Input: SECTION \x01 NAME \x01 VALUE \x01 TEXT, where TEXT is a store file
// of any content; with fewer than three \x01 bytes the whole input is TEXT
// and the value to store is fixed.
//
// What must hold for every store file:
// - the lines handed out cover the text after its byte-order mark without
//   gap or overlap, each ending at its own line feed;
// - for a section, name and value that set_cfg_value accepts, the changed
//   text reads back that value, reads every other value of every section as
//   before, keeps every line that is not a value line, adds at most two
//   lines, and does not change again when the same value is stored again.
#include "fuzz_support.h"
#include "store_text.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace st = orlith::sys::store_text;

namespace {

[[noreturn]] void fault(const char *what)
{
    orlith::fuzz::fault("store_text", what);
}

std::string fold(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// What one walk over a text tells: how many lines, every value as a reader
// finds it (the later line wins), and the lines that are not value lines,
// each without its line feed.  The walk also checks that the lines cover the
// text without gap or overlap, each ending at its own line feed.
struct Summary {
    std::size_t lines = 0;
    std::map<std::pair<std::string, std::string>, std::string> values;
    std::vector<std::string_view> other_lines;
};

Summary summarize(std::string_view text)
{
    Summary out;
    std::size_t expected_begin = st::byte_order_mark_length(text);
    st::for_each_line(text, [&](const st::Line &line, std::string_view section) {
        if (line.begin != expected_begin || line.end <= line.begin || line.end > text.size())
            fault("lines do not cover the text in order");
        std::string_view raw = text.substr(line.begin, line.end - line.begin);
        const auto feed = raw.find('\n');
        if (feed != std::string_view::npos && feed + 1 != raw.size())
            fault("a line runs past its line feed");
        if (feed == std::string_view::npos && line.end != text.size())
            fault("a line without a line feed before the end");
        expected_begin = line.end;
        ++out.lines;
        if (line.kind == st::LineKind::value) {
            out.values[{fold(section), fold(line.name)}] = std::string(line.value);
        } else {
            if (!raw.empty() && raw.back() == '\n')
                raw.remove_suffix(1);
            out.other_lines.push_back(raw);
        }
        return true;
    });
    if (expected_begin != text.size())
        fault("the lines stop before the end of the text");
    return out;
}

bool trimmed(std::string_view s)
{
    return !s.empty() && s.front() != ' ' && s.front() != '\t' && s.back() != ' ' &&
           s.back() != '\t';
}

bool free_of(std::string_view s, std::string_view bytes)
{
    return s.find_first_of(bytes) == std::string_view::npos;
}

// What set_cfg_value accepts (the names and the value are C strings).
bool storable(std::string_view section, std::string_view name, std::string_view value)
{
    using namespace std::string_view_literals;
    return trimmed(section) && free_of(section, "[]\r\n\0"sv) && trimmed(name) &&
           free_of(name, "=\r\n\0"sv) && name.front() != '[' && name.front() != '#' &&
           name.front() != ';' && free_of(value, "\r\n\0"sv);
}

// Whether every line of OLD that is not a value line is among those of NEW,
// in the same order.
bool keeps_in_order(const std::vector<std::string_view> &old_lines,
                    const std::vector<std::string_view> &new_lines)
{
    std::size_t j = 0;
    for (const std::string_view line : old_lines) {
        while (j < new_lines.size() && new_lines[j] != line)
            ++j;
        if (j == new_lines.size())
            return false;
        ++j;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    std::string_view section = "Section", name = "Name", value = "a value", text = input;
    const auto a = input.find('\x01');
    const auto b = a == std::string_view::npos ? a : input.find('\x01', a + 1);
    const auto c = b == std::string_view::npos ? b : input.find('\x01', b + 1);
    if (c != std::string_view::npos) {
        section = input.substr(0, a);
        name = input.substr(a + 1, b - a - 1);
        value = input.substr(b + 1, c - b - 1);
        text = input.substr(c + 1);
    }

    const Summary old_text = summarize(text);
    if (!storable(section, name, value))
        return 0;

    const std::string changed = st::with_value(text, section, name, value);
    const Summary new_text = summarize(changed);
    const auto &before = old_text.values;
    const auto &after = new_text.values;
    const auto key = std::make_pair(fold(section), fold(name));
    const auto stored = after.find(key);
    if (stored == after.end() || stored->second != value)
        fault("the stored value does not read back");
    for (const auto &[k, v] : before)
        if (k != key && (!after.count(k) || after.at(k) != v))
            fault("another value changed");
    for (const auto &[k, v] : after)
        if (k != key && !before.count(k))
            fault("a value appeared that was not stored");

    if (new_text.lines < old_text.lines || new_text.lines > old_text.lines + 2)
        fault("more than a section line and a value line added");
    if (!keeps_in_order(old_text.other_lines, new_text.other_lines))
        fault("a comment or other line was lost or moved");
    if (st::with_value(changed, section, name, value) != changed)
        fault("storing the same value again changed the file");
    if (st::byte_order_mark_length(changed) != st::byte_order_mark_length(text))
        fault("the byte-order mark was dropped or added");
    return 0;
}
