// mapping.cpp - POSIX: the identity of a file and read-only file mappings.
//
// A mapped file that another program cuts short in place (cp, a backup
// restore or rsync --inplace over it) leaves pages of the view with no file
// behind them, and touching one raises SIGBUS, which would end every program
// that has the file mapped.  Every view is therefore guarded: a SIGBUS at an
// address inside a view replaces the whole view with zero pages and marks it
// cut short, and the touch that faulted reads a zero.  The owner asks
// cut_short() and stops using the view; faults elsewhere go to the handler
// that was there before, or end the process as they would have.
#include "descriptor.h"
#include "platform/mapping.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlith::sys {
namespace {

// The views the handler guards.  A fixed table, since the handler may
// neither allocate nor take a lock; a process maps a file or two (the
// database and, while it is looked at, its index), so a view that finds no
// free slot is simply not guarded.
struct GuardedView {
    std::atomic<void *> begin{nullptr}; // null: the slot is free
    std::atomic<std::size_t> size{0};
    std::atomic<bool> cut{false};
};
constexpr int guarded_slots = 16;
GuardedView guarded[guarded_slots];
struct sigaction previous_bus_action;
std::atomic<bool> guard_installed{false};

// Replaces the view of SLOT with zero pages when ADDRESS lies inside it.
// mmap is a plain system call on the systems this backend runs on, safe in
// a handler even though POSIX does not list it.
bool zero_view_at(GuardedView &slot, std::uintptr_t address)
{
    void *begin = slot.begin.load();
    const std::size_t size = slot.size.load();
    const auto first = reinterpret_cast<std::uintptr_t>(begin);
    if (!begin || address < first || address - first >= size)
        return false;
    void *zeros = ::mmap(begin, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros == MAP_FAILED)
        return false;
    slot.cut.store(true);
    return true;
}

void on_bus_error(int signal_number, siginfo_t *info, void *context)
{
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (GuardedView &slot : guarded) {
        if (zero_view_at(slot, address))
            return; // the faulting touch is made again and reads zeros
    }
    // Not a guarded view: what would have happened without the guard.
    if ((previous_bus_action.sa_flags & SA_SIGINFO) && previous_bus_action.sa_sigaction) {
        previous_bus_action.sa_sigaction(signal_number, info, context);
        return;
    }
    if (previous_bus_action.sa_handler != SIG_DFL && previous_bus_action.sa_handler != SIG_IGN) {
        previous_bus_action.sa_handler(signal_number);
        return;
    }
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(SIGBUS, &fallback, nullptr);
    (void)::raise(SIGBUS); // delivered, with the default action, once the handler returns
}

void install_guard()
{
    if (guard_installed.exchange(true))
        return;
    struct sigaction action = {};
    action.sa_sigaction = on_bus_error;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &previous_bus_action);
}

// A slot guarding [ADDRESS, ADDRESS + SIZE), or -1 when none is free.
int guard_view(void *address, std::size_t size)
{
    install_guard();
    // A slot is taken by its begin; its size stays 0, which matches no
    // address, until the slot is the view's.
    for (int i = 0; i < guarded_slots; ++i) {
        void *expected = nullptr;
        if (guarded[i].begin.compare_exchange_strong(expected, address)) {
            guarded[i].cut.store(false);
            guarded[i].size.store(size);
            return i;
        }
    }
    return -1;
}

void unguard_view(int slot)
{
    if (slot < 0)
        return;
    guarded[slot].size.store(0);
    guarded[slot].begin.store(nullptr);
}

FileIdentity identity_of(const struct stat &st)
{
    FileIdentity id;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.node = static_cast<std::uint64_t>(st.st_ino);
    id.size = static_cast<std::uint64_t>(st.st_size);
    // Whole seconds are scaled to nanoseconds in 64 bits: 2 s and 5 ns give 2000000005.
    id.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.changed_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return id;
}

} // namespace

std::optional<FileIdentity> file_identity(const char *path)
{
    struct stat st;
    if (::stat(path, &st) != 0)
        return std::nullopt;
    return identity_of(st);
}

// What read(), cut_short() and written_since_mapped() need beyond the view:
// the descriptor, kept open (a random-access open reads through it), and the
// view's slot among the guarded ones.
struct MappedFile::State {
    int descriptor = -1;
    bool random_access = false;
    int guard = -1;
};

MappedFile::MappedFile() : state_(std::make_unique<State>()) {}

MappedFile::~MappedFile()
{
    unguard_view(state_->guard);
    if (address_)
        ::munmap(address_, size_);
    if (state_->descriptor >= 0)
        ::close(state_->descriptor);
}

bool MappedFile::read(std::uint64_t offset, void *buffer, std::size_t size) const
{
    if (offset > size_ || size > size_ - offset)
        return false;
    if (size == 0)
        return true;
    if (!state_->random_access) {
        std::memcpy(buffer, static_cast<const char *>(address_) + offset, size);
        return true;
    }
    auto *to = static_cast<char *>(buffer);
    while (size > 0) {
        const ssize_t got = ::pread(state_->descriptor, to, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false; // a read error, or the file cut short since it was mapped
        to += got;
        offset += static_cast<std::uint64_t>(got);
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool MappedFile::cut_short() const
{
    return state_->guard >= 0 && guarded[state_->guard].cut.load();
}

bool MappedFile::written_since_mapped() const
{
    struct stat st;
    if (state_->descriptor < 0 || ::fstat(state_->descriptor, &st) != 0)
        return false;
    const FileIdentity now = identity_of(st);
    return now.size != identity_.size || now.modified_ns != identity_.modified_ns;
}

bool MappedFile::open(const char *path, bool random_access)
{
    unguard_view(state_->guard);
    state_->guard = -1;
    if (address_) {
        ::munmap(address_, size_);
        address_ = nullptr;
        size_ = 0;
    }
    if (state_->descriptor >= 0) {
        ::close(state_->descriptor);
        state_->descriptor = -1;
    }
    state_->random_access = random_access;
    UniqueDescriptor fd(::open(path, O_RDONLY | O_CLOEXEC)); // the mapping keeps the file
    if (!fd)
        return false;
    struct stat st;
    bool ok = ::fstat(fd.get(), &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        ok = false;
    }
    if (ok && st.st_size > 0) {
        void *address = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ,
                               MAP_PRIVATE, fd.get(), 0);
        if (address == MAP_FAILED) {
            ok = false;
        } else {
            address_ = address;
            size_ = static_cast<std::size_t>(st.st_size);
            state_->guard = guard_view(address_, size_);
            // Advice only: a failure changes nothing.
            if (random_access)
                ::madvise(address_, size_, MADV_RANDOM);
        }
    }
    if (ok)
        identity_ = identity_of(st);
    if (ok)
        state_->descriptor = fd.release();
    return ok;
}

} // namespace orlith::sys
