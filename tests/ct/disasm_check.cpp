// SPDX-License-Identifier: Apache-2.0
//
// Secret-independence of a backend's machine code, read from its object
// file: for the backends that Valgrind cannot run, and as a second view of
// the others.
//
//   disasm_check OBJDUMP OBJECT [--leaks] [--skip NAME_PART]...
//
// The disassembly (GNU objdump -d -r, AT&T syntax) of every function in the
// object is followed along its control flow, and each general, vector and
// mask register, each four bytes of the stack frame and the flags carry the
// set of inputs their value depends on. Secret are the message bytes, the
// state, the checksum and the buffer of the record, any memory the analysis
// does not follow, and whatever a called function leaves in the registers
// it may clobber. Public are the record's digest size, counters and
// lengths, the block count, length and digest size arguments, the arrays of
// lengths and of message and digest addresses, the stack and frame
// addresses, and the constants at fixed addresses.
//
// It fails on a conditional branch whose flags depend on a secret, and on a
// memory operand whose base or index register does (an address made from
// the data). A conditional move on a secret is no leak of timing and is
// allowed. Every other conditional branch is named by the public inputs it
// depends on: the loops over blocks and output words, the choice of the
// digest variant and the refresh of the counter's share every 256 rounds.
//
// With --leaks it must find such a use instead: the table-driven backend,
// to show that the check sees a table indexed by the data. --skip leaves
// out the functions whose name contains NAME_PART, and says so.
//
// Assumptions, which the functions of the backends meet: a called function
// is listed in roles below with what its arguments are, it writes only
// through the pointer arguments given there, and the stack pointer moves
// only by pushes, pops, constant additions and realignment. An index
// register into an array on the stack stays within the 64 bytes from the
// array's start; a stack address whose offset is not known may reach any
// unit of the frame.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "orvexer_backend.h"

namespace {

// --- Inputs a value depends on ----------------------------------------------

enum label : std::uint32_t {
    secret = 1u << 0,
    digest_size = 1u << 1,
    round_counter = 1u << 2,
    processed = 1u << 3,
    buffered = 1u << 4,
    block_count = 1u << 5,
    length = 1u << 6,
    record_pointer = 1u << 7,
    data_pointer = 1u << 8,
    output_pointer = 1u << 9,
    stack_pointer = 1u << 10,
};

std::string describe(std::uint32_t labels) {
    static const std::pair<std::uint32_t, const char *> names[] = {
        {secret, "secret data"},       {digest_size, "digest size"},
        {round_counter, "round counter"}, {processed, "processed bits"},
        {buffered, "buffered bits"},   {block_count, "block count"},
        {length, "message length"},    {record_pointer, "record address"},
        {data_pointer, "block address"}, {output_pointer, "digest address"},
        {stack_pointer, "stack address"}};
    std::string s;
    for (const auto &[bit, name] : names)
        if (labels & bit) s += (s.empty() ? "" : ", ") + std::string(name);
    return s.empty() ? "constants only" : s;
}

// The public fields of the record, by offset.
struct field {
    std::size_t offset, size;
    std::uint32_t labels;
};
const field public_fields[] = {
    {offsetof(orvexer::core_state, digest_bits), sizeof(orvexer::core_state::digest_bits), digest_size},
    {offsetof(orvexer::core_state, round_counter), sizeof(orvexer::core_state::round_counter), round_counter},
    {offsetof(orvexer::core_state, processed_bits), sizeof(orvexer::core_state::processed_bits), processed},
    {offsetof(orvexer::core_state, buffer_bits), sizeof(orvexer::core_state::buffer_bits), buffered},
};

// What a value is, beside its labels: the record's address or a stack
// address, each plus a known offset, which makes the memory it points at
// known. The labels of its lowest byte are kept apart as well, so that a
// flag set in the low byte of a register that held a secret is not taken
// for one.
struct value {
    std::uint32_t labels = 0;
    std::uint32_t low = 0; // the lowest byte's labels, a part of labels
    enum kind_t : std::uint8_t { plain, record, stack, array } kind = plain;
    long epoch = 0; // stack: which alignment of the stack pointer
    long offset = 0;
    std::uint32_t element = 0; // array: the labels of what it holds
    value() = default;
    value(std::uint32_t l) : labels(l), low(l) {}
    value(std::uint32_t l, kind_t k, std::uint32_t e = 0) : labels(l), low(l), kind(k), element(e) {}
    void add(std::uint32_t l) {
        labels |= l;
        low |= l;
    }
    bool operator==(const value &) const = default;
};

value join(const value &a, const value &b) {
    value v;
    v.labels = a.labels | b.labels;
    v.low = a.low | b.low;
    if (a.kind == b.kind && a.epoch == b.epoch && a.element == b.element &&
        (a.offset == b.offset || a.kind == value::array)) {
        v.kind = a.kind;
        v.epoch = a.epoch;
        v.offset = a.offset == b.offset ? a.offset : 0;
        v.element = a.element;
    }
    return v;
}

// --- Roles of the arguments of the functions in the objects -----------------

enum class role {
    none,
    record,
    data,
    output,
    count,
    length,
    counter,
    secret_value,
    digest_size_value,
    data_pointers,   // an array of pointers to secret data
    lengths,         // an array of public lengths
    output_pointers, // an array of pointers to digests
};

struct function_roles {
    const char *name_part; // a part of the mangled name
    role args[6];          // rdi, rsi, rdx, rcx, r8, r9
    // A call of it writes secret data through this argument, this many bytes.
    int written_arg = -1;
    long written_bytes = 0;
};

const function_roles roles[] = {
    {"compress_blocks", {role::record, role::data, role::count}},
    {"finish", {role::record, role::length, role::output}, 2, 64},
    {"hash_message", {role::digest_size_value, role::data, role::count, role::data, role::length, role::output}, 5, 64},
    {"mini_round_on_planes", {role::data, role::counter, role::secret_value}, 0, 64},
    // The WebAssembly SIMD backend's round: the rows with the counter's
    // share beside them (128 bytes), the counter, the word of row 7.
    {"mini_round_on_rows", {role::data, role::counter, role::secret_value}, 0, 128},
    {"orvexer_mini_round", {role::record}},
    {"orvexer_output", {role::record, role::output}, 1, 64},
    {"5orvexEP", {role::record, role::data}},
    {"hash_lanes", {role::digest_size_value, role::data_pointers, role::lengths, role::output_pointers}},
    // Called by the lane kernel: the padding of a last block in a buffer on
    // the stack, and the wipe of that buffer.
    {"pad_last_block", {role::data, role::length}, 0, 64},
    {"secure_wipe", {role::data, role::length}},
    // The comparison of secrets: two values and their public length.
    {"orvexer_verify", {role::data, role::data, role::length}},
};

const function_roles *roles_of(const std::string &name) {
    for (const function_roles &r : roles)
        if (name.find(r.name_part) != std::string::npos) return &r;
    return nullptr;
}

// --- Registers --------------------------------------------------------------

// The sixteen general registers by the number used here, and the width of
// each name in bytes.
struct register_name {
    int index;
    int bytes;
    bool high_byte = false; // ah, bh, ch, dh: the second byte
};

std::optional<register_name> general_register(std::string_view r) {
    static const char *const names[16][5] = {
        {"rax", "eax", "ax", "al", "ah"},   {"rcx", "ecx", "cx", "cl", "ch"},
        {"rdx", "edx", "dx", "dl", "dh"},   {"rbx", "ebx", "bx", "bl", "bh"},
        {"rsp", "esp", "sp", "spl", ""},    {"rbp", "ebp", "bp", "bpl", ""},
        {"rsi", "esi", "si", "sil", ""},    {"rdi", "edi", "di", "dil", ""},
        {"r8", "r8d", "r8w", "r8b", ""},    {"r9", "r9d", "r9w", "r9b", ""},
        {"r10", "r10d", "r10w", "r10b", ""}, {"r11", "r11d", "r11w", "r11b", ""},
        {"r12", "r12d", "r12w", "r12b", ""}, {"r13", "r13d", "r13w", "r13b", ""},
        {"r14", "r14d", "r14w", "r14b", ""}, {"r15", "r15d", "r15w", "r15b", ""}};
    static const int widths[5] = {8, 4, 2, 1, 1};
    for (int i = 0; i < 16; ++i)
        for (int w = 0; w < 5; ++w)
            if (names[i][w][0] != '\0' && r == names[i][w]) return register_name{i, widths[w], w == 4};
    return std::nullopt;
}

constexpr int rsp = 4, rbp = 5;
constexpr int argument_registers[6] = {7, 6, 2, 1, 8, 9};
constexpr int caller_saved[9] = {0, 1, 2, 6, 7, 8, 9, 10, 11};

// The number of a vector register, -1 for others.
int vector_register_number(std::string_view r) {
    if (r.size() < 4 || (r.rfind("xmm", 0) != 0 && r.rfind("ymm", 0) != 0 && r.rfind("zmm", 0) != 0))
        return -1;
    return std::atoi(std::string(r.substr(3)).c_str());
}

// Vector and mask registers: their width in bytes, 0 for others.
int vector_register_bytes(std::string_view r) {
    if (r.rfind("xmm", 0) == 0) return 16;
    if (r.rfind("ymm", 0) == 0) return 32;
    if (r.rfind("zmm", 0) == 0) return 64;
    if (r.size() == 2 && r[0] == 'k' && r[1] >= '0' && r[1] <= '7') return 8;
    return 0;
}

// The labels of a vector or mask register in a state, or null for others.
struct state;
std::uint32_t *vector_labels(state &s, std::string_view r);

// --- Instructions -----------------------------------------------------------

struct operand {
    enum kind_t { reg, imm, mem, target } kind;
    std::string text;
    bool merge_masked = false; // {%kN} without {z}: the old value stays where the mask is clear
    // reg: the name without %; mem: its parts.
    std::string name;
    std::string base, index, segment;
    long disp = 0;
};

struct instruction {
    std::uint64_t address = 0;
    std::string text;     // as objdump printed it
    std::string mnemonic; // prefixes removed
    std::vector<operand> ops;
    std::uint64_t jump_target = 0;
    bool has_target = false;
    std::string call_symbol;
};

struct function {
    std::string name;
    std::vector<instruction> code;
};

std::string trim(std::string s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

long parse_number(const std::string &s) {
    if (s.empty()) return 0;
    const bool negative = s[0] == '-';
    const std::string digits = negative ? s.substr(1) : s;
    const long v = static_cast<long>(std::strtoul(digits.c_str(), nullptr, 0));
    return negative ? -v : v;
}

operand parse_operand(std::string t) {
    operand o;
    // AVX-512 decorations: {%k1}, {z}, {1to8}, {sae}.
    o.merge_masked = t.find("{%k") != std::string::npos && t.find("{z}") == std::string::npos;
    for (auto p = t.find('{'); p != std::string::npos; p = t.find('{')) {
        const auto q = t.find('}', p);
        t.erase(p, q == std::string::npos ? std::string::npos : q - p + 1);
    }
    t = trim(t);
    if (!t.empty() && t[0] == '*') t = t.substr(1); // indirect jump or call
    o.text = t;
    if (!t.empty() && t[0] == '$') {
        o.kind = operand::imm;
        return o;
    }
    if (!t.empty() && t[0] == '%' && t.find(':') == std::string::npos) {
        o.kind = operand::reg;
        o.name = t.substr(1);
        return o;
    }
    const auto paren = t.find('(');
    if (paren == std::string::npos && t.find(':') == std::string::npos) {
        o.kind = t.rfind("0x", 0) == 0 || (!t.empty() && std::isxdigit(static_cast<unsigned char>(t[0])))
                     ? operand::target
                     : operand::mem;
        return o;
    }
    o.kind = operand::mem;
    std::string head = paren == std::string::npos ? t : t.substr(0, paren);
    const auto colon = head.find(':');
    if (colon != std::string::npos) {
        o.segment = head.substr(1, colon - 1);
        head = head.substr(colon + 1);
    }
    o.disp = parse_number(head);
    if (paren != std::string::npos) {
        const std::string inside = t.substr(paren + 1, t.find(')') - paren - 1);
        std::vector<std::string> parts;
        std::size_t start = 0;
        for (std::size_t i = 0; i <= inside.size(); ++i)
            if (i == inside.size() || inside[i] == ',') {
                parts.push_back(trim(inside.substr(start, i - start)));
                start = i + 1;
            }
        if (!parts.empty() && parts[0].size() > 1) o.base = parts[0].substr(1);
        if (parts.size() > 1 && parts[1].size() > 1) o.index = parts[1].substr(1);
    }
    return o;
}

std::vector<std::string> split_operands(const std::string &s) {
    std::vector<std::string> out;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i < s.size() && (s[i] == '(' || s[i] == '{')) ++depth;
        if (i < s.size() && (s[i] == ')' || s[i] == '}')) --depth;
        if (i == s.size() || (s[i] == ',' && depth == 0)) {
            const std::string piece = trim(s.substr(start, i - start));
            if (!piece.empty()) out.push_back(piece);
            start = i + 1;
        }
    }
    return out;
}

instruction parse_instruction(std::uint64_t address, const std::string &text) {
    instruction in;
    in.address = address;
    in.text = trim(text);
    std::string rest = in.text;
    const auto hash = rest.find('#');
    if (hash != std::string::npos) rest = rest.substr(0, hash);
    const auto angle = rest.find('<');
    if (angle != std::string::npos) {
        in.call_symbol = rest.substr(angle + 1, rest.find('>', angle) - angle - 1);
        rest = rest.substr(0, angle);
    }
    static const std::set<std::string> prefixes = {"lock", "rep", "repz", "repnz", "repe", "repne",
                                                   "notrack", "bnd", "data16", "cs", "ds",
                                                   "es", "ss", "fs", "gs", "addr32", "rex", "rex.W"};
    std::size_t pos = 0;
    while (true) {
        rest = rest.substr(pos);
        const std::string t = trim(rest);
        const auto sp = t.find_first_of(" \t");
        const std::string word = t.substr(0, sp);
        if (prefixes.count(word) && sp != std::string::npos) {
            rest = t;
            pos = sp;
            continue;
        }
        in.mnemonic = word;
        rest = sp == std::string::npos ? "" : t.substr(sp);
        break;
    }
    for (const std::string &piece : split_operands(trim(rest))) in.ops.push_back(parse_operand(piece));
    if (in.mnemonic[0] == 'j' || in.mnemonic.rfind("call", 0) == 0) {
        if (in.ops.size() == 1 && in.ops[0].kind == operand::target) {
            in.has_target = true;
            in.jump_target = std::strtoull(in.ops[0].text.c_str(), nullptr, 16);
        }
    }
    return in;
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

bool is_conditional_jump(const std::string &m) {
    return m.size() >= 2 && m[0] == 'j' && !starts_with(m, "jmp");
}

std::vector<function> read_disassembly(const std::string &objdump, const std::string &object) {
    const std::string command = "'" + objdump + "' -d -r -w --no-show-raw-insn '" + object + "'";
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
    std::vector<function> functions;
    if (!pipe) return functions;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        if (s.empty()) continue;
        if (std::isxdigit(static_cast<unsigned char>(s[0])) && s.find(" <") != std::string::npos &&
            s.back() == ':') {
            const auto a = s.find('<'), b = s.rfind('>');
            functions.push_back({s.substr(a + 1, b - a - 1), {}});
            continue;
        }
        if (functions.empty()) continue;
        const auto colon = s.find(':');
        if (colon == std::string::npos) continue;
        const std::string addr = trim(s.substr(0, colon));
        if (addr.empty() || addr.find_first_not_of("0123456789abcdef") != std::string::npos) continue;
        const std::string after = s.substr(colon + 1);
        const std::string t = trim(after);
        if (starts_with(t, "R_X86_64_")) {
            // A relocation names the real target of the instruction before.
            auto &code = functions.back().code;
            if (!code.empty()) {
                std::string symbol = trim(t.substr(t.find_first_of(" \t")));
                const auto plus = symbol.find_first_of("+-");
                if (plus != std::string::npos) symbol = symbol.substr(0, plus);
                if (code.back().mnemonic.rfind("call", 0) == 0 || code.back().mnemonic == "jmp")
                    code.back().call_symbol = symbol;
            }
            continue;
        }
        if (t.empty() || after[0] != '\t') continue;
        // With -w a relocation follows its instruction on the same line.
        std::string text = t, symbol;
        const auto reloc = t.find("R_X86_64_");
        if (reloc != std::string::npos) {
            const std::string r = t.substr(reloc);
            const auto gap = r.find_first_of(" \t");
            if (gap != std::string::npos) symbol = trim(r.substr(gap));
            const auto plus = symbol.find_first_of("+-");
            if (plus != std::string::npos) symbol = symbol.substr(0, plus);
            text = trim(t.substr(0, t.rfind('\t', reloc)));
            const auto inner = text.rfind('\t');
            if (inner != std::string::npos && text.find(':', inner) != std::string::npos)
                text = trim(text.substr(0, inner));
        }
        instruction ins = parse_instruction(std::strtoull(addr.c_str(), nullptr, 16), text);
        if (!symbol.empty()) ins.call_symbol = symbol;
        functions.back().code.push_back(ins);
    }
    return functions;
}

// --- The analysis -------------------------------------------------------------

struct state {
    value regs[16];
    std::uint32_t vectors[32] = {}; // the labels of xmm/ymm/zmm0-31
    std::uint32_t masks[8] = {};    // and of k0-7
    std::uint32_t flags = 0;
    std::map<std::pair<long, long>, value> stack; // (epoch, offset / 4)
    bool reached = false;
    bool operator==(const state &) const = default;
};

std::uint32_t *vector_labels(state &s, std::string_view r) {
    const int n = vector_register_number(r);
    if (n >= 0 && n < 32) return &s.vectors[n];
    if (r.size() == 2 && r[0] == 'k' && r[1] >= '0' && r[1] <= '7') return &s.masks[r[1] - '0'];
    return nullptr;
}

bool join_into(state &into, const state &from) {
    if (!into.reached) {
        into = from;
        into.reached = true;
        return true;
    }
    state merged = into;
    for (int i = 0; i < 16; ++i) merged.regs[i] = join(into.regs[i], from.regs[i]);
    merged.flags |= from.flags;
    for (const auto &[key, v] : from.stack) {
        auto it = merged.stack.find(key);
        merged.stack[key] = it == merged.stack.end() ? join(value{}, v) : join(it->second, v);
    }
    for (auto &[key, v] : merged.stack)
        if (!from.stack.count(key)) v = join(v, value{});
    for (int i = 0; i < 32; ++i) merged.vectors[i] |= from.vectors[i];
    for (int i = 0; i < 8; ++i) merged.masks[i] |= from.masks[i];
    if (merged == into) return false;
    into = merged;
    return true;
}

struct finding {
    std::uint64_t address;
    std::string text, why;
};

class analysis {
public:
    analysis(const function &f, const function_roles &r) : f_(f), roles_(r) {}

    void run() {
        std::vector<state> in(f_.code.size());
        std::map<std::uint64_t, std::size_t> at;
        for (std::size_t i = 0; i < f_.code.size(); ++i) at[f_.code[i].address] = i;

        state entry;
        entry.reached = true;
        entry.regs[rsp] = value(stack_pointer, value::stack);
        for (int a = 0; a < 6; ++a) entry.regs[argument_registers[a]] = argument(roles_.args[a]);
        in[0] = entry;

        std::vector<std::size_t> work = {0};
        std::set<std::size_t> queued = {0};
        while (!work.empty()) {
            const std::size_t i = work.back();
            work.pop_back();
            queued.erase(i);
            state s = in[i];
            const instruction &ins = f_.code[i];
            if (trace_ && ins.address == *trace_) print_state(ins, s);
            bool falls_through = true;
            std::optional<std::size_t> jump;
            step(ins, s, falls_through);
            if (ins.has_target && ins.mnemonic[0] == 'j') {
                const auto it = at.find(ins.jump_target);
                if (it != at.end()) jump = it->second;
                else report(ins, "jump out of the function");
            }
            const auto push = [&](std::size_t j) {
                if (join_into(in[j], s) && !queued.count(j)) {
                    work.push_back(j);
                    queued.insert(j);
                }
            };
            if (jump) push(*jump);
            if (falls_through && i + 1 < f_.code.size()) push(i + 1);
        }
    }

    const std::vector<finding> &findings() const { return findings_; }
    const std::map<std::uint64_t, std::uint32_t> &branches() const { return branches_; }

private:
    const function &f_;
    const function_roles &roles_;
    // DISASM_CHECK_TRACE=ADDRESS (hexadecimal) prints the state each time
    // the analysis reaches that instruction.
    std::optional<std::uint64_t> trace_ = [] {
        const char *t = std::getenv("DISASM_CHECK_TRACE");
        return t ? std::optional<std::uint64_t>(std::strtoull(t, nullptr, 16)) : std::nullopt;
    }();

    static void print_state(const instruction &ins, const state &s) {
        static const char *const names[16] = {"rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi",
                                              "r8",  "r9",  "r10", "r11", "r12", "r13", "r14", "r15"};
        std::printf("  at %llx %s:\n", static_cast<unsigned long long>(ins.address), ins.text.c_str());
        for (int r = 0; r < 16; ++r)
            std::printf("    %s: %s (kind %d, offset %ld, element %s)\n", names[r], describe(s.regs[r].labels).c_str(),
                        static_cast<int>(s.regs[r].kind), s.regs[r].offset, describe(s.regs[r].element).c_str());
        std::printf("    flags: %s\n", describe(s.flags).c_str());
    }
    std::vector<finding> findings_;
    std::set<std::pair<std::uint64_t, std::string>> reported_;
    std::map<std::uint64_t, std::uint32_t> branches_; // address -> labels of its flags

    static value argument(role r) {
        switch (r) {
        case role::record: return value(record_pointer, value::record);
        case role::data: return {data_pointer};
        case role::output: return {output_pointer};
        case role::count: return {block_count};
        case role::length: return {length};
        case role::counter: return {round_counter};
        case role::secret_value: return {secret};
        case role::digest_size_value: return {digest_size};
        case role::data_pointers: return value(data_pointer, value::array, data_pointer);
        case role::lengths: return value(data_pointer, value::array, length);
        case role::output_pointers: return value(output_pointer, value::array, output_pointer);
        case role::none: break;
        }
        return {};
    }

    void report(const instruction &ins, const std::string &why) {
        if (reported_.insert({ins.address, why}).second) findings_.push_back({ins.address, ins.text, why});
    }

    static std::optional<register_name> gpr(const operand &o) {
        return o.kind == operand::reg ? general_register(o.name) : std::nullopt;
    }

    // The address of a memory operand: its labels, and the stack slot or
    // record field it names when that is known.
    struct address {
        std::uint32_t labels = 0;
        bool stack = false, record = false, constant = false, array = false;
        bool stack_window = false; // an index into the 64 bytes of the stack from offset
        long epoch = 0, offset = 0;
        std::uint32_t element = 0;
    };

    address address_of(const operand &o, const state &s) const {
        address a;
        if (!o.segment.empty()) {
            a.constant = true; // the thread's own block: the stack guard
            return a;
        }
        if (o.base == "rip" || (o.base.empty() && o.index.empty())) {
            a.constant = true;
            return a;
        }
        value base;
        if (!o.base.empty()) {
            if (const auto r = general_register(o.base)) base = s.regs[r->index];
            else base.labels = secret;
        }
        a.labels = base.labels;
        if (base.kind == value::array) {
            a.array = true;
            a.element = base.element;
        }
        if (!o.index.empty()) {
            if (const auto r = general_register(o.index)) a.labels |= s.regs[r->index].labels;
            else a.labels |= secret; // a vector index: a gather
            if (base.kind == value::stack) {
                a.stack_window = true;
                a.epoch = base.epoch;
                a.offset = base.offset + o.disp;
            }
            return a;
        }
        if (base.kind == value::stack) {
            a.stack = true;
            a.epoch = base.epoch;
            a.offset = base.offset + o.disp;
        } else if (base.kind == value::record) {
            a.record = true;
            a.offset = base.offset + o.disp;
        }
        return a;
    }

    // The stack is followed in units of four bytes: unit u holds bytes 4u to
    // 4u + 3 of a frame. An eight-byte value stored at an eight-byte
    // boundary keeps what it is (a stack or record address) in both units.
    static long floor_div(long a, long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
    static long floor_mod(long a, long b) { return a - b * floor_div(a, b); }

    value load(const operand &o, const state &s, int bytes) const {
        const address a = address_of(o, s);
        if (a.constant) return {};
        if (a.array) return {a.element};
        if (a.stack_window) {
            std::uint32_t labels = 0;
            for (long u = floor_div(a.offset, 4); u < floor_div(a.offset + 64 + bytes - 1, 4) + 1; ++u) {
                const auto it = s.stack.find({a.epoch, u});
                if (it != s.stack.end()) labels |= it->second.labels;
            }
            return {labels};
        }
        if (a.stack) {
            const auto unit = [&](long u) {
                const auto it = s.stack.find({a.epoch, u});
                return it == s.stack.end() ? value{} : it->second;
            };
            const long u = floor_div(a.offset, 4);
            const bool at_unit = floor_mod(a.offset, 4) == 0;
            if (at_unit && bytes == 1) return value(unit(u).low);
            if (at_unit && bytes == 8 && floor_mod(a.offset, 8) == 0) {
                const value lo = unit(u), hi = unit(u + 1);
                value v = join(lo, hi);
                v.low = lo.low;
                return v;
            }
            std::uint32_t labels = 0;
            for (long w = u; w <= floor_div(a.offset + bytes - 1, 4); ++w) labels |= unit(w).labels;
            value v(labels);
            if (at_unit) v.low = unit(u).low;
            return v;
        }
        if (a.record) {
            for (const field &fld : public_fields)
                if (a.offset >= static_cast<long>(fld.offset) &&
                    a.offset + bytes <= static_cast<long>(fld.offset + fld.size))
                    return {fld.labels};
        }
        return {secret};
    }

    void store(const operand &o, state &s, const value &v, int bytes) {
        const address a = address_of(o, s);
        if (!a.stack) {
            // An index into an array on the stack: what it stores is joined
            // into the array, taken as the 64 bytes from its start (the
            // backends index a copy of a block, or four 16-byte shares). A
            // stack address of unknown offset may land anywhere in the
            // frame. Other memory is not followed: its loads are secret.
            const value base = o.base.empty() || !general_register(o.base)
                                   ? value{}
                                   : s.regs[general_register(o.base)->index];
            if (!o.index.empty() && base.kind == value::stack) {
                const long start = base.offset + o.disp;
                for (long u = floor_div(start, 4); u < floor_div(start + 64 + bytes - 1, 4) + 1; ++u) {
                    value &slot = s.stack[{base.epoch, u}];
                    slot = join(slot, value(v.labels));
                }
            } else if (a.labels & stack_pointer) {
                for (auto &[key, slot] : s.stack) slot = join(slot, value(v.labels));
            }
            return;
        }
        const bool whole_value = bytes == 8 && floor_mod(a.offset, 8) == 0;
        for (long u = floor_div(a.offset, 4); u <= floor_div(a.offset + bytes - 1, 4); ++u) {
            value &slot = s.stack[{a.epoch, u}];
            const long start = 4 * u;
            if (a.offset <= start && a.offset + bytes >= start + 4) {
                // The unit is overwritten whole.
                if (whole_value) {
                    slot = v;
                    if (start != a.offset) slot.low = v.labels;
                } else {
                    slot = value(v.labels);
                    if (start == a.offset) slot.low = v.low;
                }
            } else {
                std::uint32_t low = slot.low;
                if (a.offset <= start) low = bytes == 1 && a.offset == start ? v.low : low | v.labels;
                slot = value(slot.labels | v.labels);
                slot.low = low;
            }
        }
    }

    // Checks the address of every memory operand: neither base nor index
    // may depend on a secret.
    void check_addresses(const instruction &ins, const state &s) {
        if (ins.mnemonic.rfind("lea", 0) == 0 || ins.mnemonic.rfind("nop", 0) == 0 ||
            ins.mnemonic.rfind("prefetch", 0) == 0)
            return;
        for (const operand &o : ins.ops)
            if (o.kind == operand::mem) {
                const address a = address_of(o, s);
                if (a.labels & secret)
                    report(ins, o.index.empty() ? "memory address depends on secret data"
                                                : "memory address with an index that depends on secret data");
            }
    }

    static int width_of(const operand &o, const std::string &mnemonic) {
        if (const auto r = gpr(o)) return r->bytes;
        if (o.kind == operand::reg) {
            const int v = vector_register_bytes(o.name);
            return v != 0 ? v : 8;
        }
        const char last = mnemonic.empty() ? 'q' : mnemonic.back();
        if (last == 'b') return 1;
        if (last == 'w') return 2;
        if (last == 'l') return 4;
        return 8;
    }

    value read(const operand &o, const state &s, int bytes) const {
        switch (o.kind) {
        case operand::imm: return {};
        case operand::target: return {};
        case operand::mem: return load(o, s, bytes);
        case operand::reg:
            if (const auto r = general_register(o.name)) {
                const value &x = s.regs[r->index];
                return r->bytes == 1 && !r->high_byte ? value(x.low) : x;
            }
            if (const std::uint32_t *v = vector_labels(const_cast<state &>(s), o.name)) return {*v};
            return {secret}; // segment and other registers
        }
        return {secret};
    }

    void write(const operand &o, state &s, value v, int bytes) {
        if (bytes != 8) v.kind = value::plain; // a part of an address is none
        if (v.kind == value::plain) v.epoch = v.offset = 0;
        if (o.kind == operand::mem) {
            store(o, s, v, bytes);
            return;
        }
        if (const auto r = gpr(o)) {
            value &dst = s.regs[r->index];
            if (r->bytes >= 4) {
                dst = v; // a 32-bit write clears the upper half
                return;
            }
            // The rest of the register stays: its labels are kept, and the
            // lowest byte is replaced unless the write is to the second one.
            const std::uint32_t low = r->high_byte ? dst.low : v.low;
            dst = value(dst.labels | v.labels);
            dst.low = low;
        }
    }

    static bool any_vector(const instruction &ins) {
        for (const operand &o : ins.ops)
            if (o.kind == operand::reg && vector_register_bytes(o.name) != 0) return true;
        return false;
    }

    void step(const instruction &ins, state &s, bool &falls_through) {
        const std::string &m = ins.mnemonic;
        check_addresses(ins, s);
        const std::size_t n = ins.ops.size();
        const operand *dst = n > 0 ? &ins.ops[n - 1] : nullptr;
        const int bytes = dst ? width_of(*dst, m) : 8;
        const auto all_sources = [&]() {
            value v;
            for (std::size_t i = 0; i < n; ++i) v.add(read(ins.ops[i], s, width_of(ins.ops[i], m)).labels);
            return v;
        };

        if (m == "ret" || m == "retq" || m == "ud2" || m == "hlt" || m == "int3") {
            falls_through = false;
            return;
        }
        if (starts_with(m, "nop") || m == "endbr64" || m == "pause" || m == "vzeroupper" ||
            m == "lfence" || m == "mfence" || m == "sfence" || starts_with(m, "prefetch"))
            return;
        if (starts_with(m, "jmp")) {
            falls_through = false;
            if (!ins.has_target) report(ins, "indirect jump");
            return;
        }
        if (is_conditional_jump(m)) {
            std::uint32_t flags = s.flags;
            if (m == "jrcxz" || m == "jecxz") flags = s.regs[1].labels;
            branches_[ins.address] |= flags;
            if (flags & secret) report(ins, "conditional branch on secret data");
            return;
        }
        if (starts_with(m, "call")) {
            call(ins, s, falls_through);
            return;
        }
        if (m == "push" || m == "pushq") {
            value &sp = s.regs[rsp];
            sp.offset -= 8;
            operand slot;
            slot.kind = operand::mem;
            slot.base = "rsp";
            store(slot, s, read(ins.ops[0], s, 8), 8);
            return;
        }
        if (m == "pop" || m == "popq") {
            operand slot;
            slot.kind = operand::mem;
            slot.base = "rsp";
            const value v = load(slot, s, 8);
            s.regs[rsp].offset += 8;
            if (n == 1) write(ins.ops[0], s, v, 8);
            return;
        }
        if (m == "leave" || m == "leaveq") {
            s.regs[rsp] = s.regs[rbp];
            operand slot;
            slot.kind = operand::mem;
            slot.base = "rsp";
            s.regs[rbp] = load(slot, s, 8);
            s.regs[rsp].offset += 8;
            return;
        }

        // String instructions: rdi and rsi are their addresses, rcx their
        // count (not followed: a stored range is joined into the next 512
        // bytes of stack, a loaded one is secret unless it lies there).
        const bool string_op = std::any_of(ins.ops.begin(), ins.ops.end(), [](const operand &o) {
            return o.text.find("%es:(%rdi)") != std::string::npos || o.text.find("%ds:(%rsi)") != std::string::npos;
        });
        if (string_op) {
            for (int r : {6, 7})
                if (s.regs[r].labels & secret) report(ins, "memory address depends on secret data");
            const auto range = [&](int r, std::uint32_t labels) {
                const value &p = s.regs[r];
                if (p.kind != value::stack) {
                    if (p.labels & stack_pointer)
                        for (auto &[key, slot] : s.stack) slot = join(slot, value(labels));
                    return;
                }
                for (long u = floor_div(p.offset, 4); u < floor_div(p.offset + 512, 4); ++u) {
                    const auto it = s.stack.find({p.epoch, u});
                    s.stack[{p.epoch, u}] = it == s.stack.end() ? value(labels) : join(it->second, value(labels));
                }
            };
            if (starts_with(m, "stos")) range(7, s.regs[0].labels);
            if (starts_with(m, "movs")) range(7, secret);
            if (starts_with(m, "lods")) s.regs[0] = {secret};
            if (starts_with(m, "cmps") || starts_with(m, "scas")) s.flags = secret;
            // The count and the addresses they use move on.
            const bool uses_rsi = starts_with(m, "movs") || starts_with(m, "lods") || starts_with(m, "cmps");
            const bool uses_rdi = !starts_with(m, "lods");
            s.regs[1] = value(s.regs[1].labels);
            if (uses_rsi) s.regs[6] = value(s.regs[6].labels);
            if (uses_rdi) s.regs[7] = value(s.regs[7].labels);
            return;
        }

        // Vector and mask instructions: the destination depends on the
        // sources, and on its old value where the instruction keeps part of
        // it (two-operand SSE forms, merge masking, ternary logic, fused
        // multiply-add, two-table permutations).
        const bool vector_op = any_vector(ins) || m[0] == 'v' || starts_with(m, "k");
        if (vector_op) {
            vector_step(ins, s, bytes);
            return;
        }

        if (m == "lea" || m == "leaq" || m == "leal") {
            const operand &src = ins.ops[0];
            value v;
            const address a = address_of(src, s);
            v = value(a.labels);
            if (src.index.empty() && !src.base.empty() && src.base != "rip") {
                if (const auto r = general_register(src.base)) {
                    const value &base = s.regs[r->index];
                    v = base;
                    v.offset += src.disp;
                }
            }
            if (bytes != 8) v.kind = value::plain;
            write(*dst, s, v, bytes);
            return;
        }
        if (starts_with(m, "cmov")) {
            value v = join(read(ins.ops[0], s, bytes), read(*dst, s, bytes));
            v.add(s.flags);
            v.kind = value::plain;
            write(*dst, s, v, bytes);
            return;
        }
        if (starts_with(m, "set")) {
            write(*dst, s, {s.flags}, 1);
            return;
        }
        if (starts_with(m, "mov") || m == "movabs") {
            const int src_bytes = width_of(ins.ops[0], m);
            value v = read(ins.ops[0], s, std::min(src_bytes, bytes));
            if (m != "mov" && m != "movq" && m != "movl" && m != "movabs") v.kind = value::plain;
            write(*dst, s, v, bytes);
            return;
        }
        if (m == "cmp" || starts_with(m, "cmp") || starts_with(m, "test") || starts_with(m, "bt")) {
            if (starts_with(m, "bts") || starts_with(m, "btr") || starts_with(m, "btc")) {
                value v = all_sources();
                write(*dst, s, v, bytes);
                s.flags = v.labels;
                return;
            }
            s.flags = all_sources().labels;
            return;
        }
        if (m == "cqto" || m == "cqo" || m == "cltq" || m == "cdqe" || m == "cltd" || m == "cdq" ||
            m == "cwtl") {
            const value v{s.regs[0].labels};
            if (m == "cqto" || m == "cqo" || m == "cltd" || m == "cdq") s.regs[2] = v;
            else s.regs[0] = v;
            return;
        }
        if ((m == "mul" || m == "div" || m == "idiv" || starts_with(m, "mul") || starts_with(m, "div") ||
             starts_with(m, "idiv") || (starts_with(m, "imul") && n == 1))) {
            const value v{s.regs[0].labels | s.regs[2].labels | all_sources().labels};
            s.regs[0] = v;
            s.regs[2] = v;
            s.flags = v.labels;
            return;
        }
        // The three-operand multiplication overwrites its destination, which
        // then depends on the other two operands alone.
        if (starts_with(m, "imul") && n == 3) {
            value v;
            for (std::size_t i = 0; i < 2; ++i) v.add(read(ins.ops[i], s, width_of(ins.ops[i], m)).labels);
            write(ins.ops[2], s, v, bytes);
            s.flags = v.labels;
            return;
        }
        if (m == "xchg" && n == 2) {
            const value a = read(ins.ops[0], s, bytes), b = read(ins.ops[1], s, bytes);
            write(ins.ops[0], s, b, bytes);
            write(ins.ops[1], s, a, bytes);
            return;
        }
        if (starts_with(m, "bswap") || starts_with(m, "not")) {
            value v = read(*dst, s, bytes);
            v.kind = value::plain;
            write(*dst, s, v, bytes);
            return;
        }
        // XOR or subtraction of a register with itself: zero, whatever it held.
        if ((starts_with(m, "xor") || starts_with(m, "sub")) && n == 2 && ins.ops[0].kind == operand::reg &&
            ins.ops[1].kind == operand::reg && ins.ops[0].name == ins.ops[1].name) {
            write(*dst, s, {}, bytes);
            s.flags = 0;
            return;
        }
        // Constant moves of a stack or record address keep knowing it.
        if ((starts_with(m, "add") || starts_with(m, "sub")) && n == 2 && ins.ops[0].kind == operand::imm &&
            gpr(*dst)) {
            value v = read(*dst, s, bytes);
            const long c = parse_number(ins.ops[0].text.substr(1));
            v.offset += starts_with(m, "add") ? c : -c;
            if (bytes != 8) v.kind = value::plain;
            write(*dst, s, v, bytes);
            s.flags = v.labels;
            return;
        }
        if (starts_with(m, "and") && n == 2 && ins.ops[0].kind == operand::imm && gpr(*dst) &&
            gpr(*dst)->index == rsp) {
            // Realignment: a new frame of stack slots.
            value v = s.regs[rsp];
            v.epoch = static_cast<long>(ins.address) + 1;
            v.offset = 0;
            s.regs[rsp] = v;
            s.flags = v.labels;
            return;
        }
        // Everything else: arithmetic and logic on general registers and
        // memory. The destination and the flags depend on every operand,
        // the destination among them (the third operand of the three-operand
        // forms is a source too, which all_sources counts).
        static const std::set<std::string> no_flags = {"andn", "rorx", "sarx", "shlx", "shrx", "pdep",
                                                       "pext", "bzhi"};
        value v = all_sources();
        v.kind = value::plain;
        // Additions and rotations through the carry read the flags too.
        if (starts_with(m, "adc") || starts_with(m, "sbb") || starts_with(m, "rcl") || starts_with(m, "rcr"))
            v.add(s.flags);
        if (dst && dst->kind != operand::imm) write(*dst, s, v, bytes);
        if (!no_flags.count(m)) s.flags = v.labels;
    }

    void vector_step(const instruction &ins, state &s, int bytes) {
        const std::string &m = ins.mnemonic;
        const std::size_t n = ins.ops.size();
        if (m == "vzeroall") {
            for (auto &v : s.vectors) v = 0;
            return;
        }
        static const char *const flag_setters[] = {"ptest", "vptest", "vtestp", "kortest", "ktest",
                                                   "comis", "ucomis", "vcomis", "vucomis", "pcmpestri",
                                                   "pcmpistri", "vpcmpestri", "vpcmpistri"};
        bool sets_flags = false;
        for (const char *p : flag_setters) sets_flags = sets_flags || starts_with(m, p);

        const operand *dst = sets_flags || n == 0 ? nullptr : &ins.ops[n - 1];
        const bool vex = m[0] == 'v' || m[0] == 'k';
        static const char *const reads_destination_vex[] = {
            "vpternlog", "vfmadd", "vfmsub", "vfnmadd", "vfnmsub", "vpermi2", "vpermt2", "vpdpbusd",
            "vpdpwssd", "vpshldv", "vpshrdv", "vpmadd52", "vgather", "vpgather"};
        static const char *const overwrites_destination_sse[] = {
            "movdqa", "movdqu", "movaps", "movups", "movapd", "movupd", "movq", "movd", "pshufd",
            "pshuflw", "pshufhw", "cvt", "movddup", "movshdup", "movsldup", "pmovzx", "pmovsx",
            "lddqu", "movntdqa", "extractps", "pextr", "movmskp", "pmovmskb"};
        bool reads_destination = false;
        if (dst && dst->kind == operand::reg && vector_register_bytes(dst->name) != 0) {
            if (vex) {
                for (const char *p : reads_destination_vex) reads_destination = reads_destination || starts_with(m, p);
                reads_destination = reads_destination || dst->merge_masked;
            } else {
                reads_destination = true;
                for (const char *p : overwrites_destination_sse)
                    if (starts_with(m, p)) reads_destination = false;
            }
        }
        // A register combined with itself by XOR, subtraction or comparison
        // for equality gives a constant.
        const bool constant_idiom =
            n >= 2 && ins.ops[n - 2].kind == operand::reg && (n == 2 || ins.ops[n - 3].kind == operand::reg) &&
            (starts_with(m, "pxor") || starts_with(m, "vpxor") || starts_with(m, "xorp") ||
             starts_with(m, "vxorp") || starts_with(m, "psub") || starts_with(m, "vpsub") ||
             starts_with(m, "pcmpeq") || starts_with(m, "vpcmpeq") || starts_with(m, "kxor")) &&
            ((n == 2 && ins.ops[0].name == ins.ops[1].name) ||
             (n == 3 && ins.ops[0].name == ins.ops[1].name));

        std::uint32_t labels = 0;
        if (!constant_idiom) {
            for (std::size_t i = 0; i + 1 < n || (sets_flags && i < n); ++i) {
                const operand &o = ins.ops[i];
                int width = width_of(o, m);
                if (o.kind == operand::mem) {
                    width = 16;
                    for (const operand &r : ins.ops)
                        if (r.kind == operand::reg) width = std::max(width, vector_register_bytes(r.name));
                }
                labels |= read(o, s, width).labels;
            }
            if (reads_destination) labels |= read(*dst, s, bytes).labels;
        }
        if (sets_flags) {
            s.flags = labels;
            return;
        }
        if (!dst) return;
        if (std::uint32_t *v = vector_labels(s, dst->kind == operand::reg ? dst->name : "")) {
            *v = labels;
        } else if (dst->kind == operand::mem) {
            int stored = 8;
            for (const operand &r : ins.ops)
                if (r.kind == operand::reg) stored = std::max(stored, vector_register_bytes(r.name));
            if (m.back() == 'd' && (starts_with(m, "movd") || starts_with(m, "vmovd"))) stored = 4;
            if (starts_with(m, "movq") || starts_with(m, "vmovq") || starts_with(m, "movlp") ||
                starts_with(m, "vmovlp") || starts_with(m, "movhp") || starts_with(m, "vmovhp"))
                stored = 8;
            // An extraction stores one lane of its source: 128 bits, or 256
            // of a 512-bit register.
            if (starts_with(m, "vextract")) {
                const bool half = m.find("32x8") != std::string::npos || m.find("64x4") != std::string::npos;
                if (m.find("128") != std::string::npos || m.find("32x4") != std::string::npos ||
                    m.find("64x2") != std::string::npos || half)
                    stored = half ? 32 : 16;
            }
            write(*dst, s, value(labels), stored);
        } else if (gpr(*dst)) {
            write(*dst, s, value(labels), bytes);
        }
    }

    void call(const instruction &ins, state &s, bool &falls_through) {
        const std::string &target = ins.call_symbol;
        if (target.find("__stack_chk_fail") != std::string::npos) {
            falls_through = false; // does not return
            return;
        }
        const function_roles *callee = target.empty() ? nullptr : roles_of(target);
        if (callee == nullptr) {
            report(ins, "call of a function whose arguments are not known: " + target);
            for (int r : caller_saved) s.regs[r] = {secret};
            for (auto &v : s.vectors) v = secret;
            for (auto &k : s.masks) k = secret;
            s.flags = secret;
            return;
        }
        // The callee's arguments must be what it takes them for: no
        // secret where it expects a public input.
        for (int a = 0; a < 6; ++a) {
            const role r = callee->args[a];
            if ((r == role::counter || r == role::count || r == role::length) &&
                (s.regs[argument_registers[a]].labels & secret))
                report(ins, "a secret passed where the called function takes a public input");
        }
        if (callee->written_arg >= 0) {
            const value &p = s.regs[argument_registers[callee->written_arg]];
            if (p.kind != value::stack && (p.labels & stack_pointer))
                for (auto &[key, slot] : s.stack) slot = join(slot, value(secret));
            if (p.kind == value::stack)
                for (long u = floor_div(p.offset, 4); u < floor_div(p.offset + callee->written_bytes + 3, 4); ++u)
                    s.stack[{p.epoch, u}] = {secret};
        }
        for (int r : caller_saved) s.regs[r] = {secret};
        for (auto &v : s.vectors) v = secret;
        for (auto &k : s.masks) k = secret;
        s.flags = secret;
    }
};

} // namespace

int main(int argc, char **argv) {
    bool expect_leaks = false, usage = argc < 3;
    std::vector<std::string> skip;
    for (int i = 3; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--leaks") expect_leaks = true;
        else if (a == "--skip" && i + 1 < argc) skip.emplace_back(argv[++i]);
        else usage = true;
    }
    if (usage) {
        std::printf("usage: disasm_check OBJDUMP OBJECT [--leaks] [--skip NAME_PART]...\n");
        return 2;
    }
    const std::vector<function> functions = read_disassembly(argv[1], argv[2]);
    if (functions.empty()) {
        std::printf("FAIL no functions disassembled from %s\n", argv[2]);
        return 1;
    }
    std::size_t total_findings = 0, analysed = 0;
    bool unknown = false;
    for (const function &f : functions) {
        if (f.code.empty()) continue;
        if (std::any_of(skip.begin(), skip.end(), [&](const std::string &p) { return f.name.find(p) != std::string::npos; })) {
            std::printf("%s: %zu instructions, NOT CHECKED (left out by --skip)\n", f.name.c_str(), f.code.size());
            continue;
        }
        const function_roles *r = roles_of(f.name);
        if (r == nullptr) {
            std::printf("FAIL %s: no argument roles known for this function\n", f.name.c_str());
            unknown = true;
            continue;
        }
        analysis a(f, *r);
        a.run();
        ++analysed;
        std::map<std::uint32_t, int> kinds;
        for (const auto &[address, labels] : a.branches()) ++kinds[labels];
        std::printf("%s: %zu instructions, %zu conditional branches\n", f.name.c_str(), f.code.size(),
                    a.branches().size());
        for (const auto &[labels, count] : kinds)
            std::printf("    %d on %s\n", count, describe(labels).c_str());
        for (const finding &x : a.findings())
            std::printf("    %s %llx: %s: %s\n", expect_leaks ? "found" : "FAIL",
                        static_cast<unsigned long long>(x.address), x.text.c_str(), x.why.c_str());
        total_findings += a.findings().size();
    }
    if (unknown) return 1;
    if (analysed == 0) {
        std::printf("FAIL no function with instructions in %s (is this GNU objdump's output?)\n", argv[2]);
        return 1;
    }
    if (expect_leaks) {
        std::printf("%s: %zu uses of secret data in branches or addresses%s\n",
                    total_findings > 0 ? "ok" : "FAIL", total_findings,
                    total_findings > 0 ? ", as expected" : ", but some were expected");
        return total_findings > 0 ? 0 : 1;
    }
    std::printf("%s: %zu uses of secret data in branches or addresses\n", total_findings == 0 ? "ok" : "FAIL",
                total_findings);
    return total_findings == 0 ? 0 : 1;
}
