// SPDX-License-Identifier: Apache-2.0
// kat_timing FOLDER: times a full orvexerKAT run on the input files in FOLDER
// against the hashing work it cannot avoid, all in one process and one run.
//
//   bulk    the extremely long message (2^24 copies of a 64-byte text, 1 GiB)
//           for each of the four digest sizes, fed to Update in 1 MiB calls;
//   blocks  the same 4 GiB as the KAT run feeds it: 2^24 calls of 512 bits
//           per digest size;
//   run     the sixteen generators, as orvexerKAT runs them (result files
//           are written into FOLDER).
//
// Each round measures all three in turn; the fastest of each is reported.
// Not part of the test suite: a round takes about a minute.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <vector>

#include "orvexerKAT.h"
#include "orvexer_program.h"

namespace {

constexpr char text[] = "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmno";
constexpr int digest_sizes[] = {224, 256, 384, 512};
constexpr long repeat = 1L << 24;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

unsigned sink = 0;  // keeps the digests alive

double time_bulk() {
    constexpr std::size_t chunk = std::size_t{1} << 20;
    std::vector<BitSequence> buffer(chunk);
    for (std::size_t i = 0; i < chunk; i += 64) std::memcpy(&buffer[i], text, 64);
    const auto start = std::chrono::steady_clock::now();
    for (const int bits : digest_sizes) {
        HashState s;
        Init(&s, bits);
        for (long done = 0; done < repeat * 64; done += static_cast<long>(chunk))
            Update(&s, buffer.data(), 8 * static_cast<DataLength>(chunk));
        BitSequence digest[64];
        Final(&s, digest);
        sink += digest[0];
    }
    return seconds_since(start);
}

double time_blocks() {
    BitSequence block[65] = {};
    std::memcpy(block, text, 64);
    const auto start = std::chrono::steady_clock::now();
    for (const int bits : digest_sizes) {
        HashState s;
        Init(&s, bits);
        for (long i = 0; i < repeat; ++i) Update(&s, block, 512);
        BitSequence digest[64];
        Final(&s, digest);
        sink += digest[0];
    }
    return seconds_since(start);
}

} // namespace

int main(int argc, char **argv) {
    orvexer::program::exit_when_memory_runs_out("kat_timing");
    if (argc < 2 || argc > 3) {
        std::printf("usage: kat_timing FOLDER [ROUNDS]\n"
                    "FOLDER holds the four KAT input files; each round measures all three.\n");
        return 2;
    }
    if (chdir(argv[1]) != 0) {
        std::printf("kat_timing: cannot enter <%s>\n", argv[1]);
        return 1;
    }
    const int rounds = argc == 3 ? std::atoi(argv[2]) : 1;
    double bulk = 1e300, blocks = 1e300, run = 1e300;
    int status = 0;
    for (int round = 0; round < rounds && status == 0; ++round) {
        const double b = time_bulk();
        const double k = time_blocks();
        const auto start = std::chrono::steady_clock::now();
        status = orvexer::kat::runAllKAT();
        const double r = seconds_since(start);
        std::printf("round %d: bulk %.2f s, blocks %.2f s, run %.2f s\n", round + 1, b, k, r);
        bulk = std::min(bulk, b);
        blocks = std::min(blocks, k);
        run = std::min(run, r);
    }
    std::printf("\nfastest of %d round(s):\n", rounds);
    std::printf("bulk   4 GiB in 1 MiB calls        %8.2f s\n", bulk);
    std::printf("blocks 4 GiB in 512-bit calls      %8.2f s   %.3f x bulk\n", blocks,
                blocks / bulk);
    std::printf("run    orvexerKAT, all 16 files    %8.2f s   %.3f x bulk (status %d)\n", run,
                run / bulk, status);
    return sink == 0xFFFFFFFFu ? 3 : status;
}
