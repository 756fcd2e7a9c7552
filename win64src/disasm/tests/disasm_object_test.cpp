// The disassembler object as the client sees it through IDbkDisasm, over a fake debuggee.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "AssertCapture.h"
#include "DbkProcAddr64.h"
#include "FakeDebuggee.h"
#include "IDisasm.h"
#include "LogCapture.h"
#include "inst_desc.h"

using w64::IDisasm;
using w64test::FakeProcess;
using w64test::FakeThread;

namespace {

DbkProcAddr_t at(uint64_t off) { return DbkProcAddr64(off); }

// The cursor's current line, through the interface.
std::string lineAt(IDbkDisasm* d, uint64_t off) {
    char buf[256];
    DbkProcAddr_t a = at(off);
    EXPECT_EQ(d->getDisassemblyAt(&a, buf, sizeof buf), S_OK);
    return buf;
}

uint64_t offOf(const DbkProcAddr_t& a) {
    EXPECT_EQ(a.form, uint32_t(DAF_64));
    return a.u.a64.off;
}

// strtok_r of the mingw-w64 runtime (x86-64), with the instruction starts LLVM finds in it.
const char* const kStrtok =
    "48 85 c9 74 73 44 0f be 19 48 8d 41 01 49 89 d1 eb 0b 66 0f 1f 44 00 00 45 39 d3 74 4b 45 0f be "
    "11 49 83 c1 01 45 85 d2 75 ee 45 85 db 74 59 48 83 c0 01 49 89 d1 44 0f be 58 ff eb 08 0f 1f 00 "
    "45 85 d2 74 ea 45 0f be 11 49 83 c1 01 45 39 d3 75 ee 45 85 db 74 19 c6 40 ff 00 49 89 00 48 89 "
    "c8 c3 66 0f 1f 44 00 00 48 89 c1 eb 98 0f 1f 00 31 c0 eb e7 0f 1f 40 00 49 8b 08 48 85 c9 75 85 "
    "31 c0 c3 0f 1f 44 00 00 49 c7 00 00 00 00 00";
const unsigned kStrtokStarts[] = {0x00, 0x03, 0x05, 0x09, 0x0d, 0x10, 0x12, 0x18, 0x1b, 0x1d, 0x21, 0x25,
                                  0x28, 0x2a, 0x2d, 0x2f, 0x33, 0x36, 0x3b, 0x3d, 0x40, 0x43, 0x45, 0x49,
                                  0x4d, 0x50, 0x52, 0x55, 0x57, 0x5b, 0x5e, 0x61, 0x62, 0x68, 0x6b, 0x6d,
                                  0x70, 0x72, 0x74, 0x78, 0x7b, 0x7e, 0x80, 0x82, 0x83, 0x88};
const uint64_t kBase = 0x7FF6'0000'1000ull;

}  // namespace

TEST(IDisasmObject, InterfaceIdentityAndLifetime) {
    FakeProcess proc;
    FakeThread thread;
    uint32_t before = DbkCom::activeComponents();
    IDisasm* obj = new IDisasm(proc, &thread);
    EXPECT_EQ(DbkCom::activeComponents(), before + 1);
    IDbkDisasm* d = obj;
    void* out = nullptr;
    ASSERT_EQ(d->QueryInterface(IID_IDbkDisasm, &out), S_OK);
    EXPECT_EQ(out, static_cast<void*>(d));
    static_cast<IDbkDisasm*>(out)->Release();
    ASSERT_EQ(d->QueryInterface(IID_IUnknown, &out), S_OK);
    static_cast<IUnknown*>(out)->Release();
    EXPECT_EQ(d->QueryInterface(IID_IDbkProc, &out), E_NOINTERFACE);

    DbkCpuTy_t cpu = DbkCpu_JAVA;
    EXPECT_EQ(d->getCpuTy(&cpu), S_OK);
    EXPECT_EQ(cpu, DbkCpu_AMD64);  // the thread's context
    IDisasm procCursor(proc);
    procCursor.getCpuTy(&cpu);
    EXPECT_EQ(cpu, DbkCpu_UNKNOWN);

    d->Release();
    EXPECT_EQ(DbkCom::activeComponents(), before + 1);  // procCursor is still alive
}

TEST(IDisasmObject, QueriesOnTheCurrentInstruction) {
    FakeProcess proc;
    // call rel32 / lock add [rax],ecx / jz -2 / ret
    proc.place(0x401000, "E8 FB 0F 00 00 F0 01 08 74 FE C3");
    IDisasm cursor(proc);
    IDbkDisasm* d = &cursor;

    int32_t valid = -1, len = -1, nargs = -1, cond = -1, call = -1;
    d->isValid(&valid);
    EXPECT_EQ(valid, 0);  // nothing decoded yet

    EXPECT_EQ(lineAt(d, 0x401000), "call 0x0000000000402000");
    d->isValid(&valid);
    d->getLength(&len);
    d->getNumArgs(&nargs);
    d->isConditional(&cond);
    d->isCallLike(&call);
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(len, 5);
    EXPECT_EQ(nargs, 1);
    EXPECT_EQ(cond, 0);
    EXPECT_EQ(call, 1);
    DbkProcAddr_t a{};
    d->getXferAddr(&a);
    EXPECT_EQ(offOf(a), 0x402000u);
    d->getNextAddr(&a);
    EXPECT_EQ(offOf(a), 0x401005u);

    char buf[64];
    d->toNext(&a);
    EXPECT_EQ(offOf(a), 0x401005u);
    d->getPrefix(buf, sizeof buf);
    EXPECT_STREQ(buf, "lock");
    d->getMnemonic(buf, sizeof buf);
    EXPECT_STREQ(buf, "add");
    d->getArguments(buf, sizeof buf);
    EXPECT_STREQ(buf, "[rax],ecx");
    d->getArgString(1, buf, sizeof buf);
    EXPECT_STREQ(buf, "ecx");
    d->getArguments(buf, 4);  // cut to the buffer
    EXPECT_STREQ(buf, "[ra");

    d->toNext(&a);
    d->isConditional(&cond);
    EXPECT_EQ(cond, 1);
    d->getXferAddr(&a);
    EXPECT_EQ(offOf(a), 0x401008u);

    // The target of a return is not known: the cursor then holds nothing.
    d->toNext(&a);
    EXPECT_EQ(offOf(a), 0x40100Au);
    d->getXferAddr(&a);
    EXPECT_EQ(offOf(a), 0u);
    d->toTarget(&a);
    d->isValid(&valid);
    EXPECT_EQ(valid, 0);

    // To a direct target, and to any address.
    DbkProcAddr_t start = at(0x401000);
    d->toAddress(&start, &a);
    EXPECT_EQ(offOf(a), 0x401000u);
    d->toTarget(&a);
    EXPECT_EQ(offOf(a), 0x402000u);
    d->isValid(&valid);
    EXPECT_EQ(valid, 0);  // nothing readable there
    d->getLength(&len);
    EXPECT_EQ(len, 0);
}

TEST(IDisasmObject, UnreadableAndUndecodableBytes) {
    FakeProcess proc;
    proc.place(0x1000, "D9 D8 90");
    IDisasm cursor(proc);
    IDbkDisasm* d = &cursor;
    EXPECT_EQ(lineAt(d, 0x5000), "");
    int32_t len = -1;
    d->getLength(&len);
    EXPECT_EQ(len, 0);

    int32_t valid = -1;
    d->isValid(&valid);
    EXPECT_EQ(valid, 0);

    EXPECT_EQ(lineAt(d, 0x1000), "db 0xd9 0xd8");
    d->isValid(&valid);
    EXPECT_EQ(valid, 1);  // a failed decode still counts
    DbkProcAddr_t a{};
    d->toNext(&a);  // moves past the bytes counted
    EXPECT_EQ(offOf(a), 0x1002u);
    EXPECT_EQ(lineAt(d, 0x1002), "nop");
}

TEST(IDisasmObject, ReadsAtMostSixteenBytesIntoOneSharedBuffer) {
    FakeProcess proc;
    proc.place(0x1000, std::vector<uint8_t>(64, 0x90));
    proc.place(0x2000, "48 B8 88 77");  // a region ending inside the instruction
    IDisasm a(proc), b(proc);
    unsigned n = 100;
    const uint8_t* bufA = a.ReadProcBytes(x64::ProcAddr(0x1000), n);
    EXPECT_EQ(n, 16u);
    EXPECT_EQ(proc.reads.back(), 16);
    n = 3;
    const uint8_t* bufB = b.ReadProcBytes(x64::ProcAddr(0x2001), n);
    EXPECT_EQ(bufA, bufB);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(std::memcmp(bufB, "\xB8\x88\x77", 3), 0);
    n = 16;
    b.ReadProcBytes(x64::ProcAddr(0x2002), n);
    EXPECT_EQ(n, 2u);  // the count actually read
    n = 16;
    b.ReadProcBytes(x64::ProcAddr(0x3000), n);
    EXPECT_EQ(n, 0u);

    for (int32_t len : proc.reads) EXPECT_LE(len, 16);
    // cut short by the region's end: the bytes read are shown as data
    EXPECT_EQ(lineAt(&a, 0x2000), "db 0x48 0xb8 0x88 0x77");
}

TEST(IDisasmObject, NamesAndHexPrefixComeFromTheProcess) {
    FakeProcess proc;
    proc.place(0x401000, "E8 FB 0F 00 00 48 8B 45 F8");
    IDisasm cursor(proc);
    EXPECT_EQ(lineAt(&cursor, 0x401005), "mov rax,[rbp-0x08]");
    proc.hexFormat = "$";
    EXPECT_EQ(lineAt(&cursor, 0x401005), "mov rax,[rbp-$08]");
    EXPECT_EQ(lineAt(&cursor, 0x401000), "call $0000000000402000");

    proc.names[0x402000] = "System.@HandleFinally";
    proc.nameForms.clear();
    EXPECT_EQ(lineAt(&cursor, 0x401000), "call System.@HandleFinally");
    ASSERT_FALSE(proc.nameForms.empty());
    for (uint32_t f : proc.nameForms) EXPECT_EQ(f, uint32_t(DAF_64));

    // An invalid address has no name and the process is not asked.
    proc.nameForms.clear();
    char buf[32] = "";
    EXPECT_EQ(cursor.AddrToName(x64::ProcAddr(), x64::Reg_DS, buf, sizeof buf), 0);
    EXPECT_TRUE(proc.nameForms.empty());
    EXPECT_EQ(cursor.AddrToName(x64::ProcAddr(0x402000), x64::Reg_DS, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "System.@HandleFinally");
}

TEST(IDisasmObject, RegistersComeFromTheThreadsContext) {
    FakeProcess proc;
    FakeThread thread;
    thread.rs.r64.rcx = 0x1234;
    thread.rs.r64.r13 = 0x99;
    IDisasm procCursor(proc), threadCursor(proc, &thread);
    EXPECT_EQ(threadCursor.ReadProcRegister(x64::Reg_RCX).offset(), 0x1234u);
    EXPECT_EQ(threadCursor.ReadProcRegister(x64::Reg_RCX).form(), x64::AF_64);
    EXPECT_EQ(threadCursor.ReadProcRegister(x64::Reg_R13).offset(), 0x99u);
    EXPECT_EQ(procCursor.ReadProcRegister(x64::Reg_RCX).offset(), 0u);
    thread.hasRegs = false;
    EXPECT_EQ(threadCursor.ReadProcRegister(x64::Reg_RCX).offset(), 0u);
}

TEST(IDisasmObject, RegisterReadsAreLogged) {
    std::string log = w64test::logOf([] {
        FakeProcess proc;
        FakeThread thread;
        thread.rs.r64.rdx = 0xABCDE;
        IDisasm procCursor(proc), threadCursor(proc, &thread);
        procCursor.ReadProcRegister(x64::Reg_RDX);
        threadCursor.ReadProcRegister(x64::Reg_RDX);
    });
    EXPECT_NE(log.find("ERROR disasm:readProgRegister no valid registers [CL="), std::string::npos) << log;
    char expect[80];
    std::snprintf(expect, sizeof expect, "disasm:readProgRegister regVal %p [CL=", (void*)uintptr_t(0xABCDE));
    EXPECT_NE(log.find(expect), std::string::npos) << log;
}

TEST(IDisasmObject, ConditionFollowsTheThreadsRegisters) {
    FakeProcess proc;
    FakeThread thread;
    proc.place(0x1000, "74 10 E3 10 67 E3 10 90");  // jz / jrcxz / jecxz / nop
    IDisasm cursor(proc, &thread);
    IDbkDisasm* d = &cursor;
    AssertCapture asserts;
    struct Case {
        uint64_t at;
        uint32_t efl;
        uint64_t rcx;
        int32_t taken;
    } cases[] = {
        {0x1000, 0x40, 0, 1},
        {0x1000, 0x00, 0, 0},
        {0x1002, 0x00, 0, 1},
        {0x1002, 0x00, 0x1'0000'0000ull, 0},  // RCX is not zero
        {0x1004, 0x00, 0x1'0000'0000ull, 1},  // ECX is
        {0x1004, 0x00, 0x1'0000'0001ull, 0},
    };
    for (const Case& c : cases) {
        thread.rs.r64.efl = c.efl;
        thread.rs.r64.rcx = c.rcx;
        DbkProcAddr_t a = at(c.at), out;
        d->toAddress(&a, &out);
        int32_t taken = -1;
        EXPECT_EQ(d->isConditionTrue(&taken), S_OK);
        EXPECT_EQ(taken, c.taken) << std::hex << c.at << " rcx " << c.rcx;
    }
    EXPECT_TRUE(asserts.messages.empty());

    // Not a conditional instruction: the client's request error, refused; nothing asserts.
    DbkProcAddr_t nop = at(0x1007), out;
    d->toAddress(&nop, &out);
    int32_t taken = -1;
    EXPECT_EQ(uint32_t(d->isConditionTrue(&taken)), 0xE0000009u);
    EXPECT_EQ(taken, -1);
    // An address of another form is refused by the entries that take one.
    for (uint32_t form : {uint32_t(DAF_32), uint32_t(DAF_Invalid), 0xFFFFFFFFu}) {
        DbkProcAddr_t other = at(0x1000);
        other.form = form;
        char text[32] = {};
        EXPECT_EQ(uint32_t(d->toAddress(&other, &out)), 0xE0000009u) << form;
        EXPECT_EQ(uint32_t(d->getDisassemblyAt(&other, text, sizeof text)), 0xE0000009u) << form;
    }
    EXPECT_TRUE(asserts.messages.empty());
}

TEST(IDisasmObject, MemoryOperandUnderTheApiLock) {
    FakeProcess proc;
    FakeThread thread(&proc);
    thread.rs.r64.rbx = 0x20'0000;
    thread.rs.r64.rsi = 0x10;
    proc.place(0x1000, "48 8B 44 B3 08 90");  // mov rax,[rbx+rsi*4+8] / nop
    IDisasm cursor(proc, &thread);
    IDbkDisasm* d = &cursor;
    DbkProcAddr_t a = at(0x1000), out;
    d->toAddress(&a, &out);

    DbkProcAddr_t op{};
    uint32_t bytes = 0;
    BOOL has = FALSE;
    EXPECT_EQ(d->getMemoryOperand(&op, &bytes, &has), S_OK);
    EXPECT_TRUE(has);
    EXPECT_EQ(offOf(op), 0x20'0048u);
    EXPECT_EQ(bytes, 8u);
    ASSERT_EQ(proc.lockEntries.size(), 1u);
    EXPECT_EQ(proc.lockEntries[0], "IDisasm::getMemoryOperand");
    EXPECT_GT(thread.readsUnderLock, 0);

    // No memory operand: a null address in the 64-bit form.
    a = at(0x1005);
    d->toAddress(&a, &out);
    d->getMemoryOperand(&op, &bytes, &has);
    EXPECT_FALSE(has);
    EXPECT_EQ(offOf(op), 0u);

    // A process cursor cannot compute one and writes only the flag.
    IDisasm procCursor(proc);
    a = at(0x1000);
    procCursor.toAddress(&a, &out);
    std::memset(&op, 0xAB, sizeof op);
    bytes = 77;
    has = TRUE;
    procCursor.getMemoryOperand(&op, &bytes, &has);
    EXPECT_FALSE(has);
    EXPECT_EQ(bytes, 77u);
    EXPECT_EQ(op.form, 0xABABABABu);
    EXPECT_EQ(proc.lockEntries.size(), 3u);

    // When the entry discipline refuses the call, its answer is the result and nothing is written.
    proc.refuse = HRESULT(0xE000001Au);
    has = 7;
    EXPECT_EQ(uint32_t(d->getMemoryOperand(&op, &bytes, &has)), 0xE000001Au);
    EXPECT_EQ(has, 7);
}

// The decoder has no argument values: a client asking for one, whatever the argument, is refused
// (nothing asserts); an assertion of the decoder is the kernel's.
TEST(IDisasmObject, ArgumentValuesAreRefusedAndDecoderAssertionsAreKernelAssertions) {
    FakeProcess proc;
    proc.place(0x1000, "90");
    IDisasm cursor(proc);
    AssertCapture asserts;
    DbkProcAddr_t a = at(0x1000), out;
    cursor.toAddress(&a, &out);
    for (int32_t arg : {0, 1, -1, INT32_MIN, INT32_MAX}) {
        int32_t seg = 5;
        uint32_t value = 7;
        EXPECT_EQ(uint32_t(cursor.getArgValue(arg, &seg, &value)), 0xE0000009u) << arg;
        EXPECT_EQ(value, 0u);
        EXPECT_EQ(seg, 5);
    }
    EXPECT_TRUE(asserts.conditions().empty());
    x64::x64Assert("decoder condition", "inst_desc.cpp", 1);
    ASSERT_EQ(asserts.conditions().size(), 1u);
    EXPECT_EQ(asserts.conditions()[0], "decoder condition");
}

TEST(IDisasmObject, ProcessKindForTheStackWidth) {
    FakeProcess proc;
    IDisasm cursor(proc);
    AssertCapture asserts;
    proc.kind = DbkProcTy_WIN32_NATIVE;
    EXPECT_EQ(cursor.IsStack32(), 1);
    proc.kind = DbkProcTy_UNKNOWN;
    EXPECT_EQ(cursor.IsStack32(), 0);
    EXPECT_TRUE(asserts.messages.empty());
    proc.kind = DbkProcTy_WIN64_NATIVE;
    EXPECT_EQ(cursor.IsStack32(), 0);
    EXPECT_EQ(asserts.messages.size(), 1u);
}

TEST(IDisasmObject, NoIntermediateLanguageInNativeCode) {
    FakeProcess proc;
    IDisasm cursor(proc);
    uint32_t off = 0, w = 0;
    char buf[16];
    EXPECT_EQ(uint32_t(cursor.getILOffset(&off, &w)), 0xE0000004u);
    EXPECT_EQ(uint32_t(cursor.getIL(buf, sizeof buf)), 0xE0000004u);
}

TEST(IDisasmObject, PreviousInstructionOnRealCode) {
    FakeProcess proc;
    proc.place(kBase, kStrtok);
    IDisasm cursor(proc);
    IDbkDisasm* d = &cursor;
    const size_t count = sizeof kStrtokStarts / sizeof kStrtokStarts[0];
    for (size_t k = 1; k < count; ++k) {
        for (uint32_t n : {1u, 2u, 4u, 9u}) {
            if (n > k) continue;
            DbkProcAddr_t cur = at(kBase + kStrtokStarts[k]), out;
            d->toAddress(&cur, &out);
            uint32_t asked = n;
            DbkProcAddr_t prev{};
            EXPECT_EQ(d->getPrevAddr(&asked, &prev), S_OK);
            EXPECT_EQ(asked, n);
            EXPECT_EQ(offOf(prev), kBase + kStrtokStarts[k - n])
                << "from +" << std::hex << kStrtokStarts[k] << " n " << n;
            // The search leaves the cursor on the instruction that ends where the current one began.
            DbkProcAddr_t next{};
            d->getNextAddr(&next);
            EXPECT_EQ(offOf(next), kBase + kStrtokStarts[k]);
        }
    }
    // Step back from the last instruction to the first one by one.
    DbkProcAddr_t cur = at(kBase + kStrtokStarts[count - 1]), out;
    d->toAddress(&cur, &out);
    for (size_t k = count - 1; k-- > 0;) {
        d->toPrev(&out);
        ASSERT_EQ(offOf(out), kBase + kStrtokStarts[k]);
    }
    // Nothing readable before the first byte: the cursor stays.
    d->toPrev(&out);
    EXPECT_EQ(offOf(out), kBase);
    int32_t len = 0;
    d->getLength(&len);
    EXPECT_EQ(len, 3);
}
