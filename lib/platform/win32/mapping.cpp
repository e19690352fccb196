// mapping.cpp - Windows: the identity of a file and read-only file mappings.
#include "platform/mapping.h"
#include "win32_support.h"

#include <cerrno>
#include <cstring>

namespace orlith::sys {
namespace {

// FILETIME and the change time count 100 ns steps from 1601; identities hold
// nanoseconds from 1970 like the POSIX backend.
std::int64_t nanoseconds_since_1970(std::int64_t ticks)
{
    constexpr std::int64_t ticks_1601_to_1970 = 116444736000000000LL;
    return (ticks - ticks_1601_to_1970) * 100;
}

std::int64_t ticks_of(const FILETIME &time)
{
    return (static_cast<std::int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

std::optional<FileIdentity> identity_of(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(file, &info)) {
        win32::fail();
        return std::nullopt;
    }
    FileIdentity id;
    id.device = info.dwVolumeSerialNumber;
    id.node = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    id.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    id.modified_ns = nanoseconds_since_1970(ticks_of(info.ftLastWriteTime));
    // The change time is not in the basic information of every file system;
    // without it the creation time stands in.
    FILE_BASIC_INFO basic;
    if (::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic))
        id.changed_ns = nanoseconds_since_1970(basic.ChangeTime.QuadPart);
    else
        id.changed_ns = nanoseconds_since_1970(ticks_of(info.ftCreationTime));
    return id;
}

win32::Handle open_for_reading(const char *path)
{
    return win32::Handle(::CreateFileA(path, GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

} // namespace

std::optional<FileIdentity> file_identity(const char *path)
{
    win32::Handle file(::CreateFileA(path, FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) {
        win32::fail();
        return std::nullopt;
    }
    return identity_of(file.get());
}

// Windows keeps the file open beside the view, to ask whether it was written
// to since; the reads are copied from the view, and a mapped file cannot be
// cut short.
struct MappedFile::State {
    win32::Handle file;
};

MappedFile::MappedFile() : state_(std::make_unique<State>()) {}

MappedFile::~MappedFile()
{
    if (address_)
        ::UnmapViewOfFile(address_);
}

bool MappedFile::read(std::uint64_t offset, void *buffer, std::size_t size) const
{
    // Copied from the view; the reads through the file that the POSIX
    // backend makes for random access are measured on Linux alone.
    if (offset > size_ || size > size_ - offset)
        return false;
    if (size > 0)
        std::memcpy(buffer, static_cast<const char *>(address_) + offset, size);
    return true;
}

bool MappedFile::cut_short() const
{
    // A file with a mapped view cannot be truncated (ERROR_USER_MAPPED_FILE).
    return false;
}

bool MappedFile::written_since_mapped() const
{
    if (!state_->file)
        return false;
    const auto now = identity_of(state_->file.get());
    return now && (now->size != identity_.size || now->modified_ns != identity_.modified_ns);
}

bool MappedFile::open(const char *path, bool /*random_access*/)
{
    if (address_) {
        ::UnmapViewOfFile(address_);
        address_ = nullptr;
        size_ = 0;
    }
    state_->file = win32::Handle();
    win32::Handle file = open_for_reading(path);
    if (!file)
        return win32::fail();
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
        errno = EINVAL;
        return false;
    }
    const auto id = identity_of(file.get());
    if (!id)
        return false;
    if (id->size > SIZE_MAX) {
        errno = EFBIG;
        return false;
    }
    if (id->size > 0) {
        // The view keeps the file mapped after both handles are closed.
        win32::Handle mapping(::CreateFileMappingA(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
        if (!mapping)
            return win32::fail();
        void *address = ::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0);
        if (!address)
            return win32::fail();
        address_ = address;
        size_ = static_cast<std::size_t>(id->size);
    }
    identity_ = *id;
    state_->file = std::move(file);
    return true;
}

} // namespace orlith::sys
