// Every mnemonic with a corpus of operand shapes (R8 to R15, SPL to DIL, the bases RSP, RBP, R12
// and R13, scales, edge displacements and immediates; MMX, XMM and x87 registers and memory of
// each size for the x87 and vector mnemonics): each statement the assembler accepts is decoded by
// llvm-objdump, which must find the same length, the same mnemonic and the same operands (a
// compare pseudo-instruction the compare with its predicate); llvm-mc assembles the decoded text
// again, and where it picks the same opcode at the same length the bytes must be equal. Each
// statement the assembler refuses is given to llvm-mc too: one that llvm-mc encodes must be refused
// on purpose (an immediate that does not fit, a form the lists leave out), as the refusal table says.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "MissingPrerequisite.h"
#include "assembler_recorder.h"
#include "instruction_matcher.h"

namespace {

using asm_recorder::recorded;

std::string SweepLower(std::string s) {
    // std::tolower is undefined for negative values other than EOF, hence the step through
    // unsigned char.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string SweepTrim(const std::string& s) {
    // Line ends are cut at the back as well as blanks, since the text often comes from the output
    // of a tool. A string of blanks alone gives an empty string.
    std::size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

bool SweepToolMissing(const char* tool) {
    // The shell's own lookup is asked and its output thrown away; a nonzero status means that the
    // tool is not on the path.
    std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(command.c_str()) != 0;
}

// Returns what the command writes to standard output. The exit status is dropped and a failure to
// start gives an empty string, so callers judge success by the text or the files they get back.
// Messages on standard error are included only where the command redirects them.
std::string SweepRun(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// A number in either syntax: decimal, 0x hex, or hex with an h suffix; a leading minus.
std::optional<std::int64_t> SweepNumber(std::string t) {
    // The sign is taken off first, then the digits are read without it: "-80h" becomes 80 in base
    // 16, 128, and is negated at the end to -128.
    t = SweepLower(SweepTrim(t));
    bool negative = !t.empty() && t[0] == '-';
    if (negative) t = SweepTrim(t.substr(1));
    // A number has to begin with a digit, which keeps register names apart from hex constants:
    // "ah" is a register, "0FFh" is 255.
    if (t.empty() || !std::isdigit(static_cast<unsigned char>(t[0]))) return std::nullopt;
    std::uint64_t v = 0;
    char* end = nullptr;
    // In the branch for the h suffix, end would be left pointing into a temporary string that no
    // longer exists, so it is set to null and the test for leftover characters is skipped. In the
    // other two branches a leftover character means that the text is not a number.
    if (t.size() > 2 && t[0] == '0' && t[1] == 'x')
        v = std::strtoull(t.c_str() + 2, &end, 16);
    else if (t.back() == 'h')
        v = std::strtoull(t.substr(0, t.size() - 1).c_str(), &end, 16), end = nullptr;
    else
        v = std::strtoull(t.c_str(), &end, 10);
    if (end && *end) return std::nullopt;
    // The negation is done on the unsigned value, where it wraps and cannot overflow.
    return static_cast<std::int64_t>(negative ? 0 - v : v);
}

// An operand reduced to what both printers agree on: a register, a constant, or memory as its
// segment, its register terms (sorted, so base and index order does not count) and displacement.
struct SweepOperand {
    enum Kind { kRegister, kConstant, kMemory } kind = kRegister;
    std::string text;  // register name, or size word of memory ("" when none)
    // The constant itself, or the displacement of a memory operand, 0 when none is written.
    std::int64_t value = 0;
    std::string segment;
    std::vector<std::string> terms;  // "reg*scale"
};

std::optional<SweepOperand> SweepParseOperand(std::string t) {
    t = SweepLower(SweepTrim(t));
    SweepOperand o;
    // A bracket marks memory. Text without one is tried as a number first, and whatever is left is
    // taken as a register name without being checked.
    std::size_t bracket = t.find('[');
    if (bracket == std::string::npos) {
        if (auto v = SweepNumber(t)) {
            o.kind = SweepOperand::kConstant;
            o.value = *v;
            return o;
        }
        // The top of the x87 stack is written both as ST and as ST(0); one spelling is kept so
        // that the two compare equal.
        o.text = t == "st(0)" ? "st" : t;
        return o;
    }
    o.kind = SweepOperand::kMemory;
    // The head before the bracket carries the size word and the segment. For "qword ptr
    // [r13+r9*8-80h]" the result is text "qword", terms "r13*1" and "r9*8", and value -128; for
    // "fs:[30h]" it is segment "fs", no terms and value 48.
    std::string head = t.substr(0, bracket);
    if (std::size_t ptr = head.find(" ptr"); ptr != std::string::npos) {
        o.text = SweepTrim(head.substr(0, ptr));
        // The 16-byte size has several names; they are folded into one spelling before operands
        // are compared.
        if (o.text == "dqword" || o.text == "oword") o.text = "xmmword";
        head = head.substr(ptr + 4);
    }
    if (std::size_t colon = head.find(':'); colon != std::string::npos) o.segment = SweepTrim(head.substr(0, colon));
    std::string inside = t.substr(bracket + 1, t.find(']') - bracket - 1);
    std::string term;
    char sign = '+';
    // Closes the term collected so far. A number is added to the displacement with the sign that
    // stood before it; anything else is a register, which gets the scale 1 unless a star is
    // present. An empty term is ignored, so a leading sign does no harm.
    auto flush = [&] {
        term = SweepTrim(term);
        if (term.empty()) return;
        if (auto v = SweepNumber(term)) {
            o.value += sign == '-' ? -*v : *v;
        } else {
            std::string reg = term, scale = "1";
            if (std::size_t star = term.find('*'); star != std::string::npos) {
                std::string a = SweepTrim(term.substr(0, star)), b = SweepTrim(term.substr(star + 1));
                // The scale may stand on either side of the star: "rcx*2" and "2*rcx" both become
                // "rcx*2".
                bool a_number = std::isdigit(static_cast<unsigned char>(a[0]));
                reg = a_number ? b : a;
                scale = a_number ? a : b;
            }
            o.terms.push_back(reg + "*" + scale);
        }
        term.clear();
    };
    for (char c : inside) {
        if (c == '+' || c == '-') {
            // The old term is closed before the new sign is stored, because flush applies the sign
            // that preceded the term it closes.
            flush();
            sign = c;
        } else {
            term += c;
        }
    }
    flush();
    // The cut to 32 bits with sign makes two spellings equal: 0FFFFFF80h and -80h both become
    // -128.
    o.value = static_cast<std::int32_t>(o.value);  // displacements are 32 bits
    std::sort(o.terms.begin(), o.terms.end());
    return o;
}

// Splits at commas outside brackets and trims the parts. An empty text gives no parts at all,
// which is how a statement without operands is recognized later.
std::vector<std::string> SweepSplitOperands(const std::string& s) {
    std::vector<std::string> parts;
    std::string part;
    int depth = 0;
    for (char c : s) {
        if (c == '[') ++depth;
        if (c == ']') --depth;
        if (c == ',' && depth == 0) {
            parts.push_back(SweepTrim(part));
            part.clear();
        } else {
            part += c;
        }
    }
    if (!SweepTrim(part).empty()) parts.push_back(SweepTrim(part));
    return parts;
}

struct SweepCase {
    // For instance "ADD eax,[rax]": mnemonic "ADD", operands "eax" and "[rax]", and the bytes that
    // the assembler produced for it.
    std::string text;  // in the assembler's syntax
    std::string mnemonic;
    std::vector<std::string> operands;
    std::vector<std::uint8_t> bytes;
};

// The condition code of a Jcc, SETcc or CMOVcc mnemonic, so that synonyms compare equal.
std::string SweepCanonicalMnemonic(std::string m) {
    // The numbers are the processor's condition codes, so names for the same test meet: CMOVNAE
    // and CMOVC both become "cmov2", SETNZ and SETNE both "set5". A suffix that is not in the
    // table falls through to the aliases.
    static const std::map<std::string, int> codes = {
        {"o", 0},   {"no", 1},  {"b", 2},   {"nae", 2}, {"c", 2},   {"ae", 3},   {"nb", 3}, {"nc", 3},
        {"e", 4},   {"z", 4},   {"ne", 5},  {"nz", 5},  {"be", 6},  {"na", 6},   {"a", 7},  {"nbe", 7},
        {"s", 8},   {"ns", 9},  {"p", 10},  {"pe", 10}, {"np", 11}, {"po", 11},  {"l", 12}, {"nge", 12},
        {"ge", 13}, {"nl", 13}, {"le", 14}, {"ng", 14}, {"g", 15},  {"nle", 15},
    };
    m = SweepLower(m);
    for (const char* family : {"set", "cmov"}) {
        std::string f = family;
        if (m.compare(0, f.size(), f) == 0)
            if (auto it = codes.find(m.substr(f.size())); it != codes.end()) return f + std::to_string(it->second);
    }
    // Other names for the same instruction. The caller sends both its own and the decoder's
    // mnemonic through this map, so an entry needs to stand in one direction only. INT3 loses its
    // number here, and the test has to settle the operand 3 itself.
    static const std::map<std::string, std::string> aliases = {
        {"movabs", "mov"},      {"movsxd", "movsx"},      {"int3", "int"},        {"sal", "shl"},
        {"xlatb", "xlat"},      {"retq", "ret"},          {"lretq", "retf"},      {"lret", "retf"},
        {"sysretq", "sysret"},  {"sysexitq", "sysexit"},  {"fucompi", "fucomip"}, {"fcompi", "fcomip"},
        {"fxsave64", "fxsave"}, {"fxrstor64", "fxrstor"},
    };
    if (auto it = aliases.find(m); it != aliases.end()) return it->second;
    return m;
}

// Looks at the beginning of the name alone. MOVSD and CMPSD therefore match in their scalar sense
// too, and the caller looks for an XMM operand in the text to tell the two apart.
bool SweepIsStringFamily(const std::string& m) {
    for (const char* f : {"movs", "cmps", "lods", "stos", "scas", "ins", "outs", "xlat"})
        if (m.compare(0, std::char_traits<char>::length(f), f) == 0) return true;
    return false;
}

// A compare with a predicate in its name becomes the compare with the predicate as its last
// operand; the scalar GT, GE, NGT and NGE compares are LT, LE, NLT and NLE with the operands
// exchanged.
void SweepExplicitPredicate(std::string& mnemonic, std::vector<std::string>& operands) {
    // Each predicate has its number and whether the operands change places. "cmpgtss xmm0,xmm9"
    // becomes "cmpss xmm9,xmm0,1", that is, xmm9 less than xmm0.
    static const std::map<std::string, std::pair<int, bool>> predicates = {
        {"eq", {0, false}},  {"lt", {1, false}},  {"le", {2, false}},  {"unord", {3, false}},
        {"neq", {4, false}}, {"nlt", {5, false}}, {"nle", {6, false}}, {"ord", {7, false}},
        {"gt", {1, true}},   {"ge", {2, true}},   {"ngt", {5, true}},  {"nge", {6, true}},
    };
    // The plain compares such as "cmpss" have five letters and already carry their predicate as an
    // operand, so shorter names and other operand counts are left alone.
    if (mnemonic.size() < 6 || mnemonic.compare(0, 3, "cmp") != 0 || operands.size() != 2) return;
    std::string kind = mnemonic.substr(mnemonic.size() - 2);
    if (kind != "ps" && kind != "pd" && kind != "ss" && kind != "sd") return;
    // What remains after cutting "cmp" in front and the two kind letters at the back is the
    // predicate: "cmpnltps" gives "nlt".
    auto it = predicates.find(mnemonic.substr(3, mnemonic.size() - 5));
    if (it == predicates.end()) return;
    if (it->second.second) std::swap(operands[0], operands[1]);
    mnemonic = "cmp" + kind;
    operands.push_back(std::to_string(it->second.first));
}

// The 32-bit name of a 64-bit general register, for the extractions whose destination the decoder
// names at 32 bits whatever REX.W says.
std::string SweepLow32(const std::string& reg) {
    static const std::map<std::string, std::string> names = {
        {"rax", "eax"},  {"rcx", "ecx"},  {"rdx", "edx"},  {"rbx", "ebx"},  {"rsp", "esp"},  {"rbp", "ebp"},
        {"rsi", "esi"},  {"rdi", "edi"},  {"r8", "r8d"},   {"r9", "r9d"},   {"r10", "r10d"}, {"r11", "r11d"},
        {"r12", "r12d"}, {"r13", "r13d"}, {"r14", "r14d"}, {"r15", "r15d"},
    };
    // A register that is not in the table, or a memory operand, comes back as it was given.
    auto it = names.find(SweepLower(SweepTrim(reg)));
    return it == names.end() ? reg : it->second;
}

// The statements: mnemonics by how many operands they take and of which kinds.
std::vector<std::string> SweepCorpus() {
    // SPL and SIL can be encoded only with a REX prefix and AH only without one, so a pair such as
    // AH with R8 has no encoding. RSP and R12 as a base need a SIB byte, and RBP and R13 as a base
    // need a displacement even when it is 0.
    const std::vector<std::string> registers = {"al",  "cl",   "ah",  "spl", "sil", "r9b",  "ax",  "dx",
                                                "si",  "r10w", "eax", "ecx", "esp", "r11d", "rax", "rcx",
                                                "rsp", "rbp",  "r8",  "r12", "r13", "r15"};
    const std::vector<std::string> addresses = {"[rax]",          "[rsp+8]",           "[rbp]",     "[r12]",
                                                "[r13+r9*8-80h]", "[rcx*2+7FFFFFFFh]", "[rbx+rcx]", "[rdx-80h]",
                                                "[rsi+80h]",      "[rsp+rax*4+10h]",   "fs:[30h]",  "[r12+r13]",
                                                "[r12*4]"};
    const std::vector<std::string> sizes = {"", "byte ptr ", "word ptr ", "dword ptr ", "qword ptr "};
    // The values lie on both sides of the width limits: 7Fh and -80h fit a signed byte, 80h and
    // -81h do not; 0FFFFh is the largest unsigned 16-bit value; 123456789ABh needs a 64-bit
    // immediate.
    const std::vector<std::string> constants = {"1",          "3",          "7Fh",         "-80h",   "80h",
                                                "0FFh",       "-81h",       "7FFFh",       "0FFFFh", "7FFFFFFFh",
                                                "-80000000h", "0FFFFFFFFh", "123456789ABh"};
    // 22 registers, 13 addresses with 5 size words each and 13 constants make 100 shapes for the
    // mnemonics with one operand.
    std::vector<std::string> shapes = registers;
    for (const std::string& a : addresses)
        for (const std::string& s : sizes) shapes.push_back(s + a);
    shapes.insert(shapes.end(), constants.begin(), constants.end());
    const std::vector<std::string> special = {"fs", "ds", "cr0", "cr8", "dr7"};

    const std::vector<std::string> two = {
        "ADD",  "OR",      "ADC",   "SBB",   "AND",    "SUB",  "XOR",   "CMP",   "TEST",   "MOV",   "XCHG",
        "XADD", "CMPXCHG", "MOVZX", "MOVSX", "MOVSXD", "LEA",  "MOVBE", "CRC32", "POPCNT", "LZCNT", "TZCNT",
        "BT",   "BTC",     "BTR",   "BTS",   "BSF",    "BSR",  "IMUL",  "MUL",   "DIV",    "IDIV",  "ROL",
        "ROR",  "RCL",     "RCR",   "SHL",   "SAL",    "SHR",  "SAR",   "IN",    "OUT",    "LAR",   "LSL",
        "LFS",  "LGS",     "LSS",   "ENTER", "MOVS",   "CMPS", "INS",   "OUTS"};
    const std::vector<std::string> one = {"INC",       "DEC",        "NOT",  "NEG",  "MUL",    "DIV",  "IDIV", "IMUL",
                                          "PUSH",      "POP",        "JMP",  "CALL", "RET",    "RETF", "INT",  "BSWAP",
                                          "CMPXCHG8B", "CMPXCHG16B", "LODS", "STOS", "SCAS",   "XLAT", "LGDT", "LIDT",
                                          "SGDT",      "SIDT",       "SMSW", "LMSW", "INVLPG", "SLDT", "STR",  "LLDT",
                                          "LTR",       "VERR",       "VERW", "SHL",  "ROR"};
    const std::vector<std::string> none = {
        "MOVSB",  "MOVSW", "MOVSD", "MOVSQ", "CMPSB",   "CMPSW",    "CMPSD",  "CMPSQ",   "LODSB",   "LODSW", "LODSD",
        "LODSQ",  "STOSB", "STOSW", "STOSD", "STOSQ",   "SCASB",    "SCASW",  "SCASD",   "SCASQ",   "INSB",  "INSW",
        "INSD",   "OUTSB", "OUTSW", "OUTSD", "XLAT",    "XLATB",    "PUSHF",  "PUSHFQ",  "POPF",    "POPFQ", "CBW",
        "CWDE",   "CDQE",  "CWD",   "CDQ",   "CQO",     "PAUSE",    "SWAPGS", "RDTSCP",  "MONITOR", "MWAIT", "XGETBV",
        "XSETBV", "CLC",   "STC",   "CMC",   "CLD",     "STD",      "CLI",    "STI",     "HLT",     "NOP",   "WAIT",
        "SAHF",   "LAHF",  "CLTS",  "INVD",  "WBINVD",  "UD2",      "WRMSR",  "RDTSC",   "RDMSR",   "RDPMC", "CPUID",
        "RSM",    "IRET",  "IRETD", "IRETQ", "SYSCALL", "SYSENTER", "SYSRET", "SYSEXIT", "LEAVE",   "RET",   "RETF"};
    std::vector<std::string> corpus;
    for (const std::string& m : none) corpus.push_back(m);
    for (const std::string& m : one)
        for (const std::string& a : shapes) corpus.push_back(m + " " + a);
    // Pairs take fewer addresses: still RSP, RBP, R12 and R13, a scale and the edge displacements.
    std::vector<std::string> second = registers;
    for (const char* a :
         {"[rsp+8]", "[rbp]", "[r12]", "[r13+r9*8-80h]", "[rcx*2+7FFFFFFFh]", "fs:[30h]", "[r12*8+10h]"})
        for (const std::string& s : sizes) second.push_back(s + a);
    second.insert(second.end(), constants.begin(), constants.end());
    second.insert(second.end(), special.begin(), special.end());
    // The first operand runs over the same 75 shapes, constants included, because OUT and ENTER
    // take a constant there. Each mnemonic of the list thus gives 75 * 75 = 5625 statements, many
    // of them meant to be refused.
    std::vector<std::string> first = second;
    for (const std::string& m : two)
        for (const std::string& a : first)
            for (const std::string& b : second) corpus.push_back(m + " " + a + "," + b);
    // Every condition suffix, with fewer operand shapes.
    for (const char* cc :
         {"O",   "NO", "B",  "NAE", "C",  "AE", "NB", "NC", "E",   "Z",  "NE", "NZ", "BE", "NA", "A",
          "NBE", "S",  "NS", "P",   "PE", "NP", "PO", "L",  "NGE", "GE", "NL", "LE", "NG", "G",  "NLE"}) {
        for (const std::string& a : shapes) corpus.push_back(std::string("SET") + cc + " " + a);
        for (const char* a : {"eax", "r9", "cx", "rax"})
            for (const char* b : {"ebx", "r10", "si", "[rax]", "qword ptr [r12]", "word ptr [rbx]"})
                corpus.push_back(std::string("CMOV") + cc + " " + a + "," + b);
    }
    // 7 * 5 * 5 = 175 statements for each name. The constant 12345h fits a 32-bit immediate but
    // not a 16-bit one, and -80h and 80h lie on the two sides of the signed byte limit.
    for (const char* m : {"SHLD", "SHRD", "IMUL"})
        for (const char* a : {"eax", "r9", "cx", "qword ptr [rsp+8]", "[r13]", "dword ptr [rax]", "word ptr [rbx]"})
            for (const char* b : {"ebx", "r10", "si", "[rax]", "qword ptr [r12]"})
                for (const char* c : {"cl", "3", "-80h", "80h", "12345h"})
                    corpus.push_back(std::string(m) + " " + a + "," + b + "," + c);
    return corpus;
}

// The x87 and vector statements: every mnemonic with register, memory and constant shapes of the
// register files it may name, and the compare pseudo-instructions with every predicate.
std::vector<std::string> SweepVectorAndX87Mnemonics() {
    // MOVSD and CMPSD stand here for the scalar instructions and in SweepCorpus for the string
    // instructions; the operands decide which one a statement means.
    const char* const vector[] = {
        "ADDPD",       "ADDPS",      "ADDSD",      "ADDSS",      "ADDSUBPD",   "ADDSUBPS",
        "AESDEC",      "AESDECLAST", "AESENC",     "AESENCLAST", "AESIMC",     "AESKEYGENASSIST",
        "ANDNPD",      "ANDNPS",     "ANDPD",      "ANDPS",      "BLENDPD",    "BLENDPS",
        "BLENDVPD",    "BLENDVPS",   "CLFLUSH",    "CMPPD",      "CMPPS",      "CMPSD",
        "CMPSS",       "COMISD",     "COMISS",     "CVTDQ2PD",   "CVTDQ2PS",   "CVTPD2DQ",
        "CVTPD2PI",    "CVTPD2PS",   "CVTPI2PD",   "CVTPI2PS",   "CVTPS2DQ",   "CVTPS2PD",
        "CVTPS2PI",    "CVTSD2SI",   "CVTSD2SS",   "CVTSI2SD",   "CVTSI2SS",   "CVTSS2SD",
        "CVTSS2SI",    "CVTTPD2DQ",  "CVTTPD2PI",  "CVTTPS2DQ",  "CVTTPS2PI",  "CVTTSD2SI",
        "CVTTSS2SI",   "DIVPD",      "DIVPS",      "DIVSD",      "DIVSS",      "DPPD",
        "DPPS",        "EMMS",       "EXTRACTPS",  "EXTRQ",      "FEMMS",      "FXRSTOR",
        "FXSAVE",      "HADDPD",     "HADDPS",     "HSUBPD",     "HSUBPS",     "INSERTPS",
        "INSERTQ",     "LDDQU",      "LDMXCSR",    "LFENCE",     "MASKMOVDQU", "MASKMOVQ",
        "MAXPD",       "MAXPS",      "MAXSD",      "MAXSS",      "MFENCE",     "MINPD",
        "MINPS",       "MINSD",      "MINSS",      "MOVAPD",     "MOVAPS",     "MOVD",
        "MOVDDUP",     "MOVDQ2Q",    "MOVDQA",     "MOVDQU",     "MOVHLPS",    "MOVHPD",
        "MOVHPS",      "MOVLHPS",    "MOVLPD",     "MOVLPS",     "MOVMSKPD",   "MOVMSKPS",
        "MOVNTDQ",     "MOVNTDQA",   "MOVNTI",     "MOVNTPD",    "MOVNTPS",    "MOVNTQ",
        "MOVNTSD",     "MOVNTSS",    "MOVQ",       "MOVQ2DQ",    "MOVSD",      "MOVSHDUP",
        "MOVSLDUP",    "MOVSS",      "MOVUPD",     "MOVUPS",     "MPSADBW",    "MULPD",
        "MULPS",       "MULSD",      "MULSS",      "ORPD",       "ORPS",       "PABSB",
        "PABSD",       "PABSW",      "PACKSSDW",   "PACKSSWB",   "PACKUSDW",   "PACKUSWB",
        "PADDB",       "PADDD",      "PADDQ",      "PADDSB",     "PADDSW",     "PADDUSB",
        "PADDUSW",     "PADDW",      "PALIGNR",    "PAND",       "PANDN",      "PAVGB",
        "PAVGUSB",     "PAVGW",      "PBLENDVB",   "PBLENDW",    "PCLMULQDQ",  "PCMPEQB",
        "PCMPEQD",     "PCMPEQQ",    "PCMPEQW",    "PCMPESTRI",  "PCMPESTRM",  "PCMPGTB",
        "PCMPGTD",     "PCMPGTQ",    "PCMPGTW",    "PCMPISTRI",  "PCMPISTRM",  "PEXTRB",
        "PEXTRD",      "PEXTRQ",     "PEXTRW",     "PF2ID",      "PF2IW",      "PFACC",
        "PFADD",       "PFCMPEQ",    "PFCMPGE",    "PFCMPGT",    "PFMAX",      "PFMIN",
        "PFMUL",       "PFNACC",     "PFPNACC",    "PFRCP",      "PFRCPIT1",   "PFRCPIT2",
        "PFRSQIT1",    "PFRSQRT",    "PFSUB",      "PFSUBR",     "PHADDD",     "PHADDSW",
        "PHADDW",      "PHMINPOSUW", "PHSUBD",     "PHSUBSW",    "PHSUBW",     "PI2FD",
        "PI2FW",       "PINSRB",     "PINSRD",     "PINSRQ",     "PINSRW",     "PMADDUBSW",
        "PMADDWD",     "PMAXSB",     "PMAXSD",     "PMAXSW",     "PMAXUB",     "PMAXUD",
        "PMAXUW",      "PMINSB",     "PMINSD",     "PMINSW",     "PMINUB",     "PMINUD",
        "PMINUW",      "PMOVMSKB",   "PMOVSXBD",   "PMOVSXBQ",   "PMOVSXBW",   "PMOVSXDQ",
        "PMOVSXWD",    "PMOVSXWQ",   "PMOVZXBD",   "PMOVZXBQ",   "PMOVZXBW",   "PMOVZXDQ",
        "PMOVZXWD",    "PMOVZXWQ",   "PMULDQ",     "PMULHRSW",   "PMULHRW",    "PMULHUW",
        "PMULHW",      "PMULLD",     "PMULLW",     "PMULUDQ",    "POR",        "PREFETCH",
        "PREFETCHNTA", "PREFETCHT0", "PREFETCHT1", "PREFETCHT2", "PREFETCHW",  "PSADBW",
        "PSHUFB",      "PSHUFD",     "PSHUFHW",    "PSHUFLW",    "PSHUFW",     "PSIGNB",
        "PSIGND",      "PSIGNW",     "PSLLD",      "PSLLDQ",     "PSLLQ",      "PSLLW",
        "PSRAD",       "PSRAW",      "PSRLD",      "PSRLDQ",     "PSRLQ",      "PSRLW",
        "PSUBB",       "PSUBD",      "PSUBQ",      "PSUBSB",     "PSUBSW",     "PSUBUSB",
        "PSUBUSW",     "PSUBW",      "PSWAPD",     "PTEST",      "PUNPCKHBW",  "PUNPCKHDQ",
        "PUNPCKHQDQ",  "PUNPCKHWD",  "PUNPCKLBW",  "PUNPCKLDQ",  "PUNPCKLQDQ", "PUNPCKLWD",
        "PXOR",        "RCPPS",      "RCPSS",      "ROUNDPD",    "ROUNDPS",    "ROUNDSD",
        "ROUNDSS",     "RSQRTPS",    "RSQRTSS",    "SFENCE",     "SHUFPD",     "SHUFPS",
        "SQRTPD",      "SQRTPS",     "SQRTSD",     "SQRTSS",     "STMXCSR",    "SUBPD",
        "SUBPS",       "SUBSD",      "SUBSS",      "UCOMISD",    "UCOMISS",    "UNPCKHPD",
        "UNPCKHPS",    "UNPCKLPD",   "UNPCKLPS",   "XORPD",      "XORPS",
    };
    // Every name in this list begins with F. SweepVectorAndX87Corpus relies on that letter to tell
    // the two lists apart once they are joined.
    const char* const x87[] = {
        "F2XM1",   "FABS",    "FADD",     "FADDP",   "FBLD",    "FBSTP",   "FCHS",    "FCLEX",  "FCMOVB", "FCMOVBE",
        "FCMOVE",  "FCMOVNB", "FCMOVNBE", "FCMOVNE", "FCMOVNU", "FCMOVU",  "FCOM",    "FCOMI",  "FCOMIP", "FCOMP",
        "FCOMPP",  "FCOS",    "FDECSTP",  "FDIV",    "FDIVP",   "FDIVR",   "FDIVRP",  "FFREE",  "FIADD",  "FICOM",
        "FICOMP",  "FIDIV",   "FIDIVR",   "FILD",    "FIMUL",   "FINCSTP", "FINIT",   "FIST",   "FISTP",  "FISTTP",
        "FISUB",   "FISUBR",  "FLD",      "FLD1",    "FLDCW",   "FLDENV",  "FLDL2E",  "FLDL2T", "FLDLG2", "FLDLN2",
        "FLDPI",   "FLDZ",    "FMUL",     "FMULP",   "FNCLEX",  "FNINIT",  "FNOP",    "FNSAVE", "FNSTCW", "FNSTENV",
        "FNSTSW",  "FPATAN",  "FPREM",    "FPREM1",  "FPTAN",   "FRNDINT", "FRSTOR",  "FSAVE",  "FSCALE", "FSIN",
        "FSINCOS", "FSQRT",   "FST",      "FSTCW",   "FSTENV",  "FSTP",    "FSTSW",   "FSUB",   "FSUBP",  "FSUBR",
        "FSUBRP",  "FTST",    "FUCOM",    "FUCOMI",  "FUCOMIP", "FUCOMP",  "FUCOMPP", "FXAM",   "FXCH",   "FXTRACT",
        "FYL2X",   "FYL2XP1",
    };
    std::vector<std::string> names(std::begin(vector), std::end(vector));
    // 12 predicates in 4 kinds add 48 names, which SweepExplicitPredicate later reduces to the
    // four plain compares.
    for (const char* cc : {"EQ", "LT", "LE", "UNORD", "NEQ", "NLT", "NLE", "ORD", "GT", "GE", "NGT", "NGE"})
        for (const char* kind : {"PS", "PD", "SS", "SD"}) names.push_back(std::string("CMP") + cc + kind);
    names.insert(names.end(), std::begin(x87), std::end(x87));
    return names;
}

// Builds the statements for the second mnemonic list in two passes, one with MMX, XMM and general
// registers for the vector names and one with stack registers and x87 memory sizes for the names
// that begin with F.
std::vector<std::string> SweepVectorAndX87Corpus() {
    std::vector<std::string> names;
    // FEMMS, FXSAVE and FXRSTOR begin with F but belong to the vector list, so they are let
    // through by name. A further vector mnemonic with that first letter would have to be added
    // here.
    for (const std::string& m : SweepVectorAndX87Mnemonics())
        if (m[0] != 'F' || m == "FEMMS" || m == "FXSAVE" || m == "FXRSTOR") names.push_back(m);
    std::vector<std::string> shapes = {"mm1", "mm7", "xmm0", "xmm9", "xmm15", "eax", "r9d", "rax", "r10", "ax", "cl"};
    for (const char* a : {"[rax]", "[r13+r9*8-80h]"})
        for (const char* size : {"", "byte ptr ", "word ptr ", "dword ptr ", "qword ptr ", "dqword ptr "})
            shapes.push_back(std::string(size) + a);
    for (const char* c : {"3", "0FFh", "-80h", "100h"}) shapes.push_back(c);
    const std::vector<std::string> third = {"xmm0", "xmm3", "7", "0FFh", "-1", "100h"};
    const std::vector<std::string> few = {"mm1",
                                          "xmm0",
                                          "xmm9",
                                          "eax",
                                          "rax",
                                          "r10",
                                          "[rax]",
                                          "word ptr [rax]",
                                          "dword ptr [r12]",
                                          "qword ptr [r13+r9*8-80h]",
                                          "dqword ptr [rax]",
                                          "3"};
    std::vector<std::string> corpus;
    // With 27 shapes, 12 of the shorter list and 6 third operands, a mnemonic gives 1 + 27 + 27 *
    // 27 + 12 * 12 * 6 = 1621 statements.
    for (const std::string& m : names) {
        corpus.push_back(m);
        for (const std::string& a : shapes) {
            corpus.push_back(m + " " + a);
            for (const std::string& b : shapes) corpus.push_back(m + " " + a + "," + b);
        }
        for (const std::string& a : few)
            for (const std::string& b : few)
                for (const std::string& c : third) corpus.push_back(m + " " + a + "," + b + "," + c);
    }
    std::vector<std::string> x87_shapes = {"st", "st(0)", "st(1)", "st(7)", "ax", "eax"};
    for (const char* a : {"[rax]", "[r13+r9*8-80h]"})
        for (const char* size : {"", "word ptr ", "dword ptr ", "qword ptr ", "tbyte ptr "})
            x87_shapes.push_back(std::string(size) + a);
    for (const std::string& m : SweepVectorAndX87Mnemonics()) {
        // FXSAVE and FXRSTOR pass this test as well, so they are tried with both sets of shapes.
        if (m[0] != 'F' || m == "FEMMS") continue;
        corpus.push_back(m);
        for (const std::string& a : x87_shapes) {
            corpus.push_back(m + " " + a);
            for (const std::string& b : x87_shapes) corpus.push_back(m + " " + a + "," + b);
        }
    }
    return corpus;
}

using AsmEncodingSweep = asm_recorder::AsmFormsTest;

struct SweepDecoded {
    // The offset in the section, which leads back to the statement, since each one starts at a
    // known multiple of 32.
    std::uint64_t address;
    std::string mnemonic;
    std::string operands;
};

// Disassembles an object file into one record for each instruction, in the order of their
// addresses. A run that fails gives an empty list, which the test then reports as statements that
// were not decoded.
std::vector<SweepDecoded> SweepObjdump(const std::string& object) {
    std::vector<SweepDecoded> lines;
    std::istringstream in(SweepRun("llvm-objdump -d -M intel --no-show-raw-insn " + object));
    for (std::string line; std::getline(in, line);) {
        std::size_t colon = line.find(':');
        // Instruction lines are indented; file headers and symbol lines such as the one naming the
        // section are not, and are skipped.
        if (colon == std::string::npos || line.empty() || line[0] != ' ') continue;
        // Without a "#" the find gives npos, and the length computed from it is still larger than
        // the line, so substr takes everything up to the end.
        std::string rest = SweepTrim(line.substr(colon + 1, line.find('#') - colon - 1));  // no comment
        std::string mnemonic = rest.substr(0, rest.find_first_of(" \t"));
        std::string operands = mnemonic.size() < rest.size() ? SweepTrim(rest.substr(mnemonic.size())) : "";
        // Prefix words printed before the mnemonic proper.
        while (mnemonic == "rep" || mnemonic == "lock" || mnemonic == "repne" || mnemonic == "data16") {
            // The next word moves up to be the mnemonic: "rep movsb ..." is recorded as "movsb"
            // with the operands after it. The loop repeats because several prefixes may be
            // printed.
            mnemonic = operands.substr(0, operands.find_first_of(" \t"));
            operands = mnemonic.size() < operands.size() ? SweepTrim(operands.substr(mnemonic.size())) : "";
        }
        lines.push_back({std::strtoull(line.substr(0, colon).c_str(), nullptr, 16), mnemonic, operands});
    }
    return lines;
}

// Compares an operand as written with the decoder's; explains a difference.
std::string SweepOperandDifference(const std::string& ours_text, const std::string& theirs_text, int width) {
    auto ours = SweepParseOperand(ours_text), theirs = SweepParseOperand(theirs_text);
    if (!ours || !theirs) return "unreadable operand";
    // Different kinds cannot be compared field by field, so this settles the case before the
    // switch, which looks at the kind of one side alone.
    if (ours->kind != theirs->kind) return "operand kind";
    switch (ours->kind) {
        case SweepOperand::kRegister: return ours->text == theirs->text ? "" : "register";
        case SweepOperand::kConstant: {
            // Constants are compared in the bytes that are encoded. At width 1 the mask is 0FFh,
            // so -80h and 80h agree although their 64-bit values differ. Width 8 has its own
            // branch because a shift by 64 is undefined.
            std::uint64_t mask = width >= 8 ? ~0ull : (1ull << (8 * width)) - 1;
            return ((ours->value ^ theirs->value) & mask) == 0 ? "" : "constant";
        }
        case SweepOperand::kMemory:
            // A size word counts only when both sides have one, since the written statement may
            // leave it out where the decoder prints it.
            if (!ours->text.empty() && !theirs->text.empty() && ours->text != theirs->text) return "memory size";
            if (ours->segment != theirs->segment || ours->terms != theirs->terms || ours->value != theirs->value)
                return "address";
            return "";
    }
    return "";
}

// The width in bytes of a register or of memory with a size word. "dword ptr" and "qword ptr"
// contain "word ptr", so they have to be tested before it. Memory without a size word and names
// that are not in the table count as 8.
int SweepRegisterWidth(const std::string& operand) {
    std::string t = SweepLower(operand);
    if (t.find("byte ptr") != std::string::npos) return 1;
    if (t.find("dword ptr") != std::string::npos) return 4;
    if (t.find("qword ptr") != std::string::npos) return 8;
    if (t.find("word ptr") != std::string::npos) return 2;
    static const std::map<std::string, int> widths = {
        {"al", 1}, {"cl", 1}, {"ah", 1},   {"spl", 1}, {"sil", 1}, {"r9b", 1}, {"ax", 2},  {"dx", 2},
        {"si", 2}, {"cx", 2}, {"r10w", 2}, {"eax", 4}, {"ebx", 4}, {"ecx", 4}, {"esp", 4}, {"r11d", 4}};
    auto it = widths.find(t);
    return it == widths.end() ? 8 : it->second;
}

// The corpus assembled once for both tests: the statements accepted with their bytes (those without
// fixups or jumps), and those refused with the assembler's result.
struct SweepPass {
    std::vector<SweepCase> accepted;
    std::vector<std::pair<std::string, std::int32_t>> refused;
};

template <typename Assemble>
const SweepPass& SweepAssembleCorpus(Assemble&& assemble) {
    static SweepPass pass;
    static bool done = false;
    if (done) return pass;
    std::vector<std::string> corpus = SweepCorpus();
    for (std::string& text : SweepVectorAndX87Corpus()) corpus.push_back(std::move(text));
    for (const std::string& text : corpus) {
        // The log collects bytes over calls and SetUp clears it once per test, so it must be
        // emptied here or the bytes of earlier statements would be added to this one.
        recorded = asm_recorder::Log();
        if (std::int32_t result = assemble(text); result != 0) {
            pass.refused.emplace_back(text, result);
            continue;
        }
        // These statements were accepted but go into neither list: bytes that depend on a fixup or
        // a jump are not complete in the log.
        if (!recorded.fixups.empty() || !recorded.jumps.empty() || recorded.bytes.empty()) continue;
        SweepCase c;
        c.text = text;
        c.mnemonic = text.substr(0, text.find(' '));
        if (text.find(' ') != std::string::npos) c.operands = SweepSplitOperands(text.substr(text.find(' ') + 1));
        c.bytes = recorded.bytes;
        pass.accepted.push_back(c);
    }
    done = true;
    return pass;
}

// Lays out the bytes of each accepted statement in a slot of its own, has them disassembled, and
// compares length, mnemonic and operands after removing differences that are mere spelling. The
// decoded text is then assembled again and its bytes compared with the recorded ones. Statement n
// keeps its index through all stages: slot n, entry n of again, label Sn.
TEST_F(AsmEncodingSweep, LlvmDecodesEveryAcceptedStatementAsWritten) {
    for (const char* tool : {"llvm-mc", "llvm-objdump"})
        if (SweepToolMissing(tool)) SKIP_OR_FAIL_MISSING(tool);

    const std::vector<SweepCase>& cases =
        SweepAssembleCorpus([this](const std::string& text) { return Assemble(text); }).accepted;
    // Guards against a pass that compares next to nothing, for example when the assembler refuses
    // nearly the whole corpus.
    ASSERT_GT(cases.size(), 1000u);

    char folder[] = "/tmp/asm_sweep_XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    std::string dir = folder;
    {
        // The inner block closes the stream, and so writes the file out, before llvm-mc is started
        // on it.
        std::ofstream out(dir + "/ours.s");
        for (const SweepCase& c : cases) {
            // Each statement begins at a multiple of 32, and an x86 instruction has at most 15
            // bytes, so there is room for it. The filler 0xCC is the one-byte INT3, so decoding
            // falls back into step after each statement.
            out << ".p2align 5, 0xcc\n.byte ";
            for (std::size_t k = 0; k < c.bytes.size(); ++k) out << (k ? "," : "") << static_cast<int>(c.bytes[k]);
            out << "\n";
        }
        // One more instruction after the last slot, so that the last statement also has a decoded
        // line behind it.
        out << ".p2align 5, 0xcc\nint3\n";
    }
    SweepRun("llvm-mc -triple=x86_64 -filetype=obj " + dir + "/ours.s -o " + dir + "/ours.o 2>&1");
    std::vector<SweepDecoded> decoded = SweepObjdump(dir + "/ours.o");
    std::map<std::uint64_t, std::size_t> at;
    // From the address to the index in decoded, because the filler lines stand between the
    // statements and the index of a statement in the list cannot be computed.
    for (std::size_t k = 0; k < decoded.size(); ++k) at[decoded[k].address] = k;

    std::set<std::string> vector_mnemonics;
    for (const std::string& m : SweepVectorAndX87Mnemonics()) vector_mnemonics.insert(SweepLower(m));
    int failures = 0;
    std::map<std::string, int> reported;  // a few of each mnemonic and reason are enough to read
    std::vector<std::string> again;       // the decoded text of each case, for llvm-mc
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const SweepCase& c = cases[n];
        std::uint64_t start = n * 32;
        auto it = at.find(start);
        std::string why;
        std::size_t length = 0;
        SweepDecoded d{};
        // The length is the distance to the next decoded line, so a statement without a line
        // behind it counts as not decoded.
        if (it == at.end() || it->second + 1 >= decoded.size()) {
            why = "not decoded";
        } else {
            std::size_t at_line = it->second;
            d = decoded[at_line];
            std::string ours = SweepCanonicalMnemonic(c.mnemonic);
            // The decoder reads a leading wait as an instruction of its own; the rest is the
            // non-waiting form of the same mnemonic.
            if (c.bytes.size() > 1 && c.bytes[0] == 0x9B && d.mnemonic == "wait" && at_line + 2 < decoded.size() &&
                ours[0] == 'f') {
                // The line after the wait is the instruction itself. Written "fclex" becomes
                // "fnclex", which is what the decoder prints there.
                d = decoded[++at_line];
                ours.insert(1, "n");
            }
            // Measured from the start of the slot, so a leading wait byte is counted. If the
            // decoder needs more bytes than were written it runs into the filler, and the length
            // shows it.
            length = decoded[at_line + 1].address - start;
            std::string theirs = SweepCanonicalMnemonic(d.mnemonic);
            std::vector<std::string> our_ops = c.operands, their_ops = SweepSplitOperands(d.operands);
            bool vector = vector_mnemonics.count(SweepLower(c.mnemonic)) != 0;  // constants are one byte
            if (length != c.bytes.size()) {
                why = "length " + std::to_string(length);
            } else if (SweepIsStringFamily(ours) && c.text.find("xmm") == std::string::npos) {
                // Operands are not compared here: the decoder spells out the implied ES:RDI and
                // RSI addresses, which the statement may not name. Equal first three letters are
                // enough, as the length was checked already.
                if (!SweepIsStringFamily(theirs) || ours.substr(0, 3) != theirs.substr(0, 3)) why = "mnemonic";
            } else {
                // What the decoder leaves implicit: the accumulator of MUL, DIV and IDIV, a shift
                // count of 1, the 3 of INT 3; and XCHG may print its operands either way.
                if ((ours == "mul" || ours == "div" || ours == "idiv") && our_ops.size() == 2)
                    our_ops.erase(our_ops.begin());
                // The operand goes only when the decoder prints exactly one fewer: "shl eax,1" is
                // compared with "shl eax". When both show the 1 it stays.
                if (our_ops.size() == their_ops.size() + 1 && our_ops.back() == "1") our_ops.pop_back();
                if (ours == "int" && theirs == "int" && d.mnemonic == "int3") our_ops.clear();
                // The decoder's operands are exchanged only if the first ones differ, so a
                // statement printed in the written order is left as it is.
                if (ours == "xchg" && their_ops.size() == 2 && our_ops.size() == 2 &&
                    SweepOperandDifference(our_ops[0], their_ops[0], 8) != "")
                    std::swap(their_ops[0], their_ops[1]);
                // An exchange of the accumulator with itself has the encoding of NOP and is
                // printed under that name.
                if (ours == "xchg" && d.mnemonic == "nop") theirs = "xchg", their_ops = our_ops;
                // "imul eax,3" is encoded with three operands and printed as "imul eax, eax, 3";
                // the repeated destination is dropped to match the written form.
                if (ours == "imul" && our_ops.size() == 2 && their_ops.size() == 3 && their_ops[0] == their_ops[1])
                    their_ops.erase(their_ops.begin());
                // Both sides are converted, since either may write the predicate in the name or as
                // an operand.
                SweepExplicitPredicate(ours, our_ops);
                SweepExplicitPredicate(theirs, their_ops);
                // The x87 forms without operands name ST(1) and ST; those of the arithmetic
                // mnemonics pop.
                if (our_ops.empty() && !their_ops.empty() && SweepLower(their_ops[0]) == "st(1)" &&
                    (their_ops.size() == 1 || SweepLower(their_ops[1]) == "st")) {
                    // FADD without operands is decoded as "faddp st(1), st": the operands are
                    // removed here, and the loop below accepts the added p for the six arithmetic
                    // names.
                    their_ops.clear();
                    for (const char* m : {"fadd", "fmul", "fsub", "fsubr", "fdiv", "fdivr"})
                        if (ours == m && theirs == ours + "p") theirs = ours;
                }
                // FNSTSW without an operand stores into AX, which the decoder prints.
                if (ours == "fnstsw" && our_ops.empty() && their_ops.size() == 1 && SweepLower(their_ops[0]) == "ax")
                    their_ops.clear();
                if ((ours == "pextrw" || ours == "extractps") && !our_ops.empty() && !their_ops.empty()) {
                    our_ops[0] = SweepLow32(our_ops[0]);
                    their_ops[0] = SweepLow32(their_ops[0]);
                }
                if (ours != theirs) {
                    why = "mnemonic";
                } else if (our_ops.size() != their_ops.size()) {
                    why = "operand count";
                } else {
                    // The decoder's first operand gives the width in which constants are compared;
                    // the lines below replace it for instructions whose constant has a width of
                    // its own.
                    int width = their_ops.empty() ? 8 : SweepRegisterWidth(their_ops[0]);
                    if (vector) width = 1;
                    if (ours == "ret" || ours == "retf" || ours == "enter") width = 2;
                    if (ours == "int") width = 1;
                    // A register destination of SLDT and STR is written at 32 bits whatever its
                    // name: these forms have no operand-size prefix.
                    if ((ours == "sldt" || ours == "str") && our_ops.size() == 1 && their_ops.size() == 1 &&
                        SweepParseOperand(our_ops[0])->kind == SweepOperand::kRegister)
                        our_ops = their_ops;
                    // Memory of any size, or a size that the decoder names otherwise.
                    // ROUNDSS and ROUNDSD take memory declared 16 bytes and read the scalar;
                    // EXTRACTPS stores 4 bytes into memory declared 8; the MMX low unpacks read
                    // 4 of the 8 bytes their class takes.
                    for (const char* any :
                         {"lea", "invlpg", "lgdt", "lidt", "sgdt", "sidt", "cmpxchg16b", "lss", "lfs", "lgs", "roundss",
                          "roundsd", "extractps", "punpcklbw", "punpcklwd", "punpckldq"})
                        if (ours == any)
                            for (std::string& op : their_ops)
                                if (std::size_t ptr = op.find(" ptr "); ptr != std::string::npos)
                                    op = op.substr(ptr + 5);
                    // A segment register moves 16 bits whatever the declared size of the memory.
                    bool segment_move = ours == "mov" && d.operands.find("s,") != std::string::npos;
                    // The first test finds a segment register as destination, by the "s," in "ds,
                    // word ptr [rax]". This one finds it as source: the text ends in a blank, one
                    // letter and "s", as in "word ptr [rax], fs".
                    segment_move =
                        segment_move || (ours == "mov" && d.operands.size() > 2 && d.operands.back() == 's' &&
                                         d.operands[d.operands.size() - 3] == ' ');
                    // Removing the size word from the decoder's side is enough, because sizes are
                    // compared only when both sides have one.
                    if (segment_move)
                        for (std::string& op : their_ops)
                            if (std::size_t ptr = op.find(" ptr "); ptr != std::string::npos) op = op.substr(ptr + 5);
                    bool byte_count = false;  // the constant goes into one byte whatever the operand width
                    for (const char* m : {"bt", "btc", "btr", "bts", "rol", "ror", "rcl", "rcr", "shl", "shr", "sar",
                                          "shld", "shrd", "in", "out", "enter"})
                        byte_count = byte_count || ours == m;
                    // LAR and LSL read a selector: the decoder names the source at 16 bits.
                    if ((ours == "lar" || ours == "lsl") && our_ops.size() == 2)
                        our_ops.pop_back(), their_ops.pop_back();
                    // The loop stops at the first difference. OUT has its byte constant in the
                    // first place and the shifts and bit tests have it later, so operand 0 is
                    // compared in one byte only for OUT. For ENTER operand 0 is compared in 2
                    // bytes and operand 1 in 1.
                    for (std::size_t k = 0; k < our_ops.size() && why.empty(); ++k)
                        why = SweepOperandDifference(
                            our_ops[k], their_ops[k],
                            byte_count && (k > 0 || ours == "out") && !(ours == "enter" && k == 0) ? 1 : width);
                }
            }
        }
        // The increments sit in the condition on purpose of order: failures counts each
        // difference, while the message is limited to the first two for one mnemonic and reason.
        if (!why.empty() && ++failures && ++reported[c.mnemonic + why] <= 2)
            ADD_FAILURE() << c.text << ": " << why << "; llvm-objdump reads " << d.mnemonic << " " << d.operands;
        // An entry is added for failed statements too; without it the labels written below would
        // no longer match the indexes in cases.
        again.push_back(d.mnemonic + " " + d.operands);
    }

    // The decoded text assembled by llvm-mc: the same opcode at the same length must give the
    // same bytes.
    {
        std::ofstream out(dir + "/again.s");
        out << ".intel_syntax noprefix\n";
        // The label before each statement is printed back by llvm-mc, so an encoding can be traced
        // to its statement even when others gave an error and no output.
        for (std::size_t n = 0; n < again.size(); ++n) out << "S" << n << ":\n" << again[n] << "\n";
    }
    std::istringstream in(
        SweepRun("llvm-mc -triple=x86_64 --show-encoding -output-asm-variant=1 " + dir + "/again.s 2>/dev/null"));
    std::size_t current = 0;
    int compared = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.size() > 1 && line[0] == 'S' && line.back() == ':') {
            current = std::strtoull(line.c_str() + 1, nullptr, 10);
            continue;
        }
        // The bytes begin 11 characters further on, after "encoding: [". Lines without that text
        // carry no encoding and are passed over.
        std::size_t enc = line.find("encoding: [");
        if (enc == std::string::npos || current >= cases.size()) continue;
        std::vector<std::uint8_t> theirs;
        std::istringstream bytes(line.substr(enc + 11));
        // Each piece looks like 0x48; the conversion stops at the closing bracket after the last
        // one.
        for (std::string b; std::getline(bytes, b, ',');)
            theirs.push_back(static_cast<std::uint8_t>(std::strtoul(b.c_str(), nullptr, 16)));
        const std::vector<std::uint8_t>& ours = cases[current].bytes;
        // Skips operand-size, address-size, repeat, lock, FS, GS and REX prefixes and returns the
        // opcode byte, with the next byte too after 0F. 48 0F AF C3 gives 0F AF.
        auto opcode = [](const std::vector<std::uint8_t>& v) {
            std::size_t k = 0;
            while (k < v.size() && (v[k] == 0x66 || v[k] == 0x67 || v[k] == 0xF2 || v[k] == 0xF3 || v[k] == 0xF0 ||
                                    v[k] == 0x64 || v[k] == 0x65 || (v[k] & 0xF0) == 0x40))
                ++k;
            std::vector<std::uint8_t> op;
            if (k < v.size()) op.push_back(v[k]);
            if (k + 1 < v.size() && v[k] == 0x0F) op.push_back(v[k + 1]);
            return op;
        };
        // Many instructions have more than one valid encoding, such as the two directions of a
        // move between registers. Where llvm-mc took another one the bytes say nothing, so the
        // statement is left out of the comparison.
        if (theirs.size() != ours.size() || opcode(theirs) != opcode(ours)) continue;
        ++compared;
        // The order of the prefixes before the opcode is free; REX.W means nothing to the
        // descriptor-table and page instructions.
        // The vector and x87 forms take REX.W from memory declared 8 bytes or more, where the
        // decoder showed that it changes nothing.
        std::string m = SweepLower(cases[current].mnemonic);
        bool w_ignored =
            m == "lgdt" || m == "lidt" || m == "sgdt" || m == "sidt" || m == "invlpg" || vector_mnemonics.count(m) != 0;
        // Brings the bytes into a comparable form: the prefixes are sorted, and the rest from the
        // opcode on stays in place.
        auto canonical = [&](std::vector<std::uint8_t> v) {
            std::size_t k = 0;
            while (k < v.size() && (v[k] == 0x66 || v[k] == 0x67 || v[k] == 0xF2 || v[k] == 0xF3 || v[k] == 0xF0 ||
                                    v[k] == 0x64 || v[k] == 0x65 || (v[k] & 0xF0) == 0x40)) {
                // 0xF7 clears bit 3, which is REX.W: 0x49 becomes 0x41, and the register extension
                // bits are kept.
                if (w_ignored && (v[k] & 0xF0) == 0x40) v[k] &= 0xF7;
                ++k;
            }
            std::sort(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k));
            return v;
        };
        if (canonical(theirs) != canonical(ours) && ++failures && ++reported[cases[current].mnemonic + "bytes"] <= 2)
            ADD_FAILURE() << cases[current].text << ": llvm-mc encodes " << line;
    }
    // Guards the second half of the test in the same way: without output from llvm-mc nothing
    // would be compared and no failure counted.
    EXPECT_GT(compared, 1000);
    EXPECT_EQ(failures, 0) << "of " << cases.size() << " statements";
    std::system(("rm -rf " + dir).c_str());
}

// The statement in llvm-mc's Intel syntax: numbers with an H suffix become 0x numbers, a 16-byte
// size word its XMMWORD.
std::string SweepLlvmSyntax(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        // A digit after a letter or another digit does not start a number, so the 13 in r13 is
        // copied as it stands. "[r13+r9*8-80h]" becomes "[r13+r9*8-0x80]".
        bool starts = std::isdigit(static_cast<unsigned char>(text[i])) &&
                      (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1])));
        std::size_t j = i;
        while (starts && j < text.size() && std::isxdigit(static_cast<unsigned char>(text[j]))) ++j;
        // The digits are scanned as hex before it is known which base is meant; the h behind them
        // decides. Without it the text is copied unchanged.
        if (starts && j < text.size() && (text[j] == 'h' || text[j] == 'H')) {
            out += "0x" + text.substr(i, j - i);
            i = j + 1;
        } else if (starts) {
            out += text.substr(i, j - i);
            i = j;
        } else {
            out += text[i++];
        }
    }
    // The search runs on a lower-case copy of the same length, so the position is valid in out.
    // The replacement does not contain the searched text, and the loop ends.
    for (std::size_t at; (at = SweepLower(out).find("dqword ptr")) != std::string::npos;) out.replace(at, 6, "xmmword");
    return out;
}

// The class of an operand as the refusal table names it: r8, r16, r32, r64, sreg, cr, dr, mm,
// xmm, st, imm, or memory: m (no size word) or m and the size word (mbyte ... mtbyte).
std::string SweepShape(const std::string& operand) {
    std::string t = SweepLower(SweepTrim(operand));
    if (t.find('[') != std::string::npos) {
        // The size word is joined to the m as it is written: "dword ptr [rax]" gives "mdword",
        // "[rax]" gives "m".
        std::size_t ptr = t.find(" ptr");
        return ptr == std::string::npos ? "m" : "m" + t.substr(0, ptr);
    }
    if (SweepNumber(t)) return "imm";
    if (t == "fs" || t == "ds" || t == "es" || t == "ss" || t == "gs" || t == "cs") return "sreg";
    // A search with rfind from position 0 is a test for a prefix, so "mm" does not match inside
    // "xmm0" and the order of these lines is free.
    if (t.rfind("cr", 0) == 0) return "cr";
    if (t.rfind("dr", 0) == 0) return "dr";
    if (t.rfind("xmm", 0) == 0) return "xmm";
    if (t.rfind("mm", 0) == 0) return "mm";
    if (t.rfind("st", 0) == 0) return "st";
    switch (SweepRegisterWidth(t)) {
        case 1: return "r8";
        case 2: return "r16";
        case 4: return "r32";
        default: return "r64";
    }
}

// Statements llvm-mc accepts and this assembler refuses, as its form lists decide. Shapes are the
// operand classes joined by commas ("" no operand, "*" any class, "m*" any memory, "r*" any
// general register), alternatives separated by "|".
struct SweepRefusal {
    // One or more names separated by blanks, in upper case as the corpus writes them; the
    // comparison is exact.
    const char* mnemonics;
    const char* shapes;
    const char* reason;
};

// For instance "LAR eax,dx" has the shapes r32,r16, which is the third alternative of its entry,
// so its refusal is expected. An entry has to stay as narrow as the rule it states, because it
// also hides unexpected refusals of the same shapes.
const SweepRefusal kSweepRefusals[] = {
    {"JMP CALL", "mbyte|mword|mdword", "an indirect jump or call reads 8 bytes"},
    {"SHL ROR", "r*|m*", "a shift or rotate names its count"},
    {"SMSW", "r16", "SMSW stores into a 32- or 64-bit register or 16-bit memory"},
    {"SLDT STR", "r32|r64", "SLDT and STR take a 16-bit operand only"},
    {"TEST", "r*,m*", "TEST has no form with the memory operand second"},
    {"MOV", "r64,sreg|sreg,r64", "a segment register moves through a 16- or 32-bit operand"},
    {"LAR LSL", "r16,r32|r16,r64|r32,r16|r32,r64|r32,mword|r64,*", "LAR and LSL take (r32, rm32) and (r16, rm16)"},
    {"LFS LGS LSS", "*,*", "a far pointer is a 4- or 6-byte operand, no other size declared"},
    {"BLENDVPD BLENDVPS PBLENDVB", "xmm,*", "XMM0 is written as the third operand"},
    {"FXSAVE FXRSTOR FLDENV FNSTENV FSTENV FSAVE FNSAVE FRSTOR", "mbyte|mword|mdword|mqword|mtbyte|mdqword",
     "a state area is undeclared or declared its own size"},
    {"MOVD", "mm,r64|xmm,r64|r64,mm|r64,xmm", "a 64-bit general register moves with MOVQ"},
    {"MOVNTI", "m*,r64", "MOVNTI takes a 32-bit register"},
    {"MOVMSKPD MOVMSKPS PMOVMSKB PEXTRB", "r64,*|r64,*,*", "these write a 32-bit general register"},
    {"PINSRB PINSRW", "*,r64,*", "these read a 32-bit general register"},
    {"PUNPCKLBW PUNPCKLWD PUNPCKLDQ", "mm,mdword", "the MMX low unpacks take memory of 8 bytes"},
    {"ROUNDSS ROUNDSD", "xmm,mdword,imm|xmm,mqword,imm", "the scalar rounds take the 16-byte memory class"},
    {"FADD FSUB FSUBR FMUL FDIV FDIVR", "st", "a register form names both registers"},
    {"FADDP FSUBP FSUBRP FMULP FDIVP FDIVRP", "st|st,st", "a popping form takes (ST(i), ST) or no operand"},
    {"FCOMI FCOMIP FUCOMI FUCOMIP", "|st", "these take (ST, ST(i)) only"},
};

bool SweepClassFits(const std::string& pattern, const std::string& shape) {
    if (pattern == "*") return true;
    // The MMX class "mm" begins with an m too and has to be kept out of the memory pattern.
    if (pattern == "m*") return shape[0] == 'm' && shape.rfind("mm", 0) != 0;
    if (pattern == "r*") return shape == "r8" || shape == "r16" || shape == "r32" || shape == "r64";
    return pattern == shape;
}

bool SweepShapeFits(const std::string& alternatives, const std::vector<std::string>& shapes) {
    std::stringstream list(alternatives);
    for (std::string alternative; std::getline(list, alternative, '|');) {
        std::vector<std::string> classes;
        std::stringstream split(alternative);
        for (std::string c; std::getline(split, c, ',');) classes.push_back(c);
        // The number of operands must agree before classes are compared; "*" stands for one
        // operand, not for any number of them.
        if (classes.size() != shapes.size()) continue;
        bool fits = true;
        for (std::size_t k = 0; k < shapes.size() && fits; ++k) fits = SweepClassFits(classes[k], shapes[k]);
        if (fits) return true;
    }
    // An empty list yields no alternative in the loop and is decided here. An empty alternative
    // within a list, as in "|st", is handled by the loop, where no classes fit no operands.
    return alternatives.empty() && shapes.empty();
}

// A constant that does not fit the width it is encoded in (the width of the operand beside it,
// 2 bytes for RET and ENTER's first, 1 for ENTER's second): llvm-mc truncates it, this assembler
// refuses it.
bool SweepImmediateTooWide(const std::string& mnemonic, const std::vector<std::string>& operands) {
    int width = 0;
    // Takes the width from the first register or sized memory that stands before a constant. When
    // none does, width stays 0 and the constant is not judged by it.
    for (const std::string& o : operands) {
        std::string shape = SweepShape(o);
        if (shape == "imm") break;
        if (shape[0] == 'r') width = SweepRegisterWidth(o);
        if (shape[0] == 'm' && shape.size() > 1) width = SweepRegisterWidth(o);
        if (width) break;
    }
    for (std::size_t k = 0; k < operands.size(); ++k) {
        std::optional<std::int64_t> v = SweepShape(operands[k]) == "imm" ? SweepNumber(operands[k]) : std::nullopt;
        if (!v) continue;
        // RET, RETF and ENTER have constants of fixed width, whatever the other operands are.
        int w = mnemonic == "RET" || mnemonic == "RETF" ? 2 : mnemonic == "ENTER" ? (k == 0 ? 2 : 1) : width;
        // 0 means that no width is known; at 8 bytes any constant that can be read fits, and the
        // shifts below would leave the 64-bit range.
        if (w <= 0 || w >= 8) continue;
        // Signed and unsigned readings are both allowed. At one byte the range is -128 to 255, so
        // "ADD cl,0FFh" fits and "ADD cl,-81h", -129, does not.
        std::int64_t low = -(std::int64_t{1} << (8 * w - 1)), high = (std::int64_t{1} << (8 * w)) - 1;
        if (*v < low || *v > high) return true;
    }
    return false;
}

// Gives the reason why a refusal is expected, or null when there is none. The width of constants
// is tested first, then the table, where the first entry with the same name and fitting shapes
// decides.
const char* SweepKnownRefusal(const std::string& text) {
    std::string mnemonic = text.substr(0, text.find(' '));
    std::vector<std::string> operands;
    if (text.find(' ') != std::string::npos) operands = SweepSplitOperands(text.substr(text.find(' ') + 1));
    if (SweepImmediateTooWide(mnemonic, operands)) return "an immediate wider than its operand";
    std::vector<std::string> shapes;
    for (const std::string& o : operands) shapes.push_back(SweepShape(o));
    for (const SweepRefusal& r : kSweepRefusals) {
        std::istringstream names(r.mnemonics);
        for (std::string name; names >> name;)
            if (name == mnemonic && SweepShapeFits(r.shapes, shapes)) return r.reason;
    }
    return nullptr;
}

// A statement this assembler refuses must be one the processor has no encoding for (llvm-mc refuses
// it too), or one the form lists refuse on purpose (the table above).
TEST_F(AsmEncodingSweep, EveryStatementLlvmAcceptsIsAcceptedOrKnownToBeRefused) {
    if (SweepToolMissing("llvm-mc")) SKIP_OR_FAIL_MISSING("llvm-mc");
    const std::vector<std::pair<std::string, std::int32_t>>& refused =
        SweepAssembleCorpus([this](const std::string& text) { return Assemble(text); }).refused;
    // The corpus contains many impossible combinations, so a short list would mean that the
    // assembler accepts far too much or that the corpus was not built.
    ASSERT_GT(refused.size(), 1000u);

    char folder[] = "/tmp/asm_refused_XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    std::string dir = folder;
    // In four parts read side by side; every error names its line, statement k of a part being on
    // line k + 2.
    constexpr std::size_t kParts = 4;
    // Rounded up so that four parts cover the list: 10 statements give parts of 3, 3, 3 and 1.
    std::size_t per_part = (refused.size() + kParts - 1) / kParts;
    std::string command;
    for (std::size_t p = 0; p < kParts; ++p) {
        std::string name = dir + "/refused" + std::to_string(p) + ".s";
        std::ofstream out(name);
        out << ".intel_syntax noprefix\n";
        // The upper bound is cut to the size of the list because the last part may be shorter than
        // the others.
        for (std::size_t k = p * per_part; k < std::min(refused.size(), (p + 1) * per_part); ++k)
            out << SweepLlvmSyntax(refused[k].first) << "\n";
        // Each run goes to the background and writes its messages to a file of its own, so that
        // messages of different parts do not mix.
        command += "llvm-mc -triple=x86_64 -filetype=null " + name + " 2>" + name + ".errors & ";
    }
    // The final wait belongs to the same shell as the four runs; without it the error files could
    // be read before they are complete.
    SweepRun("{ " + command + "wait; }");
    std::set<std::size_t> llvm_refused;
    for (std::size_t p = 0; p < kParts; ++p) {
        std::string name = dir + "/refused" + std::to_string(p) + ".s:";
        std::ifstream in(dir + "/refused" + std::to_string(p) + ".s.errors");
        for (std::string line; std::getline(in, line);)
            if (line.rfind(name, 0) == 0)
                llvm_refused.insert(p * per_part + std::strtoull(line.c_str() + name.size(), nullptr, 10) - 2);
    }
    std::system(("rm -rf " + dir).c_str());
    // An empty set would mean that llvm-mc did not run, since it cannot encode all of these
    // statements; each refusal would then look unexpected.
    ASSERT_FALSE(llvm_refused.empty()) << "llvm-mc reported no error at all";

    int unexpected = 0, known = 0;
    std::map<std::string, int> reported;
    for (std::size_t k = 0; k < refused.size(); ++k) {
        // Both refuse the statement, so there is nothing to explain.
        if (llvm_refused.count(k)) continue;
        const std::string& text = refused[k].first;
        if (SweepKnownRefusal(text)) {
            ++known;
            continue;
        }
        ++unexpected;
        // Each unexpected refusal is counted, but at most three for one mnemonic are printed.
        if (++reported[text.substr(0, text.find(' '))] <= 3)
            ADD_FAILURE() << text << ": refused (" << refused[k].second << ") though llvm-mc encodes it";
    }
    EXPECT_EQ(unexpected, 0) << "of " << refused.size() << " refused statements; " << known << " refused on purpose";
}

}  // namespace
