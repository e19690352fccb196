// store_text.h - POSIX: the text form of the configuration store.
//
// The store is one INI-style file: "[Section]" lines open sections,
// "Name=value" lines set values, blank lines and lines starting with '#' or
// ';' are comments.  Names compare without regard to ASCII case and the later
// of two lines wins.  A UTF-8 byte-order mark at the start, which editors
// may write, is no part of the first line; writes keep it.  This reader is shared by lookups, writes and listings,
// and is the one place that knows the syntax.
#ifndef ORLITH_POSIX_STORE_TEXT_H
#define ORLITH_POSIX_STORE_TEXT_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace orlith::sys::store_text {

enum class LineKind { comment, section, value, other };

struct Line {
    LineKind kind = LineKind::other;
    std::string_view section; // for section lines: the section opened
    std::string_view name;    // for value lines
    std::string_view value;   // for value lines, quotes removed
    std::size_t begin = 0;    // offset of the line in the text
    std::size_t end = 0;      // offset just past its line feed (or the end)
};

// The length of the byte-order mark TEXT begins with (0 or 3).
std::size_t byte_order_mark_length(std::string_view text);

// Calls VISIT for every line of TEXT in order, with the section in force;
// the lines begin after the byte-order mark.  Returning false from VISIT
// stops the walk.
void for_each_line(std::string_view text,
                   const std::function<bool(const Line &line,
                                            std::string_view section)> &visit);

bool names_equal(std::string_view a, std::string_view b);

// The text of a value line for NAME and VALUE, quoted when the value would
// otherwise lose leading or trailing blanks or its own quotes.
std::string format_value_line(std::string_view name, std::string_view value);

// The text after changing or adding value NAME of SECTION to VALUE, every
// other line (and the byte-order mark) kept as it was.
std::string with_value(std::string_view text, std::string_view section,
                       std::string_view name, std::string_view value);

} // namespace orlith::sys::store_text

#endif
