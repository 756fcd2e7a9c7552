// The disassembler object behind IDbkDisasm over a fake debuggee holding assembled code
// (code_fixture.asm): moves, texts, buffer limits, registers, address forms, error results and
// the session's entry discipline.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DbkAssert.h"
#include "DbkGuid.h"
#include "IDisasm.h"
#include "fake_debuggee.h"

using disasmtest::FakeProc;
using disasmtest::FakeThread;

namespace {

// The tests name instructions by their offset from kBase, so adding or removing a byte in the
// fixture shifts the offsets they expect.
const std::vector<uint8_t> kCode = {
#include "code_fixture.inc"
};
constexpr uint32_t kBase = 0x401000;

constexpr HRESULT kOk = 0;
constexpr HRESULT kNotConnected = HRESULT(0xE000001Au);
constexpr HRESULT kInvalidRequest = HRESULT(0xE0000009u);

// Assertions reach the user through the message hook; the tests record them instead.
std::vector<std::string> g_asserts;
// Keeps what stands between the first and the last quote, so quotes inside the asserted expression
// survive: a text such as x "!"bad"" y is stored as !"bad". With no quote, or just one (q1 equals
// q2), the whole text is stored.
DbkMsgBtn_t recordAssert(const char*, const char* text, const char*, uint32_t) {
    std::string t(text);
    const size_t q1 = t.find('"'), q2 = t.rfind('"');
    g_asserts.push_back(q1 != std::string::npos && q2 > q1 ? t.substr(q1 + 1, q2 - q1 - 1) : t);
    return DbkMsgBtn_YES;
}

// Goes through the object's own conversion, so the tests hand over flat addresses in the same
// DAF_32 form that they expect back.
DbkProcAddr_t a32(uint32_t off) { return IDisasm::toDbk(x86::ProcAddr::flat(off)); }

class DisasmTest : public ::testing::Test {
protected:
    // The recorded assertions and the message hook are globals shared by the tests, so the list is
    // emptied and the old hook kept for TearDown before anything can assert. Both disassemblers
    // read the same mapped code; only the second one has a thread behind it.
    void SetUp() override {
        g_asserts.clear();
        saved = dbkDebugMsg;
        dbkDebugMsg = recordAssert;
        proc.map(kBase, kCode);
        procDisasm = new IDisasm(&proc);
        threadDisasm = new IDisasm(&thread);
    }
    // The objects are given up through their reference counts, not deleted. The hook goes back
    // last, so an assertion raised during the releases is still recorded.
    void TearDown() override {
        procDisasm->Release();
        threadDisasm->Release();
        dbkDebugMsg = saved;
    }

    // Moves d to off and answers its full text.
    std::string lineAt(IDbkDisasm* d, uint32_t off) {
        DbkProcAddr_t at = a32(off);
        char buf[256];
        // EXPECT and not ASSERT, here and in to(): a fatal gtest assertion needs a function that
        // returns void.
        EXPECT_EQ(d->getDisassemblyAt(&at, buf, sizeof buf), kOk);
        return buf;
    }
    // Moves the cursor and answers the offset the object reports, after checking that it is a flat
    // address. Most callers want the move alone; some compare the answer with what they asked for.
    uint32_t to(IDbkDisasm* d, uint32_t off) {
        DbkProcAddr_t at = a32(off), out{};
        EXPECT_EQ(d->toAddress(&at, &out), kOk);
        EXPECT_EQ(out.form, uint32_t(DAF_32));
        return out.u.a32.off;
    }

    // TearDown has released both disassemblers before gtest destroys the fixture and its members,
    // so neither object outlives the process and thread it was given.
    FakeProc proc;
    FakeThread thread{&proc};
    IDisasm* procDisasm = nullptr;
    IDisasm* threadDisasm = nullptr;
    dbkDebugMsgFunc saved = nullptr;
};

// QueryInterface hands out a reference of its own, hence the extra Release on d.
TEST_F(DisasmTest, AnswersItsInterfaceAndStartsInvalid) {
    IDbkDisasm* d = nullptr;
    ASSERT_EQ(procDisasm->QueryInterface(IID_IDbkDisasm, reinterpret_cast<void**>(&d)), S_OK);
    EXPECT_EQ(d, static_cast<IDbkDisasm*>(procDisasm));
    d->Release();
    const IID expected = dbkGuid("65F96B06-92DC-11D7-833E-005056C00001");
    EXPECT_TRUE(IsEqualIID(IID_IDbkDisasm, expected));

    // Outputs start at values the call should not give, here and in later tests: an output left
    // unwritten then fails the check and cannot pass by luck. The same goes for DbkCpu_WMC below.
    int32_t valid = -1;
    EXPECT_EQ(procDisasm->isValid(&valid), kOk);
    EXPECT_EQ(valid, 0);
    DbkCpuTy_t cpu = DbkCpu_WMC;
    // A cursor made from a process alone cannot tell the CPU. The thread's cursor answers IA32,
    // the type FakeThread puts into its state.
    EXPECT_EQ(procDisasm->getCpuTy(&cpu), kOk);
    EXPECT_EQ(cpu, DbkCpu_UNKNOWN);
    EXPECT_EQ(threadDisasm->getCpuTy(&cpu), kOk);
    EXPECT_EQ(cpu, DbkCpu_IA32);
}

TEST_F(DisasmTest, MovesOverTheCode) {
    IDbkDisasm* d = procDisasm;
    EXPECT_EQ(to(d, kBase + 0x09), kBase + 0x09);
    DbkProcAddr_t out{};
    // forward over the whole function, instruction by instruction
    const uint32_t starts[] = {0x0C, 0x0E, 0x10, 0x15, 0x18, 0x1B, 0x1E, 0x20, 0x22, 0x29, 0x2C, 0x2D};
    // getNextAddr only looks ahead. It is asked first, and toNext must then land on the same
    // address, which shows that the look did not move the cursor. The first step goes from 0x09 to
    // 0x0C, over a three-byte mov.
    for (uint32_t s : starts) {
        DbkProcAddr_t next{};
        EXPECT_EQ(d->getNextAddr(&next), kOk);
        EXPECT_EQ(d->toNext(&out), kOk);
        EXPECT_EQ(out.form, uint32_t(DAF_32));
        EXPECT_EQ(out.u.a32.off, kBase + s);
        EXPECT_EQ(next.u.a32.off, kBase + s);
    }
    // back over the run of nops to the prologue
    to(d, kBase + 0x09);
    // Going back has to find instruction starts from the bytes before them: three one-byte nops
    // lead to 0x06, then come instructions of three, two and one bytes down to 0x00.
    for (uint32_t s : {0x08u, 0x07u, 0x06u, 0x03u, 0x01u, 0x00u}) {
        EXPECT_EQ(d->toPrev(&out), kOk);
        EXPECT_EQ(out.u.a32.off, kBase + s);
    }
    // getPrevAddr counts back and hands the count back unchanged
    to(d, kBase + 0x1B);
    // Four back from 0x1B passes 0x18, 0x15 and 0x10 and ends at 0x0E.
    uint32_t n = 4;
    EXPECT_EQ(d->getPrevAddr(&n, &out), kOk);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(out.u.a32.off, kBase + 0x0E);
    // transfers: je, call, loop; an indirect call without registers goes nowhere
    struct {
        uint32_t at, target;
    } jumps[] = {{0x0E, 0x1B}, {0x10, 0x00}, {0x20, 0x1B}};
    // toTarget moves the cursor away, so each case starts by setting it again. getXferAddr comes
    // first and must name the address that toTarget then reaches.
    for (auto j : jumps) {
        to(d, kBase + j.at);
        EXPECT_EQ(d->getXferAddr(&out), kOk);
        EXPECT_EQ(out.u.a32.off, kBase + j.target);
        EXPECT_EQ(d->toTarget(&out), kOk);
        EXPECT_EQ(out.u.a32.off, kBase + j.target);
    }
    // The instruction at offset 0 is a push and transfers nowhere: the answer is the flat address
    // 0, with success. Moving there succeeds as well, but no region holds address 0, so the cursor
    // becomes invalid.
    to(d, kBase + 0x00);
    EXPECT_EQ(d->getXferAddr(&out), kOk);
    EXPECT_EQ(out.form, uint32_t(DAF_32));
    EXPECT_EQ(out.u.a32.off, 0u);
    EXPECT_EQ(d->toTarget(&out), kOk);
    int32_t valid = -1;
    d->isValid(&valid);
    EXPECT_EQ(valid, 0);
}

TEST_F(DisasmTest, AttributesOfTheCurrentInstruction) {
    struct Case {
        uint32_t at;
        int32_t length, args, conditional, callLike;
    } cases[] = {
        {0x00, 1, 1, 0, 0}, {0x09, 3, 2, 0, 0}, {0x0E, 2, 1, 1, 0}, {0x10, 5, 1, 0, 1},
        {0x15, 3, 1, 0, 1}, {0x1E, 2, 2, 0, 0}, {0x20, 2, 1, 1, 1}, {0x2D, 1, 0, 0, 0},
    };
    // Call-like is wider than call: the loop at 0x20 counts as conditional and call-like at once,
    // while ret at 0x2D is neither. The string move at 0x1E has two arguments although its text
    // shows none.
    for (const auto& c : cases) {
        IDbkDisasm* d = procDisasm;
        to(d, kBase + c.at);
        int32_t length = -1, args = -1, cond = -1, call = -1;
        EXPECT_EQ(d->getLength(&length), kOk);
        EXPECT_EQ(d->getNumArgs(&args), kOk);
        EXPECT_EQ(d->isConditional(&cond), kOk);
        EXPECT_EQ(d->isCallLike(&call), kOk);
        EXPECT_EQ(length, c.length) << std::hex << c.at;
        EXPECT_EQ(args, c.args) << std::hex << c.at;
        EXPECT_EQ(cond, c.conditional) << std::hex << c.at;
        EXPECT_EQ(call, c.callLike) << std::hex << c.at;
    }
}

TEST_F(DisasmTest, FullTextsAndTheirBufferLimits) {
    // The name belongs to the first byte of the code, the target of the call at 0x10, so that line
    // reads "call func" and not a number.
    proc.names[kBase] = "func";
    struct Case {
        uint32_t at;
        const char* text;
    } cases[] = {
        {0x2D, "ret "},
        {0x06, "nop "},
        {0x09, "mov eax,ss:[ebp-0x08]"},
        {0x10, "call func"},
        {0x18, "lock add [eax],ecx"},
        {0x1E, "rep movsb "},
        {0x29, "mov byte ptr [esi],0x01"},
        {0x2E, "db 0xd6 "},
    };
    // The texts keep the blank after the mnemonic even when no operands follow, as in "ret ".
    // Offset 0x2E is the byte behind the ret; it does not decode and is shown as data.
    for (const auto& c : cases) EXPECT_EQ(lineAt(procDisasm, kBase + c.at), c.text);

    // truncated to the buffer and always terminated; nothing written into an empty buffer
    DbkProcAddr_t at = a32(kBase + 0x09);
    char buf[16];
    std::memset(buf, 'x', sizeof buf);
    // A size of 8 leaves room for seven characters and the terminator, which is exactly "mov eax".
    // The x at index 8 shows that nothing is written past the given size, although the array is
    // larger.
    EXPECT_EQ(procDisasm->getDisassemblyAt(&at, buf, 8), kOk);
    EXPECT_STREQ(buf, "mov eax");
    EXPECT_EQ(buf[8], 'x');
    std::memset(buf, 'x', sizeof buf);
    // With size 0 there is no room even for a terminator, so the first byte must keep its x.
    EXPECT_EQ(procDisasm->getDisassemblyAt(&at, buf, 0), kOk);
    EXPECT_EQ(buf[0], 'x');

    // the process's option replaces the hexadecimal prefix
    proc.hex = "$";
    EXPECT_EQ(lineAt(procDisasm, kBase + 0x09), "mov eax,ss:[ebp-$08]");

    // the parts one by one
    to(procDisasm, kBase + 0x18);
    // arg has room for three characters, so "[eax]" comes back as "[ea" while "ecx" just fits.
    char prefix[8], mnemonic[8], args[32], arg[4];
    EXPECT_EQ(procDisasm->getPrefix(prefix, sizeof prefix), kOk);
    EXPECT_EQ(procDisasm->getMnemonic(mnemonic, sizeof mnemonic), kOk);
    EXPECT_EQ(procDisasm->getArguments(args, sizeof args), kOk);
    EXPECT_STREQ(prefix, "lock");
    EXPECT_STREQ(mnemonic, "add");
    EXPECT_STREQ(args, "[eax],ecx");
    EXPECT_EQ(procDisasm->getArgString(0, arg, sizeof arg), kOk);
    EXPECT_STREQ(arg, "[ea");
    EXPECT_EQ(procDisasm->getArgString(1, arg, sizeof arg), kOk);
    EXPECT_STREQ(arg, "ecx");
    // The instruction has arguments 0 and 1. An index past the end, or a negative one, succeeds
    // with an empty text, and the check at the end of the test shows that it does not assert
    // either.
    EXPECT_EQ(procDisasm->getArgString(2, arg, sizeof arg), kOk);
    EXPECT_STREQ(arg, "");
    EXPECT_EQ(procDisasm->getArgString(-1, arg, sizeof arg), kOk);
    EXPECT_STREQ(arg, "");
    EXPECT_EQ(procDisasm->getPrefix(prefix, 3), kOk);
    EXPECT_STREQ(prefix, "lo");

    // the library's own entry for the process's disasmAt
    char line[64];
    // This entry answers the caller's buffer instead of a status, so the pointer itself is
    // compared.
    EXPECT_EQ(procDisasm->GetDisassemblyAt(a32(kBase + 0x2C), line, sizeof line), line);
    EXPECT_STREQ(line, "leave ");
    EXPECT_TRUE(g_asserts.empty());
}

// The name is present in both halves; only the result of the lookup differs. The second half also
// shows that a failed lookup is not remembered: the same cursor uses the name as soon as the
// lookup works again.
TEST_F(DisasmTest, SymbolNamesOnlyWhenTheLookupSucceeds) {
    proc.names[kBase] = "func";
    proc.symFails = true;
    EXPECT_EQ(lineAt(procDisasm, kBase + 0x10), "call 0x00401000");
    proc.symFails = false;
    EXPECT_EQ(lineAt(procDisasm, kBase + 0x10), "call func");
}

// A process that names procedure entries only: an address inside a procedure or outside every
// one stays a number, and a call to an import thunk at an entry shows the import.
TEST_F(DisasmTest, NamesOnlyAtProcedureEntriesAndImportThunksByTheirSlot) {
    // Call displacements count from the following instruction. The first call ends at 0x404005 and
    // holds -0x1005, giving 0x403000; the second gives 0x40400A - 0x1004 = 0x403006, the third
    // 0x40400F - 0x300E = 0x401001. Nothing is mapped at the slot, so the import's name can only
    // come from the slot's address and not from its contents.
    constexpr uint32_t kThunk = 0x403000, kSlot = 0x405000, kCaller = 0x404000;
    proc.map(kThunk, {0xFF, 0x25, 0x00, 0x50, 0x40, 0x00, 0xC3});  // jmp [0x405000]; ret
    // call kThunk, call kThunk+6 (the ret), call kBase+1 (inside func)
    proc.map(kCaller, {0xE8, 0xFB, 0xEF, 0xFF, 0xFF, 0xE8, 0xFC, 0xEF, 0xFF, 0xFF, 0xE8, 0xF2, 0xCF, 0xFF, 0xFF});
    // kBase + 1 has a name on purpose. It must still be shown as a number, because entryOf puts it
    // in the procedure that starts at kBase: a name counts only where an address is its own entry.
    proc.names = {{kBase, "func"}, {kBase + 1, "func+1"}, {kThunk, "thunk"}, {kThunk + 6, "after"}, {kSlot, "Beep"}};
    proc.entryOf = {{kBase, kBase}, {kBase + 1, kBase}, {kThunk, kThunk}, {kThunk + 6, kThunk + 6}};
    proc.entriesOnly = true;
    struct Case {
        uint32_t at;
        DbkProcTy_t type;
        bool slotNamed;
        const char* text;
    } cases[] = {
        {kBase + 0x10, DbkProcTy_WIN32_NATIVE, true, "call func"},
        {kCaller, DbkProcTy_WIN32_NATIVE, true, "call Beep"},
        {kCaller, DbkProcTy_WIN32_NATIVE, false, "call thunk"},           // the slot has no name
        {kCaller + 5, DbkProcTy_WIN32_NATIVE, true, "call after"},        // not a thunk, too short to be one
        {kCaller + 10, DbkProcTy_WIN32_NATIVE, true, "call 0x00401001"},  // inside func
        {kBase + 0x10, DbkProcTy_UNKNOWN, true, "call 0x00401000"},
    };
    // One cursor serves the whole table, so the process type and the slot's name are set afresh
    // for each case; an earlier case may have changed either.
    for (const auto& c : cases) {
        proc.type = c.type;
        if (c.slotNamed)
            proc.names[kSlot] = "Beep";
        else
            proc.names.erase(kSlot);
        EXPECT_EQ(lineAt(procDisasm, c.at), c.text) << std::hex << c.at;
    }
    // the root kernel's way names any address
    proc.entriesOnly = false;
    // The last case left the type unknown, which suppresses names, so it has to be set back. The
    // slot has its name again by now, so "call thunk" below shows that a thunk is not followed to
    // its slot in this mode.
    proc.type = DbkProcTy_WIN32_NATIVE;
    EXPECT_EQ(lineAt(procDisasm, kCaller + 10), "call func+1");
    EXPECT_EQ(lineAt(procDisasm, kCaller), "call thunk");
    EXPECT_TRUE(g_asserts.empty());
}

TEST_F(DisasmTest, ReadsAtMostSixteenBytesAtATime) {
    // Sixty-four nops leave plenty to read on both sides of 0x500010, so a short region cannot
    // hide a request that is too large: the fake records the count asked for, not the count
    // delivered.
    proc.map(0x500000, std::vector<uint8_t>(64, 0x90));
    DbkProcAddr_t out{};
    to(procDisasm, 0x500000);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(procDisasm->toNext(&out), kOk);
    to(procDisasm, 0x500010);
    uint32_t n = 2;
    procDisasm->getPrevAddr(&n, &out);
    // Without this check the two loops below would also pass if nothing had been read at all.
    ASSERT_FALSE(proc.reads.empty());
    for (int32_t r : proc.reads) EXPECT_LE(r, 16);
    for (uint32_t f : proc.forms) EXPECT_EQ(f, uint32_t(DAF_32));
}

TEST_F(DisasmTest, UnreadableAndUndecodableBytes) {
    IDbkDisasm* d = procDisasm;
    int32_t valid = -1, length = -1;
    char text[32];
    // nothing readable: invalid, no length, no texts, still OK
    EXPECT_EQ(to(d, 0x10), 0x10u);
    EXPECT_EQ(d->isValid(&valid), kOk);
    EXPECT_EQ(d->getLength(&length), kOk);
    EXPECT_EQ(valid, 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(d->getMnemonic(text, sizeof text), kOk);
    EXPECT_STREQ(text, "");
    // a byte that does not decode: valid, one byte long, shown as data
    to(d, kBase + 0x2E);
    EXPECT_EQ(d->isValid(&valid), kOk);
    EXPECT_EQ(d->getLength(&length), kOk);
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(d->getMnemonic(text, sizeof text), kOk);
    EXPECT_STREQ(text, "db 0xd6");
    // an undecodable region: the previous instruction is the current address itself
    proc.map(0x600000, std::vector<uint8_t>(100, 0xD6));
    to(d, 0x600050);
    uint32_t n = 1;
    DbkProcAddr_t out{};
    EXPECT_EQ(d->getPrevAddr(&n, &out), kOk);
    EXPECT_EQ(out.u.a32.off, 0x600050u);
}

TEST_F(DisasmTest, RegistersOfTheThread) {
    // The general registers mix different bytes so that a wrong part or a wrong register shows.
    // From eax 0x11223344, AL must be 0x44, AH 0x33 and AX 0x3344; from edx 0x99AABBCC, DH must be
    // 0xBB.
    regs32& r = thread.state.r32;
    r.eax = 0x11223344;
    r.ecx = 0x55667788;
    r.edx = 0x99AABBCC;
    r.ebx = 0xDDEEFF00;
    r.esp = 0x0012FF00;
    r.ebp = 0x0012FF40;
    r.esi = 0x00403000;
    r.edi = 0x00404000;
    r.efl = 0x00010246;
    r.es = 0x23;
    r.cs = 0x1B;
    r.ss = 0x2B;
    r.ds = 0x33;
    r.fs = 0x3B;
    r.gs = 0x43;
    using namespace x86;
    struct Case {
        RegName_t reg;
        uint32_t value;
    } cases[] = {
        {Reg_AL, 0x44},
        {Reg_CL, 0x88},
        {Reg_BL, 0x00},
        {Reg_AH, 0x33},
        {Reg_DH, 0xBB},
        {Reg_BH, 0xFF},
        {Reg_AX, 0x3344},
        {Reg_SP, 0xFF00},
        {Reg_DI, 0x4000},
        {Reg_EAX, 0x11223344},
        {Reg_EBP, 0x0012FF40},
        {Reg_EDI, 0x00404000},
        {Reg_EAX1632, 0x11223344},
        {Reg_EDI1632, 0x00404000},
        {Reg_eAXal, 0},
        {Reg_eDIbh, 0},
        {Reg_ES, 0x23},
        {Reg_CS, 0x1B},
        {Reg_SS, 0x2B},
        {Reg_DS, 0x33},
        {Reg_FS, 0x3B},
        {Reg_GS, 0x43},
        {Reg_FL, 0x0246},
        {Reg_EFL, 0x00010246},
    };
    // The value comes back in the offset of a flat address, for segment registers too: their
    // selector is in off and seg stays 0. The process's cursor has no registers to read and
    // answers 0 for the same names.
    for (const auto& c : cases) {
        const ProcAddr v = threadDisasm->ReadProcRegister(c.reg);
        EXPECT_EQ(v.off, c.value) << int(c.reg);
        EXPECT_EQ(v.frm, AF_32);
        EXPECT_EQ(v.seg, 0);
        EXPECT_EQ(procDisasm->ReadProcRegister(c.reg).off, 0u) << int(c.reg);
    }
    EXPECT_TRUE(g_asserts.empty());
    // Numbers that name no register answer 0 and assert, once each. The list was checked to be
    // empty just before, so it must hold exactly these two entries.
    EXPECT_EQ(threadDisasm->ReadProcRegister(RegName_t(49)).off, 0u);
    EXPECT_EQ(threadDisasm->ReadProcRegister(RegName_t(0)).off, 0u);
    EXPECT_EQ(g_asserts, (std::vector<std::string>{"!\"unexpected reg name\"", "!\"unexpected reg name\""}));
}

TEST_F(DisasmTest, MemoryOperandsNeedTheThread) {
    // The expected addresses follow from these values: ebp 0x0012FF40 - 8 = 0x0012FF38, and eax
    // 0x00405000 + 4 = 0x00405004.
    thread.state.r32.ebp = 0x0012FF40;
    thread.state.r32.eax = 0x00405000;
    struct Case {
        uint32_t at;
        BOOL isMem;
        uint32_t addr, size;
    } cases[] = {
        {0x09, 1, 0x0012FF38, 4},  // mov eax,[ebp-8]
        {0x15, 1, 0x00405004, 4},  // call [eax+4]
        {0x29, 1, 0x00403000, 1},  // mov byte ptr [esi],1 (esi set below)
        {0x00, 0, 0, 77},          // push ebp: none, the size comes back as given
    };
    thread.state.r32.esi = 0x00403000;
    for (const auto& c : cases) {
        to(threadDisasm, kBase + c.at);
        DbkProcAddr_t addr{};
        // 9 and 77 are markers. For the push, the form is replaced by DAF_32 and the offset is 0,
        // while the size keeps its 77: without a memory operand the address is still written, the
        // size is not.
        addr.form = 9;
        uint32_t size = 77;
        BOOL isMem = -1;
        EXPECT_EQ(threadDisasm->getMemoryOperand(&addr, &size, &isMem), kOk);
        EXPECT_EQ(isMem, c.isMem) << std::hex << c.at;
        EXPECT_EQ(addr.form, uint32_t(DAF_32));
        EXPECT_EQ(addr.u.a32.off, c.addr) << std::hex << c.at;
        EXPECT_EQ(size, c.size) << std::hex << c.at;
    }
    // the process's cursor reports none and leaves the rest alone
    to(procDisasm, kBase + 0x09);
    DbkProcAddr_t addr{};
    addr.form = 9;
    uint32_t size = 77;
    BOOL isMem = -1;
    EXPECT_EQ(procDisasm->getMemoryOperand(&addr, &size, &isMem), kOk);
    EXPECT_EQ(isMem, 0);
    EXPECT_EQ(addr.form, 9u);
    EXPECT_EQ(size, 77u);
    // an indirect jump takes its target from the thread's memory
    thread.state.r32.ebx = 2;
    proc.map(0x402008, {0x2D, 0x10, 0x40, 0x00});
    to(threadDisasm, kBase + 0x22);
    DbkProcAddr_t target{};
    EXPECT_EQ(threadDisasm->getXferAddr(&target), kOk);
    EXPECT_EQ(target.u.a32.off, kBase + 0x2D);
}

TEST_F(DisasmTest, ConditionsInTheThreadsRegisters) {
    const uint32_t ZF = 0x40;
    struct Case {
        uint32_t at, efl, ecx;
        int32_t holds;
    } cases[] = {
        {0x0E, ZF, 0, 1},  // je, zero set
        {0x0E, 0, 0, 0},
        {0x20, 0, 2, 1},  // loop: ecx - 1 is not zero
        {0x20, 0, 1, 0},
    };
    // loop is judged by ecx after its decrement: 2 - 1 = 1 still jumps, 1 - 1 = 0 does not. The
    // flags are 0 in both loop cases, so ecx alone decides.
    for (const auto& c : cases) {
        thread.state.r32.efl = c.efl;
        thread.state.r32.ecx = c.ecx;
        to(threadDisasm, kBase + c.at);
        int32_t holds = -1;
        EXPECT_EQ(threadDisasm->isConditionTrue(&holds), kOk);
        EXPECT_EQ(holds, c.holds) << std::hex << c.at << " " << c.efl << " " << c.ecx;
    }
    // the process's cursor reads every register as 0
    to(procDisasm, kBase + 0x0E);
    int32_t holds = -1;
    EXPECT_EQ(procDisasm->isConditionTrue(&holds), kOk);
    EXPECT_EQ(holds, 0);
    EXPECT_TRUE(g_asserts.empty());
    // Asking about an instruction that has no condition is the client's request error: refused,
    // nothing asserts.
    to(threadDisasm, kBase + 0x00);
    EXPECT_EQ(threadDisasm->isConditionTrue(&holds), kInvalidRequest);
    EXPECT_TRUE(g_asserts.empty());
}

TEST_F(DisasmTest, StackWidthByProcessType) {
    struct Case {
        DbkProcTy_t type;
        bool stack32;
        bool asserts;
    } cases[] = {
        {DbkProcTy_UNKNOWN, false, false},
        {DbkProcTy_WIN32_NATIVE, true, false},
        {DbkProcTy_WIN64_NATIVE, false, true},
        {DbkProcTy_WIN32_MANAGED, false, true},
    };
    // Only the native 32-bit type has a 32-bit stack. The unknown type answers false quietly, the
    // other two answer false and assert, so the list is emptied for each case to tie an assertion
    // to its type.
    for (const auto& c : cases) {
        g_asserts.clear();
        proc.type = c.type;
        EXPECT_EQ(procDisasm->IsStack32(), c.stack32) << int(c.type);
        EXPECT_EQ(!g_asserts.empty(), c.asserts) << int(c.type);
        if (c.asserts) {
            EXPECT_EQ(g_asserts[0], "!\"unexpected proc type\"");
        }
    }
}

// A client's address of another form names no code of a 32-bit process: refused, nothing asserts,
// and the cursor still walks the code.
TEST_F(DisasmTest, OtherAddressFormsAreRefused) {
    // The offset is a real instruction start in every round, so only the form can cause the
    // refusal. The same offset is accepted below as soon as the form is DAF_32.
    for (uint32_t form : {uint32_t(DAF_64), uint32_t(DAF_Invalid), uint32_t(DAF_F32), 0xFFFFFFFFu}) {
        DbkProcAddr_t at{};
        at.form = form;
        at.u.a32.off = kBase + 0x09;
        DbkProcAddr_t out{};
        EXPECT_EQ(procDisasm->toAddress(&at, &out), kInvalidRequest) << form;
        char buf[64];
        EXPECT_EQ(procDisasm->getDisassemblyAt(&at, buf, sizeof buf), kInvalidRequest) << form;
    }
    EXPECT_TRUE(g_asserts.empty());
    DbkProcAddr_t at = a32(kBase + 0x09), out{};
    EXPECT_EQ(procDisasm->toAddress(&at, &out), kOk);
    char buf[64];
    EXPECT_EQ(procDisasm->getDisassemblyAt(&at, buf, sizeof buf), kOk);
    EXPECT_STREQ(buf, "mov eax,ss:[ebp-0x08]");
}

TEST_F(DisasmTest, UnsupportedRequests) {
    uint32_t offset = 5, second = 7;
    // A refused request may still write its outputs: the offset becomes 0xFFFFFFFF and the second
    // value 0. Null outputs get the same refusal.
    EXPECT_EQ(procDisasm->getILOffset(&offset, &second), kInvalidRequest);
    EXPECT_EQ(offset, 0xFFFFFFFFu);
    EXPECT_EQ(second, 0u);
    EXPECT_EQ(procDisasm->getILOffset(nullptr, nullptr), kInvalidRequest);
    char buf[8] = "keep";
    // getIL, unlike getILOffset, leaves the caller's buffer as it was.
    EXPECT_EQ(procDisasm->getIL(buf, sizeof buf), kInvalidRequest);
    EXPECT_STREQ(buf, "keep");

    // No argument values, whatever the argument a client names, and nothing asserts.
    to(procDisasm, kBase + 0x09);
    for (int32_t arg : {0, 1, -1, -1101327124}) {
        int32_t seg = 99;
        uint32_t value = 99;
        // Of the two outputs only the value is cleared; the segment keeps the caller's 99.
        EXPECT_EQ(procDisasm->getArgValue(arg, &seg, &value), kInvalidRequest) << arg;
        EXPECT_EQ(value, 0u);
        EXPECT_EQ(seg, 99);
    }
    EXPECT_TRUE(g_asserts.empty());
}

TEST_F(DisasmTest, EntryDiscipline) {
    IDbkDisasm* d = threadDisasm;
    to(d, kBase + 0x09);
    // The move above already went through a locked entry and was recorded, so the list starts over
    // here.
    proc.calls.clear();
    DbkProcAddr_t addr{}, at = a32(kBase);
    int32_t i = 0;
    uint32_t u = 1, u2 = 0;
    BOOL b = 0;
    DbkCpuTy_t cpu{};
    char buf[16];
    // The table holds plain function pointers, to which only lambdas without captures convert.
    // That is why the locals travel through Args behind a void pointer.
    struct Call {
        const char* name;
        HRESULT (*call)(IDbkDisasm*, void*);
    };
    struct Args {
        DbkProcAddr_t* addr;
        DbkProcAddr_t* at;
        int32_t* i;
        uint32_t* u;
        uint32_t* u2;
        BOOL* b;
        DbkCpuTy_t* cpu;
        char* buf;
    } args{&addr, &at, &i, &u, &u2, &b, &cpu, buf};
#define CALL(name, expr)                      \
    {                                         \
        name, [](IDbkDisasm* d, void* p) {    \
            Args& a = *static_cast<Args*>(p); \
            (void)a;                          \
            return expr;                      \
        }                                     \
    }
    // The entries share their outputs, so their order matters. getILOffset leaves 0xFFFFFFFF in u,
    // the variable getPrevAddr takes as its count, and therefore stands after it.
    const Call locked[] = {
        CALL("IDisasm::getCpuTy", d->getCpuTy(a.cpu)),
        CALL("IDisasm::isValid", d->isValid(a.i)),
        CALL("IDisasm::getXferAddr", d->getXferAddr(a.addr)),
        CALL("IDisasm::getPrevAddr", d->getPrevAddr(a.u, a.addr)),
        CALL("IDisasm::getLength", d->getLength(a.i)),
        CALL("IDisasm::isConditional", d->isConditional(a.i)),
        CALL("IDisasm::isCallLike", d->isCallLike(a.i)),
        CALL("IDisasm::getPrefix", d->getPrefix(a.buf, 16)),
        CALL("IDisasm::getMnemonic", d->getMnemonic(a.buf, 16)),
        CALL("IDisasm::getArguments", d->getArguments(a.buf, 16)),
        CALL("IDisasm::getArgString", d->getArgString(0, a.buf, 16)),
        CALL("IDisasm::getMemoryOperand", d->getMemoryOperand(a.addr, a.u, a.b)),
        CALL("IDisasm::getDisassemblyAt", d->getDisassemblyAt(a.at, a.buf, 16)),
        CALL("IDisasm::toNext", d->toNext(a.addr)),
        CALL("IDisasm::toPrev", d->toPrev(a.addr)),
        CALL("IDisasm::toTarget", d->toTarget(a.addr)),
        CALL("IDisasm::toAddress", d->toAddress(a.at, a.addr)),
        CALL("IDisasm::isConditionTrue", d->isConditionTrue(a.i)),
        CALL("IDisasm::getILOffset", d->getILOffset(a.u, a.u2)),
        CALL("IDisasm::getIL", d->getIL(a.buf, 16)),
    };
#undef CALL
    for (const auto& c : locked) {
        proc.calls.clear();
        c.call(d, &args);
        // Exactly one name: an entry that went through another locked entry would record two.
        // Depth 0 afterwards shows that the lock was given back.
        EXPECT_EQ(proc.calls, std::vector<std::string>{c.name});
        EXPECT_EQ(proc.depth, 0) << c.name;
    }
    // field reads take no lock
    proc.calls.clear();
    EXPECT_EQ(d->getNextAddr(&addr), kOk);
    EXPECT_EQ(d->getNumArgs(&i), kOk);
    EXPECT_TRUE(proc.calls.empty());

    // an aborted session: NOT_CONNECTED at once, without the lock
    proc.aborted = true;
    for (const auto& c : locked) EXPECT_EQ(c.call(d, &args), kNotConnected) << c.name;
    EXPECT_TRUE(proc.calls.empty());
    EXPECT_EQ(d->getNextAddr(&addr), kOk);
    EXPECT_EQ(d->getNumArgs(&i), kOk);
}

TEST_F(DisasmTest, AnExceptionEndsTheCallAndFreesTheLock) {
    // The read fails inside a call that has already taken the lock. The exception must come out as
    // a status, with the nesting back at 0, and the next call must work: one failed read does not
    // end the session.
    proc.throwOnRead = true;
    DbkProcAddr_t at = a32(kBase), out{};
    EXPECT_EQ(procDisasm->toAddress(&at, &out), kNotConnected);
    EXPECT_EQ(proc.depth, 0);
    proc.throwOnRead = false;
    EXPECT_EQ(procDisasm->toAddress(&at, &out), kOk);
    EXPECT_EQ(out.u.a32.off, kBase);
}

}  // namespace
