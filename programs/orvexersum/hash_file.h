// SPDX-License-Identifier: Apache-2.0
// Hashing one named file, or standard input for "-".
#ifndef ORVEXERSUM_HASH_FILE_H
#define ORVEXERSUM_HASH_FILE_H

#include <orvexer/orvexer.hpp>

#include <sys/stat.h>

#include <cstddef>
#include <memory>
#include <span>
#include <string>

namespace orvexer::sum {

struct file_digest {
    // errno of the failed open or read, or changed_while_read; 0 on success.
    int error = 0;
    orvexer::digest value;

    static constexpr int changed_while_read = -1;
    // The reason of a failure as the messages say it.
    const char *reason() const;
};

// Opens a file for reading. When the process or the system has no free
// descriptor (EMFILE, ENFILE), it waits until another thread of this
// process closes one through close_file, and tries again; with none of its
// own open it gives up after about two seconds. -1 with errno on failure.
int open_file(const char *path);
void close_file(int fd);

// The number of threads that may each hold one file open at once, at most
// wanted: the soft RLIMIT_NOFILE less the descriptors already open and
// reserved of them for the check file and the library.
unsigned usable_jobs(unsigned wanted, unsigned reserved);

// Reads and hashes files; one per thread, for its buffer.
//
// After hashing a regular file it is checked again (size, modification and
// change time); if any changed, or a mapped page went away, it is hashed
// again from its start, up to a few times, and then given up as
// changed_while_read. A change that leaves all three as they were (a rewrite
// at the same size within one tick of the file system's clock) is not seen.
// A pass that reached the end of the file with nothing changed is whole,
// also when the size said more (sysfs) or nothing (/proc). Small regular
// files are read whole and hashed in one call, several at once through
// hash_batch; large ones are mapped in windows or read in blocks; /proc
// files are read in blocks to their end, and streams (pipes, terminals)
// too. With read_ahead a second thread maps the next window, or fills one
// buffer of a stream while the other is hashed.
class file_hasher {
public:
    // With read_ahead, a second thread reads a stream, or maps the next
    // window of a large file, while this one hashes: for a processor that
    // would otherwise be idle.
    explicit file_hasher(bool read_ahead = false);
    // Hashes the file (standard input for "-") with a digest of digest_bits
    // bits. A directory gives EISDIR.
    file_digest hash(const std::string &name, int digest_bits);

    // Hashes several files, results[k] for requests[k], as hash() would:
    // small regular files (up to small_file_bytes) are read whole and go to
    // the library together (orvexer::hash_many), at most batch_files of
    // them; one descriptor is open at a time.
    struct request {
        const std::string *name;
        int digest_bits;
    };
    static constexpr std::size_t batch_files = 8;
    void hash_batch(std::span<const request> requests, std::span<file_digest> results);

    static constexpr std::size_t buffer_bytes = 128 * 1024;
    // Large files are mapped a window of this size at a time.
    static constexpr std::size_t map_window_bytes = std::size_t{64} << 20;
    static constexpr std::size_t small_file_bytes = 16 * 1024;
    // Each of the two buffers of a stream: one is read into while the other
    // is hashed.
    static constexpr std::size_t stream_buffer_bytes = 256 * 1024;

private:
    // The rest of hash() once the file is open: fd, and fstat's result.
    file_digest hash_open(int fd, bool is_stdin, int stat_error, struct stat before, int digest_bits);

    std::unique_ptr<std::byte[]> buffer_;  // blocks of large files
    std::unique_ptr<std::byte[]> small_;   // batch_files small files, whole
    std::unique_ptr<std::byte[]> stream_buffer_;  // two of stream_buffer_bytes
    bool read_ahead_;
};

} // namespace orvexer::sum

#endif // ORVEXERSUM_HASH_FILE_H
