// Kilnglyph - makes a PK font at one resolution: METAFONT writes the GF file
// in a private workspace, gftopk turns it into the PK file, and the PK file
// is moved into the destination directory.  The mode comes from the command
// line or from the base resolution; the destination directory and the PK
// file name come from templates in the configuration store.
#include "glyph_modes.h"
#include "glyph_templates.h"
#include "job_frame.h"
#include "platform/trust.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

using namespace orlith;
using namespace orlith::frame;
using orlith::glyph::expand_template;

namespace {

// Settles everything that can be known beforehand, then does the work. The mode, magnification,
// directory and file names are derived and checked for length, and an existing result is looked
// for, before the workspace is created. The job object carries the options and the workspace
// through the shared helpers. The two program steps are chained by file name: the GF file that the
// first leaves is the input of the second.
constexpr const char *usage_lines[] = {
    "Usage: Kilnglyph [OPTION]... name dpi bdpi magnification [MODE]\n",
    "This program makes a PK font.\n",
    "NAME is the name of the font, such as `cmr10'.  DPI is",
    "the resolution the font is needed at.  BDPI is the base",
    "resolution, useful for figuring out the mode to make the font",
    "in.  MAGNIFICATION is a string to pass to MF as the",
    "magnification.  MODE, if supplied, is the mode to use.\n",
    "Options:",
    "  -d, --debug  Print debugging information.",
    "  -D DIRECTORY  --dest-dir DIRECTORY  Specify the destination directory.",
    "  -h  --help  Print this help screen and exit.",
    "  -T DIRECTORT  --tex-dir DIRECTORY  Specify the Orlith root directory.",
    "  -v  --verbose  Print information on what is being done.",
    "  -V  --version  Print the version number and exit.",
    "  -n  --print-only  Print what commands would be executed.",
};

constexpr GeneratorProgram kilnglyph = {
    "This is Kilnglyph version %s (%s %s)\n",
    "1.04.001",
    usage_lines,
    "pk",
    false,
};

// The METAFONT arguments "\mode:=%s;" and "\mag:=%s;" are 52-byte records:
// what is left for the mode and the magnification themselves.
constexpr std::size_t argument_record = 52;
// sizeof counts the closing NUL too: "\mode:=;" is 8 characters and takes 9 bytes, so 52 - 9
// leaves 43; "\mag:=;" takes 8 and leaves 44.
constexpr std::size_t longest_mode = argument_record - sizeof "\\mode:=;";
constexpr std::size_t longest_magnification = argument_record - sizeof "\\mag:=;";
static_assert(longest_mode == 43 && longest_magnification == 44);

// The resolution arguments read as atoi reads them: leading digits, 0 for
// text that is no number.
int resolution(const std::string &text)
{
    // The value is clamped to the range of int before the cast, so "99999999999" becomes INT_MAX
    // instead of an unrelated number; "300dpi" gives 300.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

int glyph_course(int argc, char **argv)
{
    GeneratorRun run(kilnglyph, argc, argv, 4, 5);
    generator_job &job = run.job;
    const std::string font = job.arguments[0];
    const int dpi = resolution(job.arguments[1]);
    const int bdpi = resolution(job.arguments[2]);
    std::string magnification = job.arguments[3];
    std::optional<std::string> mode;
    if (job.arguments.size() == 5 && job.arguments[4] != "default")
        mode = job.arguments[4];

    resolve_root_directory(job);
    open_workspace(job);

    if (!mode) {
        const auto *row = orlith::glyph_mode_for(bdpi);
        if (!row) {
            std::fprintf(stderr, "I don't know the mode for %d\n", bdpi);
            std::fputs("Have your system admin update Kilnglyph", stderr);
            return 1;
        }
        mode = row->mode;
        if (row->doubled)
            magnification = format("2*(%s)", magnification.c_str());
    }
    require_fits(*mode, "mode", longest_mode);
    require_fits(magnification, "magnification", longest_magnification);

    std::string dest_directory;
    if (job.dest_directory) {
        dest_directory = *job.dest_directory;
    } else {
        const std::string pattern =
            config_value("Kilnglyph", "PK Temp Dir", ORLITH_PATH_BUFFER).value_or(".");
        // A user other than root makes machine-wide fonts in the same
        // place of the user's own cache.
        dest_directory = sys::generated_destination(
            expand_template(pattern, {bdpi, dpi, &*mode, nullptr}), *job.root_directory,
            format("pk/%s/dpi%d", mode->c_str(), dpi));
        require_fits(dest_directory, "destination directory");
    }
    const std::string gf_file = format("%s.%dgf", font.c_str(), dpi);
    const std::string pk_file = expand_template(
        config_value("Kilnglyph", "PK File Name", ORLITH_SEARCH_PATH_BUFFER).value_or("%f.%dpk"),
        {bdpi, dpi, nullptr, &font});
    const std::string dest_path = destination_path(dest_directory, pk_file);
    require_fits(gf_file, "GF file name");
    require_fits(pk_file, "PK file name");
    require_fits(dest_path, "destination path");
    claim_destination(job, dest_path);

    create_workspace(job);
    enter_workspace(job);
    announce_creating(job, pk_file);

    const std::string metafont = program_path(job, "virmf");
    run_producing_step(job, metafont,
                       {metafont, "\\mode:=" + *mode + ";", "\\mag:=" + magnification + ";",
                        "batchmode;", "input", font},
                       format("%s \\mode:=%s; mag:=%s; batchmode; input %s", metafont.c_str(),
                              mode->c_str(), magnification.c_str(), font.c_str()),
                       echo_unless_quiet, gf_file, "METAFONT failed for some reason on %s!\n",
                       "METAFONT failed for some reason on %s\n", font);

    const std::string gftopk = program_path(job, "gftopk");
    run_producing_step(job, gftopk, {gftopk, gf_file, pk_file},
                       format("%s %s %s\n", gftopk.c_str(), gf_file.c_str(), pk_file.c_str()),
                       echo_when_verbose, pk_file, "gftopk failed for some reason on %s!\n",
                       "gftopk failed for some reason on %s\n", font);

    move_claimed_result(job, pk_file, dest_path);
    remove_workspace(job);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    return run_generator([&] { return glyph_course(argc, argv); });
}
