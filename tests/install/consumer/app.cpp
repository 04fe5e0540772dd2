// SPDX-License-Identifier: Apache-2.0
// A C++ program that uses the installed library through orvexer.hpp.
#include <orvexer/orvexer.hpp>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

// Runs every check even after one fails, because expect only prints and counts; the count then
// decides the exit status. The checks cover one call, a message in pieces, a refused size and the
// backend names.
int main() {
    int failures = 0;
    auto expect = [&](bool ok, const char *what) {
        if (!ok) {
            std::printf("FAILED: %s\n", what);
            ++failures;
        }
    };
    expect(orvexer::hash(256, "abc").hex() == "e648b6587d3ccb39214d432615554552f57dd9b60e87da573b779b13e5d3c083",
           "one-shot digest of abc");

    orvexer::hasher h(32);
    const std::vector<std::byte> bytes = {std::byte{'a'}, std::byte{'b'}};
    h.update(bytes);
    h.update("c");
    expect(h.finalize().hex() == "f718d7f1", "32-bit digest of abc in pieces");

    bool threw = false;
    try {
        orvexer::hasher bad(100);
    } catch (const std::invalid_argument &) {
        threw = true;
    }
    expect(threw, "invalid size throws std::invalid_argument");

    const auto names = orvexer::backend_names();
    expect(names.size() >= 1 && names[0] == orvexer::active_backend_name(), "backend names");
    // A string_view need not end in a zero byte, so the length goes along as the precision, which
    // printf takes as an int.
    std::printf("C++ consumer: %s, backend %.*s\n", failures == 0 ? "ok" : "FAILED",
                static_cast<int>(orvexer::active_backend_name().size()), orvexer::active_backend_name().data());
    return failures == 0 ? 0 : 1;
}
