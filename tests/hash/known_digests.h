// SPDX-License-Identifier: Apache-2.0
// Digests of a few messages: the known answers that every backend and both
// APIs are held to.
#ifndef ORVEXER_TESTS_KNOWN_DIGESTS_H
#define ORVEXER_TESTS_KNOWN_DIGESTS_H

#include <cstdint>

namespace orvexer::test {

struct known_digest {
    const char *message;  // the message bytes as hex
    std::uint64_t bits;   // its length in bits
    int digest_bits;
    const char *digest;
};

inline constexpr known_digest known_digests[] = {
    {"", 0, 224, "93cfde255c161d1d06644413c6d7d7c1442e4654671afafc09d4a40e"},
    {"", 0, 256, "cc043565d3016a5f4f0635ff0de23eef069ce518266a488748db9d69f0664484"},
    {"", 0, 384,
     "c19f4457e1b269f4c4502a54f5c1946544a0f1b6d1c9985b5c94137806c4f8d7f188374a2d7e01685b97e40f18dd6808"},
    {"", 0, 512,
     "8f5a88005b2833afcaa6ec3762f8135c00dce5a50b74e4c340aff10165745ec88b0b542d49345e863afaa21a3f2d7351"
     "91612dc214a8e4a8ca54147bda477ad2"},
    {"616263", 24, 224, "d3d3d70eb5bb19a7ed9122d3369df71440cf3b1765bb38fb08c7b9c3"},
    {"616263", 24, 256, "e648b6587d3ccb39214d432615554552f57dd9b60e87da573b779b13e5d3c083"},
    {"616263", 24, 384,
     "643b6e128c5e891375a587055c8e9ecdd2b1d693cbacb780075bd8ea5310e991a3b1d9c6f54b30af0c58c23de3b33f74"},
    {"616263", 24, 512,
     "270568fcf549df90638856f1a940866af6845e40dd3f79ac0089e7c22fbac9082e213ab3ee2426c73782ceaebe55bb8c"
     "dd8d5fd199b947a6d33998e54a344cd6"},
    {"616263", 24, 32, "f718d7f1"},
    {"616263", 24, 288, "64b95c3eb2bb971746b8c9d283349a5c34c11e9a7e24a4237f5a2f0b7ccfa8c49cf33c62"},
    // One bit 1: the unused low bits of the byte carry no meaning.
    {"80", 1, 256, "da026e65e467564b5db85a136560641c1b1cddbf8c64471cf5a17b77196e5ec2"},
    {"ff", 1, 256, "da026e65e467564b5db85a136560641c1b1cddbf8c64471cf5a17b77196e5ec2"},
    {"00", 1, 256, "97baf8f9060bfab752cde28f5accc780b1858d0a024a283926fab696d5af546b"},
    {"7f", 1, 256, "97baf8f9060bfab752cde28f5accc780b1858d0a024a283926fab696d5af546b"},
};

} // namespace orvexer::test

#endif // ORVEXER_TESTS_KNOWN_DIGESTS_H
