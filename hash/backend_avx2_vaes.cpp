// SPDX-License-Identifier: Apache-2.0
// The AVX2 backend with VAES, for processors that have 256-bit AES rounds
// but no GFNI. One message at a time it runs the AES-NI engine of
// orvexer_aesni_engine.h (in VEX encodings); its lane engine
// (orvexer_vaes_lanes.h) hashes four messages at once, one per 64-bit lane.
#include <immintrin.h>

#include "orvexer_aesni_engine.h"
#include "orvexer_vaes_lanes.h"

namespace orvexer {

namespace backends {
const backend avx2_vaes = {"avx2_vaes", &compress_blocks<aesni_engine>, &finish<aesni_engine>,
                           vaes_lanes::engine::lanes, &hash_lanes<vaes_lanes::engine>};
} // namespace backends

} // namespace orvexer
