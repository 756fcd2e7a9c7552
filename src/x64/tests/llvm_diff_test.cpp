// Differential test against LLVM's disassembler.
//
// The reference is generated once by gen/make_golden.py (llvm-mc/llvm-objdump, Intel syntax)
// and checked in as llvm_golden.txt: the test stays hermetic, takes well under a second and
// also runs under wine, where no LLVM is installed.
#include <gtest/gtest.h>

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

using namespace x64;
using x64test::MemDisasm;

namespace {

std::string goldenPath()
{
#ifdef _WIN32
    return std::string("Z:") + X64_GOLDEN;
#else
    return X64_GOLDEN;
#endif
}

std::vector<uint8_t> unhex(const std::string& s)
{
    std::vector<uint8_t> v;
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        v.push_back(uint8_t(std::stoi(s.substr(i, 2), nullptr, 16)));
    return v;
}

std::string hexOf(const uint8_t* p, size_t n)
{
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

const Golden& golden()
{
    static Golden g = [] {
        Golden r;
        std::ifstream in(goldenPath());
        std::string ln;
        while (std::getline(in, ln)) {
            if (ln.size() < 2 || ln[0] == '#')
                continue;
            std::istringstream is(ln);
            std::string tag, a, b;
            is >> tag >> a;
            if (tag == "C") {
                GoldenCase c;
                c.index = r.cases.size();
                c.bytes = unhex(a);
                is >> c.length;
                std::getline(is, c.text);
                if (!c.text.empty() && c.text[0] == ' ')
                    c.text.erase(0, 1);
                r.cases.push_back(c);
            } else if (tag == "T") {
                is >> b;
                r.runs[a].code = unhex(b);
            } else if (tag == "L") {
                is >> r.runs[a].lengths;
            } else if (tag == "M") {
                std::string m;
                while (is >> m)
                    r.runs[a].mnemonics.push_back(m);
            }
        }
        return r;
    }();
    return g;
}

// LLVM's mnemonic: the first word that is not a prefix.
std::string llvmMnemonic(const std::string& text)
{
    static const std::set<std::string> prefixes = {"lock", "rep", "repne", "repe", "data16", "data32", "rex64",
                                                   "rex", "rex.W", "addr32", "cs", "ds", "es", "ss", "fs", "gs",
                                                   "notrack", "xacquire", "xrelease", "bnd"};
    std::istringstream is(text);
    std::string w;
    while (is >> w)
        if (!prefixes.count(w) && w.rfind("rex.", 0) != 0)
            return w;
    return w;
}

// Mnemonic texts that differ from LLVM's, with the reason.  Our side is the decoder's
// mnemonic table; these pairs name the same instruction.
const std::map<std::string, std::set<std::string>>& aliases()
{
    static const std::map<std::string, std::set<std::string>> a = {
        {"xchg", {"nop"}},        // 48 90 / 66 90: LLVM treats every accumulator exchange with itself as nop
        {"iretw", {"iret"}},      // 66 CF: the "$" rule appends w; LLVM writes iret
        {"sysret", {"sysretl", "sysretq"}},  // LLVM adds the operand-size suffix
        {"sysexit", {"sysexitl", "sysexitq"}},
        {"cmpsd", {"cmpsd", "cmpeqsd", "cmpltsd", "cmplesd", "cmpunordsd", "cmpneqsd", "cmpnltsd", "cmpnlesd",
                   "cmpordsd"}},  // LLVM spells the predicate into the mnemonic
        {"cmpss", {"cmpss", "cmpeqss", "cmpltss", "cmpless", "cmpunordss", "cmpneqss", "cmpnltss", "cmpnless",
                   "cmpordss"}},
        {"cmpps", {"cmpps", "cmpeqps", "cmpltps", "cmpleps", "cmpunordps", "cmpneqps", "cmpnltps", "cmpnleps",
                   "cmpordps"}},
        {"cmppd", {"cmppd", "cmpeqpd", "cmpltpd", "cmplepd", "cmpunordpd", "cmpneqpd", "cmpnltpd", "cmpnlepd",
                   "cmpordpd"}},
        {"pclmulqdq", {"pclmulqdq", "pclmullqlqdq", "pclmulhqlqdq", "pclmullqhqdq", "pclmulhqhqdq"}},
        {"fxsave", {"fxsave", "fxsave64"}},     // REX.W form: LLVM writes the 64-bit name
        {"fxrstor", {"fxrstor", "fxrstor64"}},
        {"xsave", {"xsave", "xsave64"}},
        {"xrstor", {"xrstor", "xrstor64"}},
        {"xsaveopt", {"xsaveopt", "xsaveopt64"}},
        {"movd", {"movd", "movq"}},
        {"mov", {"movabs"}},         // LLVM's name for the 64-bit immediate and moffs forms
        {"pushfw", {"pushf"}},       // 66 9C/9D: LLVM leaves the size letter off
        {"popfw", {"popf"}},
        {"fcomip", {"fcompi"}},
        {"retf", {"retfq"}},          // REX.W far return: LLVM adds the size letter
        {"callf", {"lcall", "call"}},  // far call and jump through memory: LLVM's AT&T-style names, or
        {"jmpf", {"ljmp", "jmp"}},     // call/jmp with an m16:64 operand under REX.W
        {"wbinvd", {"wbnoinvd"}},     // F3 0F 09: a later instruction on the prefixed opcode; decoded as
                                      // WBINVD with a rep prefix (same length)
        {"movntps", {"movntss", "movntsd"}},  // F3/F2 0F 2B (AMD SSE4a): decoded as the unprefixed opcode
        {"vmwrite", {"extrq", "insertq"}},    // 66/F2 0F 79 register forms are SSE4a; see the tables
        {"vmread", {"extrq", "insertq"}},
        {"extrq", {"vmwrite", "vmread"}},     // memory forms: SSE4a defines none, LLVM decodes VMREAD/VMWRITE
        {"insertq", {"vmwrite", "vmread"}},
        {"clflush", {"clflushopt"}},  // 66 0F AE /7: the prefixed form is a later instruction, same length
        {"vmptrld", {"vmclear", "vmxon"}},  // 66/F3 0F C7 /6 memory forms
        {"adcx", {"adox", "wrssd", "wrssq"}},  // 0F 38 F6: F3 and unprefixed forms share the row
        {"wruss", {"wrussd", "wrussq"}},      // LLVM's spelling of the popping compare
        {"fucomip", {"fucompi"}},
        {"movq", {"movq", "movd"}},
    };
    return a;
}

// Encodings that the decoder deliberately does not cover, with the reason; null otherwise.
const char* leftOut(const uint8_t* p, bool decoded)
{
    const uint8_t* q = p;
    int n = 0;
    while (n < 15 && (*q == 0x66 || *q == 0x67 || *q == 0xF0 || *q == 0xF2 || *q == 0xF3 || *q == 0x26 ||
                      *q == 0x2E || *q == 0x36 || *q == 0x3E || *q == 0x64 || *q == 0x65))
        ++q, ++n;
    if (!decoded && (*q == 0xC4 || *q == 0xC5))
        return "VEX: only map 0F with no or an implied 66 prefix, and only the rows of the VEX tables";
    bool rex = (*q & 0xF0) == 0x40;
    const uint8_t* op = rex ? q + 1 : q;
    if (rex && n && (q[-1] & 0xF0) == 0x40)
        return "";
    if (op[0] == 0x0F && op[1] >= 0x80 && op[1] <= 0x8F && (p[0] == 0x66 || n > 0) && rex && (*q & 8))
        return "66 with REX.W on a 0F 8x branch: REX.W wins (32-bit displacement); LLVM reads a 16-bit one";
    if (!decoded && op[0] == 0x0F && (op[1] == 0xA6 || op[1] == 0xA7))
        return "VIA PadLock (0F A6, 0F A7) is not among the instruction sets decoded";
    return nullptr;
}

bool isLonePrefix(const std::string& text)
{
    static const std::set<std::string> p = {"lock", "rep", "repne", "repe", "data16", "rex64", "addr32", "cs", "ds",
                                            "es", "ss", "fs", "gs", "rex", "xrelease", "xacquire"};
    return p.count(text) != 0 || text.rfind("rex.", 0) == 0;
}

bool sameMnemonic(const std::string& ours, const std::string& llvm)
{
    if (ours == llvm)
        return true;
    auto it = aliases().find(ours);
    return it != aliases().end() && it->second.count(llvm);
}

}  // namespace

TEST(LlvmDiff, GeneratedEncodings)
{
    const Golden& g = golden();
    ASSERT_GT(g.cases.size(), 5000u) << goldenPath();
    MemDisasm d;
    int compared = 0, llvmRejects = 0, leftOutCount = 0, transfers = 0;
    std::vector<std::string> lengths, texts, rejected, targets;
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
            (void)why;
            ++leftOutCount;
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
        if (!sameMnemonic(m, llvmMnemonic(c.text)))
            texts.push_back(std::string(m) + " vs " + where);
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
    auto list = [](const std::vector<std::string>& v) {
        std::string s;
        for (size_t i = 0; i < v.size() && i < 200; ++i)
            s += v[i] + "\n";
        return s;
    };
    EXPECT_TRUE(lengths.empty()) << lengths.size() << " length mismatches\n" << list(lengths);
    EXPECT_TRUE(texts.empty()) << texts.size() << " mnemonic mismatches\n" << list(texts);
    EXPECT_TRUE(rejected.empty()) << rejected.size() << " rejected\n" << list(rejected);
    EXPECT_GT(transfers, 200);
    EXPECT_TRUE(targets.empty()) << targets.size() << " transfer targets differ\n" << list(targets);
}

// Real code: runs of .text of the mingw C++ runtime and of this project's own test program,
// walked instruction by instruction along LLVM's boundaries.
TEST(LlvmDiff, RealCode)
{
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
        for (size_t i = 0; i < bad.size() && i < 100; ++i)
            s += bad[i] + "\n";
        EXPECT_TRUE(bad.empty()) << name << ": " << bad.size() << " differences\n" << s;
    }
}
