// SPDX-License-Identifier: Apache-2.0
// The diagnostic dump of the state matrix. It writes to standard output, so
// it lives apart from the libraries that programs link: only the project's
// own tests link it, through the orvexer_internal target.
#include <cstdio>

#include "orvexer_internal.h"

namespace orvexer {

void print_state(const core_state *s) noexcept {
    for (unsigned row = 0; row < 8; ++row) {
        unsigned long long bytes[8];
        for (unsigned j = 0; j < 8; ++j) bytes[j] = (s->state[j] >> (56 - 8 * row)) & 0xff;
        std::printf(row < 7 ? "%02llx %02llx %02llx %02llx %02llx %02llx %02llx %02llx\n"
                            : "%02llx %02llx %02llx %02llx %02llx %02llx %02llx %02llx\n\n",
                    bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6],
                    bytes[7]);
    }
}

} // namespace orvexer
