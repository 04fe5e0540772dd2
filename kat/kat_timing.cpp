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
// bulk is measured before and after the run and the faster of the two kept.
// Not part of the test suite: a full run takes tens of seconds.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "orvexerKAT.h"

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
    if (argc != 2) {
        std::printf("usage: kat_timing FOLDER (a folder holding the four KAT input files)\n");
        return 2;
    }
    if (chdir(argv[1]) != 0) {
        std::printf("kat_timing: cannot enter <%s>\n", argv[1]);
        return 1;
    }
    const double bulk_before = time_bulk();
    const double blocks = time_blocks();
    const auto start = std::chrono::steady_clock::now();
    const int status = orvexer::kat::runAllKAT();
    const double run = seconds_since(start);
    const double bulk_after = time_bulk();
    const double bulk = bulk_before < bulk_after ? bulk_before : bulk_after;

    std::printf("\nbulk   4 GiB in 1 MiB calls        %8.2f s (%.2f and %.2f)\n", bulk,
                bulk_before, bulk_after);
    std::printf("blocks 4 GiB in 512-bit calls      %8.2f s   %.3f x bulk\n", blocks,
                blocks / bulk);
    std::printf("run    orvexerKAT, all 16 files    %8.2f s   %.3f x bulk (status %d)\n", run,
                run / bulk, status);
    return sink == 0xFFFFFFFFu ? 3 : status;
}
