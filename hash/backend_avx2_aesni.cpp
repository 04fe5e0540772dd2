// SPDX-License-Identifier: Apache-2.0
// The AVX2 backend with AES-NI, for processors that have AVX2 and AES-NI but
// neither VAES nor GFNI: the engine of orvexer_avx2_rows_engine.h, the state
// in two 256-bit registers, with two 128-bit AES rounds per register.
#include "orvexer_avx2_rows_engine.h"

namespace orvexer {
namespace {
using one_engine = avx2_rows::rows_engine<avx2_rows::aesni_form>;
} // namespace

namespace backends {
const backend avx2_aesni = {.name = "avx2_aesni",
                            .compress = &compress_blocks<one_engine>,
                            .finish = &finish<one_engine>,
                            .hash_message = &hash_message<one_engine>};
} // namespace backends

} // namespace orvexer
