// orlith-config - reads and writes the configuration store from the shell,
// as the registry editor does on Windows.
//
//   orlith-config get SECTION NAME        prints the value; exit 1 if absent
//   orlith-config set SECTION NAME VALUE  stores the value
//   orlith-config list [SECTION]          prints the store as sections
//   orlith-config where                   prints where the store lives
#include "orlith.h"
#include "platform.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char *usage_text =
    "Usage: orlith-config get SECTION NAME\n"
    "       orlith-config set SECTION NAME VALUE\n"
    "       orlith-config list [SECTION]\n"
    "       orlith-config where\n"
    "Reads and writes the configuration store of the installation.\n";

// Large enough for any value a program of the installation reads.
constexpr unsigned int largest_value = 1u << 20;

int usage(int status)
{
    std::fputs(usage_text, status == 0 ? stdout : stderr);
    return status;
}

int get(const char *section, const char *name)
{
    std::vector<char> buffer(largest_value);
    const char *value = get_cfg_value(section, name, buffer.data(), largest_value, nullptr);
    if (!value) {
        std::fprintf(stderr, "orlith-config: no value \"%s\" in section \"%s\" of %s\n", name,
                     section, orlith::sys::store_location().c_str());
        return 1;
    }
    std::printf("%s\n", value);
    return 0;
}

int set(const char *section, const char *name, const char *value)
{
    if (set_cfg_value(section, name, value) != 0) {
        std::fprintf(stderr, "orlith-config: cannot store \"%s\" in section \"%s\" of %s\n", name,
                     section, orlith::sys::store_location().c_str());
        return 1;
    }
    return 0;
}

bool needs_quotes(const std::string &value)
{
    return !value.empty() && (value.front() == ' ' || value.front() == '\t' ||
                              value.back() == ' ' || value.back() == '\t' ||
                              (value.size() >= 2 && value.front() == '"' && value.back() == '"'));
}

int list(const char *section)
{
    std::vector<orlith::sys::StoreEntry> entries;
    if (!orlith::sys::store_list(section, entries)) {
        orlith::sys::report_error(orlith::sys::store_location().c_str());
        return 1;
    }
    const std::string *current = nullptr;
    for (const auto &entry : entries) {
        if (!current || *current != entry.section) {
            std::printf("%s[%s]\n", current ? "\n" : "", entry.section.c_str());
            current = &entry.section;
        }
        if (needs_quotes(entry.value))
            std::printf("%s=\"%s\"\n", entry.name.c_str(), entry.value.c_str());
        else
            std::printf("%s=%s\n", entry.name.c_str(), entry.value.c_str());
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    pcvargv[0] = argv[0];
    if (argc < 2)
        return usage(1);
    const std::string command = argv[1];
    if (command == "--help" || command == "-h")
        return usage(0);
    if (command == "get" && argc == 4)
        return get(argv[2], argv[3]);
    if (command == "set" && argc == 5)
        return set(argv[2], argv[3], argv[4]);
    if (command == "list" && argc <= 3)
        return list(argc == 3 ? argv[2] : nullptr);
    if (command == "where" && argc == 2) {
        std::printf("%s\n", orlith::sys::store_location().c_str());
        return 0;
    }
    return usage(1);
}
