// dvipsrc_reader.h - how the modes code reads a DVI driver's settings file
// (.dvipsrc): for orlith-modes' rewrite, orlith-find's choice of mode and
// the mktexpk hook of the TeX Live launcher, which links no library and so
// takes the reader from here.
//
// A line's first character is its option letter and the rest, blanks and
// the line end trimmed, its value: "M ljfour" and "Mljfour" both name the
// mode ljfour, as the DVI driver reads them.  Lines are read whole, however
// long.  The last line of a letter that has a value counts.
#ifndef ORLITH_DVIPSRC_READER_H
#define ORLITH_DVIPSRC_READER_H

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace orlith::dvipsrc {

constexpr char mode_letter = 'M';
constexpr char resolution_letter = 'D';

// Whether LINE sets the option LETTER ("M" mode, "D" resolution).
constexpr bool is_option_line(std::string_view line, char letter)
{
    return !line.empty() && line.front() == letter;
}

// The value of an option line: after its letter, without the blanks and
// line end around it; empty when it has none.
constexpr std::string_view option_value(std::string_view line)
{
    constexpr std::string_view trimmed = " \t\r\n";
    line.remove_prefix(line.empty() ? 0 : 1);
    const auto start = line.find_first_not_of(trimmed);
    if (start == std::string_view::npos)
        return {};
    const auto end = line.find_last_not_of(trimmed);
    return line.substr(start, end - start + 1);
}

struct Settings {
    std::optional<std::string> mode;       // the "M" line's value
    std::optional<std::string> resolution; // the "D" line's value, as written
};

// The settings of the open file IN, read to its end.
inline Settings read_settings(std::FILE *in)
{
    Settings settings;
    std::string line;
    auto take = [&] {
        const std::string_view value = option_value(line);
        if (!value.empty()) {
            if (is_option_line(line, mode_letter))
                settings.mode = std::string(value);
            else if (is_option_line(line, resolution_letter))
                settings.resolution = std::string(value);
        }
        line.clear();
    };
    for (int c; (c = std::fgetc(in)) != EOF;) {
        if (c == '\n')
            take();
        else
            line.push_back(static_cast<char>(c));
    }
    take();
    return settings;
}

} // namespace orlith::dvipsrc

#endif // ORLITH_DVIPSRC_READER_H
