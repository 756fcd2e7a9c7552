// Every form of every mnemonic against an independent assembler and disassembler (llvm-mc): for
// each form, statements with random registers, addressing and immediates are assembled until one
// takes that very form; its bytes must disassemble to the same instruction as llvm-mc's own
// encoding of the same text, and must equal that encoding unless the form is one whose choice
// among equivalent encodings this table fixes (kChosenForms, each with its reason). The oracle
// runs on the host build.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "assembler_test_support.h"
#include "instruction_table.h"

namespace {

using x86asm_test::assemble;
using x86asm_test::recorded;

struct CatalogueForm {
    const char* mnemonic;
    const char* classes;  // space-separated
    int position;
};

const CatalogueForm kCatalogue[] = {
#include "instruction_form_catalogue.inc"
};

// Forms whose bytes differ from llvm-mc's encoding of the same text while meaning the same
// instruction: the form order of this assembler picks another of the equivalent encodings. The
// disassembly must still agree.
struct ChosenForm {
    const char* mnemonic;  // "*" any
    const char* classes;
    const char* reason;
};

const ChosenForm kChosenForms[] = {
    {"XOR", "r8 r/m8", "the 8-bit XOR takes the load direction for register pairs"},
    {"ADD OR ADC SBB AND SUB XOR CMP", "AX imm16", "16-bit accumulator forms come before the sign-extended byte"},
    {"ADD OR ADC SBB AND SUB XOR CMP", "r/m16 imm16", "an immediate typed as 2 bytes keeps its 2 bytes"},
    {"IMUL", "r16 imm16", "an immediate typed as 2 bytes keeps its 2 bytes"},
    {"IMUL", "r16 r/m16 imm16", "an immediate typed as 2 bytes keeps its 2 bytes"},
    {"PUSH", "imm16", "an immediate typed as 2 bytes takes 66 68, which llvm-mc's Intel syntax cannot ask for"},
    {"MOV", "r32 r/m32", "a direct address that is no plain variable takes the ModR/M form, not A1"},
    {"MOV", "r16 r/m16", "a direct address that is no plain variable takes the ModR/M form, not A1"},
    {"MOV", "r8 r/m8", "a direct address that is no plain variable takes the ModR/M form, not A0"},
    {"MOV", "r/m32 r32", "a direct address that is no plain variable takes the ModR/M form, not A3"},
    {"MOV", "r/m16 r16", "a direct address that is no plain variable takes the ModR/M form, not A3"},
    {"MOV", "r/m8 r8", "a direct address that is no plain variable takes the ModR/M form, not A2"},
    {"MOV", "Sreg r/m16", "a 16-bit memory source takes the operand-size prefix"},
    {"PUSH POP", "CS", "segment registers are pushed and popped in the 32-bit form; llvm-mc takes the 16-bit one"},
    {"PUSH POP", "SS", "segment registers are pushed and popped in the 32-bit form"},
    {"PUSH POP", "DS", "segment registers are pushed and popped in the 32-bit form"},
    {"PUSH POP", "ES", "segment registers are pushed and popped in the 32-bit form"},
};

// A mnemonic list ("*" any, else names separated by spaces) names f's mnemonic.
bool DiffNames(const char* list, const char* mnemonic) {
    if (!std::strcmp(list, "*")) return true;
    std::istringstream in(list);
    for (std::string w; in >> w;)
        if (w == mnemonic) return true;
    return false;
}

bool IsChosen(const CatalogueForm& f) {
    for (const ChosenForm& c : kChosenForms)
        if (DiffNames(c.mnemonic, f.mnemonic) && !std::strcmp(c.classes, f.classes)) return true;
    return false;
}

// Forms that llvm-mc's Intel syntax spells otherwise: another mnemonic ("%" stands for the form's
// own), operands of the width the encoding really has where a form takes a register or memory
// of another width (segment and selector operands), an operand left out ("-"), or the two operands exchanged.
struct LlvmSpelling {
    const char* mnemonic;
    const char* classes;
    const char* llvm_mnemonic;  // null: the same
    const char* llvm_classes;   // null: the same
    bool swap;
};

const LlvmSpelling kLlvmSpellings[] = {
    {"MOV", "Sreg r/m32", nullptr, "Sreg r32/m16", false},
    {"MOV", "r/m32 Sreg", nullptr, "r32/m16 Sreg", false},
    {"SLDT STR SMSW", "r/m16", nullptr, "r32/m16", false},
    {"LAR LSL", "r32 r/m32", nullptr, "r32 r32/m16", false},
    {"MOV", "r/m16 Sreg", "data16 %", nullptr, false},
    {"MUL DIV IDIV", "EAX r/m32", nullptr, "- r/m32", false},
    {"MUL DIV IDIV", "AL r/m8", nullptr, "- r/m8", false},
    {"MUL DIV IDIV", "AX r/m16", nullptr, "- r/m16", false},
    {"LOOP LOOPE LOOPZ LOOPNE LOOPNZ", "branch ECX", nullptr, "branch -", false},
    {"LOOP LOOPE LOOPZ LOOPNE LOOPNZ", "branch CX", "addr16 %", "branch -", false},
    {"XLAT", "", "xlatb", nullptr, false},
    {"PUSHA", "", "pushaw", nullptr, false},
    {"POPA", "", "popaw", nullptr, false},
    {"PUNPCKLBW PUNPCKLWD PUNPCKLDQ", "mm mm/m64", nullptr, "mm mm/m32", false},
    {"CMPGESS", "xmm/m32 xmm", "cmpless", nullptr, true},
    {"CMPGTSS", "xmm/m32 xmm", "cmpltss", nullptr, true},
    {"CMPNGESS", "xmm/m32 xmm", "cmpnless", nullptr, true},
    {"CMPNGTSS", "xmm/m32 xmm", "cmpnltss", nullptr, true},
    {"CMPGESD", "xmm/m64 xmm", "cmplesd", nullptr, true},
    {"CMPGTSD", "xmm/m64 xmm", "cmpltsd", nullptr, true},
    {"CMPNGESD", "xmm/m64 xmm", "cmpnlesd", nullptr, true},
    {"CMPNGTSD", "xmm/m64 xmm", "cmpnltsd", nullptr, true},
};

// Forms without an oracle: llvm-mc decodes 0F B9 with a ModR/M (the later manuals' UD1 r32,
// r/m32); here UD1 is the two bytes alone, checked by the statement tests.
const char* const kWithoutOracle[] = {"UD1"};

const LlvmSpelling* DiffSpelling(const CatalogueForm& f) {
    for (const LlvmSpelling& s : kLlvmSpellings)
        if (DiffNames(s.mnemonic, f.mnemonic) && !std::strcmp(s.classes, f.classes)) return &s;
    return nullptr;
}

std::vector<std::string> DiffSplit(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

std::string DiffLower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// One operand in this assembler's text and in llvm-mc's Intel syntax.
struct Rendered {
    std::string ours, llvm;
};

// The address register of the string instructions' memory operands, by mnemonic and position.
const char* DiffStringRegister(const std::string& mnemonic, std::size_t k) {
    if (mnemonic == "MOVS") return k == 0 ? "EDI" : "ESI";
    if (mnemonic == "CMPS") return k == 0 ? "ESI" : "EDI";
    if (mnemonic == "LODS" || mnemonic == "OUTS") return "ESI";
    if (mnemonic == "STOS" || mnemonic == "SCAS" || mnemonic == "INS") return "EDI";
    if (mnemonic == "XLAT") return "EBX";
    return nullptr;
}

class DiffOperands {
public:
    explicit DiffOperands(std::uint32_t seed) : rng_(seed) {}

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    // Operand k of mnemonic in class cls, and the same operand in llvm-mc's class (its own
    // register width and memory size; "-" leaves it out).
    Rendered operand(const std::string& cls, const std::string& llvm_cls, const std::string& mnemonic, std::size_t k) {
        if (cls == "imm8") return same(std::to_string(pick(256)));
        if (cls == "simm8") return same(std::to_string(pick(256) - 128));
        if (cls == "imm16") {
            // Now and then typed, as the 16-bit PUSH needs; llvm-mc sizes it by the other operand.
            std::string v = std::to_string(pick(2) ? pick(256) : pick(65536));
            return pick(4) ? same(v) : Rendered{"WORD PTR " + v, v};
        }
        if (cls == "imm32") {
            std::uint32_t v = pick(2) ? static_cast<std::uint32_t>(pick(256)) : static_cast<std::uint32_t>(rng_());
            return same(std::to_string(v));
        }
        if (cls == "rel") return same("proc");
        if (cls == "branch") return same("lbl");
        if (cls == "moffs8") return {"var1", "byte ptr [var1]"};
        if (cls == "moffs16") return {"var2", "word ptr [var2]"};
        if (cls == "moffs32") return {"var4", "dword ptr [var4]"};
        Shape ours = shape(cls), theirs = shape(llvm_cls);
        Rendered r;
        const char* string_register = DiffStringRegister(mnemonic, k);
        bool as_register = ours.reg && (!ours.mem || (!string_register && pick(2)));
        if (as_register) {
            int n = pick(ours.reg == 'S' ? 5 : ours.reg == 'C' ? 4 : ours.reg == 'D' ? 6 : 8);
            r = {register_name(ours.reg, n), register_name(theirs.reg, n)};
        } else if (ours.mem) {
            std::string address = string_register ? std::string(string_register) : random_address();
            // llvm-mc's Intel syntax reads CALL and JMP of [number] as direct transfers.
            while ((mnemonic == "CALL" || mnemonic == "JMP") && std::isdigit(static_cast<unsigned char>(address[0])))
                address = random_address();
            r = {size_word(ours.mem_size, false) + "[" + address + "]",
                 size_word(theirs.mem_size, true) + "[" + address + "]"};
        } else {
            r = same(cls);  // a particular register, ST, ST(i) made below, 1, 3
            if (cls == "ST(i)") r = same("ST(" + std::to_string(pick(8)) + ")");
        }
        if (llvm_cls == "-") r.llvm.clear();
        return r;
    }

private:
    // What a class admits: a register family ('b' 8-bit, 'w' 16, 'd' 32, 'm' MMX, 'x' XMM, 'S'
    // segment, 'C' control, 'D' debug; 0 none) and memory of mem_size bytes (0 untyped).
    struct Shape {
        char reg = 0;
        bool mem = false;
        int mem_size = 0;
    };

    static Shape shape(const std::string& cls) {
        Shape s;
        std::size_t slash = cls.find('/');
        std::string left = slash == std::string::npos ? cls : cls.substr(0, slash);
        std::string right = slash == std::string::npos ? "" : cls.substr(slash + 1);
        if (left == "r" && !right.empty()) left = "r" + right.substr(1);
        if (left == "r8") s.reg = 'b';
        if (left == "r16") s.reg = 'w';
        if (left == "r32") s.reg = 'd';
        if (left == "mm") s.reg = 'm';
        if (left == "xmm") s.reg = 'x';
        if (left == "Sreg") s.reg = 'S';
        if (left == "CRn") s.reg = 'C';
        if (left == "DRn") s.reg = 'D';
        std::string m = !right.empty() ? right : (!left.empty() && left[0] == 'm' && left != "mm") ? left : "";
        if (!m.empty()) {
            s.mem = true;
            s.mem_size = std::atoi(m.c_str() + 1) / 8;
        }
        return s;
    }

    static std::string register_name(char family, int n) {
        static const char* const r8[] = {"AL", "CL", "DL", "BL", "AH", "CH", "DH", "BH"};
        static const char* const r16[] = {"AX", "CX", "DX", "BX", "SP", "BP", "SI", "DI"};
        static const char* const r32[] = {"EAX", "ECX", "EDX", "EBX", "ESP", "EBP", "ESI", "EDI"};
        static const char* const sreg[] = {"ES", "SS", "DS", "FS", "GS"};
        static const char* const crn[] = {"CR0", "CR2", "CR3", "CR4"};
        static const char* const drn[] = {"DR0", "DR1", "DR2", "DR3", "DR6", "DR7"};
        switch (family) {
            case 'b': return r8[n];
            case 'w': return r16[n];
            case 'd': return r32[n];
            case 'm': return "MM" + std::to_string(n);
            case 'x': return "XMM" + std::to_string(n);
            case 'S': return sreg[n];
            case 'C': return crn[n];
            default: return drn[n];
        }
    }

    // Size words for 1 to 16 bytes; 16 is DQWORD here and XMMWORD for llvm-mc, other sizes
    // stay untyped.
    static std::string size_word(int n, bool llvm) {
        switch (n) {
            case 1: return "BYTE PTR ";
            case 2: return "WORD PTR ";
            case 4: return "DWORD PTR ";
            case 6: return "FWORD PTR ";
            case 8: return "QWORD PTR ";
            case 10: return "TBYTE PTR ";
            case 16: return llvm ? "XMMWORD PTR " : "DQWORD PTR ";
            default: return "";
        }
    }

    std::string random_address() {
        static const char* const base[] = {"EAX", "ECX", "EDX", "EBX", "ESP", "EBP", "ESI", "EDI"};
        switch (pick(5)) {
            case 0: return base[pick(8)];
            case 1: return std::string(base[pick(8)]) + "+" + std::to_string(pick(128));
            case 2: return std::string(base[pick(8)]) + "-" + std::to_string(1000 + pick(100000));
            case 3: {
                int index = pick(7);
                if (index >= 4) ++index;  // never ESP
                return std::string(base[pick(8)]) + "+" + base[index] + "*" + std::to_string(1 << pick(4)) + "+" +
                       std::to_string(pick(300));
            }
            default: return std::to_string(4096 + pick(100000));
        }
    }

    static Rendered same(const std::string& s) { return {s, s}; }

    std::mt19937 rng_;
};

// The bytes handed out, with a 4-byte zero field for each fixup and a zero rel8 after a jump.
std::vector<std::uint8_t> DiffHandedOut() {
    std::vector<std::uint8_t> out;
    std::size_t b = 0;
    for (const std::string& ev : recorded.events) {
        if (ev.rfind("byte ", 0) == 0) {
            out.push_back(recorded.bytes[b++]);
        } else if (ev == "fixup") {
            out.insert(out.end(), 4, 0);
        } else if (ev.rfind("jump ", 0) == 0) {
            out.push_back(static_cast<std::uint8_t>(std::strtoul(ev.c_str() + 5, nullptr, 16)));
            out.push_back(0);
        }
    }
    return out;
}

std::string DiffHex(const std::vector<std::uint8_t>& bytes) {
    std::string s;
    char h[8];
    for (std::uint8_t b : bytes) {
        std::snprintf(h, sizeof h, "%02X ", b);
        s += h;
    }
    return s;
}

std::string DiffRun(const std::string& command, const std::string& input) {
    char path[] = "/tmp/x86formsXXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return {};
    FILE* f = fdopen(fd, "w");
    std::fputs(input.c_str(), f);
    std::fclose(f);
    // Only the standard output: error lines written between its lines would break them.
    FILE* p = popen((command + " < " + path + " 2>/dev/null").c_str(), "r");
    std::string out;
    char buffer[1024];
    while (p && std::fgets(buffer, sizeof buffer, p)) out += buffer;
    if (p) pclose(p);
    std::remove(path);
    return out;
}

// llvm-mc's encoding of each line of text (all the instructions one line makes), empty where it
// reported an error; fixup placeholders read as zero bytes.
std::vector<std::vector<std::uint8_t>> DiffLlvmEncode(const std::vector<std::string>& lines) {
    // A long NOP that no form makes separates the lines' encodings.
    std::string input;
    for (const std::string& l : lines) input += l + "\nnop dword ptr [eax + eax + 0x5a5a5a5a]\n";
    input += "lbl:\n";
    std::string out = DiffRun("llvm-mc -triple=i386 -x86-asm-syntax=intel -show-encoding -", input);
    std::vector<std::vector<std::uint8_t>> encodings;
    std::vector<std::uint8_t> current;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::size_t at = line.find("encoding: [");
        if (at == std::string::npos) continue;
        std::string list = line.substr(at + 11, line.find(']', at) - at - 11);
        if (list == "0x0f,0x1f,0x84,0x00,0x5a,0x5a,0x5a,0x5a") {
            encodings.push_back(current);
            current.clear();
            continue;
        }
        std::stringstream split(list);
        for (std::string item; std::getline(split, item, ',');)
            current.push_back(
                item.rfind("0x", 0) == 0 ? static_cast<std::uint8_t>(std::strtoul(item.c_str(), nullptr, 16)) : 0);
    }
    return encodings;
}

// llvm-mc's Intel-syntax reading of each byte sequence, as one line per sequence.
std::vector<std::string> DiffLlvmDecode(const std::vector<std::vector<std::uint8_t>>& sequences) {
    // A long NOP with a displacement no form produces separates the sequences; the one-byte NOPs
    // in front of it keep it whole when a sequence is short of bytes (and the NOPs that a
    // sequence swallowed show in its text).
    static const char kMarker[] = "0x90 0x90 0x90 0x90 0x90 0x90 0x0f 0x1f 0x84 0x00 0x5a 0x5a 0x5a 0x5a\n";
    std::string input;
    char h[8];
    for (const auto& s : sequences) {
        for (std::uint8_t b : s) {
            std::snprintf(h, sizeof h, "0x%02x ", b);
            input += h;
        }
        input += "\n";
        input += kMarker;
    }
    std::string out = DiffRun("llvm-mc --disassemble -triple=i386 -output-asm-variant=1", input);
    std::vector<std::string> texts;
    std::string current;
    int padding = 0;  // one-byte NOPs not yet placed
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.find(".text") != std::string::npos) continue;
        if (line.find("1515870810") != std::string::npos) {  // 0x5A5A5A5A
            // NOPs just before the marker are its own unless the sequence left fewer than six.
            for (; padding > 6; --padding) current += (current.empty() ? "" : " | ") + std::string("nop");
            if (padding < 6) current += " | (swallowed " + std::to_string(6 - padding) + " marker bytes)";
            padding = 0;
            texts.push_back(current);
            current.clear();
            continue;
        }
        std::size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::string words;
        for (const std::string& w : DiffSplit(line)) words += (words.empty() ? "" : " ") + w;
        if (words == "nop") {
            ++padding;
            continue;
        }
        for (; padding > 0; --padding) current += (current.empty() ? "" : " | ") + std::string("nop");
        if (!words.empty()) current += (current.empty() ? "" : " | ") + words;
    }
    return texts;
}

constexpr int kInstancesPerForm = 3;

// Two decodings agree when their words do, taking an immediate printed signed in one and
// unsigned in the other (the 16-bit forms with 81 and 83) as the same.
bool DiffSameText(const std::string& a, const std::string& b) {
    if (a == b) return true;
    auto tokens = [](std::string t) {
        for (char& c : t)
            if (c == ',') c = ' ';
        return DiffSplit(t);
    };
    std::vector<std::string> x = tokens(a), y = tokens(b);
    if (x.size() != y.size()) return false;
    for (std::size_t k = 0; k < x.size(); ++k) {
        if (x[k] == y[k]) continue;
        char* end_x = nullptr;
        char* end_y = nullptr;
        long long u = std::strtoll(x[k].c_str(), &end_x, 10), v = std::strtoll(y[k].c_str(), &end_y, 10);
        if (*end_x || *end_y || x[k].empty() || y[k].empty()) return false;
        long long d = u > v ? u - v : v - u;
        if ((u < 0) == (v < 0) || (d != 0x100 && d != 0x10000 && d != 0x100000000LL)) return false;
    }
    return true;
}

struct DiffInstance {
    const CatalogueForm* form;
    std::string ours, llvm;
    std::vector<std::uint8_t> bytes;
};

TEST(X86FormsDifferential, EveryFormAgreesWithAnIndependentAssembler) {
    if (std::system("llvm-mc --version > /dev/null 2>&1") != 0) SKIP_OR_FAIL_MISSING("llvm-mc");
    DiffOperands gen(148);
    std::vector<DiffInstance> instances;
    std::vector<std::string> unreachable;
    for (const CatalogueForm& f : kCatalogue) {
        std::vector<std::string> classes = DiffSplit(f.classes);
        if (classes.size() > 3) continue;  // never parsed: at most three operands are read
        if (std::find_if(std::begin(kWithoutOracle), std::end(kWithoutOracle),
                         [&](const char* m) { return !std::strcmp(m, f.mnemonic); }) != std::end(kWithoutOracle))
            continue;
        const LlvmSpelling* spelling = DiffSpelling(f);
        std::vector<std::string> llvm_classes =
            spelling && spelling->llvm_classes ? DiffSplit(spelling->llvm_classes) : classes;
        std::string llvm_mnemonic = DiffLower(f.mnemonic);
        if (spelling && spelling->llvm_mnemonic) {
            std::string m = spelling->llvm_mnemonic;
            std::size_t at = m.find('%');
            llvm_mnemonic = at == std::string::npos ? m : m.replace(at, 1, llvm_mnemonic);
        }
        int reached = 0;
        for (int attempt = 0; attempt < 400 && reached < kInstancesPerForm; ++attempt) {
            std::string ours = f.mnemonic;
            std::vector<std::string> theirs;
            for (std::size_t k = 0; k < classes.size(); ++k) {
                Rendered r = gen.operand(classes[k], llvm_classes[k], f.mnemonic, k);
                ours += (k ? ", " : " ") + r.ours;
                if (!r.llvm.empty()) theirs.push_back(r.llvm);
            }
            if (spelling && spelling->swap) std::swap(theirs[0], theirs[1]);
            std::string llvm = llvm_mnemonic;
            for (std::size_t k = 0; k < theirs.size(); ++k) llvm += (k ? ", " : " ") + theirs[k];
            recorded = {};
            CHASM::matched_form = -1;
            if (assemble(ours).result != 0 || CHASM::matched_form != f.position) continue;
            ++reached;
            instances.push_back({&f, ours, llvm, DiffHandedOut()});
        }
        if (reached == 0) unreachable.push_back(std::string(f.mnemonic) + " " + f.classes);
    }
    EXPECT_TRUE(unreachable.empty()) << ::testing::PrintToString(unreachable);

    std::vector<std::string> llvm_lines;
    for (const DiffInstance& d : instances) llvm_lines.push_back(d.llvm);
    std::vector<std::vector<std::uint8_t>> theirs = DiffLlvmEncode(llvm_lines);
    ASSERT_EQ(theirs.size(), instances.size());
    std::vector<std::vector<std::uint8_t>> both;
    for (std::size_t k = 0; k < instances.size(); ++k) {
        both.push_back(instances[k].bytes);
        both.push_back(theirs[k]);
    }
    std::vector<std::string> texts = DiffLlvmDecode(both);
    ASSERT_EQ(texts.size(), both.size());
    int mismatches = 0;
    for (std::size_t k = 0; k < instances.size() && mismatches < 60; ++k) {
        const DiffInstance& d = instances[k];
        SCOPED_TRACE(d.ours + "  =>  " + DiffHex(d.bytes) + " / llvm-mc: " + d.llvm + " => " + DiffHex(theirs[k]));
        bool bad = false;
        if (theirs[k].empty()) {
            ADD_FAILURE() << "llvm-mc rejects the text";
            bad = true;
        } else {
            if (!DiffSameText(texts[2 * k], texts[2 * k + 1])) {
                ADD_FAILURE() << "decoded as \"" << texts[2 * k] << "\", llvm-mc's as \"" << texts[2 * k + 1] << "\"";
                bad = true;
            }
            if (!IsChosen(*d.form) && d.bytes != theirs[k]) {
                ADD_FAILURE() << "bytes differ";
                bad = true;
            }
        }
        mismatches += bad;
    }
}

}  // namespace

#endif
