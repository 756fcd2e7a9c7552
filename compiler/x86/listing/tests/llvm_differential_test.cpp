// Every defined row of every map, with random ModR/M, SIB, displacement and immediate bytes (and,
// for the integer rows, random address-size, operand-size and segment prefixes), decoded here and
// by llvm-mc over the same byte stream: the lengths must agree with no exception, and the texts
// after the normalisation below.
//
// Normalisation (what the listing writes -> what llvm-mc writes):
// - blanks are dropped, and a run of them between mnemonic and operands becomes one;
// - a short branch's "$+2+n" is the distance n; a far pointer's "sel:off" is "sel,off";
// - mnemonics: jnb jae, jnl jge, setnb setae, setnl setge, loopnz loopne, loopz loope, jcxz jecxz
//   (32-bit addresses), pusha pushal, popa popal, pushf pushfd, popf popfd, iret iretd, xlat
//   xlatb, int 3 int3, fstenv fnstenv, fsave fnsave, fstcw fnstcw, finit fninit, fclex fnclex,
//   sgdt sgdtd (and sidt, lgdt, lidt), "call far" call, "jmp far" jmp, far call lcall, far jmp ljmp;
//   under a 16-bit operand size pusha pushaw, popa popaw, pushf, popf and iret as they are, and the
//   indirect far call and jump lcall and ljmp;
// - llvm-mc's operands of string instructions are dropped;
// - a memory operand is compared as its segment and the set of its address terms (a zero term
//   dropped), a number equal to another of the same low 8, 16 or 32 bits;
// - size keywords are compared except where the listing's differ by design: MMX, SSE, system
//   table, prefetch, lea, les and the like, bound, arpl, far jumps and calls, x87 environments;
// - in and out under 32-bit operands: ax is eax; xchg with eax is written register first here;
//   mov to and from segment registers: the general register by llvm-mc's size;
// - 0F 00, lar, lsl and lmsw: a register is compared without its e;
// - rows printed with a size the listing does not tell apart (arpl, cmpps, and the 0F rows under a
//   16-bit operand size) are compared by length only.
// Rows llvm-mc does not decode are left out: "???", "esc" and "DB" texts, bound, the shift
// group's sal, 0F 01 /5, 0F 05 (loadall here, syscall there), the early cmpxchg rows 0F A6 and A7, test registers,
// feni, fdisi, fsetpm, DA E8 and EA-EF, DF FC.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "byte_reader.h"
#include "listing_maps.h"

namespace {

using x86listing::Pattern;

enum class Compare { Text, LengthOnly };

struct Instance {
    std::vector<std::uint8_t> bytes;
    std::string text;
    Compare compare;
    bool dropKeywords;
    std::size_t offset = 0;  // in the stream
};

// Constraints on a row's ModR/M byte.
struct ModrmRule {
    int mod = -1;  // 3: registers only; 0: memory only; -1 any
    int reg = -1;  // a fixed reg field, or -1
};

class Generator {
public:
    explicit Generator(unsigned seed) : random_(seed) {}

    std::vector<Instance> instances;

    // One instance of opcode bytes (the prefix first) with random bytes after, the ModR/M byte
    // (the first random one, after skip bytes) fitted to the rule.
    void Add(std::vector<std::uint8_t> opcode, ModrmRule rule, Compare compare, bool dropKeywords, int suffix = -1) {
        std::vector<std::uint8_t> bytes = opcode;
        std::size_t modrmAt = bytes.size();
        for (int i = 0; i < 12; ++i) bytes.push_back(static_cast<std::uint8_t>(random_()));
        std::uint8_t& m = bytes[modrmAt];
        if (rule.mod == 3)
            m |= 0xC0;
        else if (rule.mod == 0 && (m >> 6) == 3)
            m &= 0x3F;
        if (rule.reg >= 0) m = static_cast<std::uint8_t>((m & 0xC7) | (rule.reg << 3));
        DecodedLine line = DecodeOne(TestCode{bytes, {}, ""});
        if (suffix >= 0) {
            bytes[static_cast<std::size_t>(line.length) - 1] = static_cast<std::uint8_t>(suffix);
            line = DecodeOne(TestCode{bytes, {}, ""});
        }
        bytes.resize(static_cast<std::size_t>(line.length));
        instances.push_back(Instance{bytes, line.text, compare, dropKeywords, 0});
    }

    std::uint32_t Next() { return random_(); }

private:
    std::mt19937 random_;
};

bool Undefined(const char* text) {
    return std::strncmp(text, "???", 3) == 0 || std::strncmp(text, "esc", 3) == 0 || std::strncmp(text, "DB ", 3) == 0;
}

bool MmxOrSse(Pattern p) {
    switch (p) {
        case Pattern::MmRegRm:
        case Pattern::MmRmReg:
        case Pattern::MmRegRmImm8:
        case Pattern::MmShiftImm8:
        case Pattern::XmmRegRm:
        case Pattern::XmmRmReg:
        case Pattern::XmmRegRmImm8:
        case Pattern::XmmMoveHalf:
        case Pattern::XmmRegMmRm:
        case Pattern::MmRegXmmRm:
        case Pattern::MmRegGeneralRm:
        case Pattern::GeneralRmMmReg:
        case Pattern::MmRegGeneralRmImm8:
        case Pattern::GeneralRegXmmRm:
        case Pattern::GeneralRegMmRm:
        case Pattern::GeneralRegMmRmImm8:
        case Pattern::Amd3dNow: return true;
        default: return false;
    }
}

// ---- the rows ----

void OneByteRows(Generator& g) {
    static const std::set<int> kMemoryOnly = {0x8D, 0xC4, 0xC5};
    static const std::set<int> kLeftOut = {0x62, 0xD6, 0xF1};
    static const std::set<int> kKeywordsDiffer = {0x8D, 0xC4, 0xC5, 0x63};
    for (int b = 0; b < 256; ++b) {
        const x86listing::MapEntry& e = x86listing::kOneByteMap[b];
        if (kLeftOut.count(b)) continue;
        switch (e.pattern) {
            case Pattern::SegmentPrefix:
            case Pattern::LockPrefix:
            case Pattern::OperandSizePrefix:
            case Pattern::AddressSizePrefix:
            case Pattern::RepeatPrefix:
            case Pattern::TwoByteMap: continue;
            case Pattern::Group:
                for (int reg = 0; reg < 8; ++reg) {
                    const x86listing::GroupEntry& item = x86listing::kGroups[e.group][reg];
                    if (Undefined(item.text)) continue;
                    if ((b == 0xD0 || b == 0xD1 || b == 0xD2 || b == 0xD3 || b == 0xC0 || b == 0xC1) && reg == 6)
                        continue;  // sal
                    if (b == 0xFE && reg > 1) continue;
                    ModrmRule rule{(b == 0xFF && (reg == 3 || reg == 5)) ? 0 : -1, reg};
                    bool far = b == 0xFF && (reg == 3 || reg == 5);
                    for (int i = 0; i < 6; ++i) g.Add({static_cast<std::uint8_t>(b)}, rule, Compare::Text, far);
                    g.Add({0x67, static_cast<std::uint8_t>(b)}, rule, Compare::Text, far);
                    g.Add({0x64, static_cast<std::uint8_t>(b)}, ModrmRule{0, reg}, Compare::Text, far);
                    g.Add({0x66, static_cast<std::uint8_t>(b)}, rule, Compare::Text, far);
                }
                continue;
            case Pattern::X87:
                for (int reg = 0; reg < 8; ++reg) {
                    const x86listing::X87MemoryForm& form = x86listing::kX87MemoryForms[b - 0xD8][reg];
                    if (Undefined(form.text)) continue;
                    bool block = (form.flags & 0x7F) > 10;
                    for (int i = 0; i < 4; ++i)
                        g.Add({static_cast<std::uint8_t>(b)}, ModrmRule{0, reg}, Compare::Text, block);
                    g.Add({0x67, static_cast<std::uint8_t>(b)}, ModrmRule{0, reg}, Compare::Text, block);
                }
                for (int r = 0; r < 64; ++r) {
                    const x86listing::X87RegisterForm& form = x86listing::kX87RegisterForms[b - 0xD8][r];
                    if (Undefined(form.text)) continue;
                    int modrm = 0xC0 | r;
                    if (b == 0xDA && modrm != 0xE9) continue;
                    if (b == 0xDB && (modrm == 0xE0 || modrm == 0xE1 || modrm == 0xE4)) continue;
                    if (b == 0xDF && modrm == 0xFC) continue;
                    g.Add({static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(modrm)}, ModrmRule{}, Compare::Text,
                          false);
                }
                continue;
            default: break;
        }
        ModrmRule rule{kMemoryOnly.count(b) ? 0 : -1, (b == 0x8F || b == 0xC6 || b == 0xC7) ? 0 : -1};
        if (b == 0x8C || b == 0x8E) rule.reg = static_cast<int>(g.Next() % 4) * 1 + (b == 0x8E ? 2 : 0);
        bool drop = kKeywordsDiffer.count(b) != 0;
        Compare compare = b == 0x63 ? Compare::LengthOnly : Compare::Text;
        for (int i = 0; i < 6; ++i) g.Add({static_cast<std::uint8_t>(b)}, rule, compare, drop);
        g.Add({0x67, static_cast<std::uint8_t>(b)}, rule, compare, drop);
        g.Add({0x64, static_cast<std::uint8_t>(b)}, rule, compare, drop);
        g.Add({0x66, static_cast<std::uint8_t>(b)}, rule, b == 0x63 ? Compare::LengthOnly : Compare::Text, drop);
        if ((b >= 0xA4 && b <= 0xA7) || (b >= 0xAA && b <= 0xAF) || (b >= 0x6C && b <= 0x6F))
            g.Add({0xF3, static_cast<std::uint8_t>(b)}, rule, Compare::Text, drop);
    }
}

void TwoByteRows(Generator& g) {
    static const std::set<int> kMemoryOnly = {0x13, 0x17, 0x2B, 0xB2, 0xB4, 0xB5, 0xC7, 0xE7};
    static const std::set<int> kRegistersOnly = {0x20, 0x21, 0x22, 0x23, 0x50, 0xD7, 0xC5, 0xF7, 0x71, 0x72, 0x73};
    static const std::set<int> kLeftOut = {0x05, 0x24, 0x26, 0xA6, 0xA7};
    for (int b = 0; b < 256; ++b) {
        const x86listing::MapEntry& e = x86listing::kTwoByteMap[b];
        if (kLeftOut.count(b)) continue;
        std::vector<std::uint8_t> opcode = {0x0F, static_cast<std::uint8_t>(b)};
        if (e.pattern == Pattern::Group) {
            for (int reg = 0; reg < 8; ++reg) {
                const x86listing::GroupEntry& item = x86listing::kGroups[e.group][reg];
                if (Undefined(item.text) || (b == 0x01 && reg == 5)) continue;
                ModrmRule rule{0, reg};
                if (b == 0x00 || (b == 0x01 && (reg == 4 || reg == 6))) rule.mod = -1;
                if (b == 0xBA) rule.mod = -1;
                if (b == 0xAE && reg == 7) {
                    g.Add({0x0F, 0xAE, 0xF8}, ModrmRule{}, Compare::Text, false);
                    continue;
                }
                for (int i = 0; i < 6; ++i) g.Add(opcode, rule, Compare::Text, b != 0xBA);
                if (b == 0xBA) g.Add({0x67, 0x0F, 0xBA}, rule, Compare::Text, false);
            }
            continue;
        }
        if (e.pattern == Pattern::Amd3dNow) {
            for (int suffix = 0; suffix < 256; ++suffix) {
                if (Undefined(x86listing::kAmd3dNowNames[suffix])) continue;
                g.Add(opcode, ModrmRule{}, Compare::Text, true, suffix);
            }
            continue;
        }
        if (Undefined(e.text) && e.pattern != Pattern::MmShiftImm8 && e.pattern != Pattern::XmmMoveHalf) continue;
        ModrmRule rule{kMemoryOnly.count(b) ? 0 : kRegistersOnly.count(b) ? 3 : -1, -1};
        if (b >= 0x90 && b <= 0x9F) rule.reg = 0;
        if (b == 0xC7) rule.reg = 1;
        if (b == 0x20 || b == 0x22) rule.reg = static_cast<int>(std::vector<int>{0, 2, 3, 4}[g.Next() % 4]);
        if (e.pattern == Pattern::MmShiftImm8) {
            for (int reg : {2, 4, 6}) {
                if (b == 0x73 && reg == 4) continue;
                g.Add(opcode, ModrmRule{3, reg}, Compare::Text, true);
            }
            continue;
        }
        bool mmx = MmxOrSse(e.pattern);
        bool drop = mmx || b == 0x02 || b == 0x03 || b == 0xB2 || b == 0xB4 || b == 0xB5 || b == 0xC7;
        Compare compare = b == 0xC2 ? Compare::LengthOnly : Compare::Text;
        for (int i = 0; i < 6; ++i) g.Add(opcode, rule, compare, drop);
        if (!mmx && e.pattern != Pattern::None) {
            g.Add({0x67, 0x0F, static_cast<std::uint8_t>(b)}, rule, compare, drop);
            if (b != 0xC7) g.Add({0x66, 0x0F, static_cast<std::uint8_t>(b)}, rule, Compare::LengthOnly, drop);
        }
    }
    g.Add({0xF3, 0x0F, 0xB8}, ModrmRule{}, Compare::Text, false);
}

// ---- llvm-mc ----

struct LlvmLine {
    std::size_t length = 0;  // 0: rejected
    std::string text;
};

std::string Trim(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// llvm's lines by their offset: the bytes assembled into an object by llvm-mc and disassembled
// by llvm-objdump, which shows each instruction's own bytes.
std::map<std::size_t, LlvmLine> RunLlvm(const std::vector<std::uint8_t>& stream, std::string& error) {
    const std::string dir = ::testing::TempDir();
    const std::string source = dir + "listing_llvm.s", object = dir + "listing_llvm.o", out = dir + "listing_llvm.txt";
    {
        std::ofstream f(source);
        char hex[8];
        for (std::size_t i = 0; i < stream.size(); ++i) {
            if (i % 16 == 0) f << (i ? "\n.byte " : ".byte ");
            std::snprintf(hex, sizeof hex, "%s0x%02x", i % 16 ? "," : "", stream[i]);
            f << hex;
        }
        f << "\n";
    }
    std::map<std::size_t, LlvmLine> lines;
    const std::string assemble =
        std::string(X86_LISTING_LLVM_MC) + " -triple=i386 -filetype=obj " + source + " -o " + object + " 2>&1";
    const std::string disassemble = std::string(X86_LISTING_LLVM_OBJDUMP) + " -d -M intel " + object + " > " + out;
    if (std::system(assemble.c_str()) != 0 || std::system(disassemble.c_str()) != 0) {
        error = "llvm-mc or llvm-objdump failed";
    } else {
        std::ifstream f(out);
        std::string line;
        while (std::getline(f, line)) {
            std::size_t colon = line.find(':'), tab = line.find('\t');
            if (colon == std::string::npos || tab == std::string::npos || tab < colon) continue;
            std::string address = Trim(line.substr(0, colon));
            if (address.empty() || address.find_first_not_of("0123456789abcdef") != std::string::npos) continue;
            LlvmLine l;
            std::stringstream bytes(line.substr(colon + 1, tab - colon - 1));
            std::string b;
            while (bytes >> b) ++l.length;
            l.text = Trim(line.substr(tab + 1));
            if (l.text == "<unknown>") l.length = 0;
            lines[std::strtoul(address.c_str(), nullptr, 16)] = l;
        }
    }
    std::remove(source.c_str());
    std::remove(object.c_str());
    std::remove(out.c_str());
    return lines;
}

// ---- normalisation ----

bool ParseNumber(const std::string& s, long long& v) {
    if (s.empty()) return false;
    std::size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i >= s.size()) return false;
    for (std::size_t k = i; k < s.size(); ++k)
        if (s[k] < '0' || s[k] > '9') return false;
    v = std::strtoll(s.c_str(), nullptr, 10);
    return true;
}

bool SameNumber(long long a, long long b) {
    if (a == b) return true;
    for (int bits : {8, 16, 32}) {
        long long m = 1LL << bits;
        if (a < 0 && a >= -m / 2 && b == a + m) return true;
        if (b < 0 && b >= -m / 2 && a == b + m) return true;
    }
    return false;
}

struct Operand {
    std::string keyword;  // memory: the size keyword
    std::string segment;
    std::vector<std::string> terms;  // memory: address terms, signed; other: the one text
    bool memory = false;
};

Operand ParseOperand(std::string s, bool dropKeyword) {
    Operand o;
    std::size_t open = s.find('[');
    if (open == std::string::npos) {
        o.terms.push_back(s);
        return o;
    }
    o.memory = true;
    std::string head = s.substr(0, open);
    std::size_t ptr = head.find("ptr");
    if (ptr != std::string::npos) {
        o.keyword = head.substr(0, ptr);
        head = head.substr(ptr + 3);
    }
    if (dropKeyword) o.keyword.clear();
    if (head.size() >= 3 && head.back() == ':') o.segment = head.substr(head.size() - 3, 2);
    std::string inner = s.substr(open + 1, s.find(']') - open - 1);
    std::string term;
    auto flush = [&] {
        long long v;
        // llvm-mc names a SIB byte's absent index eiz.
        bool eiz = term.size() >= 3 && term.compare(term.size() - 3, 3, "eiz") == 0;
        if (!term.empty() && !eiz && !(ParseNumber(term, v) && v == 0)) o.terms.push_back(term);
        term.clear();
    };
    for (char c : inner) {
        if (c == '+' || c == '-') {
            flush();
            if (c == '-') term = "-";
        } else {
            term += c;
        }
    }
    flush();
    return o;
}

bool SameTerm(const std::string& a, const std::string& b) {
    long long x, y;
    if (ParseNumber(a, x) && ParseNumber(b, y)) return SameNumber(x, y);
    return a == b;
}

bool SameOperand(const Operand& a, const Operand& b) {
    if (a.memory != b.memory || a.keyword != b.keyword || a.segment != b.segment || a.terms.size() != b.terms.size())
        return false;
    std::vector<bool> used(b.terms.size());
    for (const std::string& t : a.terms) {
        bool found = false;
        for (std::size_t i = 0; i < b.terms.size() && !found; ++i)
            if (!used[i] && SameTerm(t, b.terms[i])) used[i] = found = true;
        if (!found) return false;
    }
    return true;
}

struct Normal {
    std::string mnemonic;
    std::vector<Operand> operands;
};

Normal Split(const std::string& text, bool dropKeywords) {
    Normal n;
    std::string t = Trim(text);
    std::size_t gap = t.find_first_of(" \t");
    n.mnemonic = t.substr(0, gap);
    std::string rest = gap == std::string::npos ? "" : t.substr(gap);
    std::string compact;
    for (char c : rest)
        if (c != ' ' && c != '\t') compact += c;
    std::stringstream ss(compact);
    std::string op;
    while (std::getline(ss, op, ','))
        if (!op.empty()) n.operands.push_back(ParseOperand(op, dropKeywords));
    return n;
}

Normal OurNormal(const Instance& in) {
    std::string t = in.text;
    bool operand16 = false;
    for (std::size_t k = 0; k < in.bytes.size() &&
                            (in.bytes[k] == 0x66 || in.bytes[k] == 0x67 || in.bytes[k] == 0x64 || in.bytes[k] == 0xF3);
         ++k)
        if (in.bytes[k] == 0x66) operand16 = !operand16;
    if (t.compare(0, 10, "call  far ") == 0) t = (operand16 ? "lcall     " : "call      ") + t.substr(10);
    if (t.compare(0, 10, "jmp far   ") == 0) t = (operand16 ? "ljmp      " : "jmp       ") + t.substr(10);
    if (t == "int       3") t = "int3";
    std::size_t rel = t.find("$+2");
    if (rel != std::string::npos) t = t.substr(0, rel) + t.substr(rel + (t[rel + 3] == '+' ? 4 : 3));
    Normal n = Split(t, in.dropKeywords);
    std::uint8_t op = in.bytes[0];
    std::size_t k = 0;
    bool address16 = false;
    while (op == 0x66 || op == 0x67 || op == 0x64 || op == 0xF3) {
        if (op == 0x67) address16 = true;
        op = in.bytes[++k];
    }
    static const std::pair<const char*, const char*> kAliases[] = {
        {"jnb", "jae"},      {"jnl", "jge"},      {"setnb", "setae"},    {"setnl", "setge"},  {"loopnz", "loopne"},
        {"loopz", "loope"},  {"pusha", "pushal"}, {"popa", "popal"},     {"pushf", "pushfd"}, {"popf", "popfd"},
        {"iret", "iretd"},   {"xlat", "xlatb"},   {"fstenv", "fnstenv"}, {"fsave", "fnsave"}, {"fstcw", "fnstcw"},
        {"finit", "fninit"}, {"fclex", "fnclex"}, {"sgdt", "sgdtd"},     {"sidt", "sidtd"},   {"lgdt", "lgdtd"},
        {"lidt", "lidtd"},
    };
    static const std::pair<const char*, const char*> kWordAliases[] = {{"pusha", "pushaw"}, {"popa", "popaw"}};
    static const std::set<std::string> kSizedByLlvm = {"pusha", "popa", "pushf", "popf", "iret"};
    if (operand16) {
        for (const auto& [ours, theirs] : kWordAliases)
            if (n.mnemonic == ours) n.mnemonic = theirs;
    } else {
        for (const auto& [ours, theirs] : kAliases)
            if (n.mnemonic == ours) n.mnemonic = theirs;
    }
    if (operand16 && kSizedByLlvm.count(n.mnemonic) == 0)
        for (const auto& [ours, theirs] : kAliases)
            if (n.mnemonic == ours) n.mnemonic = theirs;
    if (n.mnemonic == "jcxz" && !address16) n.mnemonic = "jecxz";
    if (op == 0x9A || op == 0xEA) {
        n.mnemonic = op == 0x9A ? "lcall" : "ljmp";
        std::string sel = n.operands[0].terms[0];
        std::size_t colon = sel.find(':');
        n.operands = {Operand{"", "", {sel.substr(0, colon)}, false}, Operand{"", "", {sel.substr(colon + 1)}, false}};
    }
    if (!operand16 && (op == 0xE5 || op == 0xE7 || op == 0xED || op == 0xEF))
        for (Operand& o : n.operands)
            if (!o.memory && o.terms[0] == "ax") o.terms[0] = "eax";
    if (op >= 0x91 && op <= 0x97) std::swap(n.operands[0], n.operands[1]);
    // llvm-objdump writes xchg of two registers the other way round, and a shift by one without the 1.
    if ((op == 0x86 || op == 0x87) && !n.operands[0].memory) std::swap(n.operands[0], n.operands[1]);
    if ((op == 0xD0 || op == 0xD1) && !n.operands.empty()) n.operands.pop_back();
    return n;
}

// The opcode after the prefixes, and whether it is a relative branch.
std::size_t OpcodeAt(const Instance& in) {
    std::size_t k = 0;
    while (k + 1 < in.bytes.size() &&
           (in.bytes[k] == 0x66 || in.bytes[k] == 0x67 || in.bytes[k] == 0x64 || in.bytes[k] == 0xF3))
        ++k;
    return k;
}

bool RelativeBranch(const Instance& in) {
    std::size_t k = OpcodeAt(in);
    std::uint8_t op = in.bytes[k];
    if (op == 0x0F) return k + 1 < in.bytes.size() && (in.bytes[k + 1] & 0xF0) == 0x80;
    return (op >= 0x70 && op <= 0x7F) || (op >= 0xE0 && op <= 0xE3) || op == 0xE8 || op == 0xE9 || op == 0xEB;
}

Normal LlvmNormal(const std::string& full, const Instance& in) {
    // llvm-objdump's comments after "#" say what the instruction does.
    const std::string raw = full.substr(0, full.find('#'));
    // llvm-objdump writes a branch's target as an address with its symbol, and some values in hexadecimal.
    std::string text;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '<') {
            i = raw.find('>', i);
            if (i == std::string::npos) break;
            continue;
        }
        if (raw.compare(i, 2, "0x") == 0) {
            std::size_t end = i + 2;
            while (end < raw.size() && std::isxdigit(static_cast<unsigned char>(raw[end]))) ++end;
            long long v = std::strtoll(raw.substr(i + 2, end - i - 2).c_str(), nullptr, 16);
            if (RelativeBranch(in)) v -= static_cast<long long>(in.offset + in.bytes.size());
            text += std::to_string(v);
            i = end - 1;
            continue;
        }
        text += raw[i];
    }
    Normal n = Split(text, in.dropKeywords);
    static const char* const kStrings[] = {"movs", "cmps", "stos", "lods", "scas", "ins", "outs"};
    for (const char* s : kStrings)
        if (n.mnemonic.compare(0, std::strlen(s), s) == 0 && n.mnemonic.size() == std::strlen(s) + 1 &&
            std::strchr("bwd", n.mnemonic.back()))
            n.operands.clear();
    if (n.mnemonic == "rep" || n.mnemonic == "repne") n.operands.clear();
    std::uint8_t op = in.bytes[0] == 0x67 || in.bytes[0] == 0x64 ? in.bytes[1] : in.bytes[0];
    // Segment register moves: the listing names the 16-bit register.
    if (op == 0x8C || op == 0x8E)
        for (Operand& o : n.operands)
            if (!o.memory && o.terms[0].size() == 3 && o.terms[0][0] == 'e') o.terms[0] = o.terms[0].substr(1);
    return n;
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string s;
    char b[4];
    for (std::uint8_t x : bytes) {
        std::snprintf(b, sizeof b, "%02X ", x);
        s += b;
    }
    return s;
}

// The system-table rows and lar, lsl and lmsw name their 16-bit register by the operand size here.
void DropWideRegisters(Normal& n) {
    for (Operand& o : n.operands)
        if (!o.memory && o.terms[0].size() == 3 && o.terms[0][0] == 'e') o.terms[0] = o.terms[0].substr(1);
}

bool SameText(const Instance& in, const std::string& llvmText) {
    Normal ours = OurNormal(in);
    Normal theirs = LlvmNormal(llvmText, in);
    std::size_t k = OpcodeAt(in);
    if (in.bytes[k] == 0x0F && k + 2 < in.bytes.size() &&
        (in.bytes[k + 1] == 0x00 || in.bytes[k + 1] == 0x02 || in.bytes[k + 1] == 0x03 ||
         (in.bytes[k + 1] == 0x01 && ((in.bytes[k + 2] >> 3) & 7) == 6))) {
        DropWideRegisters(ours);
        DropWideRegisters(theirs);
    }
    // llvm-mc writes a repeat prefix as its own word.
    if (theirs.mnemonic == "rep") {
        std::string t = Trim(llvmText).substr(3);
        theirs = LlvmNormal(Trim(t), in);
        if (ours.mnemonic != "rep") return false;
        ours = Split(in.text.substr(6), in.dropKeywords);
    }
    if (ours.mnemonic != theirs.mnemonic || ours.operands.size() != theirs.operands.size()) return false;
    for (std::size_t i = 0; i < ours.operands.size(); ++i)
        if (!SameOperand(ours.operands[i], theirs.operands[i])) return false;
    return true;
}

TEST(LlvmDifferential, EveryDefinedRowHasLlvmsLengthAndText) {
    if (!std::getenv("PATH")) SKIP_OR_FAIL_MISSING("a PATH to run llvm-mc");
    Generator g(20260231);
    OneByteRows(g);
    TwoByteRows(g);
    ASSERT_GT(g.instances.size(), 1000u);
    std::vector<std::uint8_t> stream;
    for (const Instance& in : g.instances) stream.insert(stream.end(), in.bytes.begin(), in.bytes.end());
    std::string error;
    std::map<std::size_t, LlvmLine> lines = RunLlvm(stream, error);
    ASSERT_TRUE(error.empty()) << error;
    std::size_t at = 0;
    int lengthFailures = 0, textFailures = 0;
    for (Instance& in : g.instances) {
        const std::size_t start = at;
        at += in.bytes.size();
        auto it = lines.find(start);
        if (it == lines.end() || it->second.length != in.bytes.size()) {
            if (++lengthFailures <= 60)
                ADD_FAILURE() << Hex(in.bytes) << "\n  listing: " << in.text << "\n  llvm: "
                              << (it == lines.end() ? std::string("(inside another instruction)")
                                  : it->second.length == 0
                                      ? std::string("(rejected)")
                                      : std::to_string(it->second.length) + " bytes: " + it->second.text);
            continue;
        }
        in.offset = start;
        if (in.compare == Compare::Text && !SameText(in, it->second.text) && ++textFailures <= 60)
            ADD_FAILURE() << Hex(in.bytes) << "\n  listing: " << in.text << "\n  llvm: " << it->second.text;
    }
    EXPECT_EQ(lengthFailures, 0);
    EXPECT_EQ(textFailures, 0);
}

}  // namespace
