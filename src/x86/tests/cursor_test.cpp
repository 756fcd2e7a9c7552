// The disassembler's cursor: moves, the full instruction text and the search for previous
// instructions, over hand-made code and over the code of a real i686 executable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fake_process.h"

using namespace x86;
using x86test::FakeProcess;

namespace {

const char kGoldenBinary[] =
#include "golden_binary.inc"
    ;

std::vector<uint8_t> repeat(std::vector<uint8_t> unit, unsigned times) {
    std::vector<uint8_t> out;
    for (unsigned i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// push ebp / mov ebp,esp / sub esp,8 / nop nop nop / mov eax,[ebp-8] / je +2 / rep movsb / ret
const std::vector<uint8_t> kFunction = {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x08, 0x90, 0x90, 0x90,
                                        0x8B, 0x45, 0xF8, 0x74, 0x02, 0xF3, 0xA4, 0xC3};
constexpr uint32_t kBase = 0x401000;

struct PrevCase {
    const char* what;
    uint32_t from;  // offset of the cursor in kFunction
    unsigned count;
    uint32_t expected;  // offset found
};

TEST(X86Cursor, PreviousInstructionsInAFunction) {
    const PrevCase cases[] = {
        {"after a run of one-byte instructions", 9, 1, 8},
        {"over the run", 9, 4, 3},
        {"to the second instruction", 12, 6, 1},
        {"to the first instruction", 12, 7, 0},
        {"past the first instruction", 12, 8, 0},
        {"from the last", 16, 1, 14},
        {"no count", 12, 0, 12},
    };
    for (const auto& c : cases) {
        FakeProcess p;
        // what lies before the function does not decode, so chains can only start inside it
        p.map(kBase - 0x100, cat({repeat({0xD6}, 0x100), kFunction}));
        p.ToAddress(ProcAddr::flat(kBase + c.from));
        unsigned count = c.count;
        EXPECT_EQ(p.GetPrevAddr(count).off, kBase + c.expected) << c.what;
        EXPECT_EQ(count, c.count) << c.what;
    }
}

TEST(X86Cursor, ToPrevLandsOnThePrecedingInstructionAndDecodesIt) {
    FakeProcess p;
    p.map(kBase, kFunction);
    p.ToAddress(ProcAddr::flat(kBase + 9));
    EXPECT_EQ(p.ToPrev().off, kBase + 8);
    EXPECT_EQ(p.GetState(), IS_Decoded);
    EXPECT_EQ(p.GetLength(), 1u);
    EXPECT_EQ(p.ToPrev().off, kBase + 7);
    EXPECT_EQ(p.ToNext().off, kBase + 8);
    EXPECT_EQ(p.ToNext().off, kBase + 9);
    EXPECT_EQ(p.ToNext().off, kBase + 12);
}

TEST(X86Cursor, UndecodableBytesGiveTheCurrentAddress) {
    FakeProcess p;
    p.map(kBase, repeat({0xD6}, 200));
    for (unsigned n : {1u, 2u, 70u}) {
        p.ToAddress(ProcAddr::flat(kBase + 150));
        unsigned count = n;
        EXPECT_EQ(p.GetPrevAddr(count).off, kBase + 150) << n;
        EXPECT_EQ(count, n);
    }
    // nothing readable before the cursor either
    FakeProcess q;
    q.map(kBase, {0x90});
    q.ToAddress(ProcAddr::flat(kBase));
    unsigned count = 1;
    EXPECT_EQ(q.GetPrevAddr(count).off, kBase);
}

// Twenty five-byte instructions whose immediates do not decode: only chains that start on an
// instruction can reach the cursor, and 15 of them span more than one search window.
TEST(X86Cursor, SearchesFurtherBackThanOneWindow) {
    FakeProcess p;
    p.map(kBase, repeat({0xB8, 0xD6, 0xD6, 0xD6, 0xD6}, 20));
    const uint32_t end = kBase + 100;
    p.map(end, {0xC3});
    struct Case {
        unsigned count;
        uint32_t expected;
    } cases[] = {
        {1, end - 5},   {12, end - 60}, {13, end - 65},  // the first window holds only 12 of them
        {15, end - 75}, {20, kBase},    {25, kBase},     // fewer instructions than asked for: the earliest one found
    };
    for (const auto& c : cases) {
        p.ToAddress(ProcAddr::flat(end));
        unsigned count = c.count;
        EXPECT_EQ(p.GetPrevAddr(count).off, c.expected) << c.count;
    }
}

TEST(X86Cursor, SearchNearAddressZeroDoesNotWrap) {
    FakeProcess p;
    p.map(0, {0x90, 0x55, 0x8B, 0xEC, 0xC3});
    p.ToAddress(ProcAddr::flat(4));
    unsigned count = 1;
    EXPECT_EQ(p.GetPrevAddr(count).off, 2u);
    count = 3;
    EXPECT_EQ(p.GetPrevAddr(count).off, 0u);
    count = 9;
    EXPECT_EQ(p.GetPrevAddr(count).off, 0u);
}

TEST(X86Cursor, FullInstructionText) {
    struct Case {
        std::vector<uint8_t> bytes;
        size_t size;
        const char* text;
    } cases[] = {
        {{0xC3}, 64, "ret "},
        {{0x90}, 64, "nop "},
        {{0x8B, 0x45, 0xF8}, 64, "mov eax,ss:[ebp-0x08]"},
        {{0xF3, 0xA4}, 64, "rep movsb "},
        {{0xF0, 0x01, 0x08}, 64, "lock add [eax],ecx"},
        {{0xD6}, 64, "db 0xd6 "},
        {{0x8B, 0x45, 0xF8}, 9, "mov eax,"},
        {{0x8B, 0x45, 0xF8}, 1, ""},
    };
    for (const auto& c : cases) {
        FakeProcess p;
        p.map(kBase, c.bytes);
        char buf[64];
        std::memset(buf, 'x', sizeof buf);
        p.GetDisassemblyAt(ProcAddr::flat(kBase), buf, c.size);
        EXPECT_STREQ(buf, c.text);
        EXPECT_EQ(p.GetThisAddr().off, kBase);  // the cursor moved there
    }
    FakeProcess p;
    p.map(kBase, {0xC3});
    char buf[4] = {'x', 'x', 'x', 'x'};
    p.GetDisassemblyAt(ProcAddr::flat(kBase), buf, 0);
    EXPECT_EQ(buf[0], 'x');
    // unreadable memory: no text, nothing decoded
    p.GetDisassemblyAt(ProcAddr::flat(0x10), buf, sizeof buf);
    EXPECT_STREQ(buf, " ");
    EXPECT_EQ(p.GetState(), IS_Unknown);
}

TEST(X86Cursor, ToTargetFollowsTransfersAndStopsOnData) {
    FakeProcess p;
    p.map(kBase, kFunction);
    p.ToAddress(ProcAddr::flat(kBase + 12));  // je +2
    EXPECT_EQ(p.ToTarget().off, kBase + 16);
    EXPECT_EQ(p.GetLength(), 1u);
    // ret has no target known without the stack: the cursor ends on nothing
    p.ToTarget();
    EXPECT_EQ(p.GetState(), IS_Unknown);
    EXPECT_FALSE(p.GetThisAddr().valid());
}

// ---- real code ----

// The executable's code as one memory image, and the instruction starts LLVM found in it.
struct RealCode {
    std::map<uint32_t, uint8_t> bytes;
    std::vector<std::vector<uint32_t>> runs;  // instruction starts, each run contiguous
};

RealCode loadRealCode() {
    RealCode rc;
    std::istringstream in(kGoldenBinary);
    std::string line;
    std::vector<uint32_t> run;
    uint32_t expectNext = 0;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string addr, hex;
        unsigned len = 0;
        if (!(ls >> addr >> hex >> len)) continue;
        if (addr.find_first_not_of("0123456789abcdef") != std::string::npos) continue;
        const uint32_t a = uint32_t(std::strtoul(addr.c_str(), nullptr, 16));
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            rc.bytes[a + uint32_t(i / 2)] = uint8_t(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
        if (a != expectNext || len == 0) {
            if (!run.empty()) rc.runs.push_back(run);
            run.clear();
        }
        if (len != 0) run.push_back(a);
        expectNext = a + len;
    }
    if (!run.empty()) rc.runs.push_back(run);
    return rc;
}

void mapImage(FakeProcess& p, const std::map<uint32_t, uint8_t>& bytes) {
    std::vector<uint8_t> block;
    uint32_t start = 0;
    for (auto [a, b] : bytes) {
        if (!block.empty() && a != start + block.size()) {
            p.map(start, block);
            block.clear();
        }
        if (block.empty()) start = a;
        block.push_back(b);
    }
    if (!block.empty()) p.map(start, block);
}

// Whatever start the search settles on, decoding forward from it must reach the cursor in
// exactly count instructions; and in compiled code that start is the one LLVM's linear sweep
// found.
TEST(X86Cursor, PreviousInstructionsInRealCode) {
    const RealCode rc = loadRealCode();
    FakeProcess p;
    mapImage(p, rc.bytes);
    unsigned checked = 0, agreeing = 0;
    for (const auto& run : rc.runs) {
        for (size_t k = 0; k < run.size(); ++k) {
            if (run[k] - run[0] < 64) continue;  // the search needs a full window of known bytes
            for (unsigned count : {1u, 3u}) {
                if (k < count) continue;
                p.ToAddress(ProcAddr::flat(run[k]));
                unsigned n = count;
                const ProcAddr found = p.GetPrevAddr(n);
                ASSERT_LT(found.off, run[k]);
                ProcAddr s = p.ToAddress(found);
                for (unsigned i = 0; i < count; ++i) s = p.ToNext();
                EXPECT_EQ(s.off, run[k]) << std::hex << run[k] << " count " << count;
                ++checked;
                if (found.off == run[k - count]) ++agreeing;
            }
        }
    }
    EXPECT_GT(checked, 1000u);
    RecordProperty("agreeing", std::to_string(agreeing) + "/" + std::to_string(checked));
}

}  // namespace
