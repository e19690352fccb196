// common.cpp - the part of the platform layer that is the same on every
// system: error reports, the current directory's text and the steps of a
// replacement; the system calls under them are the backend's (backend.h).
#include "backend.h"
#include "platform.h"

#include <cerrno>
#include <cstring>

namespace orlith::sys {

void report_error(const char *subject)
{
    const int saved = errno;
    std::fprintf(stderr, "%s: %s\n", subject, std::strerror(saved));
    errno = saved;
}

std::string last_error_text()
{
    return std::strerror(errno);
}

std::optional<std::string> current_directory()
{
    char *cwd = backend::working_directory();
    if (!cwd)
        return std::nullopt;
    std::string result(cwd);
    std::free(cwd);
    return result;
}

ReplacementFile::~ReplacementFile()
{
    if (stream_)
        (void)std::fclose(stream_); // an abandoned version, removed next
    if (!temporary_.empty())
        backend::remove_file(temporary_);
}

bool ReplacementFile::commit()
{
    if (!stream_)
        return false;
    bool ok = std::fflush(stream_) == 0 && backend::sync_to_disk(stream_);
    int saved = errno;
    if (std::fclose(stream_) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    stream_ = nullptr;
    if (ok && !backend::put_in_place(temporary_, target_)) {
        ok = false;
        saved = errno;
    }
    if (ok)
        temporary_.clear();
    errno = saved;
    return ok;
}

} // namespace orlith::sys
