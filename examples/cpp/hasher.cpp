// SPDX-License-Identifier: Apache-2.0
// orvexer::hasher, one hash computation: add the message in pieces, take the
// digest of what it has so far, and copy it to go on with two messages that
// share a prefix.
#include <orvexer/orvexer.hpp>

#include <iostream>

int main() {
    orvexer::hasher h(384);  // std::invalid_argument for a size other than 32, 64, ..., 512
    h.update("The quick brown fox ");
    std::cout << h.finalize().hex() << "  The quick brown fox \n";  // h goes on unchanged

    orvexer::hasher other = h;  // the copy carries on independently
    h.update("jumps");
    other.update("sleeps");
    std::cout << h.finalize().hex() << "  The quick brown fox jumps\n";
    std::cout << other.finalize().hex() << "  The quick brown fox sleeps\n";
}
