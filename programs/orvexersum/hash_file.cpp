// SPDX-License-Identifier: Apache-2.0
#include "hash_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>

namespace orvexer::sum {
namespace {

// Regular files of at least this size are mapped, in windows of
// window_bytes, each populated at once (one call instead of a page fault per
// page), the next one on a second thread where there is one; smaller ones and everything else are read in blocks of
// file_hasher::buffer_bytes, a size that stays in the core's cache. The
// measurements behind these choices are in docs/orvexersum.md.
constexpr std::uint64_t map_threshold_bytes = 1 << 20;
constexpr std::size_t window_bytes = file_hasher::map_window_bytes;

// A file that changes while it is hashed is hashed again, at most this many
// times in all.
constexpr int max_passes = 4;

// --- descriptors ---

std::mutex descriptor_mutex;
std::condition_variable descriptor_freed;
unsigned descriptors_held = 0;
unsigned long descriptors_closed = 0;

// --- mapped files ---

// A mapped file that shrinks under us raises SIGBUS at the first page past
// its new end. The thread that maps a file leaves a way back here; the
// handler takes it, and the file is hashed again.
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

enum class pass_result { done, vanished, unmappable };

// The second thread of a mapped file: it populates the next window (maps
// every page of it, which for a file in the page cache is most of the cost
// of reading it) and unmaps the one before, while the first hashes.
struct read_ahead_thread {
    std::thread thread;
    void finish() {
        if (thread.joinable()) thread.join();
    }
};

// Hashes the first size bytes of fd through mappings, with ahead's thread
// when it is not null. vanished when part of the file went away under the
// mapping, unmappable when a mapping failed; h is then in an unknown state.
pass_result hash_mapped(int fd, std::uint64_t size, hasher &h, read_ahead_thread *ahead) {
#if !defined(MADV_POPULATE_READ)
    ahead = nullptr;
#endif
    const auto length_at = [&](std::uint64_t offset) {
        return static_cast<std::size_t>(std::min<std::uint64_t>(window_bytes, size - offset));
    };
    // The window being hashed, the next one (being populated) and the one
    // hashed before (to be unmapped); volatile, since a SIGBUS comes back
    // to sigsetjmp below.
    struct mapping {
        void *volatile at = nullptr;
        volatile std::size_t length = 0;
        void unmap() {
            if (at != nullptr) ::munmap(at, length);
            at = nullptr;
        }
    };
    mapping window, next, hashed;
    sigjmp_buf jump;
    if (sigsetjmp(jump, 1) != 0) {
        bus_recovery = nullptr;
        if (ahead != nullptr) ahead->finish();
        window.unmap();
        next.unmap();
        hashed.unmap();
        return pass_result::vanished;
    }
    for (std::uint64_t offset = 0; offset < size; offset += window_bytes) {
        if (window.at == nullptr) {
            // Each page populated at once: one call instead of a page fault
            // per page.
            void *p = ::mmap(nullptr, length_at(offset), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd,
                             static_cast<off_t>(offset));
            if (p == MAP_FAILED) {
                hashed.unmap();
                return pass_result::unmappable;
            }
            window.length = length_at(offset);
            window.at = p;
        }
        if (ahead != nullptr && offset + window_bytes < size) {
            const std::size_t length = length_at(offset + window_bytes);
            void *p = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(offset + window_bytes));
            if (p != MAP_FAILED) {
                next.length = length;
                next.at = p;
                void *const old = hashed.at;
                const std::size_t old_length = hashed.length;
                try {
                    ahead->thread = std::thread([p, length, old, old_length] {
#if defined(MADV_POPULATE_READ)
                        // Fails for pages past a new end of the file: they
                        // raise SIGBUS when hashed, as without this.
                        ::madvise(p, length, MADV_POPULATE_READ);
#endif
                        if (old != nullptr) ::munmap(old, old_length);
                    });
                    hashed.at = nullptr;
                } catch (const std::system_error &) {
                    // Then the pages are mapped as they are hashed.
                }
            }
        }
        bus_recovery = &jump;
        h.update(std::span<const std::byte>(static_cast<const std::byte *>(window.at), window.length));
        bus_recovery = nullptr;
        if (ahead != nullptr) ahead->finish();
        hashed.unmap();
        hashed.length = window.length;
        hashed.at = window.at;
        window.length = next.length;
        window.at = next.at;
        next.at = nullptr;
        if (ahead == nullptr) hashed.unmap();
    }
    hashed.unmap();
    return pass_result::done;
}

// Reads into buffer until it holds want bytes or the file ends (at_end),
// or, with one_read, until a read has brought something. The errno of a
// failed read, else 0; an interrupted read is tried again.
int fill(int fd, std::byte *buffer, std::size_t want, bool one_read, std::size_t &filled, bool &at_end) {
    filled = 0;
    at_end = false;
    while (filled < want) {
        const ssize_t n = ::read(fd, buffer + filled, want - filled);
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
            if (one_read) break;
        } else if (n == 0) {
            at_end = true;
            break;
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

// Reads fd to its end into h, or up to expected_bytes when that is not 0
// (a regular file's size: whether it grew is checked afterwards), and puts
// the number of bytes read into bytes, and into reached_end whether a read
// found the end of the file (before expected_bytes, or without them). An
// errno on failure, else 0. A file that fits into the buffer whole goes to
// the hash in one call.
//
// With yield_to_writer (a pipe read by the only processor of the process),
// a pipe that holds less than a buffer lets its writer run first: else
// this thread, woken by each write, takes the processor back after every
// one of them, and the two processes take turns every 64 KiB, at a cost
// of switches between them on the order of the copying.
int hash_read(int fd, std::byte *buffer, std::size_t buffer_bytes, std::uint64_t expected_bytes, hasher &h,
              std::uint64_t &bytes, bool &reached_end, bool yield_to_writer = false) {
    bytes = 0;
    reached_end = false;
    for (;;) {
        int queued_bytes = 0;
        if (yield_to_writer && ::ioctl(fd, FIONREAD, &queued_bytes) == 0 &&
            static_cast<std::size_t>(queued_bytes) < buffer_bytes)
            ::sched_yield();
        // A file of known size fills the buffer as far as it goes, so that a
        // small file is one piece. A piece of anything else is hashed as
        // soon as it has come: waiting for a second one would stop the
        // reader each time a pipe's writer has to refill it, where hashing
        // the first lets the writer refill it meanwhile.
        const std::size_t want = expected_bytes != 0
                                     ? static_cast<std::size_t>(std::min<std::uint64_t>(buffer_bytes, expected_bytes - bytes))
                                     : buffer_bytes;
        std::size_t filled = 0;
        bool at_end = false;
        if (const int err = fill(fd, buffer, want, expected_bytes == 0, filled, at_end); err != 0) return err;
        h.update(std::span<const std::byte>(buffer, filled));
        bytes += filled;
        reached_end = at_end;
        if (at_end || (expected_bytes != 0 && bytes == expected_bytes)) return 0;
    }
}

// Reads a stream (a pipe, a terminal, a device) to its end into h, as
// hash_read does, but with a second thread that reads into one buffer while
// this one hashes the other: the kernel's copy out of the pipe, and the
// writer refilling it, then happen while the hash runs instead of between
// its pieces. Falls back to hash_read when no thread can be made.
int hash_stream(int fd, std::byte *first, std::byte *second, std::size_t buffer_bytes, hasher &h,
                std::uint64_t &bytes) {
    struct slot {
        std::byte *data;
        std::size_t filled = 0;
        bool full = false;
        bool last = false;  // the stream ended, or a read failed, in this one
    };
    slot slots[2] = {{first}, {second}};
    std::mutex m;
    std::condition_variable changed;
    int error = 0;

    // Fills the slots in turn, each to its end or to the end of the stream.
    auto read_all = [&] {
        for (unsigned k = 0;; k ^= 1) {
            slot &s = slots[k];
            {
                std::unique_lock<std::mutex> lock(m);
                changed.wait(lock, [&] { return !s.full; });
            }
            std::size_t filled = 0;
            bool at_end = false;
            const int err = fill(fd, s.data, buffer_bytes, false, filled, at_end);
            std::lock_guard<std::mutex> lock(m);
            s.filled = filled;
            s.full = true;
            s.last = err != 0 || at_end;
            error = err;
            changed.notify_all();
            if (s.last) return;
        }
    };
    std::thread reader;
    try {
        reader = std::thread(read_all);
    } catch (const std::system_error &) {
        bool reached_end = false;
        return hash_read(fd, first, buffer_bytes, 0, h, bytes, reached_end);
    }

    bytes = 0;
    for (unsigned k = 0;; k ^= 1) {
        slot &s = slots[k];
        bool last = false;
        {
            std::unique_lock<std::mutex> lock(m);
            changed.wait(lock, [&] { return s.full; });
            last = s.last;
            if (last && error != 0) break;
        }
        h.update(std::span<const std::byte>(s.data, s.filled));
        bytes += s.filled;
        std::lock_guard<std::mutex> lock(m);
        s.full = false;
        changed.notify_all();
        if (last) break;
    }
    reader.join();
    return error;
}

// A pipe of 64 KiB, the usual size, makes its writer and its reader take
// turns every 64 KiB; sharing one processor, each turn is a switch between
// processes, which costs about as much as hashing the 64 KiB. A larger pipe
// lets each run longer. Where the pipe cannot grow (a limit on the pipes of
// the user, an older kernel), it stays as it is.
void widen_pipe(int fd) {
#if defined(F_SETPIPE_SZ) && defined(F_GETPIPE_SZ)
    constexpr int wanted_bytes = 1 << 20;
    const int now = ::fcntl(fd, F_GETPIPE_SZ);
    if (now >= 0 && now < wanted_bytes) ::fcntl(fd, F_SETPIPE_SZ, wanted_bytes);
#else
    (void)fd;
#endif
}

bool same_time(const timespec &a, const timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool same_file_state(const struct stat &a, const struct stat &b) {
    return a.st_size == b.st_size && same_time(a.st_mtim, b.st_mtim) && same_time(a.st_ctim, b.st_ctim);
}

} // namespace

const char *file_digest::reason() const {
    return error == changed_while_read ? "file changed while it was read" : std::strerror(error);
}

int open_file(const char *path) {
    using namespace std::chrono_literals;
    for (int idle_waits = 0;;) {
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            std::lock_guard<std::mutex> lock(descriptor_mutex);
            ++descriptors_held;
            return fd;
        }
        const int err = errno;
        if (err == EINTR) continue;
        if (err != EMFILE && err != ENFILE) return -1;
        std::unique_lock<std::mutex> lock(descriptor_mutex);
        // Another thread of ours will close one; if none holds any, the
        // descriptors are taken by others and may not come back.
        if (descriptors_held == 0 && ++idle_waits > 200) {
            errno = err;
            return -1;
        }
        const unsigned long seen = descriptors_closed;
        descriptor_freed.wait_for(lock, 10ms, [&] { return descriptors_closed != seen; });
    }
}

void close_file(int fd) {
    ::close(fd);
    {
        std::lock_guard<std::mutex> lock(descriptor_mutex);
        --descriptors_held;
        ++descriptors_closed;
    }
    descriptor_freed.notify_all();
}

unsigned usable_jobs(unsigned wanted, unsigned reserved) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return wanted;
    const rlim_t soft = std::min<rlim_t>(limit.rlim_cur, rlim_t{1} << 20);
    // Descriptors already open (standard streams, inherited ones); the one
    // that lists them is counted too and makes up for itself.
    rlim_t open_now = 3;
    if (DIR *d = ::opendir("/proc/self/fd")) {
        open_now = 0;
        while (const dirent *e = ::readdir(d))
            if (e->d_name[0] != '.') ++open_now;
        ::closedir(d);
    }
    const rlim_t taken = open_now + reserved;
    const rlim_t free = soft > taken ? soft - taken : 0;
    return static_cast<unsigned>(std::clamp<rlim_t>(free, 1, wanted));
}

file_hasher::file_hasher(bool read_ahead) : read_ahead_(read_ahead) {}

file_digest file_hasher::hash(const std::string &name, int digest_bits) {
    const bool is_stdin = name == "-";
    const int fd = is_stdin ? STDIN_FILENO : open_file(name.c_str());
    if (fd < 0) {
        file_digest result;
        result.error = errno;
        return result;
    }
    struct stat st {};
    const int stat_error = ::fstat(fd, &st) == 0 ? 0 : errno;
    return hash_open(fd, is_stdin, stat_error, st, digest_bits);
}

void file_hasher::hash_batch(std::span<const request> requests, std::span<file_digest> results) {
    // Small regular files are read whole, each into its part of small_, and
    // hashed together; everything else one by one, as hash() does.
    if (small_ == nullptr) small_.reset(new std::byte[batch_files * small_file_bytes]);
    std::size_t loaded[batch_files];      // indexes into requests
    std::size_t loaded_bytes[batch_files];
    std::size_t n_loaded = 0;
    for (std::size_t k = 0; k < requests.size(); ++k) {
        const request &r = requests[k];
        if (*r.name == "-" || n_loaded == batch_files) {
            results[k] = hash(*r.name, r.digest_bits);
            continue;
        }
        const int fd = open_file(r.name->c_str());
        if (fd < 0) {
            results[k] = {};
            results[k].error = errno;
            continue;
        }
        struct stat before {};
        const int stat_error = ::fstat(fd, &before) == 0 ? 0 : errno;
        const auto size = static_cast<std::uint64_t>(before.st_size);
        if (stat_error != 0 || !S_ISREG(before.st_mode) || size == 0 || size > small_file_bytes) {
            results[k] = hash_open(fd, false, stat_error, before, r.digest_bits);
            continue;
        }
        // Read to the size the file had, or to an end that came first (a
        // sysfs file says 4096 bytes and holds a few); unchanged afterwards,
        // that was all.
        std::byte *part = small_.get() + n_loaded * small_file_bytes;
        std::size_t got = 0;
        bool at_end = false;
        int err = fill(fd, part, static_cast<std::size_t>(size), false, got, at_end);
        struct stat after {};
        if (err == 0 && ::fstat(fd, &after) != 0) err = errno;
        if (err != 0) {
            close_file(fd);
            results[k] = {};
            results[k].error = err;
        } else if ((got != size && !at_end) || !same_file_state(before, after)) {
            // It changed: hashed as every other file that changes.
            ::lseek(fd, 0, SEEK_SET);
            results[k] = hash_open(fd, false, 0, after, r.digest_bits);
        } else {
            close_file(fd);
            loaded[n_loaded] = k;
            loaded_bytes[n_loaded++] = got;
        }
    }
    // One call per digest size among the loaded files (in check mode each
    // line has its own).
    bool done[batch_files] = {};
    for (std::size_t first = 0; first < n_loaded; ++first) {
        if (done[first]) continue;
        const int bits = requests[loaded[first]].digest_bits;
        std::span<const std::byte> messages[batch_files];
        orvexer::digest digests[batch_files];
        std::size_t which[batch_files];
        std::size_t count = 0;
        for (std::size_t j = first; j < n_loaded; ++j) {
            if (done[j] || requests[loaded[j]].digest_bits != bits) continue;
            messages[count] = std::span<const std::byte>(small_.get() + j * small_file_bytes, loaded_bytes[j]);
            which[count++] = j;
            done[j] = true;
        }
        orvexer::hash_many(bits, std::span(messages, count), std::span(digests, count));
        for (std::size_t c = 0; c < count; ++c) {
            results[loaded[which[c]]] = {};
            results[loaded[which[c]]].value = digests[c];
        }
    }
}

file_digest file_hasher::hash_open(int fd, bool is_stdin, int stat_error, struct stat before, int digest_bits) {
    file_digest result;
    if (buffer_ == nullptr) buffer_.reset(new std::byte[buffer_bytes]);
    hasher h(digest_bits);
    if (stat_error != 0) {
        result.error = stat_error;
    } else if (S_ISDIR(before.st_mode)) {
        result.error = EISDIR;
    } else {
        // Only a regular file can be checked for changes and read again;
        // standard input is read again from where it stood.
        const bool regular = S_ISREG(before.st_mode);
        const off_t start = regular ? ::lseek(fd, 0, SEEK_CUR) : -1;
        const bool checked = regular && start >= 0;
        if (regular && start == 0) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        if (S_ISFIFO(before.st_mode)) widen_pipe(fd);
        result.error = file_digest::changed_while_read;
        for (int pass = 0; pass < max_passes; ++pass) {
            if (pass > 0) {
                h.reset();
                if (::lseek(fd, start, SEEK_SET) != start) {
                    result.error = errno;
                    break;
                }
            }
            const auto size = static_cast<std::uint64_t>(before.st_size);
            std::uint64_t bytes = 0;
            bool reached_end = false;
            pass_result mapped = pass_result::unmappable;
            if (checked && start == 0 && size >= map_threshold_bytes) {
                install_bus_handler();
                read_ahead_thread ahead;
                mapped = hash_mapped(fd, size, h, read_ahead_ ? &ahead : nullptr);
                bytes = size;
                if (mapped == pass_result::unmappable) h.reset();
                // Leave the offset where reading would have: standard input
                // named again is then at its end.
                if (mapped == pass_result::done) ::lseek(fd, static_cast<off_t>(size), SEEK_SET);
            }
            if (mapped == pass_result::unmappable) {
                const auto from = static_cast<std::uint64_t>(start);
                const std::uint64_t expected = checked && size > from ? size - from : 0;
                int err = 0;
                if (!regular && read_ahead_) {
                    if (stream_buffer_ == nullptr) stream_buffer_.reset(new std::byte[2 * stream_buffer_bytes]);
                    err = hash_stream(fd, stream_buffer_.get(), stream_buffer_.get() + stream_buffer_bytes,
                                      stream_buffer_bytes, h, bytes);
                } else if (S_ISFIFO(before.st_mode)) {
                    if (stream_buffer_ == nullptr) stream_buffer_.reset(new std::byte[2 * stream_buffer_bytes]);
                    err = hash_read(fd, stream_buffer_.get(), stream_buffer_bytes, 0, h, bytes, reached_end, true);
                } else {
                    err = hash_read(fd, buffer_.get(), buffer_bytes, expected, h, bytes, reached_end);
                }
                if (err != 0) {
                    result.error = err;
                    break;
                }
            }
            if (!checked) {
                result.error = 0;
                break;
            }
            struct stat after {};
            if (::fstat(fd, &after) != 0) {
                result.error = errno;
                break;
            }
            // All of it was read when it was read to its size, or to an end
            // that came first with nothing changed: a file's size may say
            // more than it holds (sysfs says 4096) or nothing at all (/proc),
            // and standard input may start past the end of its file.
            const bool whole = before.st_size == 0 || reached_end || bytes + static_cast<std::uint64_t>(start) == size;
            if (mapped != pass_result::vanished && whole && same_file_state(before, after)) {
                result.error = 0;
                break;
            }
            before = after;
        }
    }
    if (!is_stdin) close_file(fd);
    if (result.error == 0) result.value = h.finalize();
    return result;
}

} // namespace orvexer::sum
