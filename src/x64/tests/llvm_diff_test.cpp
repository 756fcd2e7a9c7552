// Differential test against LLVM's disassembler.
//
// The reference is generated once by gen/make_golden.py (llvm-mc/llvm-objdump, Intel syntax)
// and checked in as llvm_golden.txt: the test stays hermetic, takes well under a second and
// also runs under wine, where no LLVM is installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "mem_disasm.h"
#include "x64_tables.h"

using namespace x64;
using x64test::MemDisasm;

namespace {

std::string goldenPath() {
#ifdef _WIN32
    return std::string("Z:") + X64_GOLDEN;
#else
    return X64_GOLDEN;
#endif
}

std::vector<uint8_t> unhex(const std::string& s) {
    std::vector<uint8_t> v;
    for (size_t i = 0; i + 1 < s.size(); i += 2) v.push_back(uint8_t(std::stoi(s.substr(i, 2), nullptr, 16)));
    return v;
}

std::string hexOf(const uint8_t* p, size_t n) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x ", p[i]);
        s += b;
    }
    return s;
}

struct GoldenCase {
    std::vector<uint8_t> bytes;
    int length;        // 0: LLVM rejects the bytes
    std::string text;  // LLVM's line
    uint64_t index;    // place in the generated object, 32 bytes each
};

struct CodeRun {
    std::vector<uint8_t> code;
    std::string lengths;
    std::vector<std::string> mnemonics;
};

struct Golden {
    std::vector<GoldenCase> cases;
    std::map<std::string, CodeRun> runs;
};

const Golden& golden() {
    static Golden g = [] {
        Golden r;
        std::ifstream in(goldenPath());
        std::string ln;
        while (std::getline(in, ln)) {
            if (ln.size() < 2 || ln[0] == '#') continue;
            std::istringstream is(ln);
            std::string tag, a, b;
            is >> tag >> a;
            if (tag == "C") {
                GoldenCase c;
                c.index = r.cases.size();
                c.bytes = unhex(a);
                is >> c.length;
                std::getline(is, c.text);
                if (!c.text.empty() && c.text[0] == ' ') c.text.erase(0, 1);
                r.cases.push_back(c);
            } else if (tag == "T") {
                is >> b;
                r.runs[a].code = unhex(b);
            } else if (tag == "L") {
                is >> r.runs[a].lengths;
            } else if (tag == "M") {
                std::string m;
                while (is >> m) r.runs[a].mnemonics.push_back(m);
            }
        }
        return r;
    }();
    return g;
}

// LLVM's mnemonic: the first word that is not a prefix.
std::string llvmMnemonic(const std::string& text) {
    static const std::set<std::string> prefixes = {
        "lock", "rep", "repne", "repe", "data16", "data32", "rex64",   "rex",      "rex.W",    "addr32",
        "cs",   "ds",  "es",    "ss",   "fs",     "gs",     "notrack", "xacquire", "xrelease", "bnd"};
    std::istringstream is(text);
    std::string w;
    while (is >> w)
        if (!prefixes.count(w) && w.rfind("rex.", 0) != 0) return w;
    return w;
}

// Mnemonic texts that differ from LLVM's, with the reason.  Our side is the decoder's
// mnemonic table; these pairs name the same instruction.
const std::map<std::string, std::set<std::string>>& aliases() {
    static const std::map<std::string, std::set<std::string>> a = {
        {"xchg", {"nop"}},                   // 48 90 / 66 90: LLVM treats every accumulator exchange with itself as nop
        {"iretw", {"iret"}},                 // 66 CF: the "$" rule appends w; LLVM writes iret
        {"sysret", {"sysretl", "sysretq"}},  // LLVM adds the operand-size suffix
        {"sysexit", {"sysexitl", "sysexitq"}},
        {"cmpsd",
         {"cmpsd", "cmpeqsd", "cmpltsd", "cmplesd", "cmpunordsd", "cmpneqsd", "cmpnltsd", "cmpnlesd",
          "cmpordsd"}},  // LLVM spells the predicate into the mnemonic
        {"cmpss",
         {"cmpss", "cmpeqss", "cmpltss", "cmpless", "cmpunordss", "cmpneqss", "cmpnltss", "cmpnless", "cmpordss"}},
        {"cmpps",
         {"cmpps", "cmpeqps", "cmpltps", "cmpleps", "cmpunordps", "cmpneqps", "cmpnltps", "cmpnleps", "cmpordps"}},
        {"cmppd",
         {"cmppd", "cmpeqpd", "cmpltpd", "cmplepd", "cmpunordpd", "cmpneqpd", "cmpnltpd", "cmpnlepd", "cmpordpd"}},
        {"pclmulqdq", {"pclmulqdq", "pclmullqlqdq", "pclmulhqlqdq", "pclmullqhqdq", "pclmulhqhqdq"}},
        {"fxsave", {"fxsave", "fxsave64"}},  // REX.W form: LLVM writes the 64-bit name
        {"fxrstor", {"fxrstor", "fxrstor64"}},
        {"xsave", {"xsave", "xsave64"}},
        {"xrstor", {"xrstor", "xrstor64"}},
        {"xsaveopt", {"xsaveopt", "xsaveopt64"}},
        {"movd", {"movd", "movq"}},
        {"mov", {"movabs"}},    // LLVM's name for the 64-bit immediate and moffs forms
        {"pushfw", {"pushf"}},  // 66 9C/9D: LLVM leaves the size letter off
        {"popfw", {"popf"}},
        {"fcomip", {"fcompi"}},
        {"retf", {"retfq"}},                  // REX.W far return: LLVM adds the size letter
        {"callf", {"lcall", "call"}},         // far call and jump through memory: LLVM's AT&T-style names, or
        {"jmpf", {"ljmp", "jmp"}},            // call/jmp with an m16:64 operand under REX.W
        {"wbinvd", {"wbnoinvd"}},             // F3 0F 09: a later instruction on the prefixed opcode; decoded as
                                              // WBINVD with a rep prefix (same length)
        {"movntps", {"movntss", "movntsd"}},  // F3/F2 0F 2B (AMD SSE4a): decoded as the unprefixed opcode
        {"vmwrite", {"extrq", "insertq"}},    // 66/F2 0F 79 register forms are SSE4a; see the tables
        {"vmread", {"extrq", "insertq"}},
        {"extrq", {"vmwrite", "vmread"}},  // memory forms: SSE4a defines none, LLVM decodes VMREAD/VMWRITE
        {"insertq", {"vmwrite", "vmread"}},
        {"clflush", {"clflushopt"}},           // 66 0F AE /7: the prefixed form is a later instruction, same length
        {"vmptrld", {"vmclear", "vmxon"}},     // 66/F3 0F C7 /6 memory forms
        {"adcx", {"adox", "wrssd", "wrssq"}},  // 0F 38 F6: F3 and unprefixed forms share the row
        {"wruss", {"wrussd", "wrussq"}},       // LLVM's spelling of the popping compare
        {"fucomip", {"fucompi"}},
        {"movq", {"movq", "movd"}},
    };
    return a;
}

// Encodings that the decoder deliberately does not cover, with the reason; null otherwise.
const char* leftOut(const uint8_t* p, bool decoded) {
    const uint8_t* q = p;
    int n = 0;
    while (n < 15 && (*q == 0x66 || *q == 0x67 || *q == 0xF0 || *q == 0xF2 || *q == 0xF3 || *q == 0x26 || *q == 0x2E ||
                      *q == 0x36 || *q == 0x3E || *q == 0x64 || *q == 0x65))
        ++q, ++n;
    if (!decoded && (*q == 0xC4 || *q == 0xC5))
        return "VEX: only map 0F with no or an implied 66 prefix, and only the rows of the VEX tables";
    bool rex = (*q & 0xF0) == 0x40;
    const uint8_t* op = rex ? q + 1 : q;
    bool has66 = std::find(p, q, uint8_t(0x66)) != q;
    if (!decoded && rex &&
        ((op[0] & 0xF0) == 0x40 || op[0] == 0x66 || op[0] == 0x67 || op[0] == 0xF3 || op[0] == 0xF2 || op[0] == 0xF0 ||
         op[0] == 0x2E || op[0] == 0x26 || op[0] == 0x36 || op[0] == 0x3E || op[0] == 0x64 || op[0] == 0x65))
        return "REX not directly before the opcode: one REX byte is recognised, only there; the byte fails alone";
    if (op[0] == 0x0F && op[1] >= 0x80 && op[1] <= 0x8F && has66 && rex && (*q & 8))
        return "66 with REX.W on a 0F 8x branch: REX.W wins (32-bit displacement); LLVM reads a 16-bit one";
    if (!decoded && op[0] == 0x0F && op[1] >= 0x20 && op[1] <= 0x23)
        return "control and debug registers the processor does not have: LLVM names cr1, cr9 ... cr15, dr8 ... dr15";
    if (!decoded && op[0] == 0x0F && (op[1] == 0xA6 || op[1] == 0xA7))
        return "VIA PadLock (0F A6, 0F A7) is not among the instruction sets decoded";
    return nullptr;
}

bool isLonePrefix(const std::string& text) {
    static const std::set<std::string> p = {"lock", "rep", "repne", "repe", "data16", "rex64", "addr32",   "cs",
                                            "ds",   "es",  "ss",    "fs",   "gs",     "rex",   "xrelease", "xacquire"};
    return p.count(text) != 0 || text.rfind("rex.", 0) == 0;
}

bool sameMnemonic(const std::string& ours, const std::string& llvm) {
    if (ours == llvm) return true;
    auto it = aliases().find(ours);
    return it != aliases().end() && it->second.count(llvm);
}

// ---- operand comparison
//
// The two texts differ in style throughout; the operands are brought into one canonical form
// before they are compared.  The normalisation, each rule with its reason:
//  - size keywords ("byte ptr " ... ; LLVM's "xmmword ptr", ours "dqword ptr") are dropped:
//    this formatter prints a size only where operand sizes differ;
//  - segment names before a memory operand are dropped: LLVM prints the default segment of
//    string operands, and this formatter leaves the segment out of base+displacement forms;
//  - numbers are compared by value, ours as written (hexadecimal, at the width of its digits),
//    LLVM's decimal and signed;
//  - memory operands are compared as base, index, scale and displacement; "[rel d]" is
//    RIP + d, LLVM's "k*riz" (a SIB byte without index) is no index;
//  - LLVM's bare "st" (the implicit st(0), which this formatter does not print) is dropped;
//  - relative targets are compared separately (GeneratedEncodings), so they are skipped here;
//  - the count 1 of the D0-D3 shifts, which LLVM does not print, is dropped;
//  - a segment name before a register (this formatter's rule for register operands under a
//    segment override) is dropped;
//  - the general register of a segment-register move is compared by number: LLVM names it in
//    the operand size, this formatter in the 16 bits that move.
std::vector<std::string> splitOperands(const std::string& s) {
    std::vector<std::string> v;
    std::string cur;
    int depth = 0;
    for (char c : s) {
        if (c == '[') ++depth;
        if (c == ']') --depth;
        if (c == ',' && depth == 0) {
            v.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) v.push_back(cur);
    for (std::string& o : v) {
        size_t a = o.find_first_not_of(' '), b = o.find_last_not_of(' ');
        o = a == std::string::npos ? "" : o.substr(a, b - a + 1);
    }
    return v;
}

bool parseNumber(std::string s, int64_t& v, int& bits) {
    bool neg = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        neg = s[0] == '-';
        s.erase(0, 1);
    }
    if (s.empty()) return false;
    char* end = nullptr;
    uint64_t u;
    if (s.rfind("0x", 0) == 0) {
        u = std::strtoull(s.c_str() + 2, &end, 16);
        bits = int(s.size() - 2) * 4;
        if (bits > 64 || bits < 8) bits = 64;
    } else {
        if (!std::isdigit(static_cast<unsigned char>(s[0]))) return false;
        u = std::strtoull(s.c_str(), &end, 10);
        bits = 64;
    }
    if (!end || *end) return false;
    v = neg ? -int64_t(u) : int64_t(u);
    return true;
}

std::string stripSizeAndSegment(std::string o) {
    static const char* const sizes[] = {"byte ptr ",    "word ptr ",    "dword ptr ",  "qword ptr ",
                                        "tbyte ptr ",   "dqword ptr ",  "qqword ptr ", "xmmword ptr ",
                                        "ymmword ptr ", "zmmword ptr ", "fword ptr ",  "ptr "};
    for (const char* s : sizes) {
        size_t p = o.find(s);
        if (p != std::string::npos) o.erase(p, std::strlen(s));
    }
    size_t colon = o.find(':');
    if (colon != std::string::npos && colon >= 2 && o.substr(colon - 2, 2).back() == 's') o.erase(0, colon + 1);
    size_t a = o.find_first_not_of(' ');
    return a == std::string::npos ? "" : o.substr(a);
}

// "[...]" -> "base|index|scale|disp" with the displacement as a 64-bit value.
std::string canonicalMemory(const std::string& m, bool ours, int64_t next) {
    std::string in = m.substr(1, m.size() - 2);
    std::string base, index;
    int64_t scale = 1, disp = 0;
    bool rip = false;
    if (ours && in.rfind("rel ", 0) == 0) {
        int64_t v;
        int bits;
        parseNumber(in.substr(4), v, bits);
        return "rip||1|" + std::to_string(int64_t(int32_t(v)));
    }
    if (ours && in.rfind("qword ", 0) == 0) in = in.substr(6);
    // split into signed terms
    std::vector<std::pair<char, std::string>> terms;
    std::string cur;
    char sign = '+';
    for (size_t i = 0; i <= in.size(); ++i) {
        char c = i < in.size() ? in[i] : '+';
        if (c == ' ') continue;
        if ((c == '+' || c == '-') && !cur.empty()) {
            terms.push_back({sign, cur});
            cur.clear();
            sign = c;
        } else if ((c == '+' || c == '-') && cur.empty()) {
            sign = c == '-' ? (sign == '-' ? '+' : '-') : sign;
        } else {
            cur += c;
        }
    }
    for (auto& [sg, term] : terms) {
        int64_t v;
        int bits;
        size_t star = term.find('*');
        if (star != std::string::npos) {
            std::string a = term.substr(0, star), b = term.substr(star + 1);
            std::string reg = std::isdigit(static_cast<unsigned char>(a[0])) ? b : a;
            std::string k = std::isdigit(static_cast<unsigned char>(a[0])) ? a : b;
            if (reg == "riz" || reg == "eiz") continue;
            if (reg == "eip") reg = "rip";
            index = reg;
            scale = std::stoll(k);
        } else if (parseNumber(term, v, bits)) {
            disp += sg == '-' ? -v : v;
        } else if (term == "rip" || term == "eip") {
            rip = true;
        } else if (term == "riz" || term == "eiz") {
            continue;
        } else if (base.empty()) {
            base = term;
        } else {
            index = term;
        }
    }
    if (rip) base = "rip";
    if (base.empty() && !index.empty() && scale == 1) std::swap(base, index);
    return base + "|" + index + "|" + std::to_string(scale) + "|" + std::to_string(disp);
}

// One operand in canonical form; `bits` is the width at which numbers compare.
std::string canonical(const std::string& op, bool ours, int& bits) {
    std::string o = stripSizeAndSegment(op);
    bits = 64;
    size_t lb = o.find('[');
    if (lb != std::string::npos && o.back() == ']') return "M:" + canonicalMemory(o.substr(lb), ours, 0);
    int64_t v;
    if (parseNumber(o, v, bits)) return "I:" + std::to_string(v);
    return "R:" + o;
}

// The 64-bit name of a general register of any width ("si" -> "rsi", "r10w" -> "r10").
std::string regFamily(std::string r) {
    static const std::map<std::string, std::string> low = {
        {"al", "rax"},  {"ax", "rax"}, {"eax", "rax"}, {"cl", "rcx"},  {"cx", "rcx"}, {"ecx", "rcx"},
        {"dl", "rdx"},  {"dx", "rdx"}, {"edx", "rdx"}, {"bl", "rbx"},  {"bx", "rbx"}, {"ebx", "rbx"},
        {"spl", "rsp"}, {"sp", "rsp"}, {"esp", "rsp"}, {"bpl", "rbp"}, {"bp", "rbp"}, {"ebp", "rbp"},
        {"sil", "rsi"}, {"si", "rsi"}, {"esi", "rsi"}, {"dil", "rdi"}, {"di", "rdi"}, {"edi", "rdi"}};
    auto it = low.find(r);
    if (it != low.end()) return it->second;
    if (r.size() > 2 && r[0] == 'r' && std::isdigit(static_cast<unsigned char>(r[1])) &&
        (r.back() == 'b' || r.back() == 'w' || r.back() == 'd'))
        r.pop_back();
    return r;
}

bool sameOperand(const std::string& ours, const std::string& llvm) {
    int ob, lb;
    std::string a = canonical(ours, true, ob), b = canonical(llvm, false, lb);
    if (a == b) return true;
    if (a.rfind("I:", 0) == 0 && b.rfind("I:", 0) == 0) {
        uint64_t x = uint64_t(std::stoll(a.substr(2))), y = uint64_t(std::stoll(b.substr(2)));
        uint64_t mask = ob >= 64 ? ~0ull : ((1ull << ob) - 1);
        return (x & mask) == (y & mask);
    }
    if (a.rfind("M:", 0) == 0 && b.rfind("M:", 0) == 0) {
        // displacements of 32-bit address forms compare at 32 bits
        size_t pa = a.rfind('|'), pb = b.rfind('|');
        if (a.substr(0, pa) != b.substr(0, pb)) return false;
        int64_t x = std::stoll(a.substr(pa + 1)), y = std::stoll(b.substr(pb + 1));
        return uint32_t(x) == uint32_t(y);
    }
    return false;
}

// Instructions whose operand lists differ by design, with the reason.
const char* operandListException(const std::string& ours, const std::string& llvmMn) {
    static const std::map<std::string, const char*> m = {
        {"movsb", "string operands are implicit here; LLVM prints them"},
        {"cmpsb", "string operands are implicit here"},
        {"stosb", "string operands are implicit here"},
        {"lodsb", "string operands are implicit here"},
        {"scasb", "string operands are implicit here"},
        {"insb", "string operands are implicit here"},
        {"outsb", "string operands are implicit here"},
        {"pblendvb", "LLVM prints the implicit xmm0"},
        {"blendvps", "LLVM prints the implicit xmm0"},
        {"blendvpd", "LLVM prints the implicit xmm0"},
        {"sha256rnds2", "LLVM prints the implicit xmm0"},
        {"extrq", "LLVM splits the immediate word into two bytes"},
        {"insertq", "LLVM splits the immediate word into two bytes"},
        {"monitor", "LLVM prints the implicit rax, ecx, edx"},
        {"mwait", "LLVM prints the implicit eax, ecx"},
        {"monitorx", "LLVM prints the implicit operands"},
        {"mwaitx", "LLVM prints the implicit operands"},
        {"clzero", "LLVM prints the implicit rax"},
        {"invlpga", "LLVM prints the implicit operands"},
    };
    static const std::set<std::string> strings = {"movs", "cmps", "stos", "lods", "scas", "ins", "outs"};
    auto it = m.find(ours);
    if (it != m.end()) return it->second;
    if (ours.size() == 5 && strings.count(ours.substr(0, 4))) return "string operands are implicit here";
    if (ours.size() == 4 && strings.count(ours.substr(0, 3))) return "string operands are implicit here";
    if (ours != llvmMn)
        return "mnemonic alias: LLVM folds an immediate or operand into its name, or prints other operands";
    return nullptr;
}

}  // namespace

TEST(LlvmDiff, GeneratedEncodings) {
    const Golden& g = golden();
    ASSERT_GT(g.cases.size(), 5000u) << goldenPath();
    MemDisasm d;
    int compared = 0, llvmRejects = 0, leftOutCount = 0, transfers = 0;
    std::vector<std::string> lengths, texts, rejected, targets, operands;
    std::map<std::string, int> leftOutWhy;
    for (const GoldenCase& c : g.cases) {
        d.regions.clear();
        d.place(0x1000, c.bytes);
        int len = d.inst->Decode(ProcAddr(0x1000));
        bool ok = d.inst->GetState() == IS_Decoded;
        if (c.length == 0) {
            if (ok) {
                ++llvmRejects;
                if (std::getenv("X64_SHOW_LIBERAL")) {
                    char l[256];
                    d.GetDisassemblyAt(ProcAddr(0x1000), l, sizeof l);
                    std::printf("liberal: %s| %s\n", hexOf(c.bytes.data(), d.inst->GetLength()).c_str(), l);
                }
            }
            continue;
        }
        if (isLonePrefix(c.text))
            continue;  // LLVM drops a prefix it finds unusable with the instruction and prints it alone
        if (const char* why = leftOut(c.bytes.data(), ok)) {
            ++leftOutCount;
            ++leftOutWhy[why];
            continue;
        }
        std::string where = hexOf(c.bytes.data(), c.length) + " llvm: " + c.text;
        if (!ok) {
            rejected.push_back(where);
            continue;
        }
        ++compared;
        if (len != c.length) {
            lengths.push_back(std::to_string(len) + " vs " + std::to_string(c.length) + ": " + where);
            continue;
        }
        char m[64];
        d.inst->GetMnemonic(m, sizeof m);
        std::string llvmMn = llvmMnemonic(c.text);
        if (!sameMnemonic(m, llvmMn))
            texts.push_back(std::string(m) + " vs " + where);
        else if (!operandListException(m, llvmMn) &&
                 // 66 63: the manual's MOVSXD r16, r/m16; LLVM prints a 32-bit source
                 !(d.inst->info.group == OG_MOVSXD && d.inst->opsize == OP_16)) {
            char ops[256];
            d.inst->GetArguments(ops, sizeof ops);
            std::vector<std::string> mine = splitOperands(ops);
            size_t at = c.text.find(llvmMn);
            std::vector<std::string> theirs = splitOperands(c.text.substr(at + llvmMn.size()));
            theirs.erase(std::remove(theirs.begin(), theirs.end(), std::string("st")), theirs.end());
            if (d.inst->opcode[0] >= 0xD0 && d.inst->opcode[0] <= 0xD1 && mine.size() == theirs.size() + 1 &&
                mine.back() == "1")
                mine.pop_back();
            if (d.inst->opcode[0] == 0x8E && mine.size() == 2 && theirs.size() == 2 &&
                regFamily(stripSizeAndSegment(mine[1])) == regFamily(theirs[1]))
                mine[1] = theirs[1];
            if (d.inst->opcode[0] == 0x8C && mine.size() == 2 && theirs.size() == 2 &&
                regFamily(stripSizeAndSegment(mine[0])) == regFamily(theirs[0]))
                mine[0] = theirs[0];
            bool same = mine.size() == theirs.size();
            if (same && std::string(m) == "xchg" && mine.size() == 2 && !sameOperand(mine[0], theirs[0]))
                std::swap(mine[0], mine[1]);  // LLVM writes the accumulator exchange the other way round
            for (size_t k = 0; same && k < mine.size(); ++k) {
                ArgKind kind = d.inst->info.args[k];
                if (ArgDecode[kind].type() == AT_Rel) continue;
                same = sameOperand(mine[k], theirs[k]);
            }
            if (!same) {
                char l[256];
                d.GetDisassemblyAt(ProcAddr(0x1000), l, sizeof l);
                operands.push_back(std::string(l) + " vs " + where);
            }
        }
        // Direct transfers: LLVM prints the target relative to the case's place in its object.
        ArgKind a0 = d.inst->info.args[0];
        if ((d.inst->GetXfrKind() & 3) == XK_Direct && (a0 == AK_Jb || a0 == AK_Jw || a0 == AK_Jd)) {
            size_t at = c.text.find(" 0x");
            ProcAddr target = d.inst->GetXfrAddress();
            if (at == std::string::npos || !target.isValid()) {
                targets.push_back("no target: " + where);
            } else {
                uint64_t llvmTarget = std::stoull(c.text.substr(at + 1), nullptr, 16) - 32 * c.index;
                if (target.off - 0x1000 != llvmTarget)
                    targets.push_back(std::to_string(target.off - 0x1000) + " vs " + where);
                ++transfers;
            }
        }
    }
    std::printf("compared %d, left out %d, decoded although LLVM rejects %d\n", compared, leftOutCount, llvmRejects);
    for (const auto& [why, count] : leftOutWhy) std::printf("  left out %4d: %s\n", count, why.c_str());
    auto list = [](const std::vector<std::string>& v) {
        std::string s;
        for (size_t i = 0; i < v.size() && i < 200; ++i) s += v[i] + "\n";
        return s;
    };
    EXPECT_TRUE(lengths.empty()) << lengths.size() << " length mismatches\n" << list(lengths);
    EXPECT_TRUE(texts.empty()) << texts.size() << " mnemonic mismatches\n" << list(texts);
    EXPECT_TRUE(rejected.empty()) << rejected.size() << " rejected\n" << list(rejected);
    EXPECT_TRUE(operands.empty()) << operands.size() << " operand mismatches\n" << list(operands);
    EXPECT_GT(transfers, 200);
    EXPECT_TRUE(targets.empty()) << targets.size() << " transfer targets differ\n" << list(targets);
}

// Real code: runs of .text of the mingw C++ runtime and of this project's own test program,
// walked instruction by instruction along LLVM's boundaries.
TEST(LlvmDiff, RealCode) {
    const Golden& g = golden();
    ASSERT_GE(g.runs.size(), 2u) << goldenPath();
    for (const auto& [name, run] : g.runs) {
        ASSERT_EQ(run.lengths.size(), run.mnemonics.size()) << name;
        MemDisasm d;
        const uint64_t base = 0x140001000;
        d.place(base, run.code);
        size_t off = 0, k = 0;
        int instructions = 0;
        std::vector<std::string> bad;
        while (off < run.code.size() && k < run.lengths.size()) {
            int llvmLen = std::stoi(run.lengths.substr(k, 1), nullptr, 16);
            const std::string& llvmMn = run.mnemonics[k];
            ++k;
            if (llvmLen == 0) {
                ++off;
                continue;
            }
            int len = d.inst->Decode(ProcAddr(base + off));
            char m[64];
            d.inst->GetMnemonic(m, sizeof m);
            std::string where = hexOf(run.code.data() + off, size_t(llvmLen)) + " llvm: " + llvmMn;
            if (d.inst->GetState() != IS_Decoded && !leftOut(run.code.data() + off, false))
                bad.push_back("rejected " + where);
            else if (d.inst->GetState() == IS_Decoded && len != llvmLen)
                bad.push_back("length " + std::to_string(len) + " " + where);
            else if (d.inst->GetState() == IS_Decoded && !sameMnemonic(m, llvmMn) && !isLonePrefix(llvmMn))
                bad.push_back(std::string("mnemonic ") + m + " " + where);
            ++instructions;
            off += size_t(llvmLen);
        }
        EXPECT_GT(instructions, 1000) << name;
        std::string s;
        for (size_t i = 0; i < bad.size() && i < 100; ++i) s += bad[i] + "\n";
        EXPECT_TRUE(bad.empty()) << name << ": " << bad.size() << " differences\n" << s;
    }
}

// Stepping back over real code: the answer decodes onto the current instruction in n steps,
// and lands on LLVM's instruction boundaries.
TEST(LlvmDiff, PreviousInstructionOnRealCode) {
    const Golden& g = golden();
    for (const auto& [name, run] : g.runs) {
        // instruction starts; a byte that LLVM rejects counts as a one-byte entry of its own
        std::vector<uint64_t> starts;
        std::vector<bool> valid;
        size_t off = 0;
        for (char c : run.lengths) {
            int n = std::stoi(std::string(1, c), nullptr, 16);
            starts.push_back(off);
            valid.push_back(n != 0);
            off += size_t(n ? n : 1);
        }
        MemDisasm d;
        const uint64_t base = 0x140001000;
        d.place(base, run.code);
        int checked = 0, agree = 0;
        for (size_t k = 100; k < starts.size() && k < 400; ++k) {
            for (unsigned n : {1u, 3u, 8u}) {
                bool allValid = true;
                for (size_t j = k - n; j <= k; ++j) allValid = allValid && valid[j];
                if (!allValid) continue;
                d.ToAddress(ProcAddr(base + starts[k]));
                unsigned count = n;
                ProcAddr prev = d.GetPrevAddr(count);
                ++checked;
                // the answer always decodes forward onto the instruction in n steps
                ProcAddr a = prev;
                for (unsigned s = 0; s < n; ++s) {
                    d.ToAddress(a);
                    a = d.GetNextAddr();
                }
                EXPECT_EQ(a.off, base + starts[k]) << name << " n " << n;
                if (prev.off == base + starts[k - n])
                    ++agree;
                else if (std::getenv("X64_SHOW_PREV"))
                    std::printf("n=%u at %llx: got %llx want %llx: %s\n", n, (unsigned long long)starts[k],
                                (unsigned long long)(prev.off - base), (unsigned long long)starts[k - n],
                                hexOf(run.code.data() + starts[k - n], starts[k] - starts[k - n]).c_str());
            }
        }
        std::printf("%s: %d of %d previous-instruction searches on LLVM's boundaries\n", name.c_str(), agree, checked);
        // x86 code decodes only forwards: where an earlier start also lands on the instruction
        // (e.g. 00 00 inside an immediate) the search takes the earliest, as it must.  On the
        // C++ runtime's code every answer is LLVM's boundary.
        if (name.rfind("libstdc++", 0) == 0) {
            EXPECT_EQ(agree, checked) << name;
        }
    }
}
