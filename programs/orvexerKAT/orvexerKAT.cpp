// SPDX-License-Identifier: Apache-2.0
// The known-answer-test generator: text primitives, the four generators and
// the driver. A plain user of the hash API.
#include "orvexerKAT.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstring>

#include <sys/stat.h>

namespace orvexer::kat {
namespace {

// The marker search looks at most this many characters at a time.
constexpr std::size_t marker_window = 49;

int hex_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Every message goes out at once, even when standard output is a pipe or a
// file, and what the result file holds so far goes to disk before it: when
// a message shows, the records it speaks of are there to read.
__attribute__((format(printf, 1, 2))) void say(const char *format, ...) {
    std::fflush(nullptr);
    std::va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

// Nibble i of a big-endian number held in bytes: even i is a high half.
void set_nibble(BitSequence *A, std::size_t i, int v) {
    BitSequence &b = A[i / 2];
    b = static_cast<BitSequence>(i % 2 == 0 ? (b & 0x0F) | (v << 4) : (b & 0xF0) | v);
}

// Moves the whole buffer one nibble towards its end; the last nibble drops
// out and a zero comes in at the front.
void shift_right_one_nibble(BitSequence *A, std::size_t bytes) {
    for (std::size_t i = bytes - 1; i > 0; --i)
        A[i] = static_cast<BitSequence>((A[i] >> 4) | (A[i - 1] << 4));
    A[0] = static_cast<BitSequence>(A[0] >> 4);
}

// Rotates the whole buffer one nibble towards its front.
void rotate_left_one_nibble(BitSequence *A, std::size_t bytes) {
    const int top = A[0] >> 4;
    for (std::size_t i = 0; i + 1 < bytes; ++i)
        A[i] = static_cast<BitSequence>((A[i] << 4) | (A[i + 1] >> 4));
    A[bytes - 1] = static_cast<BitSequence>((A[bytes - 1] << 4) | top);
}

// Input and result file of one generator, closed on every way out so that a
// failing generator still leaves its finished records on disk.
struct kat_files {
    std::FILE *in = nullptr;
    std::FILE *out = nullptr;
    const char *input_name = "";
    char result_name[32] = {};
    kat_files() = default;
    kat_files(const kat_files &) = delete;
    kat_files &operator=(const kat_files &) = delete;
    ~kat_files() {
        if (out != nullptr) std::fclose(out);
        if (in != nullptr) std::fclose(in);
    }
};

// A read that failed (an I/O error of the disk, say) looks like the end of
// the input to the marker search, to ReadHex and to the formatted reads.
// Every read step of a generator is therefore followed by this check, before
// anything taken from the step is judged or written: the input is then
// reported as unreadable, with the code of an input that could not be
// opened, and the result file keeps the records finished before.
bool read_failed(const kat_files &files) {
    if (std::ferror(files.in) == 0) return false;
    say("Couldn't read <%s>\n", files.input_name);
    return true;
}

// A generator's last step: everything written must have reached the result
// file before "finished" is printed. A write that failed (a full disk, say)
// is reported like a result file that could not be opened, rather than as
// success over a truncated file.
int finish(kat_files &files, const char *finished, int digest_bits) {
    if (read_failed(files)) return KAT_OPEN_FAILED;
    if (std::fflush(files.out) != 0 || std::ferror(files.out) != 0) {
        say("Couldn't write <%s>\n", files.result_name);
        return KAT_OPEN_FAILED;
    }
    say(finished, digest_bits);
    return KAT_OK;
}

// What tells the four generators apart in their common opening.
struct generator_names {
    const char *function;       // prefix of the header messages
    const char *input;          // input file name
    const char *result_pattern; // result file name, %d = digest size
    const char *submitter_line; // how the second header line is written
    const char *finished;       // the line printed at the end, %d = digest size
};

constexpr generator_names short_names = {"genShortMsg", "ShortMsgKAT.txt", "ShortMsgKAT_%d.txt",
                                         "# Principal Submitter:%s\n",
                                         "finished ShortMsgKAT for <%d>\n"};
constexpr generator_names long_names = {"genLongMsg", "LongMsgKAT.txt", "LongMsgKAT_%d.txt",
                                        "# Principal Submitter:%s\n\n",
                                        "finished LongMsgKAT for <%d>\n"};
constexpr generator_names extremely_long_names = {
    "genExtremelyLongMsg", "ExtremelyLongMsgKAT.txt", "ExtremelyLongMsgKAT_%d.txt",
    "# Principal Submitter:%s\n\n", "finished ExtremelyLongMsgKAT for <%d>\n"};
constexpr generator_names monte_carlo_names = {"genMonteCarlo", "MonteCarlo.txt",
                                               "MonteCarlo_%d.txt", "# Principal Submitter:%s\n\n",
                                               "finished MonteCarloKAT for <%d>\n"};

// The rest of the line after a header marker, kept as it stands (a blank
// after the colon and a carriage return included); the newline and the
// white space after it are consumed. A value longer than the buffer keeps
// its first 127 characters and the rest of the line is passed over. Nothing
// after the marker gives an empty value.
void read_header_value(std::FILE *in, char (&value)[128]) {
    value[0] = '\0';  // stays empty when the scan stores nothing
    // What the scans return is not needed: an empty line stores nothing,
    // which the first line already provides for.
    if (std::fscanf(in, "%127[^\n]", value) < 0) return;
    if (std::fscanf(in, "%*[^\n]") < 0) return;
    if (std::fscanf(in, " ") < 0) return;
}

// A decimal count after a marker, read as "%d" reads it: white space
// skipped, optional sign, digits. Returns false when no number follows or
// when it does not fit an int (it is then not silently wrapped).
bool read_count(std::FILE *in, int &value) {
    long long v = 0;
    if (std::fscanf(in, "%lld", &v) != 1) return false;
    if (v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

// One word of at most 64 characters after a marker, into a zero-filled
// 65-byte buffer. Returns false when no word follows or when it is longer.
// The word ends at a NUL byte: the bytes after it, up to the white space,
// are cleared, so that the word written back ("Text = %s") is the word
// hashed. Without a NUL nothing changes.
bool read_text(std::FILE *in, BitSequence (&text)[65]) {
    std::memset(text, 0, sizeof text);
    if (std::fscanf(in, "%64s", reinterpret_cast<char *>(text)) != 1) return false;
    const int next = std::fgetc(in);
    if (next != EOF && !std::isspace(next)) return false;
    const std::size_t word = std::strlen(reinterpret_cast<const char *>(text));
    std::memset(text + word, 0, sizeof text - word);
    return true;
}

// A folder can be opened for reading, but reading it fails: it is reported
// as an input that could not be opened, not taken for an empty file.
bool is_folder(std::FILE *f) {
    struct stat st;
    return fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode);
}

// Opens both files and copies the two header lines. On failure the message
// is printed and the result code returned; the files already open are
// closed by files' destructor.
int open_and_copy_header(const generator_names &g, int digest_bits, kat_files &files) {
    files.input_name = g.input;
    files.in = std::fopen(g.input, "r");
    if (files.in == nullptr || is_folder(files.in)) {
        say("Couldn't open <%s> for read\n", g.input);
        return KAT_OPEN_FAILED;
    }
    char *result_name = files.result_name;
    std::snprintf(result_name, sizeof files.result_name, g.result_pattern, digest_bits);
    files.out = std::fopen(result_name, "w");
    if (files.out == nullptr) {
        say("Couldn't open <%s> for write\n", result_name);
        return KAT_OPEN_FAILED;
    }
    std::fprintf(files.out, "# %s\n", result_name);

    char value[128];
    const int algorithm_found = FindMarker(files.in, "# Algorithm Name:");
    if (read_failed(files)) return KAT_OPEN_FAILED;
    if (algorithm_found == 0) {
        say("%s: Couldn't read Algorithm Name\n", g.function);
        return KAT_HEADER_MISSING;
    }
    read_header_value(files.in, value);
    if (read_failed(files)) return KAT_OPEN_FAILED;
    std::fprintf(files.out, "# Algorithm Name:%s\n", value);

    const int submitter_found = FindMarker(files.in, "# Principal Submitter:");
    if (read_failed(files)) return KAT_OPEN_FAILED;
    if (submitter_found == 0) {
        say("%s: Couldn't read Principal Submitter\n", g.function);
        return KAT_HEADER_MISSING;
    }
    read_header_value(files.in, value);
    if (read_failed(files)) return KAT_OPEN_FAILED;
    std::fprintf(files.out, g.submitter_line, value);
    return KAT_OK;
}

// The record loop of the short- and long-message tests. message_bytes is the
// size of message, which limits "Len" to 8 * message_bytes bits; a length
// that is negative, too large or not a number ends the run like a missing
// message.
int hash_message_records(const generator_names &g, int digest_bits, BitSequence *message,
                         int message_bytes, const char *record_line) {
    kat_files files;
    if (const int r = open_and_copy_header(g, digest_bits, files); r != KAT_OK) return r;

    const int digest_bytes = digest_bits / 8;
    BitSequence digest[64];
    while (FindMarker(files.in, "Len = ") != 0) {
        int length_bits = 0;
        const bool counted = read_count(files.in, length_bits);
        if (read_failed(files)) return KAT_OPEN_FAILED;
        if (!counted || length_bits < 0 || length_bits > 8 * message_bytes) {
            say("ERROR: unable to read 'Msg' from <%s>\n", g.input);
            return KAT_FIELD_MISSING;
        }
        const int length_bytes = (length_bits + 7) / 8;
        const int message_read = ReadHex(files.in, message, length_bytes, "Msg = ");
        if (read_failed(files)) return KAT_OPEN_FAILED;
        if (message_read == 0) {
            say("ERROR: unable to read 'Msg' from <%s>\n", g.input);
            return KAT_FIELD_MISSING;
        }
        Hash(digest_bits, message, static_cast<DataLength>(length_bits), digest);
        std::fprintf(files.out, record_line, length_bits);
        fprintBstr(files.out, "Msg = ", message, length_bytes);
        fprintBstr(files.out, "MD = ", digest, digest_bytes);
    }
    return finish(files, g.finished, digest_bits);
}

} // namespace

int FindMarker(std::FILE *infile, const char *marker) {
    std::size_t n = 0;
    while (n < marker_window && marker[n] != '\0') ++n;
    if (n == 0) return 1;

    char window[marker_window + 1];
    for (std::size_t i = 0; i < n; ++i) {
        const int c = std::fgetc(infile);
        if (c == EOF) return 0;
        window[i] = static_cast<char>(c);
    }
    while (std::memcmp(window, marker, n) != 0) {
        std::memmove(window, window + 1, n - 1);
        const int c = std::fgetc(infile);
        if (c == EOF) return 0;
        window[n - 1] = static_cast<char>(c);
    }
    return 1;
}

int ReadHex(std::FILE *infile, BitSequence *A, int length, const char *marker) {
    if (length < 0) return 0;
    if (length == 0) {
        A[0] = 0;
        return 1;
    }
    const std::size_t bytes = static_cast<std::size_t>(length);
    std::memset(A, 0, bytes);
    if (FindMarker(infile, marker) == 0) return 0;

    // Shifting the whole buffer by four bits for every digit would cost
    // length steps per digit. Instead the digits are written from the front,
    // wrapping around when there are more than fit; one move at the end puts
    // the last 2 * length of them right-aligned, as the shifting would.
    const std::size_t nibbles = 2 * bytes;
    std::size_t next = 0;
    bool wrapped = false;
    bool seen_digit = false;
    for (;;) {
        const int c = std::fgetc(infile);
        if (c == EOF) break;
        const int v = hex_value(c);
        if (v >= 0) {
            set_nibble(A, next, v);
            seen_digit = true;
            if (++next == nibbles) {
                next = 0;
                wrapped = true;
            }
        } else if (seen_digit || c == '\n') {
            break;
        }
    }

    if (!wrapped) {
        // Digits in nibbles [0, next), zeros behind: move them to the end.
        const std::size_t gap = nibbles - next;
        const std::size_t gap_bytes = gap / 2;
        if (gap_bytes != 0) {
            std::memmove(A + gap_bytes, A, bytes - gap_bytes);
            std::memset(A, 0, gap_bytes);
        }
        if (gap % 2 != 0) shift_right_one_nibble(A, bytes);
    } else if (next != 0) {
        // The oldest digit kept sits at nibble next: rotate it to the front.
        std::rotate(A, A + next / 2, A + bytes);
        if (next % 2 != 0) rotate_left_one_nibble(A, bytes);
    }
    return 1;
}

void fprintBstr(std::FILE *fp, const char *label, const BitSequence *A, int length) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::fputs(label, fp);
    if (length == 0) std::fputs("00", fp);
    // The pairs are those of "%02X", collected into a chunk and written in
    // one go: long messages have thousands of bytes.
    char chunk[1024];
    std::size_t used = 0;
    for (int i = 0; i < length; ++i) {
        chunk[used++] = digits[A[i] >> 4];
        chunk[used++] = digits[A[i] & 0x0F];
        if (used == sizeof chunk) {
            std::fwrite(chunk, 1, used, fp);
            used = 0;
        }
    }
    std::fwrite(chunk, 1, used, fp);
    std::fputc('\n', fp);
}

int genShortMsg(int digest_bits) {
    BitSequence message[256];
    return hash_message_records(short_names, digest_bits, message,
                                static_cast<int>(sizeof message), "\nLen = %d\n");
}

int genLongMsg(int digest_bits) {
    BitSequence message[4288];
    return hash_message_records(long_names, digest_bits, message,
                                static_cast<int>(sizeof message), "Len = %d\n");
}

int genExtremelyLongMsg(int digest_bits) {
    kat_files files;
    if (const int r = open_and_copy_header(extremely_long_names, digest_bits, files); r != KAT_OK)
        return r;

    int repeat = 0;
    const bool counted = FindMarker(files.in, "Repeat = ") != 0 && read_count(files.in, repeat);
    if (read_failed(files)) return KAT_OPEN_FAILED;
    if (!counted) {
        say("ERROR: unable to read 'Repeat' from <ExtremelyLongMsgKAT.txt>\n");
        return KAT_FIELD_MISSING;
    }
    // The message is this buffer's first 64 bytes, repeated: the word, then
    // zero bytes when it is shorter.
    BitSequence text[65];
    const bool have_text = FindMarker(files.in, "Text = ") != 0 && read_text(files.in, text);
    if (read_failed(files)) return KAT_OPEN_FAILED;
    if (!have_text) {
        say("ERROR: unable to read 'Text' from <ExtremelyLongMsgKAT.txt>\n");
        return KAT_FIELD_MISSING;
    }

    HashState state;
    if (const int r = Init(&state, digest_bits); r != HASH_OK) {
        say("Init returned <%d> in genExtremelyLongMsg\n", r);
        return KAT_HASH_API_FAILED;
    }
    for (int i = 0; i < repeat; ++i) {
        if (const int r = Update(&state, text, 512); r != HASH_OK) {
            say("Update returned <%d> in genExtremelyLongMsg\n", r);
            return KAT_HASH_API_FAILED;
        }
    }
    BitSequence digest[64];
    if (const int r = Final(&state, digest); r != HASH_OK) {
        say("Final returned <%d> in genExtremelyLongMsg\n", r);
        return KAT_HASH_API_FAILED;
    }

    std::fprintf(files.out, "Repeat = %d\n", repeat);
    std::fprintf(files.out, "Text = %s\n", reinterpret_cast<const char *>(text));
    fprintBstr(files.out, "MD = ", digest, digest_bits / 8);
    return finish(files, extremely_long_names.finished, digest_bits);
}

int genMonteCarlo(int digest_bits) {
    kat_files files;
    if (const int r = open_and_copy_header(monte_carlo_names, digest_bits, files); r != KAT_OK)
        return r;

    BitSequence seed[128], message[128], scratch[128];
    const int seed_read = ReadHex(files.in, seed, 128, "Seed = ");
    if (read_failed(files)) return KAT_OPEN_FAILED;
    if (seed_read == 0) {
        say("ERROR: unable to read 'Seed' from <MonteCarlo.txt>\n");
        return KAT_FIELD_MISSING;
    }
    const std::size_t digest_bytes = static_cast<std::size_t>(digest_bits / 8);
    std::memcpy(message, seed, sizeof message);
    fprintBstr(files.out, "Seed = ", seed, 128);

    // Each hash's digest becomes the front of the next message; the message
    // moves back by as many bytes, and its last digest_bytes drop out.
    BitSequence digest[64];
    for (int j = 0; j < 100; ++j) {
        for (int i = 0; i < 1000; ++i) {
            Hash(digest_bits, message, 1024, digest);
            std::memcpy(scratch, message, sizeof scratch);
            std::memcpy(message, digest, digest_bytes);
            std::memcpy(message + digest_bytes, scratch, sizeof message - digest_bytes);
        }
        std::fprintf(files.out, "\nj = %d\n", j);
        fprintBstr(files.out, "MD = ", digest, static_cast<int>(digest_bytes));
    }
    return finish(files, monte_carlo_names.finished, digest_bits);
}

const kat_test kat_tests[4] = {
    {genShortMsg, short_names.input, short_names.result_pattern, short_names.finished},
    {genLongMsg, long_names.input, long_names.result_pattern, long_names.finished},
    {genExtremelyLongMsg, extremely_long_names.input, extremely_long_names.result_pattern,
     extremely_long_names.finished},
    {genMonteCarlo, monte_carlo_names.input, monte_carlo_names.result_pattern,
     monte_carlo_names.finished},
};

int runAllKAT() {
    static constexpr int digest_sizes[] = {224, 256, 384, 512};
    for (const int bits : digest_sizes)
        for (const kat_test &t : kat_tests)
            if (const int r = t.run(bits); r != KAT_OK) return r;
    return KAT_OK;
}

} // namespace orvexer::kat
