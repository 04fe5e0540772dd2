// SPDX-License-Identifier: Apache-2.0
// The AVX2 backend with VAES, for processors that have 256-bit AES rounds
// but no GFNI. One message at a time it runs the engine of
// orvexer_avx2_rows_engine.h, the state in two 256-bit registers, with one
// VAESENCLAST per register; its lane engine (orvexer_vaes_lanes.h) hashes
// four messages at once, one per 64-bit lane.
#include <immintrin.h>

#include "orvexer_avx2_rows_engine.h"
#include "orvexer_vaes_lanes.h"

namespace orvexer {
namespace {
using one_engine = avx2_rows::rows_engine<avx2_rows::vaes_form>;
} // namespace

namespace backends {
const backend avx2_vaes = {"avx2_vaes", &compress_blocks<one_engine>, &finish<one_engine>,
                           vaes_lanes::engine::lanes, &hash_lanes<vaes_lanes::engine>,
                           &hash_message<one_engine>};
} // namespace backends

} // namespace orvexer
