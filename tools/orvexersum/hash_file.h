// Hashing one named file, or standard input for "-".
#ifndef ORVEXERSUM_HASH_FILE_H
#define ORVEXERSUM_HASH_FILE_H

#include <orvexer/orvexer.hpp>

#include <cstddef>
#include <memory>
#include <string>

namespace orvexer::sum {

struct file_digest {
    int error = 0;  // errno of the failed open or read; 0 on success
    orvexer::digest value;
};

// Maps large regular files; reads others in large blocks through a buffer
// of its own, allocated at first use.
class file_hasher {
public:
    file_hasher();
    // Hashes the whole of the file (standard input for "-") with a digest of
    // digest_bits bits. A directory gives EISDIR. A file that grows or
    // shrinks while it is read is hashed as read, up to end of file.
    file_digest hash(const std::string &name, int digest_bits);

private:
    static constexpr std::size_t buffer_bytes = 256 * 1024;
    std::unique_ptr<std::byte[]> buffer_;
};

} // namespace orvexer::sum

#endif // ORVEXERSUM_HASH_FILE_H
