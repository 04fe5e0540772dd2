#include "hash_file.h"

#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace orvexer::sum {
namespace {

// Regular files of at least this size are mapped instead of read: that
// saves copying every byte out of the page cache. They are mapped in windows,
// so that many threads do not each map a whole large file.
constexpr std::uint64_t map_threshold_bytes = 1 << 20;
constexpr std::size_t window_bytes = std::size_t{64} << 20;

// A mapped file that shrinks under us raises SIGBUS at the first page past
// its new end. The thread that maps a file leaves a way back here; the
// handler takes it, and the file is read again from its start with read(2).
thread_local sigjmp_buf *bus_recovery = nullptr;

extern "C" void on_bus_error(int sig, siginfo_t *, void *) {
    if (bus_recovery != nullptr) siglongjmp(*bus_recovery, 1);
    // Not a mapping of ours: die of the signal as without this handler.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigaction(sig, &dfl, nullptr);
}

void install_bus_handler() {
    static const bool installed = [] {
        struct sigaction sa {};
        sa.sa_sigaction = on_bus_error;
        sa.sa_flags = SA_SIGINFO;
        sigemptyset(&sa.sa_mask);
        return sigaction(SIGBUS, &sa, nullptr) == 0;
    }();
    (void)installed;
}

// Hashes the first size bytes of fd through mappings. False when a mapping
// failed or the file shrank while mapped; h is then in an unknown state.
bool hash_mapped(int fd, std::uint64_t size, hasher &h) {
    sigjmp_buf jump;
    void *volatile window = nullptr;
    volatile std::size_t mapped_bytes = 0;
    if (sigsetjmp(jump, 1) != 0) {
        bus_recovery = nullptr;
        if (window != nullptr) ::munmap(window, mapped_bytes);
        return false;
    }
    for (std::uint64_t offset = 0; offset < size; offset += window_bytes) {
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(window_bytes, size - offset));
        void *p = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(offset));
        if (p == MAP_FAILED) return false;
        ::madvise(p, length, MADV_SEQUENTIAL);
        mapped_bytes = length;
        window = p;
        bus_recovery = &jump;
        h.update(std::span<const std::byte>(static_cast<const std::byte *>(p), length));
        bus_recovery = nullptr;
        window = nullptr;
        ::munmap(p, length);
    }
    return true;
}

} // namespace

file_hasher::file_hasher() = default;

file_digest file_hasher::hash(const std::string &name, int digest_bits) {
    file_digest result;
    const bool is_stdin = name == "-";
    const int fd = is_stdin ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    hasher h(digest_bits);
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            result.error = EISDIR;
        } else if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) >= map_threshold_bytes) {
            // The mapped part; whatever the file has grown by since is read
            // below. After a failure the file is read again from its start.
            const off_t start = ::lseek(fd, 0, SEEK_CUR);
            install_bus_handler();
            const auto size = static_cast<std::uint64_t>(st.st_size);
            if (start == 0 && hash_mapped(fd, size, h)) {
                ::lseek(fd, static_cast<off_t>(size), SEEK_SET);
            } else {
                h.reset();
                if (start > 0) ::lseek(fd, start, SEEK_SET);
            }
        } else if (S_ISREG(st.st_mode)) {
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        }
    }
    if (buffer_ == nullptr) buffer_.reset(new std::byte[buffer_bytes]);
    while (result.error == 0) {
        const ssize_t n = ::read(fd, buffer_.get(), buffer_bytes);
        if (n > 0) {
            h.update(std::span<const std::byte>(buffer_.get(), static_cast<std::size_t>(n)));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            result.error = errno;
        }
    }
    if (!is_stdin) ::close(fd);
    if (result.error == 0) result.value = h.finalize();
    return result;
}

} // namespace orvexer::sum
