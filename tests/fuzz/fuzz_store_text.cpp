// fuzz_store_text - the configuration file's text rules: reading its lines
// (for_each_line) and changing one value (with_value).
//
// Input: SECTION \x01 NAME \x01 VALUE \x01 TEXT, where TEXT is a store file
// of any content; with fewer than three \x01 bytes the whole input is TEXT
// and the value to store is fixed.
//
// What must hold for every store file:
// - the lines handed out cover the text without gap or overlap, each ending
//   at its own line feed;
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

struct Lines {
    std::vector<st::Line> lines;
    std::vector<std::string> sections; // the section in force at each line
};

Lines lines_of(std::string_view text)
{
    Lines out;
    std::size_t expected_begin = 0;
    st::for_each_line(text, [&](const st::Line &line, std::string_view section) {
        if (line.begin != expected_begin || line.end <= line.begin || line.end > text.size())
            fault("lines do not cover the text in order");
        const std::string_view raw = text.substr(line.begin, line.end - line.begin);
        const auto feed = raw.find('\n');
        if (feed != std::string_view::npos && feed + 1 != raw.size())
            fault("a line runs past its line feed");
        if (feed == std::string_view::npos && line.end != text.size())
            fault("a line without a line feed before the end");
        expected_begin = line.end;
        out.lines.push_back(line);
        out.sections.emplace_back(section);
        return true;
    });
    if (expected_begin != text.size())
        fault("the lines stop before the end of the text");
    return out;
}

std::string fold(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Every value as a reader finds it: the later line wins.
std::map<std::pair<std::string, std::string>, std::string> values_of(std::string_view text)
{
    std::map<std::pair<std::string, std::string>, std::string> values;
    st::for_each_line(text, [&](const st::Line &line, std::string_view section) {
        if (line.kind == st::LineKind::value)
            values[{fold(section), fold(line.name)}] = std::string(line.value);
        return true;
    });
    return values;
}

// The lines that are not value lines, each without its line feed.
std::vector<std::string> other_lines(std::string_view text)
{
    std::vector<std::string> out;
    for (const st::Line &line : lines_of(text).lines) {
        if (line.kind == st::LineKind::value)
            continue;
        std::string body(text.substr(line.begin, line.end - line.begin));
        if (!body.empty() && body.back() == '\n')
            body.pop_back();
        out.push_back(body);
    }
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
bool keeps_in_order(const std::vector<std::string> &old_lines,
                    const std::vector<std::string> &new_lines)
{
    std::size_t j = 0;
    for (const std::string &line : old_lines) {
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

    lines_of(text);
    if (!storable(section, name, value))
        return 0;

    const std::string changed = st::with_value(text, section, name, value);
    const auto before = values_of(text);
    const auto after = values_of(changed);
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

    const auto old_lines = lines_of(text).lines.size();
    const auto new_lines = lines_of(changed).lines.size();
    if (new_lines < old_lines || new_lines > old_lines + 2)
        fault("more than a section line and a value line added");
    if (!keeps_in_order(other_lines(text), other_lines(changed)))
        fault("a comment or other line was lost or moved");
    if (st::with_value(changed, section, name, value) != changed)
        fault("storing the same value again changed the file");
    return 0;
}
