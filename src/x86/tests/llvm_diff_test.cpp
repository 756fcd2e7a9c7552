// Differential test against LLVM's disassembler. The reference listings are produced once by
// gen_llvm_golden.py (llvm-mc + llvm-objdump) and compiled in, because the mingw build of this
// test runs under wine where LLVM is not available. Lengths must agree on every line; texts are
// compared after a normalisation of notation (blanks, size words, number radix and padding)
// and through the alias rules below, each of which names a deliberate difference.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fake_process.h"

using namespace x86;
using x86test::FakeProcess;

namespace {

const char kGoldenGenerated[] =
#include "golden_generated.inc"
    ;
const char kDiffGoldenBinary[] =
#include "golden_binary.inc"
    ;

struct GoldenLine {
    uint32_t addr;
    std::vector<uint8_t> bytes;
    unsigned length;
    std::string text;
};

std::vector<GoldenLine> parse(const char* data) {
    std::vector<GoldenLine> out;
    std::istringstream in(data);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::istringstream ls(line);
        std::string addr, hex;
        GoldenLine g;
        ls >> addr >> hex >> g.length;
        g.addr = uint32_t(std::strtoul(addr.c_str(), nullptr, 16));
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            g.bytes.push_back(uint8_t(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
        std::getline(ls >> std::ws, g.text);
        out.push_back(std::move(g));
    }
    return out;
}

// ---- normalisation of notation (no semantic differences here) ----

std::string squeeze(std::string s) {
    std::string out;
    for (char c : s) {
        if (c != ' ' && c != '\t') out += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

struct Operands {
    std::string skeleton;  // text with every number replaced by '#'
    std::vector<long long> numbers;
};

Operands splitNumbers(const std::string& s) {
    static const std::regex num("(-?)0x([0-9a-f]+)");
    Operands o;
    std::string::const_iterator from = s.begin();
    std::smatch m;
    while (std::regex_search(from, s.end(), m, num)) {
        o.skeleton.append(from, m[0].first);
        long long v = std::strtoll(m[2].str().c_str(), nullptr, 16);
        if (m[1].length()) v = -v;
        o.numbers.push_back(v);
        o.skeleton += '#';
        from = m[0].second;
    }
    o.skeleton.append(from, s.end());
    return o;
}

// Equal as the same bit pattern of some operand width: the reference prints sign-extended
// byte immediates as negative numbers where the decoder prints the byte.
bool sameNumber(long long a, long long b) {
    if (a == b) return true;
    for (int w : {8, 16, 32}) {
        const long long lim = 1LL << w, mask = lim - 1;
        if (a >= -lim && a < lim && b >= -lim && b < lim && (a & mask) == (b & mask)) return true;
    }
    return false;
}

std::string commonNotation(std::string s) {
    static const std::regex sizeWords("[a-z]*ptr");
    static const std::regex zeroDisp("[+-]0x0+\\]");
    static const std::regex scaleFirst("([1248])\\*([a-z]+)");
    s = std::regex_replace(s, sizeWords, "");
    s = std::regex_replace(s, scaleFirst, "$2*$1");
    s = std::regex_replace(s, zeroDisp, "]");
    return s;
}

// ---- alias rules: where the decoder's text differs from LLVM's on purpose ----

// Condition names: the decoder uses the opcode map's names, LLVM its preferred synonyms.
std::string conditionAlias(const std::string& m) {
    static const char* const kPairs[][2] = {{"nb", "ae"}, {"z", "e"},   {"nz", "ne"},
                                            {"nbe", "a"}, {"nl", "ge"}, {"nle", "g"}};
    for (const char* stem : {"j", "set", "cmov", "fcmov"}) {
        const std::string st(stem);
        if (m.rfind(st, 0) != 0) continue;
        const std::string cc = m.substr(st.size());
        for (auto& p : kPairs) {
            if (cc == p[0] && st != "fcmov") return st + p[1];
        }
    }
    return m;
}

struct Compared {
    std::string oursPrefix, oursMnem, oursArgs, llvmPrefix, llvmMnem, llvmArgs;
};

Compared compare(FakeProcess& p, const GoldenLine& g) {
    char pre[64], mn[128], args[1024];
    p.inst.GetPrefix(pre, sizeof pre);
    p.inst.GetMnemonic(mn, sizeof mn);
    p.inst.GetArguments(args, sizeof args);
    Compared c;
    c.oursPrefix = pre;
    c.oursMnem = mn;
    c.oursArgs = squeeze(args);

    // LLVM: prefix words, mnemonic, operands
    std::istringstream in(g.text);
    std::string word;
    static const char* const kPrefixWords[] = {"lock",   "rep",    "repe", "repne", "repz", "repnz", "data16", "data32",
                                               "addr16", "addr32", "cs",   "ds",    "es",   "fs",    "gs",     "ss"};
    while (in >> word) {
        bool isPrefix = false;
        for (const char* w : kPrefixWords) isPrefix |= word == w;
        if (!isPrefix) break;
        if (word == "lock" || word.rfind("rep", 0) == 0) c.llvmPrefix = word;
    }
    c.llvmMnem = word;
    std::string rest;
    std::getline(in, rest);
    c.llvmArgs = squeeze(rest);

    const OpDecodeInfo& info = p.inst.Info();

    // Prefix spelling: "rep" also for the compare and scan forms, "repnz" for F2.
    if (c.llvmPrefix == "repe" || c.llvmPrefix == "repz") c.llvmPrefix = "rep";
    if (c.llvmPrefix == "repne") c.llvmPrefix = "repnz";

    // Mnemonic aliases.
    c.oursMnem = conditionAlias(c.oursMnem);
    static const char* const kMnemonicAliases[][2] = {
        {"pushad", "pushal"},   {"popad", "popal"},    // LLVM's names for the 32-bit forms
        {"xlat", "xlatb"},                             // LLVM names the byte form
        {"int", "int3"},                               // CC: the decoder prints int 3
        {"fucomip", "fucompi"}, {"fcomip", "fcompi"},  // LLVM's spelling of these two
    };
    for (auto& a : kMnemonicAliases) {
        if (c.oursMnem == a[0] && c.llvmMnem == a[1]) c.oursMnem = a[1];
    }
    if (info.op == OP_int && c.llvmMnem == "int3") c.oursArgs.clear();
    // LLVM marks the operand size of these with a suffix: "w" for 16-bit forms of the
    // "@"-marked mnemonics, "d"/"w" for the descriptor-table loads and stores.
    if (c.llvmMnem == c.oursMnem + "w" || c.llvmMnem == c.oursMnem + "d") {
        const char* m = kMnemonics[info.op];
        if (m[0] == '@' || info.op == OP_sgdt || info.op == OP_sidt || info.op == OP_lgdt || info.op == OP_lidt)
            c.oursMnem = c.llvmMnem;
    }
    // jcxz: LLVM names it by the address size (jecxz in 32-bit code).
    if (info.op == OP_jcxz && c.llvmMnem == "jecxz") c.oursMnem = "jecxz";
    // Far transfers: LLVM spells them lcall/ljmp and writes "seg, off".
    for (unsigned i = 0; i < info.nargs; ++i) {
        const unsigned k = info.args[i];
        if (kindClass(k) == AC_FarPtr || k == AK_Mn || k == AK_Mf) {
            if (c.llvmMnem == "l" + c.oursMnem) c.oursMnem = c.llvmMnem;
            const size_t colon = c.oursArgs.find(':');
            if (kindClass(k) == AC_FarPtr && colon != std::string::npos)
                c.oursArgs = c.oursArgs.substr(0, colon) + ",0x" + c.oursArgs.substr(colon + 1);
        }
    }
    // SSE compares with a predicate below 8: LLVM folds the predicate into the mnemonic.
    if ((info.op == OP_cmpps || info.op == OP_cmppd || info.op == OP_cmpss || info.op == OP_cmpsd) &&
        (p.inst.Immediate() & 0xFF) < 8) {
        static const char* const kPred[] = {"eq", "lt", "le", "unord", "neq", "nlt", "nle", "ord"};
        const std::string m = c.oursMnem;
        c.oursMnem = "cmp" + std::string(kPred[p.inst.Immediate() & 7]) + m.substr(3);
        c.oursArgs = c.oursArgs.substr(0, c.oursArgs.rfind(','));
    }
    // movlps/movhps between registers are movhlps/movlhps.
    if (p.inst.Info().op == OP_movlps && c.llvmMnem == "movhlps") c.oursMnem = "movhlps";
    if (p.inst.Info().op == OP_movhps && c.llvmMnem == "movlhps") c.oursMnem = "movlhps";

    // Operand aliases.
    // String instructions: the decoder leaves their implicit operands out.
    if (info.attrs & kAttrString) c.llvmArgs.clear();
    // Shifts by one: LLVM leaves out the constant.
    for (unsigned i = 0; i < info.nargs; ++i) {
        if (info.args[i] == AK_1 && c.oursArgs.size() > 2 && c.oursArgs.compare(c.oursArgs.size() - 2, 2, ",1") == 0 &&
            c.llvmArgs.find(',') == std::string::npos)
            c.oursArgs.resize(c.oursArgs.size() - 2);
    }
    // x87: the decoder does not print the implicit st(0); LLVM prints it as "st".
    {
        std::string out;
        std::istringstream ops(c.llvmArgs);
        std::string op;
        while (std::getline(ops, op, ',')) {
            if (op == "st") continue;
            if (!out.empty()) out += ',';
            out += op;
        }
        if (info.op >= OP_f2xm1 && info.op <= OP_fyl2xp1) c.llvmArgs = out;
    }
    // Segment registers: the default segments ds and ss are not compared (the decoder shows ss
    // for ebp-based forms, LLVM only for an explicit prefix); SIB forms and register operands
    // carry no segment in the decoder's text.
    static const std::regex defaultSeg("(ds|ss):");
    static const std::regex anySeg("(es|cs|ss|ds|fs|gs):");
    static const std::regex segBeforeReg("(es|cs|ss|ds|fs|gs):(?!\\[)");
    c.oursArgs = std::regex_replace(c.oursArgs, defaultSeg, "");
    c.oursArgs = std::regex_replace(c.oursArgs, segBeforeReg, "");
    c.llvmArgs = std::regex_replace(c.llvmArgs, defaultSeg, "");
    if (p.inst.HasSib()) c.llvmArgs = std::regex_replace(c.llvmArgs, anySeg, "");
    // mov between a segment register and a general register: LLVM shows the 32-bit register.
    if (info.op == OP_mov && (info.args[0] == AK_Sw || info.args[1] == AK_Sw) &&
        c.oursArgs.find('[') == std::string::npos) {
        static const std::regex wide("(^|,)e([a-ds][xip])");
        c.llvmArgs = std::regex_replace(c.llvmArgs, wide, "$1$2");
    }
    // A SIB byte without an index: LLVM shows the index as eiz.
    {
        static const std::regex eiz("\\+?([1248]\\*)?eiz(\\*[1248])?");
        static const std::regex plusFirst("\\[\\+");
        c.llvmArgs = std::regex_replace(c.llvmArgs, eiz, "");
        c.llvmArgs = std::regex_replace(c.llvmArgs, plusFirst, "[");
        // and a SIB form with neither base nor index shows its displacement with a sign
        c.oursArgs = std::regex_replace(c.oursArgs, plusFirst, "[");
    }
    // xchg is symmetric; LLVM orders the operands differently for some forms.
    if (info.op == OP_xchg && c.oursArgs != c.llvmArgs) {
        const size_t comma = c.oursArgs.find(',');
        if (comma != std::string::npos) {
            const std::string swapped = c.oursArgs.substr(comma + 1) + "," + c.oursArgs.substr(0, comma);
            if (swapped == c.llvmArgs) c.oursArgs = swapped;
        }
    }

    c.oursArgs = commonNotation(c.oursArgs);
    c.llvmArgs = commonNotation(c.llvmArgs);
    return c;
}

bool argsEqual(const std::string& a, const std::string& b) {
    const Operands x = splitNumbers(a), y = splitNumbers(b);
    if (x.skeleton != y.skeleton || x.numbers.size() != y.numbers.size()) return false;
    for (size_t i = 0; i < x.numbers.size(); ++i) {
        if (!sameNumber(x.numbers[i], y.numbers[i])) return false;
    }
    return true;
}

void runGolden(const char* data, const char* what, std::vector<bool>* seen = nullptr) {
    const std::vector<GoldenLine> lines = parse(data);
    ASSERT_GT(lines.size(), 1000u);
    int lengthMismatches = 0, textMismatches = 0, bothInvalid = 0;
    std::string report;
    for (const GoldenLine& g : lines) {
        FakeProcess p;
        p.map(g.addr, g.bytes);
        const unsigned len = p.inst.Decode(ProcAddr::flat(g.addr));
        if (seen && p.inst.GetState() == IS_Decoded) (*seen)[p.inst.Info().op] = true;
        if (g.length == 0) {
            // LLVM finds no instruction: neither may the decoder.
            if (p.inst.GetState() == IS_Failed) {
                ++bothInvalid;
                continue;
            }
            // Alias: the 8087/80287 control instructions feni, fdisi and fsetpm (DB E0, E1, E4; no
            // operation on later processors) are unknown to LLVM.
            const unsigned op = p.inst.Info().op;
            if (op == OP_feni || op == OP_fdisi || op == OP_fsetpm) continue;
        }
        if (len != g.length || p.inst.GetState() != IS_Decoded) {
            ++lengthMismatches;
            char buf[1024];
            p.inst.GetMnemonic(buf, sizeof buf);
            report += "LENGTH " + std::to_string(len) + " vs " + std::to_string(g.length) + ": " + g.text + "  [ours " +
                      buf + "]\n";
            continue;
        }
        const Compared c = compare(p, g);
        if (c.oursPrefix != c.llvmPrefix || c.oursMnem != c.llvmMnem || !argsEqual(c.oursArgs, c.llvmArgs)) {
            ++textMismatches;
            if (textMismatches <= 400) {
                char hex[8];
                std::string b;
                for (unsigned i = 0; i < len; ++i) {
                    std::snprintf(hex, sizeof hex, "%02x", g.bytes[i]);
                    b += hex;
                }
                report += "TEXT " + b + ": ours '" + c.oursPrefix + " " + c.oursMnem + " " + c.oursArgs + "' llvm '" +
                          c.llvmPrefix + " " + c.llvmMnem + " " + c.llvmArgs + "'\n";
            }
        }
    }
    EXPECT_EQ(0, lengthMismatches) << what << "\n" << report;
    EXPECT_EQ(0, textMismatches) << what << "\n" << report;
    std::printf("%s: %zu lines, %d invalid for both\n", what, lines.size(), bothInvalid);
}

TEST(X86LlvmDiff, GeneratedEncodingsOfEveryTableRow) {
    std::vector<bool> seen(kMnemonicCount);
    runGolden(kGoldenGenerated, "generated encodings", &seen);
    // The reference covers every instruction some table row names.
    std::vector<bool> named(kMnemonicCount);
    auto note = [&](const OpDecodeInfo* rows, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            if (rows[i].op > OP_Cop8a && rows[i].kind != RK_Prefix) named[rows[i].op] = true;
        }
    };
    note(kOneByte, 256);
    note(kTwoByte, 256);
    note(kMap38, 256);
    note(kMap3A, 256);
    note(kGroups, 80);
    note(kFpuMem, 64);
    note(kFpuReg, 64);
    note(kFpuSub, 72);
    note(kGroupA, 64);
    note(kPrefetch, 16);
    note(kSse66, kSseRows66);
    note(kSseF3, kSseRowsF3);
    note(kSseF2, kSseRowsF2);
    for (const Amd3dSuffix& s : kAmd3d) named[s.op] = true;
    named[OP_grpAMD3d] = false;  // resolved by the suffix, never an instruction of its own
    for (unsigned op : {OP_pause, OP_monitor, OP_mwait, OP_swapgs, OP_rdtscp, OP_sfence}) named[op] = true;
    std::string missing;
    for (unsigned op = 0; op < kMnemonicCount; ++op) {
        if (named[op] && !seen[op]) missing += std::string(kMnemonics[op]) + " ";
    }
    EXPECT_EQ("", missing);
}

TEST(X86LlvmDiff, TextSectionOfMingwExecutable) { runGolden(kDiffGoldenBinary, "mingw .text"); }

}  // namespace
