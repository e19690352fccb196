// fuzz_pk_template - find_pk_file's expansion of the PK search path template.
//
// Input: 4 bytes of resolution, 1 byte of flags, then MODE \x01 TEMPLATE (or
// only TEMPLATE when no \x01 follows).  Flag bit 0 makes the mode null; bit 1
// gives a limit of the flags' upper bits instead of the library's (the
// template's length plus 259 characters).
//
// The expansion is compared with a reference written from the template
// rules: "%%" one percent sign, "%d" the resolution in decimal with its sign,
// "%m" the mode ("whatmode" when there is none, nothing for an empty mode),
// '%' and any other character "whatcontrol", a '%' at the end nothing; a
// result longer than the limit is no result.
#include "fuzz_support.h"
#include "internal.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

std::string reference(std::string_view pattern, const char *mode, std::int32_t dpi)
{
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        if (i + 1 == pattern.size())
            break;
        const char c = pattern[++i];
        if (c == '%')
            out += '%';
        else if (c == 'd')
            out += std::to_string(dpi);
        else if (c == 'm')
            out += mode ? mode : "whatmode";
        else
            out += "whatcontrol";
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 5)
        return 0;
    std::int32_t dpi;
    std::memcpy(&dpi, data, sizeof dpi);
    const std::uint8_t flags = data[4];
    const std::string_view rest(reinterpret_cast<const char *>(data + 5), size - 5);
    std::string mode_text;
    std::string_view pattern = rest;
    if (const auto cut = rest.find('\x01'); cut != std::string_view::npos) {
        mode_text = std::string(rest.substr(0, cut));
        pattern = rest.substr(cut + 1);
    }
    // The mode is a C string: it ends at its first zero byte.
    mode_text.resize(std::strlen(mode_text.c_str()));
    const char *mode = (flags & 1) ? nullptr : mode_text.c_str();
    const std::size_t limit = (flags & 2) ? (flags >> 2) : pattern.size() + ORLITH_PATH_BUFFER - 1;

    const std::string want = reference(pattern, mode, dpi);
    const auto got = orlith::expand_pk_template(pattern, mode, dpi, limit);
    if (want.size() > limit) {
        if (got)
            orlith::fuzz::fault("pk_template", "an expansion beyond the limit was handed out");
    } else if (!got || *got != want) {
        orlith::fuzz::fault("pk_template", "the expansion differs from the template rules");
    }
    return 0;
}
