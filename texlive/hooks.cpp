// hooks.cpp - the hooks TeX Live's programs run for a missing TFM file, PK
// font or format, with the user's mode choice read from ~/.dvipsrc.
#include "hooks.h"

#include "ascii.h"
#include "dvipsrc_reader.h"
#include "format_trust.h"
#include "glyph_modes.h"
#include "glyph_templates.h"
#include "makers_directory.h"
#include "messages.h"
#include "orlith.h"
#include "path_translation.h"
#include "plain_name.h"
#include "platform.h"
#include "store_snapshot.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orlith::texlive {

namespace {

bool is_made_of(std::string_view text, std::string_view allowed)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (!ascii::is_digit(c) && allowed.find(c) == std::string_view::npos)
            return false;
    return true;
}

// A decimal number at the start of TEXT ("2", "1.2", ".5"), taken off it.
bool take_decimal(std::string_view &text)
{
    std::size_t digits = 0;
    while (digits < text.size() && ascii::is_digit(text[digits]))
        ++digits;
    std::size_t end = digits;
    if (end < text.size() && text[end] == '.') {
        std::size_t fraction = end + 1;
        while (fraction < text.size() && ascii::is_digit(text[fraction]))
            ++fraction;
        if (fraction == end + 1)
            return false;
        end = fraction;
    }
    if (end == 0)
        return false;
    text.remove_prefix(end);
    return true;
}

// The magnifications TeX Live's programs pass to mktexpk: a number ("1",
// "1.2"), a resolution's ratio ("1+0/600", "2+120/600") or a magstep
// ("magstep(1)", "magstep(-0.5)", or with the parentheses escaped for a
// shell, "magstep\(1.0\)", which METAFONT reads the same).  Nothing else
// reaches Kilnglyph, whose option parser would read a leading '-' as an
// option.
bool is_magnification(std::string_view text)
{
    for (const auto &[open, close] : {std::pair<std::string_view, std::string_view>{"magstep(", ")"},
                                      {"magstep\\(", "\\)"}}) {
        if (text.substr(0, open.size()) != open)
            continue;
        text.remove_prefix(open.size());
        if (!text.empty() && text.front() == '-')
            text.remove_prefix(1);
        return take_decimal(text) && text == close;
    }
    if (!take_decimal(text))
        return false;
    if (text.empty())
        return true;
    if (text.front() != '+')
        return false;
    text.remove_prefix(1);
    std::string_view numerator = text.substr(0, text.find('/'));
    if (numerator.size() == text.size() || !is_made_of(numerator, ""))
        return false;
    return is_made_of(text.substr(numerator.size() + 1), "");
}

// A METAFONT mode is an identifier: it lands in METAFONT's own input.
bool is_mode_name(std::string_view mode)
{
    if (mode.empty())
        return false;
    for (char c : mode)
        if (!ascii::is_letter_or_digit(c) && c != '_')
            return false;
    return true;
}

std::string strip_suffix(std::string name, std::string_view suffix)
{
    if (name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.resize(name.size() - suffix.size());
    return name;
}

std::string joined(const std::string &directory, const std::string &name)
{
    if (!directory.empty() && directory.back() == '/')
        return directory + name;
    return directory + "/" + name;
}

// Runs a generator with its progress on standard error; then the result
// must be there, and its path is the hook's one line of output.
int make_with(const std::string &generator, std::vector<std::string> args,
              const std::string &result)
{
    const std::string root = required(root_value);
    const std::string program = sys::program_path(root, generator.c_str());
    args.insert(args.begin(), program);
    sys::InterruptGuard interrupts;
    const MakersDirectory asked_from;
    const int status = sys::run_program(program, args, {sys::OutputTarget::Kind::standard_error, {}});
    if (status < 0) {
        sys::report_error(program.c_str());
        return 1;
    }
    if (status != 0 || !sys::path_exists(result.c_str())) {
        std::fprintf(stderr, "%s: %s did not make %s\n", program_name.c_str(), generator.c_str(),
                     result.c_str());
        return 1;
    }
    // What is at the result's name may be another user's file that was
    // there before (in a directory the store names that others can write
    // to): the program would read it, so it is no answer.
    const std::string made = absolute(result);
    if (!sys::usable_generated_file(root, made, false)) {
        std::fprintf(stderr, "%s: %s is not used: another user could have made or changed it\n",
                     program_name.c_str(), made.c_str());
        return 1;
    }
    std::printf("%s\n", made.c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
}

std::string hook_name_argument(int argc, char **argv, int index)
{
    if (index != argc - 1)
        fail("usage: " + program_name + " NAME");
    return argv[index];
}

// The virtex wrapper runs TeX under a program name that has no format of
// its own, so that a format it cannot load is an error.  TeX Live's engine
// then asks for the format of that name, which has no source: making it can
// only fail, after the failure that matters, with a prompt for a file name.
constexpr std::string_view fallback_formats[] = {"tex-virtex"};

void refuse_fallback_format(const std::string &format)
{
    if (std::find(std::begin(fallback_formats), std::end(fallback_formats), format) !=
        std::end(fallback_formats))
        fail(format + ".fmt is what TeX falls back to after a format it could not load; "
                      "it has no source, so nothing is made (see the error above)");
}

// The mode and resolution a user set with orlith-modes (the "M" and "D"
// lines of ~/.dvipsrc).
struct DvipsrcMode {
    std::string mode;
    std::optional<int> resolution; // -1 when the "D" line is no number
};

std::optional<int> decimal_number(std::string_view text)
{
    if (!is_made_of(text, "") || text.size() > 9)
        return std::nullopt;
    return std::atoi(std::string(text).c_str());
}

std::optional<DvipsrcMode> dvipsrc_mode()
{
    const std::string path = sys::home_directory_choices().front() + "/.dvipsrc";
    const sys::UniqueFile stream(sys::open_stream(path.c_str(), true, false, "r"));
    if (!stream.get())
        return std::nullopt;
    const auto settings = dvipsrc::read_settings(stream.get());
    if (!settings.mode)
        return std::nullopt;
    DvipsrcMode found{*settings.mode, std::nullopt};
    if (settings.resolution)
        found.resolution = decimal_number(*settings.resolution).value_or(-1);
    return found;
}

} // namespace

int make_tfm(int argc, char **argv)
{
    const std::string font = strip_suffix(hook_name_argument(argc, argv, 1), ".tfm");
    if (!names::is_plain_name(font))
        fail("'" + font + "' is not a font name; nothing is made");
    const std::string directory =
        sys::generated_destination(element_directory(required(tfm_temp_value)),
                                   required(root_value), "tfm");
    return make_with("Kilnmetric", {"-D", directory, font}, joined(directory, font + ".tfm"));
}

int make_format(int argc, char **argv)
{
    const std::string file = hook_name_argument(argc, argv, 1);
    const std::string format = strip_suffix(file, ".fmt");
    refuse_fallback_format(format);
    if (format == file)
        fail("only TeX formats (NAME.fmt) are made here, not '" + file + "'");
    if (!names::is_plain_name(format))
        fail("'" + format + "' is not a format name; nothing is made");
    const std::string directory =
        format_destination(required(format_temp_value), required(root_value));
    return make_with("Kilndump", {"-D", directory, format}, joined(directory, format + ".fmt"));
}

// The modes TeX Live's mktexpk guesses for a base resolution when it is
// given none; empty for one it cannot guess either.
std::string texlive_mode_guess(int base)
{
    static constexpr std::pair<int, const char *> guesses[] = {
        {85, "sun"},      {100, "nextscrn"}, {180, "toshiba"},   {300, "cx"},
        {360, "epstylus"}, {400, "nexthi"},  {600, "ljfour"},    {720, "epscszz"},
        {1200, "ultre"},  {1270, "linoone"}, {8000, "dpdfezzz"},
    };
    for (const auto &[resolution, mode] : guesses)
        if (resolution == base)
            return mode;
    return {};
}

int make_pk(int argc, char **argv)
{
    std::string dpi, bdpi, magnification, mode, font;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool takes_value = arg == "--dpi" || arg == "--bdpi" || arg == "--mag" ||
                                 arg == "--mfmode" || arg == "--destdir";
        if (takes_value && i + 1 >= argc)
            fail("option " + arg + " needs a value");
        if (arg == "--dpi")
            dpi = argv[++i];
        else if (arg == "--bdpi")
            bdpi = argv[++i];
        else if (arg == "--mag")
            magnification = argv[++i];
        else if (arg == "--mfmode")
            mode = argv[++i];
        else if (arg == "--destdir")
            ++i; // where TeX Live's own script would write; the store decides here
        else if (arg.rfind('-', 0) == 0 || !font.empty())
            fail("usage: mktexpk [--dpi N] [--bdpi N] [--mag M] [--mfmode MODE] NAME");
        else
            font = arg;
    }
    if (!names::is_plain_name(font))
        fail("'" + font + "' is not a font name; nothing is made");
    if (!is_made_of(dpi, ""))
        fail("the resolution '" + dpi + "' of " + font + " is not a number");
    if (bdpi.empty())
        bdpi = dpi;
    if (!is_made_of(bdpi, ""))
        fail("the base resolution '" + bdpi + "' of " + font + " is not a number");
    if (magnification.empty())
        magnification = "1";
    if (!is_magnification(magnification))
        fail("the magnification '" + magnification + "' of " + font + " is not a number");
    const int resolution = std::atoi(dpi.c_str());
    const int base = std::atoi(bdpi.c_str());

    // TeX Live passes "/" when the program names no mode.  Then the user's
    // choice in ~/.dvipsrc holds when it is for this base resolution, else
    // Kilnglyph picks the mode of the base resolution itself.
    if (mode == "/" || mode == "default")
        mode.clear();
    if (mode.empty())
        if (const auto chosen = dvipsrc_mode();
            chosen && (!chosen->resolution || *chosen->resolution == base))
            mode = chosen->mode;
    // A base resolution that Kilnglyph's own table lacks gets the mode TeX
    // Live's mktexpk guesses for it, so that what TeX Live makes is made.
    if (mode.empty() && !glyph_mode_for(base))
        mode = texlive_mode_guess(base);
    bool mode_given = !mode.empty();
    if (!mode_given) {
        const auto *row = glyph_mode_for(base);
        if (!row)
            fail("no METAFONT mode is known for the base resolution " + bdpi + " of " + font);
        mode = row->mode;
    }
    if (!is_mode_name(mode))
        fail("'" + mode + "' is not a METAFONT mode; nothing is made");

    const std::string directory = sys::generated_destination(
        glyph::expand_template(
            read_value({"Kilnglyph", "PK Temp Dir", ORLITH_PATH_BUFFER}).value_or("."),
            {base, resolution, &mode, nullptr}),
        required(root_value), "pk/" + mode + "/dpi" + std::to_string(resolution));
    const std::string file = glyph::expand_template(
        read_value({"Kilnglyph", "PK File Name", ORLITH_SEARCH_PATH_BUFFER}).value_or("%f.%dpk"),
        {base, resolution, nullptr, &font});
    std::vector<std::string> args{"-D", directory, font, dpi, bdpi, magnification};
    if (mode_given)
        args.push_back(mode);
    return make_with("Kilnglyph", args, joined(directory, file));
}

} // namespace orlith::texlive
