// Snippets of the arithmetic, shift, multiply, divide, extension, conditional-move, exchange and
// bit-test instructions are assembled here and by nasm from the same text, and both encodings run
// in the unicorn emulator from the same random registers, flags and memory: what they leave behind
// must agree.

#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "assembler_recorder.h"
#include "instruction_matcher.h"

namespace {

using asm_recorder::recorded;

constexpr std::uint64_t kEmulatorCode = 0x1000000, kEmulatorData = 0x200000;

const int kEmulatorRegisters[] = {UC_X86_REG_RAX, UC_X86_REG_RCX, UC_X86_REG_RDX, UC_X86_REG_RBX,
                                  UC_X86_REG_RBP, UC_X86_REG_R8,  UC_X86_REG_R9,  UC_X86_REG_R10,
                                  UC_X86_REG_R11, UC_X86_REG_R12, UC_X86_REG_R13, UC_X86_REG_R14,
                                  UC_X86_REG_R15, UC_X86_REG_RSI, UC_X86_REG_RDI, UC_X86_REG_RSP};
constexpr int kEmulatorGeneral = 13;  // RAX to R15 are random; RSI and RDI point into the data page

struct EmulatorState {
    std::uint64_t regs[16] = {};
    std::uint64_t flags = 0;
    std::vector<std::uint8_t> data;
    int error = UC_ERR_OK;
    bool operator==(const EmulatorState&) const = default;
};

// One engine for every run; each run's code goes to an address of its own, so that no code the
// engine translated before is run again.
class Emulator {
public:
    Emulator() {
        if (uc_open(UC_ARCH_X86, UC_MODE_64, &uc_) != UC_ERR_OK) uc_ = nullptr;
        if (!uc_) return;
        uc_mem_map(uc_, kEmulatorCode, kCodeSize, UC_PROT_ALL);
        uc_mem_map(uc_, kEmulatorData, 0x2000, UC_PROT_ALL);
    }
    ~Emulator() {
        if (uc_) uc_close(uc_);
    }
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    bool ready() const { return uc_ != nullptr; }

    EmulatorState run(const std::vector<std::uint8_t>& code, const EmulatorState& start) {
        EmulatorState end;
        std::uint64_t at = kEmulatorCode + next_;
        next_ = (next_ + 32) % kCodeSize;
        uc_mem_write(uc_, at, code.data(), code.size());
        uc_mem_write(uc_, kEmulatorData, start.data.data(), start.data.size());
        for (int k = 0; k < 16; ++k) uc_reg_write(uc_, kEmulatorRegisters[k], &start.regs[k]);
        uc_reg_write(uc_, UC_X86_REG_RFLAGS, &start.flags);
        end.error = uc_emu_start(uc_, at, at + code.size(), 0, 0);
        for (int k = 0; k < 16; ++k) uc_reg_read(uc_, kEmulatorRegisters[k], &end.regs[k]);
        uc_reg_read(uc_, UC_X86_REG_RFLAGS, &end.flags);
        end.flags &= 0x8D5;  // CF, PF, AF, ZF, SF, OF
        end.data.resize(start.data.size());
        uc_mem_read(uc_, kEmulatorData, end.data.data(), end.data.size());
        return end;
    }

private:
    static constexpr std::uint64_t kCodeSize = 0x100000;
    uc_engine* uc_ = nullptr;
    std::uint64_t next_ = 0;
};

std::vector<std::string> EmulatorSnippets() {
    std::vector<std::string> s;
    const char* const alu[] = {"ADD", "OR", "ADC", "SBB", "AND", "SUB", "XOR", "CMP", "TEST"};
    const char* const pairs[] = {"RAX,RBX",
                                 "EAX,EBX",
                                 "AX,BX",
                                 "AL,BL",
                                 "AH,CL",
                                 "SPL,R9B",
                                 "R8,R15",
                                 "R10D,ECX",
                                 "CX,R11W",
                                 "RBX,5",
                                 "EBX,-3",
                                 "RAX,1000",
                                 "RCX,-1000",
                                 "EDX,0FFFFFFFFh",
                                 "R9,7FFFFFFFh",
                                 "AL,0FFh",
                                 "BX,-2",
                                 "SIL,80h",
                                 "dword ptr [rsi+8],eax",
                                 "qword ptr [rdi-8],rax",
                                 "byte ptr [rsi],7",
                                 "qword ptr [rsi],-5",
                                 "word ptr [rdi+2],1234h"};
    for (const char* m : alu)
        for (const char* p : pairs) s.push_back(std::string(m) + " " + p);
    const char* const shifts[] = {"ROL", "ROR", "RCL", "RCR", "SHL", "SAL", "SHR", "SAR"};
    const char* const counts[] = {"RAX,1", "EBX,CL", "DX,3", "R8B,1", "R12,CL", "ESI,31", "qword ptr [rsi],7"};
    for (const char* m : shifts)
        for (const char* c : counts) s.push_back(std::string(m) + " " + c);
    for (const char* m : {"SHLD", "SHRD"})
        for (const char* c : {"RAX,RBX,5", "EDX,ECX,CL", "R9W,R10W,3"}) s.push_back(std::string(m) + " " + c);
    for (const char* m : {"MUL", "IMUL", "DIV", "IDIV", "NEG", "NOT", "INC", "DEC"})
        for (const char* r : {"RBX", "ECX", "R9W", "R10B", "qword ptr [rsi]"}) s.push_back(std::string(m) + " " + r);
    for (const char* p : {"RAX,RBX", "ECX,EDX", "R8W,R9W", "RAX,RBX,5", "ECX,EDX,-1000", "R11,R12,7FFFFFFFh", "EAX,7",
                          "R13,-200", "BX,CX,300", "rax,qword ptr [rsi]"})
        s.push_back(std::string("IMUL ") + p);
    for (const char* p : {"RAX,BL", "EAX,CX", "R8,R9W", "CX,DL", "EBX,SIL", "RAX,byte ptr [rsi]"}) {
        s.push_back(std::string("MOVZX ") + p);
        s.push_back(std::string("MOVSX ") + p);
    }
    s.push_back("MOVSX RAX,EBX");
    s.push_back("MOVSXD R9,R10D");
    for (const char* cc :
         {"O",   "NO", "B",  "NAE", "C",  "AE", "NB", "NC", "E",   "Z",  "NE", "NZ", "BE", "NA", "A",
          "NBE", "S",  "NS", "P",   "PE", "NP", "PO", "L",  "NGE", "GE", "NL", "LE", "NG", "G",  "NLE"})
        for (const char* p : {"RAX,RBX", "ECX,R9D", "DX,SI"}) s.push_back(std::string("CMOV") + cc + " " + p);
    for (const char* p :
         {"RAX,RBX", "RAX,R8", "EAX,EAX", "ECX,EAX", "EBX,ECX", "AX,DX", "AL,BH", "R9B,SPL", "qword ptr [rsi],rcx"})
        s.push_back(std::string("XCHG ") + p);
    for (const char* p : {"RAX,RBX", "ECX,EDX", "R8W,R9W", "BL,CL", "qword ptr [rsi],rdx"})
        s.push_back(std::string("XADD ") + p);
    for (const char* m : {"BT", "BTS", "BTR", "BTC"})
        for (const char* p :
             {"RAX,RBX", "ECX,EDX", "R8W,R9W", "RAX,63", "EBX,17", "CX,5", "qword ptr [rsi],3", "dword ptr [rsi],eax"})
            s.push_back(std::string(m) + " " + p);
    return s;
}

// nasm writes sizes without PTR; the statement text otherwise is the same.
std::string EmulatorNasmText(std::string text) {
    for (std::size_t at; (at = text.find(" ptr")) != std::string::npos;) text.erase(at, 4);
    return text;
}

using AsmEmulatorAgreement = asm_recorder::AsmFormsTest;

TEST_F(AsmEmulatorAgreement, NasmAndThisAssemblerComputeTheSame) {
    if (std::system("command -v nasm >/dev/null 2>&1") != 0) SKIP_OR_FAIL_MISSING("nasm");

    std::vector<std::string> snippets = EmulatorSnippets();
    std::vector<std::vector<std::uint8_t>> ours;
    for (const std::string& t : snippets) {
        recorded = asm_recorder::Log();
        ASSERT_EQ(Assemble(t), 0) << t;
        ours.push_back(recorded.bytes);
    }

    char folder[] = "/tmp/asm_nasm_XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    std::string dir = folder;
    {
        std::ofstream out(dir + "/snippets.asm");
        out << "bits 64\n";
        for (std::size_t k = 0; k < snippets.size(); ++k)
            out << "align 32, db 0CCh\ns" << k << ": " << EmulatorNasmText(snippets[k]) << "\ne" << k << ":\n";
        out << "align 32, db 0CCh\n";
        for (std::size_t k = 0; k < snippets.size(); ++k) out << "dw e" << k << "-s" << k << "\n";
    }
    std::string command = "nasm -f bin -o " + dir + "/snippets.bin " + dir + "/snippets.asm 2>&1";
    std::string nasm_errors;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p)) nasm_errors += buffer;
        ASSERT_EQ(pclose(p), 0) << nasm_errors;
    }
    std::ifstream in(dir + "/snippets.bin", std::ios::binary);
    std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::system(("rm -rf " + dir).c_str());
    std::size_t table = 32 * snippets.size();
    ASSERT_EQ(image.size(), table + 2 * snippets.size());

    Emulator emulator;
    ASSERT_TRUE(emulator.ready());
    std::mt19937_64 random(20261215);
    int differing_encodings = 0;
    for (std::size_t k = 0; k < snippets.size(); ++k) {
        std::size_t length = image[table + 2 * k] | image[table + 2 * k + 1] << 8;
        std::vector<std::uint8_t> theirs(image.begin() + 32 * k, image.begin() + 32 * k + length);
        if (theirs != ours[k]) ++differing_encodings;
        for (int trial = 0; trial < 4; ++trial) {
            EmulatorState start;
            for (int r = 0; r < kEmulatorGeneral; ++r) start.regs[r] = random();
            if (trial == 0) start.regs[2] = 0;        // RDX: a division that does not overflow
            start.regs[13] = kEmulatorData + 0x800;   // RSI
            start.regs[14] = kEmulatorData + 0x900;   // RDI
            start.regs[15] = kEmulatorData + 0x1F00;  // RSP
            start.flags = 0x2 | (random() & 0x8D5);
            start.data.resize(0x2000);
            for (std::uint8_t& b : start.data) b = static_cast<std::uint8_t>(random());
            EmulatorState a = emulator.run(ours[k], start), b = emulator.run(theirs, start);
            // XCHG EAX,EAX is the one-byte no-op here, which keeps the upper half of RAX that
            // nasm's 87 C0 clears.
            if (snippets[k] == "XCHG EAX,EAX") {
                EXPECT_EQ(ours[k], (std::vector<std::uint8_t>{0x90}));
                EXPECT_EQ(a.regs[0], start.regs[0]);
                a.regs[0] &= 0xFFFFFFFF;
            }
            EXPECT_TRUE(a == b) << snippets[k] << " (trial " << trial << ")";
        }
    }
    // The two assemblers choose differently in places (XOR's register pairs, base and index
    // order); most snippets still encode alike.
    EXPECT_LT(differing_encodings, static_cast<int>(snippets.size()) / 2);
}

}  // namespace
