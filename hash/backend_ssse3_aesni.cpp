// SPDX-License-Identifier: Apache-2.0
// The SSSE3 backend with AES-NI, for processors without GFNI; the engine is
// in orvexer_aesni_engine.h.
#include "orvexer_aesni_engine.h"

namespace orvexer {

namespace backends {
const backend ssse3_aesni = {.name = "ssse3_aesni",
                             .compress = &compress_blocks<aesni_engine>,
                             .finish = &finish<aesni_engine>,
                             .hash_message = &hash_message<aesni_engine>};
} // namespace backends

} // namespace orvexer
