// Unwinding one frame over hand-built modules: the runtime-function lookup, every unwind code,
// prologs partly run, epilogs, chained and indirect records, damaged chains.
#include <gtest/gtest.h>

#include "AssertCapture.h"
#include "WalkFixtures.h"
#include "X64Unwind.h"

namespace {

using MB = ModuleBuilder;
// Lies above 4 GB, so an RVA mistaken for a full address, or one cut to 32 bits, cannot match by
// chance.
constexpr uint64_t modBase = 0x140000000ull;
constexpr uint64_t S = 0x7F0000ull;  // the stack pointer of the frame being unwound
// The return address the cases put on the stack. Each case unwinds a single frame, so no function
// needs to cover it.
constexpr uint64_t RET = 0x1400011AAull;

class Unwind : public WalkTest {
protected:
    // Lets one test run many cases: each then builds its module and stack in an empty process,
    // with no bytes left from the case before.
    void reset() {
        p->regions.clear();
        p->modules.clear();
    }
};

// Two functions touch at 0x1010 and a gap follows from 0x1080 to 0x1100, so the cases probe both
// sides of a shared border and of a gap.
TEST_F(Unwind, LookupFindsTheEntryCoveringAnAddress) {
    MB m(*p, modBase);
    m.function(0x1000, 0x1010, 0x4000);
    m.function(0x1010, 0x1080, 0x4000);
    m.function(0x1100, 0x1200, 0x4000);
    // Ranges include their begin and exclude their end: 0x100F belongs to entry 0, 0x1010 to entry
    // 1, and 0x1080 to none.
    struct Case {
        uint32_t rva;
        int entry;  // -1: none
    } cases[] = {{0x1000, 0},  {0x100F, 0}, {0x1010, 1}, {0x1050, 1},  {0x107F, 1},  {0x1080, -1},
                 {0x10FF, -1}, {0x1100, 2}, {0x11FF, 2}, {0x1200, -1}, {0x0FFF, -1}, {0x0, -1}};
    for (const Case& c : cases) {
        // Nonzero starting values, so that the zeros expected on a miss prove the lookup cleared
        // them.
        uint64_t at = 1, base = 1;
        RuntimeFunction rf{1, 1, 1};
        bool found = fEntryAtAddr(*p, modBase + c.rva, &at, &base, &rf);
        EXPECT_EQ(found, c.entry >= 0) << std::hex << c.rva;
        EXPECT_EQ(base, modBase) << "a module with a directory gives its base";
        if (c.entry >= 0) {
            // at is the address of the table entry itself, 12 bytes apiece: entry 2 is at the
            // table's start plus 24.
            EXPECT_EQ(at, modBase + MB::tableRVA + 12 * uint32_t(c.entry));
            EXPECT_LE(rf.BeginAddress, c.rva);
            EXPECT_GT(rf.EndAddress, c.rva);
        } else {
            EXPECT_EQ(at, 0u);
            EXPECT_EQ(rf.BeginAddress | rf.EndAddress | rf.UnwindData, 0u);
        }
    }
}

TEST_F(Unwind, LookupOutsideAnyTable) {
    MB m(*p, modBase);
    m.function(0x1000, 0x1010, 0x4000);
    uint64_t at, base;
    RuntimeFunction rf;
    // 0x1000 is a valid RVA but not an address inside the module, so there is no base to report
    // either.
    EXPECT_FALSE(fEntryAtAddr(*p, 0x1000, &at, &base, &rf)) << "no module";
    EXPECT_EQ(base, 0u);
    // Changes the registered module in place; the builder's table stays in memory, so the missing
    // directory alone makes the lookup fail.
    p->modules[0].info.exceptionDirRVA = 0;
    EXPECT_FALSE(fEntryAtAddr(*p, modBase + 0x1000, &at, &base, &rf)) << "no exception directory";
    EXPECT_EQ(base, 0u);

    // An image that is not PE32+ is a kernel assertion and has no entries.
    p->modules[0].info.exceptionDirRVA = MB::tableRVA;
    // The directory is set again first, so the image kind is the one thing wrong here.
    p->modules[0].info.isPE64 = false;
    // Must exist before the call so that it receives the assertion. The lookup may raise it just
    // once.
    AssertCapture capture;
    EXPECT_FALSE(fEntryAtAddr(*p, modBase + 0x1000, &at, &base, &rf));
    EXPECT_EQ(capture.messages.size(), 1u);

    // The client's form answers the same and zeros.
    p->modules[0].info.isPE64 = true;
    uint64_t rfAddr = 9, rfBase = 9;
    // 0x1004 is inside the function, yet rfAddr must name the entry, not the address asked for.
    EXPECT_TRUE(funcInfoAtAddr(*p, modBase + 0x1004, rfAddr, rfBase, rf));
    EXPECT_EQ(rfAddr, modBase + MB::tableRVA);
    EXPECT_EQ(rfBase, modBase);
    // 0x2000 is in the module but past its one function; the values left by the successful call
    // above must be gone.
    EXPECT_FALSE(funcInfoAtAddr(*p, modBase + 0x2000, rfAddr, rfBase, rf));
    EXPECT_EQ(rfAddr, 0u);
    EXPECT_EQ(rf.BeginAddress | rf.EndAddress | rf.UnwindData, 0u);
}

// One function at 0x1000-0x1100 with the given record, stopped at offset with RSP = S.
struct CodeCase {
    const char* what;
    // Length of the prolog in bytes. A stop below it applies the codes of the instructions already
    // run.
    uint8_t prolog;
    // Unwind codes in record order, last prolog instruction first, each followed by its operand
    // slots if it has any.
    std::vector<uint16_t> slots;
    // frameOff counts units of 16 bytes; a frameReg of 0 means the function has no frame register.
    uint8_t frameReg, frameOff;
    // Distance of the stop from the function's start at 0x1000.
    uint32_t offset;
    std::vector<uint8_t> code;  // at the stop; nothing: nops
    // Absolute stack addresses with the 8-byte values put there before unwinding.
    std::map<uint64_t, uint64_t> stack;
    std::map<int, uint64_t> regsIn;
    uint64_t rspIn;
    // A ripOut of 0 means the unwinding must give up; rspOut is then not compared.
    uint64_t ripOut, rspOut;
    // Registers not listed here are not checked.
    std::map<int, uint64_t> regsOut;
    uint64_t frameAddrOut;  // 0: left as it was
};

// Indexes into X64Regs::r, which are also the register numbers the unwind codes carry.
constexpr int rbx = X64Regs::rbx, rbp = X64Regs::rbp, rsi = X64Regs::rsi, rdi = X64Regs::rdi, r12 = X64Regs::r12,
              r13 = X64Regs::r13;
constexpr uint8_t PUSH = UWOP_PUSH_NONVOL, LARGE = UWOP_ALLOC_LARGE, SMALL = UWOP_ALLOC_SMALL, FP = UWOP_SET_FPREG,
                  SAVE = UWOP_SAVE_NONVOL, SAVEFAR = UWOP_SAVE_NONVOL_FAR, XMM = UWOP_SAVE_XMM128,
                  MACH = UWOP_PUSH_MACHFRAME;

// push rbp; push rbx; sub rsp, 40: the usual record.
const std::vector<uint16_t> usual{MB::op(6, SMALL, 4), MB::op(2, PUSH, rbx), MB::op(1, PUSH, rbp)};
// The stack after the whole usual prolog. Its codes sit at offsets 1, 2 and 6, where each
// instruction ends, and a small allocation of info 4 is 4 * 8 + 8 = 40 bytes. So rbx is at S + 40,
// rbp at S + 48, the return address at S + 56, and the caller's RSP is S + 64.
const std::map<uint64_t, uint64_t> usualStack{{S + 40, 0xB0B}, {S + 48, 0xBEB}, {S + 56, RET}};

// Operands scale by kind: a large allocation of 130 units is 1040 bytes, while slots 0x0010 and
// 0x0001 join, low half first, to 0x10010 bytes; a saved register's slot 2 means S + 16. With
// frame offset 2, rbp less 32 gives the RSP the codes start from, S + 0x100, wherever RSP is now.
// In the epilog that starts with lea, rbp + 8 is S + 16; two pops lead to the return address at S
// + 0x20 and RSP ends at S + 0x28.
const CodeCase codeCases[] = {
    {"body: pushes and allocation undone",
     6,
     usual,
     0,
     0,
     0x20,
     {},
     usualStack,
     {},
     S,
     RET,
     S + 64,
     {{rbx, 0xB0B}, {rbp, 0xBEB}},
     0},
    {"prolog after its first push",
     6,
     usual,
     0,
     0,
     1,
     {},
     {{S, 0xBEB}, {S + 8, RET}},
     {{rbx, 0x77}},
     S,
     RET,
     S + 16,
     {{rbp, 0xBEB}, {rbx, 0x77}},
     0},
    {"prolog after both pushes",
     6,
     usual,
     0,
     0,
     2,
     {},
     {{S, 0xB0B}, {S + 8, 0xBEB}, {S + 16, RET}},
     {},
     S,
     RET,
     S + 24,
     {{rbx, 0xB0B}, {rbp, 0xBEB}},
     0},
    {"first instruction", 6, usual, 0, 0, 0, {}, {{S, RET}}, {{rbp, 0x55}}, S, RET, S + 8, {{rbp, 0x55}}, 0},
    {"large allocation in 8-byte units",
     7,
     {MB::op(7, LARGE, 0), 130},
     0,
     0,
     0x10,
     {},
     {{S + 1040, RET}},
     {},
     S,
     RET,
     S + 1048,
     {},
     0},
    {"large allocation in bytes",
     11,
     {MB::op(11, LARGE, 1), 0x0010, 0x0001},
     0,
     0,
     0x10,
     {},
     {{S + 0x10010, RET}},
     {},
     S,
     RET,
     S + 0x10018,
     {},
     0},
    // push rbp; sub rsp, 40; lea rbp, [rsp + 32]; then the body moved RSP down by 0x100.
    {"frame register after RSP moved",
     10,
     {MB::op(10, FP, 0), MB::op(5, SMALL, 4), MB::op(1, PUSH, rbp)},
     rbp,
     2,
     0x30,
     {},
     {{S + 0x100 + 40, 0xBEB}, {S + 0x100 + 48, RET}},
     {{rbp, S + 0x100 + 32}},
     S,
     RET,
     S + 0x100 + 56,
     {{rbp, 0xBEB}},
     S + 0x100},
    {"frame register not set yet",
     10,
     {MB::op(10, FP, 0), MB::op(5, SMALL, 4), MB::op(1, PUSH, rbp)},
     rbp,
     2,
     5,
     {},
     {{S + 40, 0xBEB}, {S + 48, RET}},
     {{rbp, 0x99}},
     S,
     RET,
     S + 56,
     {{rbp, 0xBEB}},
     0},
    {"saved register",
     9,
     {MB::op(9, SAVE, rsi), 2, MB::op(4, SMALL, 4)},
     0,
     0,
     0x10,
     {},
     {{S + 16, 0x51}, {S + 40, RET}},
     {},
     S,
     RET,
     S + 48,
     {{rsi, 0x51}},
     0},
    {"saved register, far",
     12,
     {MB::op(12, SAVEFAR, rdi), 0x18, 0, MB::op(4, SMALL, 4)},
     0,
     0,
     0x10,
     {},
     {{S + 0x18, 0xD1}, {S + 40, RET}},
     {},
     S,
     RET,
     S + 48,
     {{rdi, 0xD1}},
     0},
    {"saved XMM register changes no integer register",
     9,
     {MB::op(9, XMM, 6), 1, MB::op(4, SMALL, 4)},
     0,
     0,
     0x10,
     {},
     {{S + 16, 0x1234}, {S + 40, RET}},
     {{rsi, 3}},
     S,
     RET,
     S + 48,
     {{rsi, 3}},
     0},
    {"saved register that cannot be read keeps its value",
     9,
     {MB::op(9, SAVE, rsi), 0x8000, MB::op(4, SMALL, 4)},
     0,
     0,
     0x10,
     {},
     {{S + 40, RET}},
     {{rsi, 3}},
     S,
     RET,
     S + 48,
     {{rsi, 3}},
     0},
    {"machine frame",
     0,
     {MB::op(0, MACH, 0)},
     0,
     0,
     0x10,
     {},
     {{S, 0x140001234}, {S + 24, 0x7E0000}},
     {},
     S,
     0x140001234,
     0x7E0000,
     {},
     0},
    {"machine frame with error code",
     1,
     {MB::op(1, SMALL, 0), MB::op(0, MACH, 1)},
     0,
     0,
     0x10,
     {},
     {{S + 16, 0x140001234}, {S + 40, 0x7E0000}},
     {},
     S,
     0x140001234,
     0x7E0000,
     {},
     0},
    {"unknown unwind code", 4, {MB::op(4, 6, 0)}, 0, 0, 0x10, {}, {{S, RET}}, {}, S, 0, S, {}, 0},
    {"return address that cannot be read", 0, {}, 0, 0, 0x10, {}, {}, {}, 0x10, 0, 0x10, {}, 0},

    // Epilogs (the codes would give another answer where the epilog has begun).
    {"epilog from its stack adjustment",
     6,
     usual,
     0,
     0,
     0x40,
     {0x48, 0x83, 0xC4, 0x28, 0x5B, 0x5D, 0xC3},
     usualStack,
     {},
     S,
     RET,
     S + 64,
     {{rbx, 0xB0B}, {rbp, 0xBEB}},
     0},
    {"epilog after its stack adjustment",
     6,
     usual,
     0,
     0,
     0x44,
     {0x5B, 0x5D, 0xC3},
     {{S, 0xB0B}, {S + 8, 0xBEB}, {S + 16, RET}},
     {},
     S,
     RET,
     S + 24,
     {{rbx, 0xB0B}, {rbp, 0xBEB}},
     0},
    {"epilog on its return", 6, usual, 0, 0, 0x46, {0xC3}, {{S, RET}}, {}, S, RET, S + 8, {}, 0},
    {"epilog with a 32-bit adjustment",
     6,
     usual,
     0,
     0,
     0x40,
     {0x48, 0x81, 0xC4, 0x00, 0x01, 0x00, 0x00, 0xC3},
     {{S + 0x100, RET}},
     {},
     S,
     RET,
     S + 0x108,
     {},
     0},
    {"epilog from the frame register",
     6,
     usual,
     0,
     0,
     0x40,
     {0x48, 0x8D, 0x65, 0x08, 0x5B, 0x5D, 0xC3},
     {{S + 0x10, 0xB0B}, {S + 0x18, 0xBEB}, {S + 0x20, RET}},
     {{rbp, S + 8}},
     S - 0x300,
     RET,
     S + 0x28,
     {{rbx, 0xB0B}, {rbp, 0xBEB}},
     0},
    {"epilog from r13 below the frame",
     6,
     usual,
     0,
     0,
     0x40,
     {0x49, 0x8D, 0x65, 0xF0, 0xC3},
     {{S, RET}},
     {{r13, S + 16}},
     S - 0x300,
     RET,
     S + 8,
     {},
     0},
    {"epilog with a 32-bit displacement",
     6,
     usual,
     0,
     0,
     0x40,
     {0x48, 0x8D, 0xA5, 0x00, 0x02, 0x00, 0x00, 0xC3},
     {{S + 0x200, RET}},
     {{rbp, S}},
     S - 0x300,
     RET,
     S + 0x208,
     {},
     0},
    {"epilog popping extended registers",
     6,
     usual,
     0,
     0,
     0x40,
     {0x41, 0x5C, 0x41, 0x5D, 0x5E, 0xC3},
     {{S, 0xC12}, {S + 8, 0xC13}, {S + 16, 0x51}, {S + 24, RET}},
     {},
     S,
     RET,
     S + 32,
     {{r12, 0xC12}, {r13, 0xC13}, {rsi, 0x51}},
     0},
    {"no epilog: other instruction",
     6,
     usual,
     0,
     0,
     0x40,
     {0x48, 0x89, 0xC8, 0xC3},
     usualStack,
     {},
     S,
     RET,
     S + 64,
     {{rbx, 0xB0B}, {rbp, 0xBEB}},
     0},
    {"no epilog: lea with an index",
     6,
     usual,
     0,
     0,
     0x40,
     {0x48, 0x8D, 0x24, 0x24, 0xC3},
     usualStack,
     {},
     S,
     RET,
     S + 64,
     {{rbx, 0xB0B}, {rbp, 0xBEB}},
     0},
    {"no epilog: pops running into the function's end",
     6,
     usual,
     0,
     0,
     0xFE,
     {0x5B, 0x5D},
     usualStack,
     {},
     S,
     RET,
     S + 64,
     {{rbx, 0xB0B}, {rbp, 0xBEB}},
     0},
};

// Each row is built from nothing, found by the real lookup, unwound once and compared. A stop in
// an epilog must be recognised from the code bytes: at 0x44 the 40 bytes are already released, so
// applying the record would look for the return address at S + 56 instead of S + 16.
TEST_F(Unwind, CodesPrologsAndEpilogs) {
    for (const CodeCase& c : codeCases) {
        SCOPED_TRACE(c.what);
        reset();
        MB m(*p, modBase);
        m.function(0x1000, 0x1100, m.unwindInfo(c.prolog, c.slots, c.frameReg, c.frameOff));
        // Nops fill the function, and a nop starts no epilog, so rows without code are unwound by
        // their record.
        std::vector<uint8_t> code(0x100, 0x90);
        // offset plus code must fit the 0x100 bytes; the last row, 0xFE with two pops, ends
        // exactly at the function's end.
        std::copy(c.code.begin(), c.code.end(), code.begin() + c.offset);
        m.code(0x1000, code);
        // Reaches from S - 0x400 to S + 0x10100: low enough for rows whose RSP starts at S -
        // 0x300, high enough for the return address at S + 0x10010. The unreadable save slot,
        // 0x8000 * 8 = 0x40000 above S, stays outside it.
        p->region(S - 0x400, 0x10400 + 0x100);
        for (auto [at, v] : c.stack) p->put64(at, v);
        X64Regs regs;
        for (auto [r, v] : c.regsIn) regs.r[r] = v;
        // Set after the row's registers, so that rspIn decides even if regsIn named RSP.
        regs.sp() = c.rspIn;
        regs.rip = m.at(0x1000 + c.offset);
        // Zero is what a row without an established frame register must leave; the row that has
        // one expects S + 0x100.
        uint64_t frameAddr = 0;
        uint64_t entryAddr, base;
        RuntimeFunction rf;
        ASSERT_TRUE(fEntryAtAddr(*p, regs.rip, &entryAddr, &base, &rf));
        // Turns regs from the stopped function's state into its caller's, in place, so the inputs
        // are gone afterwards.
        frameUnwind(*p, regs.rip, rf, regs, frameAddr);
        EXPECT_EQ(regs.rip, c.ripOut);
        // Where unwinding gave up, the stack pointer has no meaning for the caller.
        if (c.ripOut) {
            EXPECT_EQ(regs.sp(), c.rspOut);
        }
        for (auto [r, v] : c.regsOut) EXPECT_EQ(regs.r[r], v) << "register " << r;
        EXPECT_EQ(frameAddr, c.frameAddrOut);
    }
}

// A chained record: the function's own codes and those of the record it continues both count.
TEST_F(Unwind, ChainedRecordsApplyEveryRecord) {
    // The stack read upward is rbx at S, a 32-byte allocation (3 * 8 + 8), rbp at S + 40 and the
    // return address at S + 48, which leaves RSP at S + 56.
    MB m(*p, modBase);
    uint32_t parent = m.unwindInfo(5, {MB::op(5, SMALL, 3), MB::op(1, PUSH, rbp)});
    RuntimeFunction parentEntry{0x1000, 0x1100, parent};
    // The child adds one push to the parent's prolog. Its code must be undone before the parent's,
    // since that push came last.
    uint32_t child = m.unwindInfo(5, {MB::op(5, PUSH, rbx)}, 0, 0, &parentEntry);
    m.function(0x1000, 0x1100, parent);
    // The table index is kept because the third function refers to this entry by its place in the
    // table.
    int childIndex = m.function(0x1200, 0x1300, child);
    // An entry that names another entry (odd UnwindData) takes that entry's record.
    m.function(0x1400, 0x1500, MB::tableRVA + 12 * uint32_t(childIndex) + 1);
    p->region(S - 0x100, 0x200);
    p->put64(S, 0xB0B);
    p->put64(S + 40, 0xBEB);
    p->put64(S + 48, RET);
    // 0x50 into the child and 0x50 into the entry that borrows its record: both are past the
    // prolog and must unwind alike.
    for (uint32_t rva : {0x1250u, 0x1450u}) {
        X64Regs regs;
        regs.sp() = S;
        regs.rip = m.at(rva);
        uint64_t entryAddr, base, frameAddr = 0;
        RuntimeFunction rf;
        ASSERT_TRUE(fEntryAtAddr(*p, regs.rip, &entryAddr, &base, &rf));
        frameUnwind(*p, regs.rip, rf, regs, frameAddr);
        EXPECT_EQ(regs.rip, RET) << std::hex << rva;
        EXPECT_EQ(regs.sp(), S + 56);
        EXPECT_EQ(regs.r[rbx], 0xB0Bu);
        EXPECT_EQ(regs.r[rbp], 0xBEBu);
    }
    // One element per record in the chain, the child and its parent.
    EXPECT_EQ(readUnwindInfo(*p, modBase, child).size(), 2u);
}

// A chain that loops or runs too long must give an empty list, not the records read so far, and
// frameUnwind must then end the walk with RIP 0.
TEST_F(Unwind, DamagedChainsEndTheUnwinding) {
    MB m(*p, modBase);
    // A record chained back to itself.
    uint32_t selfRVA = m.nextUnwind;
    RuntimeFunction toSelf{0x1000, 0x1100, selfRVA};
    EXPECT_EQ(m.unwindInfo(0, {}, 0, 0, &toSelf), selfRVA);
    // An entry that names itself.
    // A chain longer than the cap: each record chained to the next one.
    std::vector<uint32_t> longChain;
    // As above, each link is written before its target exists, which works because the records are
    // laid down one directly after another.
    uint32_t next = m.nextUnwind + 0;
    for (int i = 0; i < maxUnwindChain + 4; ++i) {
        uint32_t rva = next;
        RuntimeFunction to{0x1000, 0x1100, rva + 16};  // each record takes 16 bytes
        // Makes maxUnwindChain + 4 records; the last has no link, so the chain is finite and its
        // length alone is what must be refused.
        m.unwindInfo(0, {}, 0, 0, i < maxUnwindChain + 3 ? &to : nullptr);
        next = m.nextUnwind;
        longChain.push_back(rva);
    }
    EXPECT_TRUE(readUnwindInfo(*p, modBase, selfRVA).empty());
    EXPECT_TRUE(readUnwindInfo(*p, modBase, longChain.front()).empty());
    // Starts four records before the end of the same chain, which shows that the links are sound.
    EXPECT_EQ(readUnwindInfo(*p, modBase, longChain[longChain.size() - 4]).size(), 4u) << "a short tail is fine";
    // Less its odd bit, the value is the table's first entry, the very one being added, so
    // following it leads back to itself. This must be the first function put in the table.
    m.function(0x1000, 0x1100, MB::tableRVA + 1);  // its own entry, by an odd value
    EXPECT_TRUE(readUnwindInfo(*p, modBase, MB::tableRVA + 1).empty());
    EXPECT_TRUE(readUnwindInfo(*p, modBase, 0x7FFE).empty()) << "a record beyond readable memory";

    p->region(S, 0x100);
    // A good return address waits at S, so the RIP of 0 below can come from the damaged chain and
    // not from an unreadable stack.
    p->put64(S, RET);
    X64Regs regs;
    regs.sp() = S;
    regs.rip = m.at(0x1010);
    uint64_t frameAddr = 0;
    // The entry is made by hand, since no function in the table uses the looping record.
    frameUnwind(*p, regs.rip, RuntimeFunction{0x1000, 0x1100, selfRVA}, regs, frameAddr);
    EXPECT_EQ(regs.rip, 0u);
    // The failed unwinding left RIP at 0, so it is set anew, now 0x100 past the entry's end at
    // 0x1100.
    regs.rip = m.at(0x1200);
    frameUnwind(*p, regs.rip, RuntimeFunction{0x1000, 0x1100, 0x4000}, regs, frameAddr);
    EXPECT_EQ(regs.rip, 0u) << "an address outside the entry's range";
}

}  // namespace
