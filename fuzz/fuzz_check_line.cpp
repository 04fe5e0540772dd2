// SPDX-License-Identifier: Apache-2.0
// The check-file line parser of orvexersum on random lines.
//
// Besides not crashing, the parser and the line writer must agree: a line
// that parses as a checksum, written again by the writer, parses to the same
// entry; a line the writer makes from any name and digest parses back to
// that name and digest; escaping a name and unescaping it gives the name; a
// carriage return at the end of a line changes nothing.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "check_line.h"

namespace {

using namespace orvexer::sum;

[[noreturn]] void fail(const char *what, std::string_view line) {
    std::fprintf(stderr, "fuzz_check_line: %s\nline (%zu bytes):", what, line.size());
    for (unsigned char c : line) std::fprintf(stderr, " %02x", c);
    std::fprintf(stderr, "\n");
    std::abort();
}

bool valid_bits(int bits) { return bits >= 32 && bits <= 512 && bits % 32 == 0; }

bool lower_hex_of(const std::string &hex, int bits) {
    if (hex.size() != static_cast<std::size_t>(bits / 4)) return false;
    for (char c : hex)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool same_entry(const check_entry &a, const check_entry &b) {
    return a.digest_bits == b.digest_bits && a.hex == b.hex && a.name == b.name && a.format == b.format;
}

bool same_parse(const parsed_line &a, const parsed_line &b) {
    if (a.kind != b.kind) return false;
    return a.kind != line_kind::checksum || (same_entry(a.entry, b.entry) && a.entry.binary == b.entry.binary);
}

std::string without_newline(std::string line) {
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    FuzzedDataProvider fdp(data, size);
    const int bits = 32 * fdp.ConsumeIntegralInRange<int>(1, 16);
    const bool tagged = fdp.ConsumeBool();
    const std::vector<char> rest = fdp.ConsumeRemainingBytes<char>();
    const std::string raw(rest.begin(), rest.end());

    // 1. The raw bytes as a line.
    const parsed_line p = parse_check_line(raw);
    if (p.kind == line_kind::checksum) {
        const check_entry &e = p.entry;
        if (!valid_bits(e.digest_bits)) fail("accepted a digest size that does not exist", raw);
        if (!lower_hex_of(e.hex, e.digest_bits)) fail("hex is not digest_bits / 4 lower-case digits", raw);
        if (e.name.empty()) fail("accepted an empty name", raw);
        if (e.name.find('\0') != std::string::npos) fail("accepted a name holding a NUL byte", raw);
        // Written again, the entry reads back the same.
        const std::string again = without_newline(
            format_digest_line(e.digest_bits, e.hex, e.name, e.format == line_format::tagged, false));
        const parsed_line q = parse_check_line(again);
        if (q.kind != line_kind::checksum || !same_entry(q.entry, e) || q.entry.binary)
            fail("the writer's form of a parsed line parses differently", raw);
    }
    if (raw.empty() || raw.back() != '\r') {
        if (!same_parse(parse_check_line(raw + "\r"), p)) fail("a carriage return at the end changed the parse", raw);
    }

    // 2. The raw bytes as a file name, through the writer and back.
    if (!raw.empty() && raw.find('\0') == std::string::npos) {
        const auto un = unescape_name(escape_name(raw));
        if (!un || *un != raw) fail("unescape(escape(name)) is not the name", raw);

        std::string hex(static_cast<std::size_t>(bits / 4), '0');
        for (std::size_t i = 0; i < hex.size(); ++i) hex[i] = "0123456789abcdef"[(raw[i % raw.size()] + i) & 15];
        const std::string line = without_newline(format_digest_line(bits, hex, raw, tagged, false));
        const parsed_line r = parse_check_line(line);
        if (r.kind != line_kind::checksum) fail("a written line does not parse as a checksum", line);
        if (r.entry.digest_bits != bits || r.entry.hex != hex) fail("a written line gives another digest", line);
        if (r.entry.name != raw) fail("a written line gives another name", line);
        if ((r.entry.format == line_format::tagged) != tagged || r.entry.binary)
            fail("a written line gives another format", line);
    }
    return 0;
}
