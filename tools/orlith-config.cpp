// orlith-config - reads and writes the configuration store from the shell,
// as the registry editor does on Windows.
//
//   orlith-config get SECTION NAME        prints the value; exit 1 if absent
//   orlith-config set SECTION NAME VALUE  stores the value
//   orlith-config list [SECTION]          prints the store as sections
//   orlith-config where                   prints where the store lives
#include "orlith.h"
#include "platform.h"
#include "tool_frame.h"

#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr const char *program = "orlith-config";

constexpr const char *help_text =
    "Usage: orlith-config get SECTION NAME\n"
    "       orlith-config set SECTION NAME VALUE\n"
    "       orlith-config list [SECTION]\n"
    "       orlith-config where\n"
    "Reads and writes the configuration store of the installation.\n"
    "\n"
    "Commands:\n"
    "  get SECTION NAME        print value NAME of SECTION (exit 1 when absent)\n"
    "  set SECTION NAME VALUE  store VALUE as value NAME of SECTION\n"
    "  list [SECTION]          print every value, or those of SECTION, as sections\n"
    "  where                   print where the store lives\n"
    "\n"
    "Options:\n"
    "  -h, --help     print this text and exit\n"
    "  -V, --version  print the version and exit\n"
    "\n"
    "The store is $ORLITH_CONFIG when that is set and not empty, else the\n"
    "system's store file.  Exit status: 0 on success, 1 when a value is absent\n"
    "or the store cannot be read or written, 2 on a usage error.\n";

// Large enough for any value a program of the installation reads.
constexpr unsigned int largest_value = 1u << 20;

int get(const char *section, const char *name)
{
    std::vector<char> buffer(largest_value);
    const char *value = get_cfg_value(section, name, buffer.data(), largest_value, nullptr);
    if (!value) {
        std::fprintf(stderr, "%s: no value \"%s\" in section \"%s\" of %s\n", program, name,
                     section, orlith::sys::store_location().c_str());
        return 1;
    }
    std::printf("%s\n", value);
    return 0;
}

// Goes to the store's backend itself, not through set_cfg_value: the
// library's report of a failure has the layout TeX programs expect, and the
// tool says it in its own words.
int set(const char *section, const char *name, const char *value)
{
    if (!orlith::sys::store_write(section, name, value)) {
        std::fprintf(stderr, "%s: cannot store \"%s\" in section \"%s\" of %s: %s\n", program,
                     name, section, orlith::sys::store_location().c_str(),
                     orlith::sys::store_error_text().c_str());
        return 1;
    }
    return 0;
}

int list(const char *section)
{
    std::vector<orlith::sys::StoreEntry> entries;
    const std::string store = orlith::sys::store_location();
    if (!orlith::sys::store_list(section, entries)) {
        std::fprintf(stderr, "%s: cannot read the configuration store: %s\n", program,
                     orlith::sys::store_error_text().c_str());
        return 1;
    }
    if (entries.empty()) {
        // Nothing on standard output, and where it looked on standard error:
        // an empty answer is most often the wrong store.
        if (section) {
            std::fprintf(stderr, "%s: no section \"%s\" in %s\n", program, section,
                         store.c_str());
            return 1;
        }
        std::fprintf(stderr, "%s: no values in %s\n", program, store.c_str());
        return 0;
    }
    const std::string *current = nullptr;
    for (const auto &entry : entries) {
        if (!current || *current != entry.section) {
            std::printf("%s[%s]\n", current ? "\n" : "", entry.section.c_str());
            current = &entry.section;
        }
        if (orlith::sys::store_value_needs_quotes(entry.value))
            std::printf("%s=\"%s\"\n", entry.name.c_str(), entry.value.c_str());
        else
            std::printf("%s=%s\n", entry.name.c_str(), entry.value.c_str());
    }
    return 0;
}

int wrong_arguments(const char *command, const char *expected)
{
    return orlith::tool::usage_error(program, "%s takes %s", command, expected);
}

} // namespace

int main(int argc, char **argv)
{
    // Options stop at the command: a value may begin with '-'.
    orlith::tool::OptionLoop options(program, help_text, argc, argv, "+", {});
    while (options.next()) {
    }
    if (const auto status = options.exit_status())
        return *status;
    const auto operands = options.operands();
    if (operands.empty())
        return orlith::tool::usage_error(program, "no command given");
    const std::string command = operands.front();
    const auto args = operands.subspan(1);
    const std::size_t count = args.size();
    if (command == "get")
        return count == 2 ? get(args[0], args[1]) : wrong_arguments("get", "SECTION NAME");
    if (command == "set")
        return count == 3 ? set(args[0], args[1], args[2])
                          : wrong_arguments("set", "SECTION NAME VALUE");
    if (command == "list")
        return count <= 1 ? list(count == 1 ? args[0] : nullptr)
                          : wrong_arguments("list", "at most a SECTION");
    if (command == "where") {
        if (count != 0)
            return wrong_arguments("where", "no arguments");
        std::printf("%s\n", orlith::sys::store_location().c_str());
        return 0;
    }
    return orlith::tool::usage_error(program, "unknown command '%s'", command.c_str());
}
