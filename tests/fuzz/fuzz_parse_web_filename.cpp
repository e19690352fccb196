// fuzz_parse_web_filename - splitting "[section]value:file" names in place.
//
// The name is given in a heap block of exactly its size, so that a read or a
// write past its terminator stops the run.  Every result is compared with a
// reference split written from the rules of the name syntax:
//   section     the first run of characters other than ']' after the '['
//               (']' right after the '[' skipped), ended in place at its ']';
//   value name  the next run of characters other than ':' after that ']'
//               (':' right after it skipped), ended in place at its ':';
//   file name   everything after that ':'.
// A field that is not found leaves its pointer as it was; a name without the
// '[' is the file name itself.  Null addresses are never written.
#include "orlith.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

// Offsets of the fields into the name, and the bytes after the split.
struct Split {
    std::optional<std::size_t> section, value_name, file_name;
    std::string bytes;
};

Split reference(const std::string &name)
{
    Split s;
    s.bytes = name;
    if (name.empty() || name[0] != '[') {
        s.file_name = 0;
        return s;
    }
    std::size_t p = 1;
    while (p < name.size() && name[p] == ']')
        ++p;
    if (p == name.size())
        return s;
    s.section = p;
    while (p < name.size() && name[p] != ']')
        ++p;
    if (p == name.size())
        return s; // no ']' closes the section
    s.bytes[p++] = '\0';
    while (p < name.size() && name[p] == ':')
        ++p;
    if (p == name.size())
        return s;
    s.value_name = p;
    while (p < name.size() && name[p] != ':')
        ++p;
    if (p == name.size())
        return s; // no ':' closes the value name: no file name
    s.bytes[p++] = '\0';
    s.file_name = p;
    return s;
}

[[noreturn]] void fault(const char *what)
{
    std::fprintf(stderr, "fuzz_parse_web_filename: %s\n", what);
    std::abort();
}

char sentinel_section[] = "S", sentinel_value[] = "V", sentinel_file[] = "F";

std::optional<std::size_t> offset_of(char *field, char *sentinel, char *name, std::size_t size)
{
    if (field == sentinel)
        return std::nullopt;
    if (field < name || field > name + size)
        fault("a field points outside the name");
    return static_cast<std::size_t>(field - name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The name ends at its first zero byte, as a C string does.
    const std::string name(reinterpret_cast<const char *>(data),
                           strnlen(reinterpret_cast<const char *>(data), size));
    const Split expected = reference(name);

    // All three fields asked for.
    {
        char *copy = static_cast<char *>(std::malloc(name.size() + 1));
        std::memcpy(copy, name.c_str(), name.size() + 1);
        char *section = sentinel_section, *value = sentinel_value, *file = sentinel_file;
        parse_web_filename(copy, &section, &value, &file);
        if (std::memcmp(copy, expected.bytes.data(), name.size()) != 0 || copy[name.size()] != '\0')
            fault("the name was changed other than at the ends of its fields");
        if (offset_of(section, sentinel_section, copy, name.size()) != expected.section)
            fault("wrong section");
        if (offset_of(value, sentinel_value, copy, name.size()) != expected.value_name)
            fault("wrong value name");
        if (offset_of(file, sentinel_file, copy, name.size()) != expected.file_name)
            fault("wrong file name");
        std::free(copy);
    }
    // Each field alone, the others' addresses null: the same split.
    for (int only = 0; only < 3; ++only) {
        char *copy = static_cast<char *>(std::malloc(name.size() + 1));
        std::memcpy(copy, name.c_str(), name.size() + 1);
        char *field = only == 0 ? sentinel_section : only == 1 ? sentinel_value : sentinel_file;
        char *const sentinel = field;
        parse_web_filename(copy, only == 0 ? &field : nullptr, only == 1 ? &field : nullptr,
                           only == 2 ? &field : nullptr);
        const auto &want = only == 0 ? expected.section
                           : only == 1 ? expected.value_name
                                       : expected.file_name;
        if (offset_of(field, sentinel, copy, name.size()) != want)
            fault("a field differs when the others are not asked for");
        std::free(copy);
    }
    parse_web_filename(nullptr, nullptr, nullptr, nullptr);
    return 0;
}
