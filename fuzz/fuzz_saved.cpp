// SPDX-License-Identifier: Apache-2.0
// orvexer_restore and orvexer_hmac_restore on bytes from the fuzzer, three
// ways, chosen by the first byte:
//
//   0  the bytes as they come, as a record of either kind: random bytes
//      must be refused (they almost never carry a right integrity word);
//   1  the bytes with a right integrity word put at their end, so that
//      the checks of the fields themselves are reached;
//   2  a record saved from a fuzzed computation (digest size, message, a
//      piece that ends inside a byte), then changed at fuzzed places or cut
//      short: accepted exactly when nothing changed, and then carrying on
//      to the digest of the whole message.
//
// Whatever is accepted must be a record that save writes: saving the
// restored computation gives back the same bytes. Whatever is refused must
// leave the target as it was. The record is placed against a guard page,
// so that a read past its end faults.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <orvexer/orvexer.h>

#include "guarded_region.h"

namespace {

using orvexer::fuzz::guarded_region;

[[noreturn]] void fail(const char *what, std::size_t bytes) {
    std::fprintf(stderr, "fuzz_saved: %s (%zu bytes)\n", what, bytes);
    std::abort();
}

const guarded_region &region() {
    static const guarded_region r(4096);
    return r;
}

// Restores bytes into junk of either kind and checks the two rules.
// Returns whether it was accepted as a hash record.
bool check_restore(const std::uint8_t *data, std::size_t bytes) {
    std::uint8_t *record = region().tail(bytes);
    if (bytes != 0) std::memmove(record, data, bytes);
    const std::uint8_t *p = bytes == 0 ? region().forbidden() : record;

    orvexer_state s, before;
    std::memset(&s, 0xa5, sizeof s);
    before = s;
    const int rc = orvexer_restore(&s, p, bytes);
    bool accepted = false;
    if (rc == ORVEXER_OK) {
        accepted = true;
        std::uint8_t again[ORVEXER_SAVED_BYTES];
        if (orvexer_save(&s, again, sizeof again) != ORVEXER_OK || bytes != sizeof again ||
            std::memcmp(again, record, bytes) != 0)
            fail("an accepted record is not what saving its computation gives", bytes);
        std::uint8_t digest[64];
        orvexer_update(&s, "more", 4); // refused after a piece that ended in a byte
        if (orvexer_final(&s, digest) != ORVEXER_OK) fail("a restored record cannot be finished", bytes);
    } else if (rc != ORVEXER_ERR_SAVED_STATE) {
        fail("restore gave a code other than OK or SAVED_STATE", bytes);
    } else if (std::memcmp(&s, &before, sizeof s) != 0) {
        fail("a refused restore wrote the target", bytes);
    }

    orvexer_hmac_state h, h_before;
    std::memset(&h, 0x5a, sizeof h);
    h_before = h;
    const int hrc = orvexer_hmac_restore(&h, p, bytes);
    if (hrc == ORVEXER_OK) {
        std::uint8_t again[ORVEXER_HMAC_SAVED_BYTES];
        if (orvexer_hmac_save(&h, again, sizeof again) != ORVEXER_OK || bytes != sizeof again ||
            std::memcmp(again, record, bytes) != 0)
            fail("an accepted HMAC record is not what saving its computation gives", bytes);
        std::uint8_t mac[64];
        if (orvexer_hmac_update(&h, "more", 4) != ORVEXER_OK || orvexer_hmac_final(&h, mac) != ORVEXER_OK)
            fail("a restored HMAC record cannot be carried on", bytes);
    } else if (hrc != ORVEXER_ERR_SAVED_STATE) {
        fail("HMAC restore gave a code other than OK or SAVED_STATE", bytes);
    } else if (std::memcmp(&h, &h_before, sizeof h) != 0) {
        fail("a refused HMAC restore wrote the target", bytes);
    }
    return accepted;
}

void seal(std::vector<std::uint8_t> &record) {
    if (record.size() < 8) return;
    orvexer_hash(64, record.data(), record.size() - 8, record.data() + record.size() - 8);
}

void mutated_saved_record(FuzzedDataProvider &in) {
    const unsigned digest_bits = 32 * in.ConsumeIntegralInRange<unsigned>(1, 16);
    const std::size_t message_bytes = in.ConsumeIntegralInRange<std::size_t>(0, 300);
    const unsigned extra_bits = in.ConsumeIntegralInRange<unsigned>(0, 7);
    std::vector<std::uint8_t> message = in.ConsumeBytes<std::uint8_t>(message_bytes + 1);
    message.resize(message_bytes + 1);
    const std::uint64_t bits = 8 * std::uint64_t{message_bytes} + extra_bits;

    orvexer_state s;
    orvexer_init(&s, digest_bits);
    orvexer_update_bits(&s, message.data(), bits);
    std::vector<std::uint8_t> saved(ORVEXER_SAVED_BYTES);
    if (orvexer_save(&s, saved.data(), saved.size()) != ORVEXER_OK) fail("save refused a live record", 0);

    std::vector<std::uint8_t> changed = saved;
    const int changes = in.ConsumeIntegralInRange<int>(0, 4);
    for (int i = 0; i < changes; ++i) {
        const auto at = in.ConsumeIntegralInRange<std::size_t>(0, changed.size() - 1);
        changed[at] ^= in.ConsumeIntegral<std::uint8_t>();
    }
    if (in.ConsumeBool()) changed.resize(in.ConsumeIntegralInRange<std::size_t>(0, changed.size()));

    const bool accepted = check_restore(changed.data(), changed.size());
    if (accepted != (changed == saved)) fail(accepted ? "a changed record was accepted" : "a saved record was refused", changed.size());
    if (!accepted) return;
    orvexer_state t;
    orvexer_restore(&t, changed.data(), changed.size());
    std::uint8_t resumed[64], direct[64];
    orvexer_final(&t, resumed);
    orvexer_hash_bits(digest_bits, message.data(), bits, direct);
    if (std::memcmp(resumed, direct, digest_bits / 8) != 0) fail("a restored record gave another digest", 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    FuzzedDataProvider in(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0: check_restore(data + 1, size - 1 < 1024 ? size - 1 : 1024); break;
    case 1: {
        std::vector<std::uint8_t> record(data + 1, data + (size - 1 < 1024 ? size : 1025));
        seal(record);
        check_restore(record.data(), record.size());
        break;
    }
    default: mutated_saved_record(in); break;
    }
    return 0;
}
