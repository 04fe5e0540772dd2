// SPDX-License-Identifier: Apache-2.0
// Memory with an inaccessible page on either side, so that a read or write
// one byte past either end of a buffer faults at once, whatever the
// allocator or sanitizer would have let through.
#ifndef ORVEXER_FUZZ_GUARDED_REGION_H
#define ORVEXER_FUZZ_GUARDED_REGION_H

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace orvexer::fuzz {

class guarded_region {
public:
    explicit guarded_region(std::size_t capacity_bytes) {
        page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        size_ = (capacity_bytes + page_ - 1) / page_ * page_;
        void *p = mmap(nullptr, size_ + 2 * page_, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            std::perror("mmap");
            std::abort();
        }
        base_ = static_cast<std::uint8_t *>(p);
        if (mprotect(base_, page_, PROT_NONE) != 0 ||
            mprotect(base_ + page_ + size_, page_, PROT_NONE) != 0) {
            std::perror("mprotect");
            std::abort();
        }
    }
    ~guarded_region() { munmap(base_, size_ + 2 * page_); }
    guarded_region(const guarded_region &) = delete;
    guarded_region &operator=(const guarded_region &) = delete;

    std::size_t capacity() const noexcept { return size_; }
    // The first usable byte; the byte before it is inaccessible.
    std::uint8_t *head() const noexcept { return base_ + page_; }
    // The start of n bytes that end where the inaccessible page begins.
    std::uint8_t *tail(std::size_t n) const noexcept { return base_ + page_ + size_ - n; }
    // A pointer into the inaccessible page after the region: any access faults.
    std::uint8_t *forbidden() const noexcept { return base_ + page_ + size_; }

private:
    std::uint8_t *base_ = nullptr;
    std::size_t page_ = 0;
    std::size_t size_ = 0;
};

} // namespace orvexer::fuzz

#endif // ORVEXER_FUZZ_GUARDED_REGION_H
