// SPDX-License-Identifier: Apache-2.0
// The KAT text primitives on random streams.
//
// A random input is read as a stream (fmemopen) by a short random sequence
// of FindMarker and ReadHex calls, as the generators do, and a random byte
// string is written with fprintBstr. Each call is checked against a plain
// model of the text format written here from its rules: the result, the
// bytes stored, and the position the stream is left at. The destination of
// ReadHex has poisoned guard zones on both sides, so that any access outside
// the length it is given stops the run at once; a negative length must leave
// the buffer untouched.
#include <fuzzer/FuzzedDataProvider.h>
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "orvexerKAT.h"

namespace {

using namespace orvexer::kat;

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "fuzz_kat_text: %s\n", what);
    std::abort();
}

// --- The model ----------------------------------------------------------

constexpr std::size_t window = 49;

struct find_result {
    int found;
    std::size_t pos;
};

find_result model_find(const std::string &in, std::size_t pos, const std::string &marker) {
    const std::size_t n = std::min(std::strlen(marker.c_str()), window);
    if (n == 0) return {1, pos};
    const std::size_t at = in.find(marker.c_str(), pos, n);
    if (at == std::string::npos) return {0, in.size()};
    return {1, at + n};
}

int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Returns the result and sets bytes and pos as ReadHex leaves them.
int model_read_hex(const std::string &in, std::size_t &pos, std::vector<std::uint8_t> &bytes,
                   const std::string &marker) {
    const std::size_t len = bytes.size();
    if (len == 0) return 1;  // the caller checks that byte 0 became 0
    std::fill(bytes.begin(), bytes.end(), 0);
    const find_result f = model_find(in, pos, marker);
    pos = f.pos;
    if (!f.found) return 0;
    bool digit_seen = false;
    while (pos < in.size()) {
        const unsigned char c = static_cast<unsigned char>(in[pos++]);
        const int v = hex_value(c);
        if (v >= 0) {
            for (std::size_t i = 0; i + 1 < len; ++i)
                bytes[i] = static_cast<std::uint8_t>((bytes[i] << 4) | (bytes[i + 1] >> 4));
            bytes[len - 1] = static_cast<std::uint8_t>((bytes[len - 1] << 4) | v);
            digit_seen = true;
        } else if (digit_seen || c == '\n') {
            break;
        }
    }
    return 1;
}

std::string model_bstr(const std::string &label, const std::vector<std::uint8_t> &bytes, int length) {
    std::string s = label;
    char two[3];
    for (int i = 0; i < length; ++i) {
        std::snprintf(two, sizeof two, "%02X", bytes[static_cast<std::size_t>(i)]);
        s += two;
    }
    if (length == 0) s += "00";
    return s + "\n";
}

// --- A buffer with poisoned zones around it ------------------------------

constexpr std::size_t guard = 64;
constexpr std::uint8_t fill = 0xa7;

class guarded_buffer {
public:
    explicit guarded_buffer(std::size_t n) : storage_(n + 2 * guard, fill), n_(n) {
        ASAN_POISON_MEMORY_REGION(storage_.data(), guard);
        ASAN_POISON_MEMORY_REGION(storage_.data() + guard + n_, guard);
    }
    ~guarded_buffer() { unpoison(); }
    guarded_buffer(const guarded_buffer &) = delete;
    guarded_buffer &operator=(const guarded_buffer &) = delete;

    std::uint8_t *data() { return storage_.data() + guard; }
    bool guards_intact() {
        unpoison();
        for (std::size_t i = 0; i < guard; ++i)
            if (storage_[i] != fill || storage_[guard + n_ + i] != fill) return false;
        return true;
    }

private:
    void unpoison() { ASAN_UNPOISON_MEMORY_REGION(storage_.data(), storage_.size()); }
    std::vector<std::uint8_t> storage_;
    std::size_t n_;
};

const char *const markers[] = {
    "Len = ", "Msg = ", "Seed = ", "Repeat = ", "Text = ", "# Algorithm Name:", "# Principal Submitter:", "",
    "0123456789012345678901234567890123456789012345678abcdefghij",  // 59 characters: the first 49 count
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    FuzzedDataProvider fdp(data, size);
    struct call {
        bool read_hex;
        int length;
        std::string marker;
    };
    std::vector<call> calls(fdp.ConsumeIntegralInRange<std::size_t>(1, 4));
    for (call &c : calls) {
        c.read_hex = fdp.ConsumeBool();
        // Mostly small lengths, sometimes negative or large.
        c.length = fdp.ConsumeIntegralInRange<int>(-3, 40);
        if (c.length == 40) c.length = fdp.ConsumeIntegralInRange<int>(-0x7fffffff - 1, 4096);
        const unsigned k = fdp.ConsumeIntegralInRange<unsigned>(0, std::size(markers));
        c.marker = k < std::size(markers) ? std::string(markers[k]) : fdp.ConsumeRandomLengthString(64);
    }
    const std::string label = fdp.ConsumeRandomLengthString(16);
    const std::string in = fdp.ConsumeRemainingBytesAsString();

    // fmemopen reads the bytes as they are, NUL bytes included.
    std::vector<char> backing(in.begin(), in.end());
    backing.push_back('\0');
    std::FILE *f = fmemopen(backing.data(), in.size(), "r");
    if (f == nullptr) fail("fmemopen failed");

    std::size_t pos = 0;
    for (const call &c : calls) {
        if (!c.read_hex) {
            const find_result want = model_find(in, pos, c.marker);
            const int got = FindMarker(f, c.marker.c_str());
            if (got != want.found) fail("FindMarker: wrong result");
            pos = want.pos;
        } else if (c.length < 0) {
            // A negative length writes nothing.
            guarded_buffer buf(8);
            std::memset(buf.data(), 0x5c, 8);
            const int got = ReadHex(f, buf.data(), c.length, c.marker.c_str());
            if (got != 0 && got != 1) fail("ReadHex: result neither 0 nor 1 for a negative length");
            if (!buf.guards_intact()) fail("ReadHex wrote outside its buffer");
            for (int i = 0; i < 8; ++i)
                if (buf.data()[i] != 0x5c) fail("ReadHex wrote for a negative length");
            pos = static_cast<std::size_t>(std::ftell(f));  // what it read is its own affair
        } else {
            const std::size_t n = static_cast<std::size_t>(c.length);
            guarded_buffer buf(std::max<std::size_t>(n, 1));
            std::memset(buf.data(), 0x3e, std::max<std::size_t>(n, 1));
            std::vector<std::uint8_t> want(n);
            const int want_result = model_read_hex(in, pos, want, c.marker);
            const int got = ReadHex(f, buf.data(), c.length, c.marker.c_str());
            if (!buf.guards_intact()) fail("ReadHex wrote outside its buffer");
            if (got != want_result) fail("ReadHex: wrong result");
            if (n == 0) {
                if (buf.data()[0] != 0) fail("ReadHex: length 0 did not clear byte 0");
            } else if (std::memcmp(buf.data(), want.data(), n) != 0) {
                fail("ReadHex: wrong bytes");
            }
        }
        if (static_cast<std::size_t>(std::ftell(f)) != pos) fail("stream left at the wrong position");
    }
    std::fclose(f);

    // fprintBstr of the first bytes of the input, with a length that may be
    // negative or 0.
    const int length = calls.front().length > 256 ? 256 : calls.front().length;
    std::vector<std::uint8_t> bytes(in.begin(), in.end());
    const int usable = std::min<int>(length, static_cast<int>(bytes.size()));
    char *text = nullptr;
    std::size_t text_size = 0;
    std::FILE *out = open_memstream(&text, &text_size);
    if (out == nullptr) fail("open_memstream failed");
    guarded_buffer src(static_cast<std::size_t>(std::max(usable, 1)));
    if (usable > 0) std::memcpy(src.data(), bytes.data(), static_cast<std::size_t>(usable));
    fprintBstr(out, label.c_str(), src.data(), usable);
    std::fclose(out);
    if (!src.guards_intact()) fail("fprintBstr read outside its bytes");
    const std::string want = model_bstr(std::string(label.c_str()), bytes, usable);
    if (std::string(text, text_size) != want) fail("fprintBstr: wrong text");
    std::free(text);
    return 0;
}
