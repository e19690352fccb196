// orlith-modes - lists the METAFONT modes (output devices) that the
// installation's modes.mf defines, and stores one of them in the user's
// .dvipsrc, so that dvips makes and uses fonts for that device.
//
//   orlith-modes             prints every mode as a table
//   orlith-modes --set NAME  stores mode NAME ("M" and "D" lines of .dvipsrc)
#include "orlith.h"
#include "platform.h"
#include "tool_frame.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs as a one-shot command: main parses the options, then either prints the mode table or stores
// one mode, and returns the exit status. Both paths first fill a ModeList through load_modes,
// which also prints the reason when loading fails. Storing looks the name up in that list, hands
// the matching entry to set_metafont_mode, and then reads .dvipsrc back so that the message shows
// the file's real lines. The entries' strings belong to the ModeList, so it has to outlive each
// pointer into it.
constexpr const char *program = "orlith-modes";

constexpr const char *help_text =
    "Usage: orlith-modes [--set NAME]\n"
    "Lists the METAFONT modes that the installation's modes.mf defines, with\n"
    "their resolutions in dots per inch.\n"
    "\n"
    "Options:\n"
    "  -s, --set=NAME  store mode NAME in your .dvipsrc, so that dvips makes\n"
    "                  and uses fonts for that device: every \"M\" line names\n"
    "                  the mode, every \"D\" line its resolution; a new .dvipsrc\n"
    "                  gets the \"M\" line alone.  Says what it wrote, and where\n"
    "  -h, --help      print this text and exit\n"
    "  -V, --version   print the version and exit\n"
    "\n"
    "modes.mf is found along value \"Input Dirs\" of section \"METAFONT\".\n"
    "Exit status: 0 on success, 1 when modes.mf cannot be read or the mode\n"
    "cannot be stored, 2 on a usage error.\n";

// The modes of modes.mf, released when the object goes.
class ModeList {
public:
    ModeList() = default;
    ~ModeList() { release(); }
    // Copying is forbidden because two lists would hold the same name and description pointers,
    // and both destructors would free them.
    ModeList(const ModeList &) = delete;
    ModeList &operator=(const ModeList &) = delete;

    // Reads every mode; the table grows until modes.mf has no more.  Returns
    // the result of get_metafont_modes (-1 when modes.mf cannot be read).
    int load()
    {
        // A full table may mean that more modes were left out, so only a result below the capacity
        // ends the loop. With 300 modes, the first pass returns 256 of 256, the second 300 of 512,
        // and the loop stops. Exactly 256 modes also cost a second pass.
        for (std::size_t capacity = 256;; capacity *= 2) {
            // Has to come before assign, which overwrites the entries and with them the only
            // pointers to the strings of the previous pass.
            release();
            modes_.assign(capacity, metafont_mode{});
            const int got = get_metafont_modes(modes_.data(), static_cast<unsigned>(capacity));
            if (got < 0 || static_cast<std::size_t>(got) < capacity) {
                count_ = got < 0 ? 0 : static_cast<std::size_t>(got);
                return got;
            }
            // Records the full table as owned, so that release() at the top of the next pass frees
            // its strings.
            count_ = capacity;
        }
    }

    const metafont_mode *begin() const { return modes_.data(); }
    // Ends at the modes read, not at the end of the vector, whose remaining entries are only
    // zeroed spare capacity.
    const metafont_mode *end() const { return modes_.data() + count_; }
    std::size_t size() const { return count_; }

private:
    // Frees the strings of the first count_ entries and resets the count, so a second call does
    // nothing. The pointers themselves stay in the table, and only the zero count keeps them from
    // being used again.
    void release()
    {
        for (std::size_t i = 0; i < count_; ++i) {
            std::free(modes_[i].name);
            std::free(modes_[i].description);
        }
        count_ = 0;
    }

    std::vector<metafont_mode> modes_;
    // Number of leading entries of modes_ whose strings this object owns; it is usually smaller
    // than modes_.size().
    std::size_t count_ = 0;
};

// Explains why modes.mf could not be read: no search path, or no file.
void report_unreadable_modes()
{
    std::vector<char> search_path(ORLITH_SEARCH_PATH_BUFFER);
    // Repeats the search path lookup only to tell the two causes apart: if it fails, there is no
    // path to search; if it succeeds, the path goes into the second message.
    if (!get_cfg_value("METAFONT", "Input Dirs", search_path.data(),
                       static_cast<unsigned>(search_path.size()), nullptr)) {
        std::fprintf(stderr,
                     "%s: no search path for modes.mf: value \"Input Dirs\" of section "
                     "\"METAFONT\" is not set in %s (or is longer than %d characters)\n",
                     program, orlith::sys::store_location().c_str(),
                     ORLITH_SEARCH_PATH_BUFFER - 1);
        return;
    }
    std::fprintf(stderr, "%s: cannot find or read modes.mf along \"%s\"\n", program,
                 search_path.data());
}

bool load_modes(ModeList &modes)
{
    if (modes.load() >= 0)
        return true;
    report_unreadable_modes();
    return false;
}

int list_modes()
{
    ModeList modes;
    if (!load_modes(modes))
        return 1;
    if (modes.size() == 0) {
        std::fprintf(stderr, "%s: modes.mf defines no mode that can be listed\n", program);
        return 1;
    }
    // Starts at the length of the heading "Mode", so the column fits its heading even when every
    // name is shorter.
    int width = 4;
    for (const auto &mode : modes)
        width = std::max(width, static_cast<int>(std::strlen(mode.name)));
    std::printf("%-*s  %10s  %8s  %s\n", width, "Mode", "Horizontal", "Vertical", "Description");
    for (const auto &mode : modes)
        std::printf("%-*s  %10d  %8d  %s\n", width, mode.name,
                    static_cast<int>(mode.horizontal_resolution),
                    static_cast<int>(mode.vertical_resolution), mode.description);
    return 0;
}

// The "M" and "D" lines of a .dvipsrc, as the file holds them now.
std::vector<std::string> mode_lines(const std::string &path)
{
    // Stays empty when the file cannot be opened, so a caller cannot tell that case from a file
    // without such lines.
    std::vector<std::string> lines;
    const orlith::sys::UniqueFile file(open_file(path.c_str(), "r"));
    std::FILE *in = file.get();
    if (!in)
        return lines;
    std::string line;
    // c is an int so that EOF stays distinct from every byte value.
    for (int c; (c = std::fgetc(in)) != EOF;) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        if (!line.empty() && (line[0] == 'M' || line[0] == 'D'))
            lines.push_back(line);
        line.clear();
    }
    // A last line without a newline never reaches the check inside the loop, so it is tested here.
    if (!line.empty() && (line[0] == 'M' || line[0] == 'D'))
        lines.push_back(line);
    return lines;
}

std::string quoted_list(const std::vector<std::string> &lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The separator goes before each item but the first, and " and " only before the last:
        // three lines come out as "M x", "D 600" and "M y".
        if (i > 0)
            text += i + 1 == lines.size() ? " and " : ", ";
        text += '"' + lines[i] + '"';
    }
    return text;
}

int set_mode(const char *name)
{
    ModeList modes;
    if (!load_modes(modes))
        return 1;
    // The name must match exactly, including case. The result points into modes and is used until
    // the end of the function.
    const auto mode = std::find_if(modes.begin(), modes.end(), [name](const metafont_mode &m) {
        return std::strcmp(m.name, name) == 0;
    });
    if (mode == modes.end()) {
        std::fprintf(stderr, "%s: modes.mf defines no mode \"%s\" (run %s to list them)\n",
                     program, name, program);
        return 1;
    }
    // A mode whose resolution modes.mf does not state as a number would
    // become "D 0", which no device has.
    if (mode->horizontal_resolution <= 0) {
        std::fprintf(stderr,
                     "%s: modes.mf gives mode \"%s\" no resolution that can be read; "
                     "nothing stored\n",
                     program, name);
        return 1;
    }
    char home[ORLITH_PATH_BUFFER];
    const std::string dvipsrc =
        std::string(get_home_directory(home)) + orlith::sys::path_separator + ".dvipsrc";
    // Must be asked before set_metafont_mode, which may create the file; afterwards the answer
    // would be yes in both cases, and the message could not tell "set" from "wrote".
    const bool existed = orlith::sys::path_exists(dvipsrc.c_str());
    if (set_metafont_mode(&*mode) != 0) {
        std::fprintf(stderr, "%s: cannot store mode %s in %s: %s\n", program, name,
                     dvipsrc.c_str(), orlith::sys::last_error_text().c_str());
        return 1;
    }
    // What the file holds now, read back: the rewrite replaces the lines
    // that are there and adds none.
    const auto lines = mode_lines(dvipsrc);
    std::printf("%s: %s %s %s\n", program, existed ? "set" : "wrote",
                quoted_list(lines).c_str(),
                (std::string(existed ? "in " : "into the new file ") + dvipsrc).c_str());
    // l[0] is valid because mode_lines returns no empty line.
    const bool has_resolution = std::any_of(lines.begin(), lines.end(),
                                            [](const std::string &l) { return l[0] == 'D'; });
    if (!has_resolution)
        std::printf("%s: no \"D\" line: dvips takes the resolution (%d dpi for %s) from its "
                    "own configuration\n",
                    program, static_cast<int>(mode->horizontal_resolution), name);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    orlith::tool::OptionLoop options(program, help_text, argc, argv, "s:",
                                     {{"set", required_argument, nullptr, 's'}});
    const char *mode = nullptr;
    while (const auto c = options.next()) {
        if (*c == 's')
            mode = options.argument();
    }
    if (const auto status = options.exit_status())
        return *status;
    if (const auto status = options.refuse_operands())
        return *status;
    return mode ? set_mode(mode) : list_modes();
}
