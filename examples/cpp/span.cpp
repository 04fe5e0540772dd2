// SPDX-License-Identifier: Apache-2.0
// Bytes from any contiguous container, as std::span<const std::byte>: a
// whole buffer in one call, and its records hashed at once by hash_many.
#include <orvexer/orvexer.hpp>

#include <cstdint>
#include <iostream>
#include <span>
#include <vector>

int main() {
    // 1000 bytes, byte i being i mod 251.
    std::vector<std::uint8_t> buffer(1000);
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(i % 251);

    const std::span<const std::byte> all = std::as_bytes(std::span(buffer));
    std::cout << orvexer::hash(256, all).hex() << "  all 1000 bytes\n";

    // The buffer as four records of 250 bytes, hashed side by side.
    std::vector<std::span<const std::byte>> records;
    for (std::size_t offset = 0; offset < all.size(); offset += 250) records.push_back(all.subspan(offset, 250));
    std::vector<orvexer::digest> digests(records.size());
    orvexer::hash_many(256, records, digests);
    for (std::size_t i = 0; i < digests.size(); ++i)
        std::cout << digests[i].hex() << "  record " << i << "\n";
}
