// The native process's and threads' disassembler cursors and the process's disasmAt: lengths and
// call bits against llvm-objdump over nasm code, the text and flag rules, names only at procedure
// entries with import thunks named by their slot, registers of a thread's context, the answers
// for intermediate language, and the entry discipline of the cursor methods.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "MissingPrerequisite.h"
#include "NatDisasm.h"
#include "NatDisasmAt.h"
#include "NatProcFixtures.h"
#include "NatTraceCapture.h"

namespace {

constexpr uint32_t kNatDisCode = 0x401000;
constexpr HRESULT kNatDisRefused = HRESULT(0xE0000009u);
constexpr HRESULT kNatDisNotConnected = HRESULT(0xE000001Au);

DbkProcAddr_t natDisAddr(uint32_t off) { return IDisasm::toDbk(x86::ProcAddr::flat(off)); }

// A process with byte memory, names by address and procedures as address ranges.
class NatDisasmProc : public NatTestProc {
public:
    using NatTestProc::NatTestProc;
    int32_t getMemInternal(uint32_t addr, void* buf, int32_t count) override {
        for (const auto& [start, bytes] : regions) {
            if (addr < start || addr - start >= bytes.size()) continue;
            const int32_t n = std::min<int32_t>(count, int32_t(bytes.size() - (addr - start)));
            std::memcpy(buf, bytes.data() + (addr - start), size_t(n));
            return n;
        }
        return 0;
    }
    int32_t internalGetNearestSymName(const DbkProcAddr_t& a, char* buf, int32_t size) override {
        auto it = names.find(a.u.a32.off);
        if (it == names.end()) return 0;
        std::snprintf(buf, size_t(size), "%s", it->second.c_str());
        return int32_t(it->second.size());
    }
    DbkProcAddr_t internalAddrOfEnclosingProcedure(const DbkProcAddr_t& a) override {
        DbkProcAddr_t out = natDisAddr(0);
        out.form = DAF_Invalid;
        for (const auto& [start, end] : procedures)
            if (a.u.a32.off >= start && a.u.a32.off < end) out = natDisAddr(start);
        return out;
    }
    std::map<uint32_t, std::vector<uint8_t>> regions;
    std::map<uint32_t, std::string> names;
    std::vector<std::pair<uint32_t, uint32_t>> procedures;
};

class NatDisasmTest : public NatProcSessionTest {
protected:
    void SetUp() override {
        NatProcSessionTest::SetUp();
        proc = new NatDisasmProc(*session, 1, &procClient);
        proc->_procType = DbkProcTy_WIN32_NATIVE;
        proc->createDisasm();
    }
    void TearDown() override {
        proc->Release();
        NatProcSessionTest::TearDown();
    }
    IDisasm* cursor() { return dynamic_cast<IDisasm*>(proc->disasm); }
    // disasmAt with room for its text; the text comes back in text.
    HRESULT disasmAt(uint32_t at, int32_t& len, uint32_t& flags, std::string& text) {
        char buf[128];
        std::memset(buf, 0, sizeof buf);
        const DbkProcAddr_t a = natDisAddr(at);
        const HRESULT rc = kvn::natDisasmAt(*proc, &a, &len, &flags, buf, int32_t(sizeof buf));
        text = buf;
        return rc;
    }
    NatDisasmProc* proc = nullptr;
};

// jmp [0x405000] at 0x403000, and calls of it, of the byte after it and of a byte inside func.
const std::vector<uint8_t> kNatDisThunk = {0xFF, 0x25, 0x00, 0x50, 0x40, 0x00, 0xC3};
const std::vector<uint8_t> kNatDisCalls = {0xE8, 0xFB, 0xEF, 0xFF, 0xFF, 0xE8, 0xFC, 0xEF,
                                           0xFF, 0xFF, 0xE8, 0xF2, 0xCF, 0xFF, 0xFF};

TEST_F(NatDisasmTest, TextLengthsFlagsAndWhatDoesNotDecode) {
    proc->regions[kNatDisCode] = {0x55, 0xE8, 0xFA, 0xFF, 0xFF, 0xFF};  // push ebp; call kNatDisCode
    proc->regions[0x402000] = {0xE8, 0x00};                             // a call cut short
    struct Case {
        uint32_t at;
        int32_t textLen;
        uint32_t flagsIn;
        HRESULT rc;
        int32_t len;
        uint32_t flagsOut;
        const char* text;  // null: nothing written
    } cases[] = {
        {kNatDisCode, 64, 0, S_OK, 1, 0, "push ebp"},
        {kNatDisCode, 5, 0, S_OK, 1, 0, "push"},
        {kNatDisCode, 2, 0, S_OK, 1, 0, "p"},
        {kNatDisCode, 1, 0, S_OK, 1, 0, nullptr},
        {kNatDisCode, 0, 0, S_OK, 1, 0, nullptr},
        {kNatDisCode, 64, 0xF1, S_OK, 1, 0xF1, "push ebp"},  // never cleared
        {kNatDisCode + 1, 64, 0, S_OK, 5, 1, "call 0x00401000"},
        {kNatDisCode + 1, 64, 0xF0, S_OK, 5, 0xF1, "call 0x00401000"},
        {0x402000, 64, 0xF0, S_OK, 1, 0xF0, "db 0xe8 "},   // cut short: one byte of data
        {0x7000, 64, 0xF0, kNatDisRefused, 0, 0xF0, " "},  // unreadable: nothing decodes
    };
    for (const auto& c : cases) {
        char text[64];
        std::memset(text, 'x', sizeof text);
        int32_t len = -1;
        uint32_t flags = c.flagsIn;
        const DbkProcAddr_t a = natDisAddr(c.at);
        EXPECT_EQ(kvn::natDisasmAt(*proc, &a, &len, &flags, text, c.textLen), c.rc) << c.at << " " << c.textLen;
        EXPECT_EQ(len, c.len) << c.at;
        EXPECT_EQ(flags, c.flagsOut) << c.at;
        if (c.text) {
            EXPECT_STREQ(text, c.text) << c.at << " " << c.textLen;
        } else {
            EXPECT_EQ(text[0], 'x') << c.textLen;
        }
        // the process's cursor stays on the instruction for the caller
        EXPECT_EQ(cursor()->GetThisAddr().off, c.at);
    }
    EXPECT_TRUE(client.boxes.empty());
}

TEST_F(NatDisasmTest, DisasmAtIsTracedAndGuarded) {
    proc->regions[kNatDisCode] = {0xE8, 0xFB, 0xFF, 0xFF, 0xFF};
    {
        NatTraceCapture trace;
        int32_t len = 0;
        uint32_t flags = 0;
        std::string text;
        ASSERT_EQ(disasmAt(kNatDisCode, len, flags, text), S_OK);
        const std::vector<std::string> lines = trace.lines();
        const auto has = [&](const std::string& want) {
            return std::any_of(lines.begin(), lines.end(),
                               [&](const std::string& l) { return l.find(want) != std::string::npos; });
        };
        EXPECT_TRUE(has("[API-> W32Proc::disasmAt"));
        EXPECT_TRUE(has("W32Proc::disasmAt(0x401000)->call 0x00401000 size 5 ISCALL"));
    }
    // Another address form (a client's) is refused, and nothing asserts.
    int32_t len = -1;
    uint32_t flags = 0;
    for (uint32_t form : {uint32_t(DAF_Invalid), uint32_t(DAF_64), 0xFFFFFFFFu}) {
        DbkProcAddr_t other = natDisAddr(kNatDisCode);
        other.form = form;
        EXPECT_EQ(uint32_t(kvn::natDisasmAt(*proc, &other, &len, &flags, nullptr, 0)), 0xE0000009u) << form;
    }
    EXPECT_TRUE(client.boxes.empty());
    // an aborted session answers at once and touches nothing
    session->sessionAbort = true;
    len = -1;
    flags = 0;
    const DbkProcAddr_t a = natDisAddr(kNatDisCode);
    EXPECT_EQ(kvn::natDisasmAt(*proc, &a, &len, &flags, nullptr, 0), kNatDisNotConnected);
    EXPECT_EQ(len, -1);
    EXPECT_EQ(flags, 0u);
    session->sessionAbort = false;
}

// Names in operand texts only for a procedure's first byte; a call to an import thunk at a
// procedure entry shows the import that the thunk's slot holds.
TEST_F(NatDisasmTest, NamesAtProcedureEntriesAndImportsThroughTheirThunks) {
    proc->regions[kNatDisCode] = {0x55, 0x8B, 0xEC, 0xC3};
    proc->regions[0x403000] = kNatDisThunk;
    proc->regions[0x404000] = kNatDisCalls;
    proc->procedures = {{kNatDisCode, kNatDisCode + 4}, {0x403000, 0x403006}, {0x403006, 0x403007}};
    proc->names = {{kNatDisCode, "func"},
                   {kNatDisCode + 1, "func+1"},
                   {0x403000, "thunk"},
                   {0x403006, "after"},
                   {0x405000, "MessageBeep"}};
    struct Case {
        uint32_t at;
        const char* text;
    } cases[] = {
        {0x404000, "call MessageBeep"},
        {0x404005, "call after"},
        {0x40400A, "call 0x00401001"},
    };
    for (const auto& c : cases) {
        int32_t len = 0;
        uint32_t flags = 0;
        std::string text;
        EXPECT_EQ(disasmAt(c.at, len, flags, text), S_OK);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(flags, kvn::kNatDisasmIsCall);
    }
    // a process of unknown type names nothing
    proc->_procType = DbkProcTy_UNKNOWN;
    int32_t len = 0;
    uint32_t flags = 0;
    std::string text;
    EXPECT_EQ(disasmAt(0x404000, len, flags, text), S_OK);
    EXPECT_EQ(text, "call 0x00403000");
    EXPECT_FALSE(cursor()->IsStack32());
    proc->_procType = DbkProcTy_WIN32_NATIVE;
    EXPECT_TRUE(cursor()->IsStack32());
}

// A thread's cursor reads the registers of the thread's context; the process's cursor has none.
TEST_F(NatDisasmTest, RegistersComeFromTheThreadsContext) {
    NatTestThread* thread = new NatTestThread(*session, proc, 1, 0xA0);
    proc->addThread(thread);
    regs32& r = thread->context->_regs.r32;
    r.eax = 0x1122AB44;
    r.ecx = 0x55667788;
    r.esp = 0x0012FF00;
    r.efl = 0x00010246;
    r.fs = 0x3B;
    IDbkDisasm* threadCursor = nullptr;
    ASSERT_EQ(thread->getDisasm(&threadCursor), S_OK);
    ASSERT_NE(threadCursor, nullptr);
    auto* d = dynamic_cast<IDisasm*>(threadCursor);
    ASSERT_NE(d, nullptr);
    using namespace x86;
    struct Case {
        RegName_t reg;
        uint32_t value;
    } cases[] = {
        {Reg_AH, 0xAB},   {Reg_AL, 0x44}, {Reg_CX, 0x7788}, {Reg_SP, 0xFF00}, {Reg_EAX1632, r.eax},
        {Reg_ECX, r.ecx}, {Reg_eAXal, 0}, {Reg_FS, 0x3B},   {Reg_FL, 0x0246}, {Reg_EFL, 0x00010246},
    };
    for (const auto& c : cases) {
        const ProcAddr v = d->ReadProcRegister(c.reg);
        EXPECT_EQ(v.off, c.value) << int(c.reg);
        EXPECT_EQ(v.frm, AF_32) << int(c.reg);
        EXPECT_FALSE(cursor()->ReadProcRegister(c.reg).valid()) << int(c.reg);
    }
    EXPECT_GT(thread->context->fetches, 0) << "the registers are fetched before they are read";

    // a memory operand needs the thread; the process's cursor answers none and touches nothing
    proc->regions[kNatDisCode] = {0x8B, 0x41, 0x08};  // mov eax,[ecx+8]
    const DbkProcAddr_t at = natDisAddr(kNatDisCode);
    char text[32];
    DbkProcAddr_t operand = natDisAddr(0x5A5A5A5A);
    uint32_t size = 0;
    BOOL isMem = -1;
    ASSERT_EQ(threadCursor->getDisassemblyAt(&at, text, sizeof text), S_OK);
    ASSERT_EQ(threadCursor->getMemoryOperand(&operand, &size, &isMem), S_OK);
    EXPECT_EQ(isMem, 1);
    EXPECT_EQ(operand.u.a32.off, r.ecx + 8);
    EXPECT_EQ(size, 4u);
    ASSERT_EQ(proc->disasm->getDisassemblyAt(&at, text, sizeof text), S_OK);
    operand = natDisAddr(0x5A5A5A5A);
    size = 7;
    isMem = -1;
    ASSERT_EQ(proc->disasm->getMemoryOperand(&operand, &size, &isMem), S_OK);
    EXPECT_EQ(isMem, 0);
    EXPECT_EQ(operand.u.a32.off, 0x5A5A5A5Au);
    EXPECT_EQ(size, 7u);

    // the thread keeps one cursor
    IDbkDisasm* again = nullptr;
    ASSERT_EQ(thread->getDisasm(&again), S_OK);
    EXPECT_EQ(again, threadCursor);
    again->Release();

    EXPECT_TRUE(client.boxes.empty());
    EXPECT_EQ(d->ReadProcRegister(RegName_t(200)).off, 0u);
    ASSERT_EQ(client.boxes.size(), 1u);
    EXPECT_NE(client.boxes[0].text.find("unexpected reg name"), std::string::npos);
    threadCursor->Release();
}

// Native code has no intermediate language; the field reads are guarded like every method.
TEST_F(NatDisasmTest, IntermediateLanguageAndTheCursorsEntryDiscipline) {
    IDbkDisasm* d = proc->disasm;
    uint32_t offset = 7, word2 = 7;
    EXPECT_EQ(d->getILOffset(&offset, &word2), kNatDisRefused);
    EXPECT_EQ(offset, 0xFFFFFFFFu);
    EXPECT_EQ(word2, 0u);
    EXPECT_EQ(d->getILOffset(nullptr, nullptr), kNatDisRefused);
    char il[8] = "keep";
    EXPECT_EQ(d->getIL(il, sizeof il), kNatDisRefused);
    EXPECT_STREQ(il, "keep");

    proc->regions[kNatDisCode] = {0x8B, 0x41, 0x08, 0x90};
    DbkProcAddr_t next{};
    int32_t nArgs = -1;
    {
        NatTraceCapture trace;
        const DbkProcAddr_t at = natDisAddr(kNatDisCode);
        char text[32];
        ASSERT_EQ(d->getDisassemblyAt(&at, text, sizeof text), S_OK);
        ASSERT_EQ(d->getNextAddr(&next), S_OK);
        ASSERT_EQ(d->getNumArgs(&nArgs), S_OK);
        const std::vector<std::string> lines = trace.lines();
        for (const char* name : {"IDisasm::getDisassemblyAt", "IDisasm::getNextAddr", "IDisasm::getNumArgs"}) {
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
                return l == std::string("[API-> ") + name;
            })) << name;
        }
    }
    EXPECT_EQ(next.form, uint32_t(DAF_32));
    EXPECT_EQ(next.u.a32.off, kNatDisCode + 3);
    EXPECT_EQ(nArgs, 2);

    session->sessionAbort = true;
    next = natDisAddr(1);
    nArgs = -1;
    EXPECT_EQ(d->getNextAddr(&next), kNatDisNotConnected);
    EXPECT_EQ(d->getNumArgs(&nArgs), kNatDisNotConnected);
    EXPECT_EQ(d->getILOffset(&offset, &word2), kNatDisNotConnected);
    EXPECT_EQ(next.u.a32.off, 1u);
    EXPECT_EQ(nArgs, -1);
    session->sessionAbort = false;
}

#if defined(FAKE_W32_OBJDUMP) && defined(FAKE_W32_NASM_TOOL)
// Code of every kind of transfer and some long encodings, with an import thunk at its end.
const char* const kNatDisSource =
    "bits 32\n"
    "org 0x401000\n"
    "func:\n"
    "    push ebp\n"
    "    mov ebp, esp\n"
    "    call func\n"
    "    call dword [eax+4]\n"
    "    call thunk\n"
    "    mov eax, [ebx*4+0x402000]\n"
    "    rep movsb\n"
    "    int 0x21\n"
    "    int3\n"
    "    jne func\n"
    "    lock add [eax], ecx\n"
    "    movzx eax, byte [esi+ecx*2+0x10]\n"
    "    mov dword [0x403000], 0x12345678\n"
    "    fld qword [esp+8]\n"
    "    movdqu xmm1, [eax]\n"
    "    loop func\n"
    "    ret 8\n"
    "thunk:\n"
    "    jmp dword [slot]\n"
    "slot:\n"
    "    dd 0\n";

struct NatDisOracleInst {
    uint32_t at;
    uint32_t len;
    bool callLike;
    std::string mnemonic;
};

// Assembles the source with nasm and lists its instructions as llvm-objdump sees them: their
// lengths, and whether each is a call, a software interrupt or a loop (the instructions a step
// passes over like a call; a repeated string instruction is not one of them).
bool natDisOracle(const std::string& dir, std::vector<uint8_t>& code, std::vector<NatDisOracleInst>& insts) {
    const std::string src = dir + "/code.asm", bin = dir + "/code.bin", wrap = dir + "/wrap.asm", obj = dir + "/wrap.o",
                      out = dir + "/code.txt";
    std::ofstream(src) << kNatDisSource;
    std::ofstream(wrap) << "bits 32\nsection .text\nincbin \"" << bin << "\"\n";
    const std::string nasm = FAKE_W32_NASM_TOOL;
    const std::string cmd = nasm + " -f bin -o " + bin + " " + src + " && " + nasm + " -f elf32 -o " + obj + " " +
                            wrap + " && " + FAKE_W32_OBJDUMP + " -d --no-show-raw-insn --adjust-vma=0x401000 " + obj +
                            " > " + out;
    if (std::system(cmd.c_str()) != 0) return false;
    std::ifstream in(bin, std::ios::binary);
    code.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::ifstream listing(out);
    std::vector<std::pair<uint32_t, std::string>> lines;
    for (std::string line; std::getline(listing, line);) {
        std::istringstream ls(line);
        unsigned off = 0;
        char colon = 0;
        std::string mnemonic;
        if (!(ls >> std::hex >> off >> colon >> mnemonic) || colon != ':') continue;
        std::string rest;
        std::getline(ls, rest);
        // a prefix on a line of its own belongs to the instruction on the next line
        if (!lines.empty() && lines.back().second.back() == '|') {
            lines.back().second.back() = ' ';
            lines.back().second += mnemonic;
            continue;
        }
        const bool lonePrefix =
            rest.find_first_not_of(" \t") == std::string::npos && (mnemonic == "lock" || mnemonic.rfind("rep", 0) == 0);
        lines.push_back({off, lonePrefix ? mnemonic + "|" : mnemonic});
    }
    const uint32_t end = kNatDisCode + uint32_t(code.size()) - 4;  // the slot is data
    for (size_t i = 0; i + 1 < lines.size() && lines[i + 1].first <= end; ++i) {
        const std::string& m = lines[i].second;
        const bool callLike = m.rfind("call", 0) == 0 || m.rfind("int", 0) == 0 || m.rfind("loop", 0) == 0;
        insts.push_back({lines[i].first, lines[i + 1].first - lines[i].first, callLike, m});
    }
    return code.size() > 40 && insts.size() > 15;
}

TEST_F(NatDisasmTest, LengthsAndCallBitsAreObjdumps) {
    const std::string tools = std::string(FAKE_W32_OBJDUMP) + " " + FAKE_W32_NASM_TOOL;
    if (std::string(FAKE_W32_OBJDUMP).empty() || std::string(FAKE_W32_NASM_TOOL).empty() ||
        tools.find("NOTFOUND") != std::string::npos)
        SKIP_OR_FAIL_MISSING("llvm-objdump or nasm");
    TempDir dir;
    std::vector<uint8_t> code;
    std::vector<NatDisOracleInst> insts;
    ASSERT_TRUE(natDisOracle(dir.str(), code, insts));
    proc->regions[kNatDisCode] = code;
    const uint32_t thunk = kNatDisCode + uint32_t(code.size()) - 10, slot = thunk + 6;
    proc->procedures = {{kNatDisCode, thunk}, {thunk, slot}};
    proc->names = {{kNatDisCode, "func"}, {thunk, "thunk"}, {slot, "MessageBeep"}};
    for (const auto& inst : insts) {
        int32_t len = -1;
        uint32_t flags = 0;
        std::string text;
        EXPECT_EQ(disasmAt(inst.at, len, flags, text), S_OK) << std::hex << inst.at;
        EXPECT_EQ(uint32_t(len), inst.len) << std::hex << inst.at << " " << inst.mnemonic << " / " << text;
        EXPECT_EQ((flags & kvn::kNatDisasmIsCall) != 0, inst.callLike)
            << std::hex << inst.at << " " << inst.mnemonic << " / " << text;
    }
    // the call of the thunk shows the import
    int32_t len = 0;
    uint32_t flags = 0;
    std::string text;
    ASSERT_EQ(disasmAt(kNatDisCode + 11, len, flags, text), S_OK);
    EXPECT_EQ(text, "call MessageBeep");
    EXPECT_TRUE(client.boxes.empty());
}
#endif

}  // namespace
