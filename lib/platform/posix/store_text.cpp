// store_text.cpp - POSIX: reading and editing the text of the store file.
#include "store_text.h"

#include "ascii.h"
#include "platform/store.h"

namespace orlith::sys::store_text {
namespace {

// Turns the store's text into lines and back without keeping any state. Lookups and edits both go
// through for_each_line, which classifies each line and tracks the section in force, so a write
// finds the same line a read would take. with_value uses the recorded offsets to splice one line
// into a copy of the text. The names and values in a Line are views into the caller's text, which
// must outlive them.
constexpr std::string_view blanks = " \t";

std::string_view trim(std::string_view s)
{
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(blanks);
    return s.substr(first, last - first + 1);
}

Line classify(std::string_view raw)
{
    Line line;
    std::string_view body = raw;
    // Lets a file with CR LF line ends read the same as one with plain line feeds.
    if (!body.empty() && body.back() == '\r')
        body.remove_suffix(1);
    const std::string_view text = trim(body);
    if (text.empty() || text.front() == '#' || text.front() == ';') {
        line.kind = LineKind::comment;
        return line;
    }
    if (text.front() == '[') {
        // The last ']' closes the header and text after it is ignored. Without a ']' the line
        // falls through to the '=' test.
        const auto close = text.rfind(']');
        if (close != std::string_view::npos) {
            line.kind = LineKind::section;
            line.section = trim(text.substr(1, close - 1));
            return line;
        }
    }
    // The first '=' splits the line, so "a=b=c" gives name "a" and value "b=c".
    const auto equals = text.find('=');
    if (equals == std::string_view::npos)
        return line; // kept as it is, means nothing
    line.kind = LineKind::value;
    line.name = trim(text.substr(0, equals));
    std::string_view value = trim(text.substr(equals + 1));
    // Only one outer pair goes, which undoes format_value_line. The size test keeps a lone quote
    // as a value.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    line.value = value;
    return line;
}

} // namespace

bool names_equal(std::string_view a, std::string_view b)
{
    return ascii::equal_ignoring_case(a, b);
}

std::size_t byte_order_mark_length(std::string_view text)
{
    constexpr std::string_view mark = "\xEF\xBB\xBF";
    return text.starts_with(mark) ? mark.size() : 0;
}

void for_each_line(std::string_view text,
                   const std::function<bool(const Line &, std::string_view)> &visit)
{
    std::string_view section;
    std::size_t pos = byte_order_mark_length(text);
    while (pos < text.size()) {
        const auto feed = text.find('\n', pos);
        const std::size_t end = feed == std::string_view::npos ? text.size() : feed + 1;
        const std::size_t body_end = feed == std::string_view::npos ? text.size() : feed;
        Line line = classify(text.substr(pos, body_end - pos));
        line.begin = pos;
        line.end = end;
        if (line.kind == LineKind::section)
            section = line.section;
        if (!visit(line, section))
            return;
        pos = end;
    }
}

std::string format_value_line(std::string_view name, std::string_view value)
{
    std::string line(name);
    line += '=';
    if (store_value_needs_quotes(value)) {
        line += '"';
        line += value;
        line += '"';
    } else {
        line += value;
    }
    line += '\n';
    return line;
}

std::string with_value(std::string_view text, std::string_view section,
                       std::string_view name, std::string_view value)
{
    // Replace the line that a reader would take (the last one), or add the
    // value after the last value or header line of the section's last block.
    std::size_t replace_begin = std::string_view::npos, replace_end = 0;
    std::size_t insert_at = std::string_view::npos;
    for_each_line(text, [&](const Line &line, std::string_view current) {
        if (!names_equal(current, section))
            return true;
        if (line.kind == LineKind::section || line.kind == LineKind::value)
            insert_at = line.end;
        if (line.kind == LineKind::value && names_equal(line.name, name)) {
            replace_begin = line.begin;
            replace_end = line.end;
        }
        return true;
    });

    const std::string new_line = format_value_line(name, value);
    std::string out;
    out.reserve(text.size() + new_line.size() + section.size() + 4);
    if (replace_begin != std::string_view::npos) {
        out.append(text.substr(0, replace_begin));
        out += new_line;
        out.append(text.substr(replace_end));
        return out;
    }
    const bool ends_with_feed =
        text.size() == byte_order_mark_length(text) || text.back() == '\n';
    if (insert_at != std::string_view::npos) {
        out.append(text.substr(0, insert_at));
        if (insert_at == text.size() && !ends_with_feed)
            out += '\n';
        out += new_line;
        out.append(text.substr(insert_at));
        return out;
    }
    out.append(text);
    if (!ends_with_feed)
        out += '\n';
    out += '[';
    out += section;
    out += "]\n";
    out += new_line;
    return out;
}

} // namespace orlith::sys::store_text
