#include "hash_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace orvexer::sum {

file_hasher::file_hasher() : buffer_(new std::byte[buffer_bytes]) {}

file_digest file_hasher::hash(const std::string &name, int digest_bits) {
    file_digest result;
    const bool is_stdin = name == "-";
    const int fd = is_stdin ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        if (S_ISDIR(st.st_mode)) result.error = EISDIR;
        else if (S_ISREG(st.st_mode)) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    hasher h(digest_bits);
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
