// SPDX-License-Identifier: Apache-2.0
// make_kat_inputs [FOLDER]: writes the four known-answer-test input files
// (ShortMsgKAT.txt, LongMsgKAT.txt, ExtremelyLongMsgKAT.txt, MonteCarlo.txt)
// into FOLDER, by default the current directory, so that orvexerKAT can run
// on a machine that has no KAT files of its own.
//
// The layout is that of the SHA-3 competition files: two header lines, then
// records of "Len = " and "Msg = " with a placeholder "MD = ??", blank lines
// between them. The messages come from a fixed, seeded generator written
// out below, so every machine and every standard library writes the same
// bytes. A last partial byte holds its bits in the most significant
// positions and zeros below them.
#include <cstdint>
#include <cstdio>
#include <string>

#include "orvexer_program.h"

namespace {

constexpr const char *algorithm_line = "# Algorithm Name: Orvexer\n";
constexpr const char *submitter_line = "# Principal Submitter: The Orvexer developers\n";

// SplitMix64: a 64-bit counter stepped by an odd constant and scrambled by
// two multiply-xorshift rounds. Small, fast and the same everywhere.
class message_source {
public:
    explicit message_source(std::uint64_t seed) : counter_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (counter_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    std::uint8_t next_byte() {
        if (left_ == 0) {
            bits_ = next();
            left_ = 8;
        }
        --left_;
        const auto b = static_cast<std::uint8_t>(bits_);
        bits_ >>= 8;
        return b;
    }

private:
    std::uint64_t counter_;
    std::uint64_t bits_ = 0;
    int left_ = 0;
};

// The upper-case hex digits of a message of length_bits bits; "00" for the
// empty message, as the KAT files have it.
std::string message_hex(message_source &source, int length_bits) {
    static constexpr char digits[] = "0123456789ABCDEF";
    const int bytes = (length_bits + 7) / 8;
    if (bytes == 0) return "00";
    std::string hex;
    hex.reserve(2 * static_cast<std::size_t>(bytes));
    for (int i = 0; i < bytes; ++i) {
        std::uint8_t b = source.next_byte();
        const int used_bits = (i == bytes - 1 && length_bits % 8 != 0) ? length_bits % 8 : 8;
        b = static_cast<std::uint8_t>(b & (0xFF00u >> used_bits));
        hex += digits[b >> 4];
        hex += digits[b & 0x0F];
    }
    return hex;
}

class output_file {
public:
    output_file(const std::string &folder, const char *name)
        : path_(folder.empty() ? std::string(name) : folder + "/" + name),
          f_(std::fopen(path_.c_str(), "w")) {
        if (f_ == nullptr) {
            std::printf("make_kat_inputs: cannot write <%s>\n", path_.c_str());
            return;
        }
        std::fprintf(f_, "# %s\n%s%s\n", name, algorithm_line, submitter_line);
    }
    output_file(const output_file &) = delete;
    output_file &operator=(const output_file &) = delete;
    // Closes the file; false if it could not be opened or written.
    bool close() {
        if (f_ == nullptr) return false;
        const bool ok = std::ferror(f_) == 0;
        const bool closed = std::fclose(f_) == 0;
        f_ = nullptr;
        if (!(ok && closed)) std::printf("make_kat_inputs: error writing <%s>\n", path_.c_str());
        return ok && closed;
    }
    ~output_file() {
        if (f_ != nullptr) std::fclose(f_);
    }
    std::FILE *get() const { return f_; }

private:
    std::string path_;
    std::FILE *f_;
};

bool write_messages(const std::string &folder, const char *name, std::uint64_t seed,
                    int first_bits, int last_bits, int step_bits) {
    output_file out(folder, name);
    if (out.get() == nullptr) return false;
    message_source source(seed);
    for (int bits = first_bits; bits <= last_bits; bits += step_bits)
        std::fprintf(out.get(), "Len = %d\nMsg = %s\nMD = ??\n\n", bits,
                     message_hex(source, bits).c_str());
    return out.close();
}

bool write_extremely_long(const std::string &folder) {
    output_file out(folder, "ExtremelyLongMsgKAT.txt");
    if (out.get() == nullptr) return false;
    // 2^24 repetitions of a 64-byte text: a message of 1 GiB.
    std::fprintf(out.get(),
                 "Repeat = 16777216\n"
                 "Text = abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmno\n"
                 "MD = ??\n");
    return out.close();
}

bool write_monte_carlo(const std::string &folder) {
    output_file out(folder, "MonteCarlo.txt");
    if (out.get() == nullptr) return false;
    message_source source(0x4D4F4E5445434152u);
    std::fprintf(out.get(), "Seed = %s\n", message_hex(source, 1024).c_str());
    return out.close();
}

} // namespace

constexpr const char *usage =
    "usage: make_kat_inputs [FOLDER]\n"
    "Writes the four default KAT input files (ShortMsgKAT.txt, LongMsgKAT.txt,\n"
    "ExtremelyLongMsgKAT.txt, MonteCarlo.txt) into FOLDER, or into the current\n"
    "folder. A folder whose name starts with '-' is given as ./-NAME.\n";

int main(int argc, char **argv) {
    orvexer::program::exit_when_memory_runs_out("make_kat_inputs");
    const std::string arg = argc == 2 ? argv[1] : "";
    if (arg == "--help" || arg == "-h") {
        std::fputs(usage, stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    if (argc > 2 || arg.starts_with("-")) {
        std::fputs(usage, stderr);
        return 2;
    }
    const std::string &folder = arg;
    bool ok = write_messages(folder, "ShortMsgKAT.txt", 0x53484F52544D5347u, 0, 2047, 1);
    ok = write_messages(folder, "LongMsgKAT.txt", 0x4C4F4E474D534754u, 2048, 34304, 63) && ok;
    ok = write_extremely_long(folder) && ok;
    ok = write_monte_carlo(folder) && ok;
    return ok ? 0 : 1;
}
