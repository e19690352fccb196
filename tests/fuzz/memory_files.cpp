// memory_files.cpp - the platform layer's files and directories, answered
// from a copy of one directory tree held in memory, for the fuzz targets that
// drive the searches in memory (fuzz_search_memory).  It stands in for
// lib/platform/posix/files.cpp.
//
// mount_in_memory(ROOT) copies the tree below ROOT as it is on the disk:
// directories in listing order, files, symbolic links with their targets,
// and whether a directory may be listed and entered.  From then on every
// path below ROOT, and every relative path (taken from ROOT, where the
// target's current directory is), is looked up in the copy, links followed
// as the kernel follows them ("." and ".." by the directory's own parent, at
// most 40 links per lookup); every other path goes to the system as before.
#include "memory_files.h"
#include "backend.h"
#include "file_status.h"
#include "platform/files.h"
#include "platform/places.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orlith::fuzz {
namespace {

struct Node {
    enum class Kind { directory, file, link } kind = Kind::file;
    std::size_t parent = 0;
    bool readable = true;                                  // a directory: listed and entered
    std::vector<std::pair<std::string, std::size_t>> children; // in listing order
    std::string target;                                    // a link
};

std::string mount_point;
std::vector<Node> nodes;

std::size_t copy_from_disk(const std::string &path, std::size_t parent)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return SIZE_MAX;
    const std::size_t index = nodes.size();
    nodes.push_back({});
    nodes[index].parent = parent == SIZE_MAX ? index : parent;
    if (S_ISLNK(st.st_mode)) {
        std::string target(4096, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        target.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        nodes[index].kind = Node::Kind::link;
        nodes[index].target = target;
        return index;
    }
    if (!S_ISDIR(st.st_mode))
        return index;
    nodes[index].kind = Node::Kind::directory;
    nodes[index].readable = (st.st_mode & S_IRUSR) && (st.st_mode & S_IXUSR);
    DIR *dir = ::opendir(path.c_str());
    std::vector<std::string> names;
    while (dir) {
        const dirent *d = ::readdir(dir);
        if (!d)
            break;
        const std::string_view n = d->d_name;
        if (n != "." && n != "..")
            names.emplace_back(n);
    }
    if (dir)
        ::closedir(dir);
    for (const std::string &name : names) {
        const std::size_t child = copy_from_disk(path + "/" + name, index);
        if (child != SIZE_MAX)
            nodes[index].children.emplace_back(name, child);
    }
    return index;
}

// Whether PATH is looked up in the copy.
bool in_memory(std::string_view path)
{
    if (mount_point.empty() || path.empty())
        return false;
    if (path.front() != '/')
        return true;
    return path.starts_with(mount_point) &&
           (path.size() == mount_point.size() || path[mount_point.size()] == '/');
}

// Pushes the components of PATH on PENDING, the first one last (PENDING is
// taken from the back); empty components are dropped.
void push_components(std::string_view path, std::vector<std::string_view> &pending)
{
    while (!path.empty()) {
        const auto slash = path.rfind('/');
        const std::string_view part =
            slash == std::string_view::npos ? path : path.substr(slash + 1);
        if (!part.empty())
            pending.push_back(part);
        if (slash == std::string_view::npos)
            break;
        path.remove_suffix(path.size() - slash);
    }
}

// The node PATH names, links followed (the last one too when FOLLOW_LAST);
// SIZE_MAX with errno set when there is none.  A relative PATH is taken from
// the directory FROM (the copy's root, where the current directory is, by
// default).  The components are views into PATH and into the links'
// targets, which live as long as the copy.
std::size_t look_up(std::string_view path, bool follow_last = true, std::size_t from = 0)
{
    thread_local std::vector<std::string_view> pending;
    pending.clear();
    std::size_t at = from;
    if (path.empty()) {
        errno = ENOENT;
        return SIZE_MAX;
    }
    const bool names_a_directory = path.back() == '/';
    if (path.front() == '/') {
        at = 0;
        path.remove_prefix(mount_point.size());
    }
    push_components(path, pending);
    int links = 0;
    while (!pending.empty()) {
        const Node &dir = nodes[at];
        if (dir.kind != Node::Kind::directory) {
            errno = ENOTDIR;
            return SIZE_MAX;
        }
        if (!dir.readable) {
            errno = EACCES;
            return SIZE_MAX;
        }
        const std::string_view part = pending.back();
        pending.pop_back();
        if (part == ".")
            continue;
        if (part == "..") {
            if (at == 0) { // above the copy: nothing there
                errno = ENOENT;
                return SIZE_MAX;
            }
            at = dir.parent;
            continue;
        }
        std::size_t next = SIZE_MAX;
        for (const auto &[name, child] : dir.children)
            if (name == part)
                next = child;
        if (next == SIZE_MAX) {
            errno = ENOENT;
            return SIZE_MAX;
        }
        if (nodes[next].kind == Node::Kind::link && (follow_last || !pending.empty())) {
            if (++links > 40) {
                errno = ELOOP;
                return SIZE_MAX;
            }
            std::string_view target = nodes[next].target;
            if (target.empty()) {
                errno = ENOENT;
                return SIZE_MAX;
            }
            if (target.front() == '/') {
                if (!in_memory(target)) { // leaves the copy: nothing there
                    errno = ENOENT;
                    return SIZE_MAX;
                }
                at = 0;
                target.remove_prefix(mount_point.size());
            }
            push_components(target, pending);
            continue;
        }
        at = next;
    }
    if (names_a_directory && nodes[at].kind != Node::Kind::directory) {
        errno = ENOTDIR;
        return SIZE_MAX;
    }
    return at;
}

bool is_directory(std::size_t node)
{
    return node != SIZE_MAX && nodes[node].kind == Node::Kind::directory;
}

struct MemoryListing {
    std::size_t directory;
    std::size_t next = 0;
};

// The next entry of LISTING into ENTRY; false at the end.  A link counts as
// what it points to, looked up from the directory that holds it.
bool next_in_memory(MemoryListing &listing, sys::DirectoryEntry &entry)
{
    const auto &children = nodes[listing.directory].children;
    if (listing.next >= children.size())
        return false;
    const auto &[name, child] = children[listing.next++];
    entry.name = name;
    entry.is_directory = nodes[child].kind == Node::Kind::link
                             ? is_directory(look_up(name, true, listing.directory))
                             : is_directory(child);
    return true;
}

} // namespace

void mount_in_memory(const std::string &root)
{
    nodes.clear();
    mount_point.clear();
    copy_from_disk(root, SIZE_MAX);
    mount_point = root;
}

} // namespace orlith::fuzz

namespace orlith::sys {

using fuzz::in_memory;
using fuzz::is_directory;
using fuzz::look_up;

// Standing in for files.cpp, this file holds its definitions.
const char path_separator = '/';

bool path_exists(const char *path)
{
    if (path && in_memory(path))
        return look_up(path) != SIZE_MAX;
    return path && ::access(path, F_OK) == 0;
}

std::optional<FileStatus> file_status(const char *path)
{
    if (path && in_memory(path)) {
        const std::size_t node = look_up(path);
        if (node == SIZE_MAX)
            return std::nullopt;
        FileStatus status;
        status.is_directory = is_directory(node);
        return status;
    }
    return disk_file_status(path);
}

// The copy is read only, and nobody else's.
std::optional<WriteAccess> write_access(const char *path)
{
    if (path && in_memory(path)) {
        const std::size_t node = look_up(path);
        if (node == SIZE_MAX || !is_directory(node))
            return std::nullopt;
        return WriteAccess{};
    }
    return disk_write_access(path);
}

bool make_directory(const char *path)
{
    if (in_memory(path)) {
        errno = EROFS;
        return false;
    }
    return ::mkdir(path, 0777) == 0;
}

bool remove_directory(const char *path)
{
    if (in_memory(path)) {
        errno = EROFS;
        return false;
    }
    return ::rmdir(path) == 0;
}

bool remove_file(const char *path)
{
    if (in_memory(path)) {
        errno = EROFS;
        return false;
    }
    return ::unlink(path) == 0;
}

std::optional<DirectoryId> directory_id(const char *path)
{
    if (in_memory(path)) {
        const std::size_t node = look_up(path);
        if (!is_directory(node))
            return std::nullopt;
        return DirectoryId{0, node};
    }
    struct stat st;
    if (::stat(path, &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return DirectoryId{static_cast<std::uint64_t>(st.st_dev),
                       static_cast<std::uint64_t>(st.st_ino)};
}

// A listing of the copy (a MemoryListing) or of the disk (a DIR), told apart
// by the directory's path.
struct DirectoryListing::State {
    void *handle = nullptr;
    std::string directory;
};

DirectoryListing::DirectoryListing(const std::string &directory)
    : state_(std::make_unique<State>())
{
    state_->directory = directory;
    if (in_memory(directory)) {
        const std::size_t node = look_up(directory);
        if (is_directory(node) && fuzz::nodes[node].readable)
            state_->handle = new fuzz::MemoryListing{node};
        return;
    }
    state_->handle = ::opendir(directory.c_str());
}

DirectoryListing::~DirectoryListing()
{
    if (!state_->handle)
        return;
    if (in_memory(state_->directory))
        delete static_cast<fuzz::MemoryListing *>(state_->handle);
    else
        ::closedir(static_cast<DIR *>(state_->handle));
}

bool DirectoryListing::is_open() const
{
    return state_->handle != nullptr;
}

bool DirectoryListing::next(DirectoryEntry &entry)
{
    if (!state_->handle)
        return false;
    if (in_memory(state_->directory))
        return fuzz::next_in_memory(*static_cast<fuzz::MemoryListing *>(state_->handle), entry);
    std::string full = state_->directory;
    if (full.empty() || full.back() != '/')
        full += '/';
    for (;;) {
        const dirent *d = ::readdir(static_cast<DIR *>(state_->handle));
        if (!d)
            return false;
        const char *n = d->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
            continue;
        entry.name = n;
        struct stat st;
        entry.is_directory = ::stat((full + n).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        return true;
    }
}

// An open directory of the copy is its node, held in its descriptor (the copy
// has far fewer nodes than an int holds), and its listing a MemoryListing.
// A path that names nothing in the copy gives nothing_there, as an open
// that fails with ENOENT does on POSIX; one outside the copy is named by its
// path.
namespace {

constexpr int named_by_path = -1;
constexpr int nothing_there = -2;

int node_or_nothing(std::size_t node)
{
    return node == SIZE_MAX ? nothing_there : static_cast<int>(node);
}

// RELATIVE below a directory: "/NAME" is NAME there, nothing at all the
// directory itself (empty).
std::string_view below_directory(const std::string &relative)
{
    const auto start = relative.find_first_not_of('/');
    if (start == std::string::npos)
        return {};
    return std::string_view(relative).substr(start);
}

} // namespace

struct OpenDirectory::State {
    int descriptor = named_by_path;
    void *listing = nullptr;
    std::string path;
};

OpenDirectory::OpenDirectory(const std::string &path) : state_(std::make_unique<State>())
{
    if (in_memory(path))
        state_->descriptor = node_or_nothing(look_up(path));
    else
        state_->path = path;
}

OpenDirectory::OpenDirectory(const OpenDirectory &parent, const std::string &name,
                             const std::string &path)
    : state_(std::make_unique<State>())
{
    if (parent.state_->descriptor == nothing_there) {
        state_->descriptor = nothing_there;
    } else if (parent.state_->descriptor >= 0) {
        const auto from = static_cast<std::size_t>(parent.state_->descriptor);
        const std::string_view below = below_directory(name);
        state_->descriptor =
            below.empty() ? parent.state_->descriptor : node_or_nothing(look_up(below, true, from));
    } else {
        state_->path = path;
    }
}

OpenDirectory::~OpenDirectory()
{
    if (!state_->listing)
        return;
    if (state_->descriptor >= 0)
        delete static_cast<fuzz::MemoryListing *>(state_->listing);
    else
        delete static_cast<DirectoryListing *>(state_->listing);
}

std::optional<DirectoryId> OpenDirectory::id() const
{
    if (state_->descriptor == nothing_there)
        return std::nullopt;
    if (state_->descriptor == named_by_path)
        return directory_id(state_->path.c_str());
    if (!is_directory(static_cast<std::size_t>(state_->descriptor)))
        return std::nullopt;
    return DirectoryId{0, static_cast<std::uint64_t>(state_->descriptor)};
}

bool OpenDirectory::contains(const std::string &relative) const
{
    if (state_->descriptor == nothing_there)
        return false;
    if (state_->descriptor == named_by_path)
        return path_exists((state_->path + "/" + relative).c_str());
    // The directory itself is there even when it may not be entered; "NAME/"
    // names a directory, so the trailing '/' is kept for look_up.
    const auto node = static_cast<std::size_t>(state_->descriptor);
    const std::string_view below = below_directory(relative);
    if (!is_directory(node))
        return false;
    return below.empty() || (fuzz::nodes[node].readable && look_up(below, true, node) != SIZE_MAX);
}

bool OpenDirectory::next(DirectoryEntry &entry)
{
    if (state_->descriptor == nothing_there)
        return false;
    if (state_->descriptor == named_by_path) {
        if (!state_->listing)
            state_->listing = new DirectoryListing(state_->path);
        return static_cast<DirectoryListing *>(state_->listing)->next(entry);
    }
    const auto node = static_cast<std::size_t>(state_->descriptor);
    if (!is_directory(node) || !fuzz::nodes[node].readable)
        return false;
    if (!state_->listing)
        state_->listing = new fuzz::MemoryListing{node};
    return fuzz::next_in_memory(*static_cast<fuzz::MemoryListing *>(state_->listing), entry);
}

bool OpenDirectory::listable()
{
    if (state_->descriptor == nothing_there)
        return false;
    if (state_->descriptor == named_by_path) {
        if (!state_->listing)
            state_->listing = new DirectoryListing(state_->path);
        return static_cast<DirectoryListing *>(state_->listing)->is_open();
    }
    const auto node = static_cast<std::size_t>(state_->descriptor);
    return is_directory(node) && fuzz::nodes[node].readable;
}

std::FILE *open_stream(const char *path, bool for_reading, bool /*binary*/, const char *mode)
{
    if (in_memory(path)) { // only looked up, never opened, by the searches
        errno = EACCES;
        return nullptr;
    }
    const int flags = for_reading ? O_RDONLY : (O_WRONLY | O_CREAT | O_TRUNC);
    const int fd = ::open(path, flags | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    std::FILE *stream = ::fdopen(fd, mode);
    if (!stream)
        ::close(fd);
    return stream;
}

char *backend::working_directory()
{
    if (!fuzz::mount_point.empty())
        return ::strdup(fuzz::mount_point.c_str());
    return ::getcwd(nullptr, 0);
}

bool change_directory(const char *path)
{
    return ::chdir(path) == 0;
}

} // namespace orlith::sys
