// The x86 target's register cache over a fake kernel with the 32-bit record: the record's order
// mapped to the code generator's, one read per operation, a write-back only after a change that
// keeps the kernel's trap flag and other bytes, the register pairs read and written a byte range at a
// time, the registers of run-time library exceptions and the debug information's register numbers.

#include <gtest/gtest.h>

#ifdef QX_TARGET_X86

#include <cstring>
#include <utility>
#include <vector>

#include "compiler_fixture.h"
#include "debuggee_access.h"
#include "expression_evaluation.h"
#include "expression_values.h"
#include "fake_kernel.h"
#include "register_cache.h"

namespace {

// The kernel record's offsets: EAX, EBX, ECX, EDX, ESI, EDI, EBP, ESP, EIP, EFLAGS.
enum {
    // The ten fields are 4 bytes each and lie next to each other, so byte 40 is the first one past
    // EFLAGS. The write-back test starts there when it checks the bytes the cache does not hold.
    kEaxAt = 0,
    kEbxAt = 4,
    kEcxAt = 8,
    kEdxAt = 12,
    kEsiAt = 16,
    kEdiAt = 20,
    kEbpAt = 24,
    kEspAt = 28,
    kEipAt = 32,
    kEflAt = 36
};

// The code generator's register pairs and where their low and high registers lie in the record.
struct PairAt {
    int code;
    int lowAt;
    int highAt;
};
// The halves of a pair are not neighbours in order: 111 has EAX at 0 and EDX at 12, and the high
// half of 113 (ESI at 16) lies below its low half (EDI at 20). A pair can therefore not be
// compared with one 8-byte run of the record.
constexpr PairAt kPairsAt[] = {{111, kEaxAt, kEdxAt}, {112, kEbxAt, kEcxAt}, {113, kEdiAt, kEsiAt}};

// The record offset of a pair's byte i: the low register's 4 bytes, then the high register's.
int PairByteAt(const PairAt& p, int i) { return i < 4 ? p.lowAt + i : p.highAt + i - 4; }

// Starts each test with a stale cache over a patterned record, so the first register access has to
// read the fake kernel and later ones can be counted against it.
class RegisterCacheX86Test : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        // Every byte of the record different from its neighbours, so a wrong offset shows.
        std::uint8_t* r = kernel.RecordBytes();
        // The factor 7 is odd, so a value comes back only after 256 bytes. The word at offset 12,
        // for example, holds 0x55, 0x5C, 0x63, 0x6A and reads as 0x6A635C55.
        for (std::size_t i = 0; i < sizeof(dbeval32::REGISTERS); ++i) r[i] = static_cast<std::uint8_t>(i * 7 + 1);
        evalClientOps = &kernel;
        processState.state = kProcEvaluating;
        InvalidateRegs();
    }
    void TearDown() override {
        // The global points into this fixture, which is destroyed after the test, so it is cleared
        // while the fake kernel still exists.
        evalClientOps = nullptr;
        CompilerTest::TearDown();
    }
    // Takes the record as a parameter because the tests compare three of them: the kernel's
    // current one, the last one set and a saved copy.
    std::uint32_t RecordWord(const dbeval32::REGISTERS& record, int offset) {
        std::uint32_t v;
        std::memcpy(&v, reinterpret_cast<const std::uint8_t*>(&record) + offset, 4);
        return v;
    }
    // A 32-bit exception record: code, then parameter i at 20 + 4i.
    std::vector<std::uint8_t> Exception(std::uint32_t code, const std::vector<std::uint32_t>& params) {
        // Room for 15 parameters, 80 bytes in all. The vector starts zeroed, so parameters a case
        // leaves out read as 0, and a case must not list more than 15.
        std::vector<std::uint8_t> rec(20 + 4 * 15);
        std::memcpy(rec.data(), &code, 4);
        for (std::size_t i = 0; i < params.size(); ++i) std::memcpy(rec.data() + 20 + 4 * i, &params[i], 4);
        return rec;
    }
    FakeKernel kernel;
};

TEST_F(RegisterCacheX86Test, TheKernelRecordMapsToTheCodeGeneratorsOrder) {
    struct Case {
        int reg;
        int offset;
    };
    // Numbers 1 and 3 are where the two orders cross: 1 is EDX, third after EAX in the record at
    // offset 12, and 3 is EBX at offset 4. Mapping by position alone would swap them.
    const Case regs[] = {{0, kEaxAt}, {1, kEdxAt}, {2, kEcxAt}, {3, kEbxAt},   {4, kEsiAt},
                         {5, kEdiAt}, {6, kEbpAt}, {7, kEspAt}, {124, kEipAt}, {110, kEflAt}};
    for (const Case& c : regs) {
        EXPECT_EQ(UserReg(c.reg), RecordWord(kernel.regs, c.offset)) << "register " << c.reg;
        EXPECT_EQ(UserRegSize(c.reg), 4) << c.reg;
    }
    // The name lookup's execution point: EIP, whose number is not the 64-bit build's.
    EXPECT_EQ(UserInstructionPointer(), RecordWord(kernel.regs, kEipAt));
    EXPECT_NE(UserInstructionPointer(), 0u);
    // AH, CH, DH, BH: the second byte of EAX, ECX, EDX, EBX.
    const int highByteOf[] = {kEaxAt, kEcxAt, kEdxAt, kEbxAt};
    // These numbers name single bytes inside a cached register: 114 gives record byte 1, which is
    // 8, and 117 gives byte 5, which is 36.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(UserReg(114 + i), kernel.RecordBytes()[highByteOf[i] + 1]) << 114 + i;
    // The list takes numbers next to the known ranges and numbers that the 64-bit build uses (342,
    // 598, 603, 604). 118 has a debug information number in the last test but no storage here.
    for (int unknown : {-1, 8, 16, 109, 118, 125, 342, 598, 603, 604}) {
        EXPECT_EQ(UserRegAddr(unknown), nullptr) << unknown;
        ValueLocation at{kLocRegister, static_cast<std::uint32_t>(unknown), 0};
        std::uint8_t byte;
        EXPECT_EQ(FetchFromAddress(&byte, &at, 1), 1) << unknown;
    }
    // A pair has no storage of its own but reads its two registers.
    for (const PairAt& p : kPairsAt) {
        ValueLocation at{kLocRegister, static_cast<std::uint32_t>(p.code), 0};
        std::uint8_t value[8];
        ASSERT_EQ(FetchFromAddress(value, &at, 8), 0) << p.code;
        EXPECT_EQ(std::memcmp(value, kernel.RecordBytes() + p.lowAt, 4), 0) << p.code;
        EXPECT_EQ(std::memcmp(value + 4, kernel.RecordBytes() + p.highAt, 4), 0) << p.code;
    }
    // All the lookups above, the failed ones and the pairs included, share the one read made by
    // the first access.
    EXPECT_EQ(kernel.Count("getRegisters"), 1);
}

TEST_F(RegisterCacheX86Test, UnchangedOperationsReadOnceAndNeverWrite) {
    for (int operation = 0; operation < 2; ++operation) {
        InvalidateRegs();
        UserReg(0);
        UserReg(124);
        WriteRegs();
        // WriteRegs leaves the cache stale even when it had nothing to write, so registers from
        // one operation are not reused in the next.
        EXPECT_EQ(processState.regsStale, 1);
    }
    EXPECT_EQ(kernel.Count("getRegisters"), 2) << "one read per operation, none by an unchanged write";
    EXPECT_EQ(kernel.Count("setRegisters"), 0);
}

TEST_F(RegisterCacheX86Test, AChangedRegisterIsWrittenBackWithTheKernelsTrapFlagAndOtherBytes) {
    ValueLocation ebx{kLocRegister, 3, 0};
    std::uint32_t value = 0x11223344;
    // The write reaches only the cache; the record is sent to the kernel by WriteRegs below. The
    // refused 8-byte write that follows must leave this value in place, which the check of EBX
    // after the write-back shows.
    ASSERT_EQ(PutToAddress(&ebx, &value, 4), 0);
    std::uint8_t tooWide[8] = {};
    EXPECT_EQ(PutToAddress(&ebx, tooWide, 8), 1) << "a 32-bit register holds 4 bytes";
    // The cache's trap flag is set; meanwhile the kernel clears its own and changes the bytes the
    // cache does not hold.
    UserRegAddr(110)[1] |= 0x01;
    // The trap flag is bit 8, hence bit 0 of the second byte of EFLAGS. It is now set in the cache
    // and clear in the kernel, so the written record shows whose flag was taken.
    std::uint32_t flags = RecordWord(kernel.regs, kEflAt) & ~0x100u;
    std::memcpy(kernel.RecordBytes() + kEflAt, &flags, 4);
    // An exclusive or with a nonzero value changes every byte, so a write-back built on the record
    // read earlier would differ from the fresh one.
    for (std::size_t i = 40; i < sizeof(dbeval32::REGISTERS); ++i) kernel.RecordBytes()[i] ^= 0x5A;
    dbeval32::REGISTERS fresh = kernel.regs;
    WriteRegs();
    ASSERT_EQ(kernel.Count("setRegisters"), 1);
    EXPECT_EQ(RecordWord(kernel.lastSet, kEbxAt), value);
    EXPECT_EQ(RecordWord(kernel.lastSet, kEdxAt), RecordWord(fresh, kEdxAt)) << "EBX and EDX are not swapped";
    EXPECT_EQ(RecordWord(kernel.lastSet, kEflAt) & 0x100, 0u);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const std::uint8_t*>(&kernel.lastSet) + 40,
                          reinterpret_cast<const std::uint8_t*>(&fresh) + 40, sizeof fresh - 40),
              0);
    // The first write-back must also forget the change; otherwise this second operation would send
    // the registers again.
    InvalidateRegs();
    WriteRegs();
    EXPECT_EQ(kernel.Count("setRegisters"), 1);
}

TEST_F(RegisterCacheX86Test, RegisterPairsTakeWhatFallsWithinTheirEightBytes) {
    struct ReadCase {
        const char* what;
        std::int64_t offset;
        int count;
        int result;
        int got;  // bytes of the pair read from the offset on
    };
    // A read that starts inside the pair succeeds with the bytes that exist: offset 6 with count 4
    // gives bytes 6 and 7. One that starts before the pair fails outright, even though the second
    // byte of the case at -1 would fall inside.
    const ReadCase reads[] = {
        {"the whole pair", 0, 8, 0, 8},        {"the high half", 4, 4, 0, 4}, {"across the halves", 3, 2, 0, 2},
        {"cut at the pair's end", 6, 4, 0, 2}, {"the last byte", 7, 1, 0, 1}, {"past the pair", 8, 1, 1, 0},
        {"before the pair", -1, 2, 1, 0},      {"nothing", 2, 0, 0, 0},
    };
    struct WriteCase {
        const char* what;
        std::int64_t offset;
        int count;
        int result;
        std::vector<std::pair<int, std::uint8_t>> changed;  // pair byte, new value
    };
    // Writes differ from reads before the pair: at offset -2 with count 3 the first two source
    // bytes are dropped and the third, 0xA3, lands in byte 0. Only a write with no byte inside the
    // pair is refused.
    const WriteCase writes[] = {
        {"the whole pair",
         0,
         8,
         0,
         {{0, 0xA1}, {1, 0xA2}, {2, 0xA3}, {3, 0xA4}, {4, 0xA5}, {5, 0xA6}, {6, 0xA7}, {7, 0xA8}}},
        {"across the halves", 3, 2, 0, {{3, 0xA1}, {4, 0xA2}}},
        {"cut at the pair's end", 6, 4, 0, {{6, 0xA1}, {7, 0xA2}}},
        {"leading bytes dropped", -2, 3, 0, {{0, 0xA3}}},
        {"all bytes before the pair", -4, 3, 1, {}},
        {"past the pair", 8, 1, 1, {}},
    };
    const std::uint8_t source[8] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8};
    const dbeval32::REGISTERS original = kernel.regs;
    const auto* originalBytes = reinterpret_cast<const std::uint8_t*>(&original);
    for (const PairAt& p : kPairsAt) {
        kernel.regs = original;
        InvalidateRegs();
        for (const ReadCase& c : reads) {
            SCOPED_TRACE(::testing::Message() << "pair " << p.code << ", read " << c.what);
            // The location's address serves as the byte offset within the register. A negative
            // offset wraps in the unsigned field, -1 becoming all ones, and has to be understood
            // as negative again.
            ValueLocation at{kLocRegister, static_cast<std::uint32_t>(p.code), static_cast<std::uint64_t>(c.offset)};
            std::uint8_t buffer[8];
            std::memset(buffer, 0xEE, sizeof buffer);
            EXPECT_EQ(FetchFromAddress(buffer, &at, c.count), c.result);
            for (int i = 0; i < 8; ++i) {
                // For pair 112 read across the halves, bytes 3 and 4 are record bytes 7 and 8, the
                // last of EBX and the first of ECX. Past the bytes read, the 0xEE filling must
                // survive.
                std::uint8_t want = i < c.got ? originalBytes[PairByteAt(p, static_cast<int>(c.offset) + i)] : 0xEE;
                EXPECT_EQ(buffer[i], want) << "byte " << i;
            }
        }
        for (const WriteCase& c : writes) {
            SCOPED_TRACE(::testing::Message() << "pair " << p.code << ", write " << c.what);
            // A write-back changes the fake kernel's own record, so each case restores it and
            // clears the log before the cache is made stale.
            kernel.regs = original;
            kernel.log.clear();
            InvalidateRegs();
            ValueLocation at{kLocRegister, static_cast<std::uint32_t>(p.code), static_cast<std::uint64_t>(c.offset)};
            EXPECT_EQ(PutToAddress(&at, source, c.count), c.result);
            WriteRegs();
            dbeval32::REGISTERS expected = original;
            auto* expectedBytes = reinterpret_cast<std::uint8_t*>(&expected);
            for (const auto& [byte, value] : c.changed) expectedBytes[PairByteAt(p, byte)] = value;
            // A refused write must not mark the cache as changed, so WriteRegs has nothing to
            // send.
            EXPECT_EQ(kernel.Count("setRegisters"), c.changed.empty() ? 0 : 1);
            EXPECT_EQ(std::memcmp(&kernel.regs, &expected, sizeof expected), 0)
                << "only the bytes the write covers change, each in its own register";
        }
    }
}

TEST_F(RegisterCacheX86Test, RunTimeExceptionsGiveTheirRegisters) {
    // A thread context in the debuggee: Edi 156, Esi 160, Ebx 164, Edx 168, Ecx 172, Eax 176,
    // Ebp 180, Eip 184, Esp 196.
    const std::uint64_t context = 0x11000;
    // The low digits of each value spell the register's number in the cache, so a mixed-up
    // register shows in the failure text: 0xC0DE0001 belongs to EDX, number 1, and 0xC0DE0124 to
    // EIP, number 124.
    const struct {
        int offset;
        std::uint32_t value;
    } ctx[] = {{156, 0xC0DE0005}, {160, 0xC0DE0004}, {164, 0xC0DE0003}, {168, 0xC0DE0001}, {172, 0xC0DE0002},
               {176, 0xC0DE0000}, {180, 0xC0DE0006}, {184, 0xC0DE0124}, {196, 0xC0DE0007}};
    for (const auto& c : ctx) kernel.Put(context + c.offset, c.value);
    kernel.unreadable.push_back({0x13000, 0x14000});
    constexpr std::uint32_t kBadEax = 0x0BADF00D, kBadEdx = 0xF000BAAA, kBadEcx = 0x0FEEDFAD;
    constexpr std::uint32_t kKeep = 0xFFFFFFFF;  // the register keeps its value
    struct Case {
        const char* what;
        std::uint32_t code;
        std::vector<std::uint32_t> params;
        // EAX, EDX, ECX, EBX, ESI, EDI, EBP, ESP, EIP
        std::uint32_t expected[9];
    };
    // Only the language exception's EIP is lowered by one, from 0x1235 to 0x1234. For 0x0EEDFAE6,
    // a first parameter of 1 goes with registers in parameters 2 and 6 to 12, and 0 with a context
    // address in parameter 4. If that context cannot be read, no register changes, whereas the
    // unreadable context of 0x0EEDFAE4 still replaces EAX, EDX and ECX.
    const Case cases[] = {
        {"language exception",
         0x0EEDFADE,
         {0x1235, 0, 0xB3, 0x54, 0xD5, 0xB9, 0x59},
         {kBadEax, kBadEdx, kBadEcx, 0xB3, 0x54, 0xD5, 0xB9, 0x59, 0x1234}},
        {"context exception",
         0x0EEDFAE4,
         {static_cast<std::uint32_t>(context)},
         {kBadEax, kBadEdx, kBadEcx, 0xC0DE0003, 0xC0DE0004, 0xC0DE0005, 0xC0DE0006, 0xC0DE0007, 0xC0DE0124}},
        {"unreadable context",
         0x0EEDFAE4,
         {0x13000},
         {kBadEax, kBadEdx, kBadEcx, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep}},
        {"registers in the parameters",
         0x0EEDFAE6,
         {1, 0, 0xE1, 0, 0, 0, 0xA0, 0xB7, 0xD8, 0xD9, 0x5A, 0xB1, 0x52},
         {0xA0, 0xD8, kBadEcx, 0xB7, 0x5A, 0xD9, 0xB1, 0x52, 0xE1}},
        {"registers in a context",
         0x0EEDFAE6,
         {0, 0, 0, 0, static_cast<std::uint32_t>(context)},
         {0xC0DE0000, 0xC0DE0001, 0xC0DE0002, 0xC0DE0003, 0xC0DE0004, 0xC0DE0005, 0xC0DE0006, 0xC0DE0007, 0xC0DE0124}},
        {"unreadable context of registers",
         0x0EEDFAE6,
         {0, 0, 0, 0, 0x13000},
         {kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep}},
        {"other exception",
         0xC0000005,
         {1, 2, 3},
         {kBadEax, kBadEdx, kBadEcx, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep}},
    };
    // Gives the register number for each column of the expected values; the last column is EIP, so
    // it is 124 and not 8.
    const int numbers[9] = {0, 1, 2, 3, 4, 5, 6, 7, 124};
    for (const Case& c : cases) {
        InvalidateRegs();
        // The previous case left its registers in the cache. Reloading the kernel's record makes
        // the values saved below the right ones for kKeep.
        RefreshRegs();
        std::uint32_t before[9];
        for (int i = 0; i < 9; ++i) before[i] = static_cast<std::uint32_t>(UserReg(numbers[i]));
        auto flags = UserReg(110);
        std::vector<std::uint8_t> rec = Exception(c.code, c.params);
        GetExceptionRegisters(rec.data(), &processState.working);
        for (int i = 0; i < 9; ++i) {
            std::uint32_t want = c.expected[i] == kKeep ? before[i] : c.expected[i];
            EXPECT_EQ(UserReg(numbers[i]), want) << c.what << ", register " << numbers[i];
        }
        EXPECT_EQ(UserReg(110), flags) << c.what << ": EFLAGS never changes";
    }
}

TEST_F(RegisterCacheX86Test, RegistersMapToTheDebugInformationsNumbers) {
    struct Case {
        int reg;
        int size;
        int expected;
    };
    // The size picks the number of the register's part: EDX gives 3, 11 or 19 for sizes 1, 2 and
    // 8. ESI, EDI, EBP and ESP give their 32-bit number for size 1. Register 0x10000 + 3 maps like
    // 3, and pair 111 has no number.
    const Case cases[] = {
        {0, 1, 1},    {0, 2, 9},    {0, 4, 17},           {1, 1, 3},    {1, 2, 11},  {1, 8, 19},
        {2, 1, 2},    {2, 2, 10},   {2, 4, 18},           {3, 1, 4},    {3, 2, 12},  {3, 4, 20},
        {4, 1, 23},   {4, 2, 15},   {4, 4, 23},           {5, 1, 24},   {5, 2, 16},  {5, 4, 24},
        {6, 1, 22},   {6, 2, 14},   {6, 4, 22},           {7, 1, 21},   {7, 2, 13},  {7, 4, 21},
        {110, 1, 32}, {110, 4, 32}, {114, 4, 5},          {115, 1, 6},  {116, 2, 7}, {117, 4, 8},
        {118, 2, 25}, {119, 1, 26}, {123, 4, 30},         {124, 4, 33}, {8, 4, -1},  {111, 8, -1},
        {125, 4, -1}, {-1, 4, -1},  {0x10000 + 3, 4, 20},
    };
    for (const Case& c : cases) EXPECT_EQ(MapToDbgReg(c.reg, c.size), c.expected) << c.reg << " size " << c.size;
}

}  // namespace

#endif
