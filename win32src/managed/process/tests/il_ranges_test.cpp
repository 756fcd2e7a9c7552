// The managed disassembler's IL ranges: which native code belongs to which IL instructions, and
// the IL text of the range under the cursor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "ManagedCodeFixtures.h"
#include "WMCDisasm.h"
#include "WMCDisasmProcSite.h"
#include "WMCThread.h"
#include "WMCThreadDisasm.h"
#include "fake_debuggee.h"

namespace {

// getILOffset and getIL answer this when the cursor has no range to report, and getIL answers it
// for a buffer of size zero too. The truncated code below is for a buffer that has room, but not
// for the first line.
constexpr HRESULT ilRangesRefused = HRESULT(0xE0000009u);
constexpr HRESULT ilRangesTruncated = HRESULT(0xE000001Eu);

// nop, ldarg.0, ldc.i4.s 5, call 0x0A000001, ret: IL offsets 0, 1, 2, 4, 9.
const std::vector<uint8_t> ilRangesBody = {0x00, 0x02, 0x1F, 0x05, 0x28, 0x01, 0x00, 0x00, 0x0A, 0x2A};

// Fixture for the range tests: one disassembler, d, over a fake process and the evaluator cs. A
// test scripts the function's IL and its native map, binds d to a managed address and then asks
// for ranges or text.
class ILRangesTest : public ManagedCodeTest {
protected:
    void SetUp() override {
        ManagedCodeTest::SetUp();
        d = new WMCDisasm(&proc, cs);
    }
    void TearDown() override {
        // The disassembler goes before the base fixture is torn down, in reverse of SetUp, because
        // it was built with cs. It is reference counted, so it is released and not deleted.
        d->Release();
        ManagedCodeTest::TearDown();
    }
    const DbkProcAddr_t* addrOf(uint32_t off) {
        // There is one slot, so a second call overwrites the address the first one returned. Use
        // the pointer within the call it is made for.
        held = managedAt(off);
        return &held;
    }
    // The NUL-terminated lines getIL wrote, up to an empty one.
    static std::vector<std::string> lines(const char* buf, size_t size) {
        std::vector<std::string> out;
        // For "ab\0c\0\0" the walk reads "ab" at 0 and "c" at 3, then stops at the empty string at
        // 5. Callers zero the buffer first, so old text is not taken for more lines.
        for (size_t at = 0; at < size && buf[at];) {
            out.emplace_back(buf + at);
            at += out.back().size() + 1;
        }
        return out;
    }

    disasmtest::FakeProc proc;
    WMCDisasm* d = nullptr;
    DbkProcAddr_t held{};
};

TEST_F(ILRangesTest, RangesFollowTheMapAndTheILInstructions) {
    using R = WMCDisasm::ILRange;
    struct Case {
        const char* what;
        std::vector<uint8_t> il;
        // Each triple is an IL offset, a native start and a native end. The negative IL offsets -2
        // and -3 are the prolog and the epilog.
        std::vector<std::vector<int32_t>> map;
        int32_t nativeSize;
        std::vector<R> ranges;  // empty: none built
    };
    // In the first case the prolog 0-5 joins the first range and the epilog 31-36 the last. The IL
    // instructions at 0, 1 and 2 lie before the next item's offset 4, so range 0 counts three. In
    // the second case the first item starts at IL 2, yet the range starts at IL 0 and counts all
    // four. Overlap means an item ending at 6 before one starting at 5; short means a last end of
    // 10 in 12 bytes of code.
    const std::vector<Case> cases = {
        {"prolog, three lines, epilog",
         ilRangesBody,
         {{-2, 0, 5}, {0, 5, 12}, {4, 12, 20}, {9, 20, 31}, {-3, 31, 36}},
         36,
         {{0, 12, 0, 3}, {12, 20, 4, 1}, {20, 36, 9, 1}}},
        {"IL before the first item counts in range 0",
         {0x00, 0x00, 0x00, 0x2A},
         {{-2, 0, 4}, {2, 4, 10}, {-3, 10, 12}},
         12,
         {{0, 12, 0, 4}}},
        {"an item at the same native start opens no range", {0x00, 0x00}, {{0, 0, 0}, {1, 0, 6}}, 6, {{0, 6, 0, 2}}},
        {"overlapping items", ilRangesBody, {{0, 0, 6}, {4, 5, 12}}, 12, {}},
        {"last end short of the code", ilRangesBody, {{0, 0, 6}, {4, 6, 10}}, 12, {}},
        {"prolog items only", ilRangesBody, {{-2, 0, 12}}, 12, {}},
        {"no map", ilRangesBody, {}, 12, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ilCode = c.il;
        scriptInfo(c.map, c.nativeSize);
        // Loads the details scripted just above, so it has to follow them and come before the
        // ranges are built from the map.
        func->loadAuxInfo();
        ASSERT_TRUE(d->setFunc(managedAt(0)));
        EXPECT_EQ(d->mkILRanges(), !c.ranges.empty());
        // Fatal on a mismatch, because the loop below indexes both lists by the expected count.
        ASSERT_EQ(d->ilRanges.size(), c.ranges.size());
        for (size_t i = 0; i < c.ranges.size(); ++i) {
            EXPECT_EQ(d->ilRanges[i].natStart, c.ranges[i].natStart) << i;
            EXPECT_EQ(d->ilRanges[i].natEnd, c.ranges[i].natEnd) << i;
            EXPECT_EQ(d->ilRanges[i].ilStart, c.ranges[i].ilStart) << i;
            EXPECT_EQ(d->ilRanges[i].nILInstr, c.ranges[i].nILInstr) << i;
        }
        // The expected start is 0 in these cases, so the outputs begin at 77 to show that the call
        // really wrote them.
        uint32_t ilStart = 77, n = 77;
        EXPECT_EQ(d->getILOffset(&ilStart, &n), c.ranges.empty() ? ilRangesRefused : S_OK);
        if (!c.ranges.empty()) {
            EXPECT_EQ(ilStart, uint32_t(c.ranges[0].ilStart));
            EXPECT_EQ(n, uint32_t(c.ranges[0].nILInstr));
        }
    }
}

TEST_F(ILRangesTest, ILOffsetOfTheCursorAndBindingDropsRanges) {
    ilCode = ilRangesBody;
    scriptStandardMap();
    DbkProcAddr_t at{};
    // Native offset 14 falls in the range of the call at IL 4, which holds that one instruction.
    ASSERT_EQ(d->toAddress(addrOf(14), &at), S_OK);
    uint32_t ilStart = 0, n = 0;
    ASSERT_EQ(d->getILOffset(&ilStart, &n), S_OK);
    EXPECT_EQ(ilStart, 4u);
    EXPECT_EQ(n, 1u);
    // Both outputs are optional; a caller may ask just whether a range exists.
    EXPECT_EQ(d->getILOffset(nullptr, nullptr), S_OK);
    EXPECT_FALSE(d->ilRanges.empty());

    // An IL-form address binds, but ranges need a native offset.
    ASSERT_EQ(d->toAddress(addrOf(0x80000004), &at), S_OK);
    // Binding to a new address drops the ranges of the old one, so a stale range is not reported
    // for the new cursor.
    EXPECT_TRUE(d->ilRanges.empty());
    EXPECT_EQ(d->getILOffset(&ilStart, &n), ilRangesRefused);
    char buf[64];
    EXPECT_EQ(d->getIL(buf, sizeof buf), ilRangesRefused);
}

TEST_F(ILRangesTest, ILTextFromTheListingOrDecodedLocally) {
    ilCode = ilRangesBody;
    ilLines = {{0, "IL_0000: nop"},
               {1, "IL_0001: ldarg.0"},
               {2, "IL_0002: ldc.i4.s 5"},
               {4, "IL_0004: call"},
               {9, "IL_0009: ret"}};
    scriptStandardMap();
    DbkProcAddr_t at{};
    // Native offset 6 is in the first range, so three of the five listing lines are expected,
    // those for IL 0, 1 and 2.
    ASSERT_EQ(d->toAddress(addrOf(6), &at), S_OK);
    char buf[128] = {};
    ASSERT_EQ(d->getIL(buf, sizeof buf), S_OK);
    EXPECT_EQ(lines(buf, sizeof buf),
              (std::vector<std::string>{"IL_0000: nop", "IL_0001: ldarg.0", "IL_0002: ldc.i4.s 5"}));

    // One byte short of the first line: nothing written.
    std::string first = "IL_0000: nop";
    // The line has 12 characters and needs 13 bytes with its NUL. The 'x' filling shows that the
    // call ends the text at the first byte and leaves no partial line.
    std::vector<char> tight(first.size(), 'x');
    EXPECT_EQ(d->getIL(tight.data(), uint32_t(tight.size())), ilRangesTruncated);
    EXPECT_EQ(tight[0], '\0');
    // With size zero there is no room even for a NUL, and the answer is a refusal, not a
    // truncation.
    EXPECT_EQ(d->getIL(buf, 0), ilRangesRefused);

    // Without a listing, or with one of no lines, every instruction of the range is decoded, its
    // operand left empty.
    ilLines.clear();
    ilCode = ilRangesBody;
    for (bool noLines : {false, true}) {
        SCOPED_TRACE(noLines ? "listing without lines" : "no listing");
        emptyListing = noLines;
        scriptStandardMap();
        // The function is loaded again, so that the newly scripted details replace those with the
        // listing.
        func->loadAuxInfo();
        ASSERT_EQ(d->toAddress(addrOf(6), &at), S_OK);
        std::fill(std::begin(buf), std::end(buf), '\0');
        ASSERT_EQ(d->getIL(buf, sizeof buf), S_OK);
        EXPECT_EQ(lines(buf, sizeof buf),
                  (std::vector<std::string>{"IL_0000:\tnop\t", "IL_0001:\tldarg.0\t", "IL_0002:\tldc.i4.s\t"}));
        // Native offset 25 is in the last range, whose single instruction is the ret at IL 9.
        ASSERT_EQ(d->toAddress(addrOf(25), &at), S_OK);
        std::fill(std::begin(buf), std::end(buf), '\0');
        ASSERT_EQ(d->getIL(buf, sizeof buf), S_OK);
        EXPECT_EQ(lines(buf, sizeof buf), (std::vector<std::string>{"IL_0009:\tret\t"}));
    }
}

}  // namespace

namespace {

// Only a thread's disassembler reads registers; the process's reads zeros.
TEST_F(ILRangesTest, RegistersComeFromTheThreadOnly) {
    disasmtest::FakeThread thread(&proc);
    thread.state.r32.eax = 0x12345678;
    // AH is bits 8 to 15 of EAX, 0x56 here, and FL is the low 16 bits of the flags, so 0x00010246
    // reads as 0x0246.
    thread.state.r32.efl = 0x00010246;
    auto* threadDisasm = new WMCDisasm(&thread, cs);
    EXPECT_EQ(threadDisasm->ReadProcRegister(x86::Reg_EAX).pointer(), 0x12345678u);
    EXPECT_EQ(threadDisasm->ReadProcRegister(x86::Reg_AH).pointer(), 0x56u);
    EXPECT_EQ(threadDisasm->ReadProcRegister(x86::Reg_FL).pointer(), 0x0246u);
    EXPECT_EQ(d->ReadProcRegister(x86::Reg_EAX).pointer(), 0u);
    EXPECT_FALSE(threadDisasm->IsStack32());
    threadDisasm->Release();
}

// A managed thread's disassembler reads the nine registers of the thread's context reply.
TEST_F(ILRangesTest, ManagedThreadsDisassemblerReadsItsContext) {
    p->state = DbkPState_MAPPED;
    // The hook runs while the thread is constructed, which is why disasm is checked right after.
    // It refers to this fixture's members and is cleared at the end of the test.
    p->makeThreadDisasm = [&](WMCThread* t) { return new WMCThreadDisasm(t, &proc, cs); };
    auto* thread = new WMCThread(p, p, 5, 0x77, nullptr);
    ASSERT_NE(thread->disasm, nullptr);
    auto* threadDisasm = static_cast<WMCDisasm*>(thread->disasm);
    WMCContextReply r;
    r.regCount = 9;
    const uint32_t regs[9] = {0x401000, 0x12FF00, 0x12FF10, 0xAABBCCDD, 2, 3, 4, 5, 6};  // EIP to EDI
    std::copy(std::begin(regs), std::end(regs), r.regs);
    p->client.script(r);
    struct Case {
        x86::RegName_t reg;
        uint32_t value;
    };
    // AH is cut out of 0xAABBCCDD as 0xCC, and SI is the low half of ESI. CS is not among the nine
    // registers of the reply and reads as zero.
    const Case cases[] = {{x86::Reg_EAX, 0xAABBCCDD}, {x86::Reg_AH, 0xCC}, {x86::Reg_ESP, 0x12FF00},
                          {x86::Reg_EBP, 0x12FF10},   {x86::Reg_ECX, 2},   {x86::Reg_EDI, 6},
                          {x86::Reg_SI, 5},           {x86::Reg_CS, 0}};
    for (const Case& c : cases) EXPECT_EQ(threadDisasm->ReadProcRegister(c.reg).pointer(), c.value) << int(c.reg);
    EXPECT_EQ(p->client.commands.size(), 1u);  // the context is fetched once
    thread->DbkRelease();
    p->makeThreadDisasm = nullptr;
}

// Every call holds the session's lock; an ended session is answered at once.
TEST_F(ILRangesTest, CallsHoldTheSessionLock) {
    scriptStandardMap();
    DbkProcAddr_t at{};
    ASSERT_EQ(d->toAddress(addrOf(0), &at), S_OK);
    EXPECT_EQ(proc.calls, std::vector<std::string>{"WMCDisasm::toAddress"});
    // The depth is back at zero, so the lock was given up when the call returned.
    EXPECT_EQ(proc.depth, 0);
    proc.aborted = true;
    EXPECT_EQ(d->toNext(&at), HRESULT(0xE000001Au));
    // Still one recorded call: toNext was answered before it took the lock.
    EXPECT_EQ(proc.calls.size(), 1u);
}

}  // namespace

namespace {

// The managed process's site: reads are the native code of managed functions, calls hold the
// session's lock, an ended session answers at once, and the process's hex option reaches the text.
TEST_F(ILRangesTest, TheProcessSiteReadsManagedCodeUnderTheSessionsLock) {
    WMCDisasmProcSite site(*p, *p);
    scriptStandardMap();  // 36 bytes of code, 0xA0 + offset
    DbkProcAddr_t flat{};
    flat.form = DAF_32;
    flat.u.a32.off = 0x400002;
    DbkProcAddr_t otherFunc = managedAt(2);
    otherFunc.u.wmcil.funcTok = managedCodeTok + 1;
    struct Case {
        const char* what;
        DbkProcAddr_t at;
        int32_t count;
        std::vector<uint8_t> bytes;
    };
    // Offset 2 holds 0xA0 + 2 = 0xA2. From 34, two of the four requested bytes exist, 0xC2 and
    // 0xC3, and the count returned is 2. A request that finds no code gives 0, not an error.
    const Case cases[] = {
        {"inside the code", managedAt(2), 4, {0xA2, 0xA3, 0xA4, 0xA5}},
        {"up to the code's end", managedAt(34), 4, {0xC2, 0xC3}},
        {"past the code", managedAt(36), 4, {}},
        {"nothing asked", managedAt(2), 0, {}},
        {"a flat address", flat, 4, {}},
        {"no such function", otherFunc, 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t buf[8];
        std::memset(buf, 0x11, sizeof buf);
        const int32_t got = site.getMem(c.at, c.count, buf);
        ASSERT_EQ(got, int32_t(c.bytes.size()));
        EXPECT_EQ(std::vector<uint8_t>(buf, buf + got), c.bytes);
        // The byte after the last one delivered keeps its filling, so nothing is written beyond
        // the returned count. At most 4 of the 8 bytes are used, so the index stays in bounds.
        EXPECT_EQ(buf[got], 0x11);
    }
    EXPECT_EQ(site.procType(), p->_procType);

    // mov eax, 0x1234 with the process's hex option "#".
    code = {0xB8, 0x34, 0x12, 0x00, 0x00};
    scriptInfo({{0, 0, 5}}, 5, code);
    func->loadAuxInfo();
    p->iProcOpts.disasmHexConstOption = strdup("#");
    auto* cursor = new WMCDisasm(&site, cs);
    setMark();
    char text[64] = {};
    const DbkProcAddr_t start = managedAt(0);
    ASSERT_EQ(cursor->getDisassemblyAt(&start, text, sizeof text), S_OK);
    // The four bytes after 0xB8 are the constant in little-endian order, 0x00001234, shown as
    // eight digits after the option's "#".
    EXPECT_STREQ(text, "mov eax,#00001234");
    EXPECT_TRUE(anyContains(linesSinceMark(), "[API-> WMCDisasm::getDisassemblyAt()"));
    s->sessionAbort = true;
    p->client.commands.clear();
    EXPECT_EQ(cursor->getDisassemblyAt(&start, text, sizeof text), HRESULT(0xE000001Au));
    // An ended session is answered without a command to the server.
    EXPECT_TRUE(p->client.commands.empty());
    s->sessionAbort = false;
    cursor->Release();
}

}  // namespace
