/* SPDX-License-Identifier: Apache-2.0 */
/* Many independent messages in one call: orvexer_hash_many hashes several
   side by side where the processor allows it, and digest i, at offset
   i * 32, is what orvexer_hash gives for message i.

       hash_many [TEXT...]    (default: "abc", "" and "hello")
*/
#include <string.h>

#include "common.h"

#define MAX_MESSAGES 64

int main(int argc, char **argv) {
    static const char *const defaults[] = {"abc", "", "hello"};
    const char *const *texts = argc > 1 ? (const char *const *)argv + 1 : defaults;
    const size_t count = argc > 1 ? (size_t)argc - 1 : 3;
    if (count > MAX_MESSAGES) {
        fprintf(stderr, "hash_many: at most %d messages\n", MAX_MESSAGES);
        return EXIT_FAILURE;
    }

    const void *messages[MAX_MESSAGES];
    size_t lengths[MAX_MESSAGES];
    for (size_t i = 0; i < count; ++i) {
        messages[i] = texts[i];
        lengths[i] = strlen(texts[i]);
    }
    static unsigned char digests[MAX_MESSAGES * 32];
    CHECK(orvexer_hash_many(256, messages, lengths, count, digests));

    for (size_t i = 0; i < count; ++i) print_digest(digests + 32 * i, 32, texts[i]);
    return 0;
}
