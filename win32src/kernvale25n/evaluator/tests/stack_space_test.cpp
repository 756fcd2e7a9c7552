// The evaluator's room in the debuggee: pieces of the stack-area page handed out from its top and
// given back last in, first out, and the safe-call routine written once at the page's base.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "MissingPrerequisite.h"
#include "NatEvalFixtures.h"
#include "W32Proc.h"

namespace {

constexpr uint32_t stackPage = 0x00370000u;
constexpr uint32_t rtlUnwindAt = 0x7C92A1B0u;

// A process whose stack-area page is the test's and whose memory takes writes.
class NatStackAreaProc : public NatEvalProc {
public:
    using NatEvalProc::NatEvalProc;
    kvn::SafeCallParm* stackArea() override { return withArea ? &area : nullptr; }
    uint32_t rtlUnwindAddress() override { return rtlUnwind; }
    int32_t setMemInternal(uint32_t addr, const void* buf, int32_t count) override {
        int32_t n = std::min(count, writable);
        auto& r = regions[addr];
        r.assign(static_cast<const uint8_t*>(buf), static_cast<const uint8_t*>(buf) + n);
        return n;
    }
    kvn::SafeCallParm area;
    bool withArea = true;
    uint32_t rtlUnwind = rtlUnwindAt;
    int32_t writable = 1 << 30;
};

class NatStackSpaceTest : public NatEvalHostTest {
protected:
    void SetUp() override {
        NatEvalHostTest::SetUp();
        sproc = new NatStackAreaProc(*session, 2, &procClient);
        sproc->area.pageStart = stackPage;
        sproc->area.pageNAvail = 4096;
        host = new kvn::NatEval32(DbkEval_OSTREL, *sproc);
    }
    void TearDown() override {
        host->DbkRelease();
        sproc->Release();
        NatEvalHostTest::TearDown();
    }
    NatStackAreaProc* sproc = nullptr;
    kvn::NatEval32* host = nullptr;
};

TEST_F(NatStackSpaceTest, PiecesComeFromTheTopAndGoBackLastInFirstOut) {
    EXPECT_EQ(host->reserveStackSpace(16), stackPage + 4095);
    EXPECT_EQ(host->reserveStackSpace(16), stackPage + 4079);
    EXPECT_EQ(sproc->area.pageNAlloc, 32u);
    host->releaseStackSpace(stackPage + 4079);
    EXPECT_EQ(sproc->area.pageNAlloc, 16u);
    host->releaseStackSpace(stackPage + 4095);
    EXPECT_EQ(sproc->area.pageNAlloc, 0u);

    // Giving back an earlier piece gives back every later one too.
    host->reserveStackSpace(8);
    host->reserveStackSpace(40);
    host->releaseStackSpace(stackPage + 4095);
    EXPECT_EQ(sproc->area.pageNAlloc, 0u);
    EXPECT_TRUE(client.boxes.empty());
}

TEST_F(NatStackSpaceTest, ReservationsThatDoNotFitFailWithoutChange) {
    struct Case {
        const char* what;
        bool withArea;
        uint32_t avail, alloc, n, result;
    } cases[] = {
        {"larger than what is left", true, 4096, 4000, 100, 0},
        {"no bytes, no area", false, 4096, 0, 0, 0xFFFFFFFFu},
        {"no bytes beyond what is available", true, 100, 101, 0, 0xFFFFFFFFu},
        {"some bytes, no area", false, 4096, 0, 4, 0},
        {"exactly what is left", true, 4096, 4000, 96, stackPage + 95},
    };
    for (const Case& c : cases) {
        sproc->withArea = c.withArea;
        sproc->area.pageNAvail = c.avail;
        sproc->area.pageNAlloc = c.alloc;
        EXPECT_EQ(host->reserveStackSpace(c.n), c.result) << c.what;
        EXPECT_EQ(sproc->area.pageNAlloc, c.result && c.result != 0xFFFFFFFFu ? c.alloc + c.n : c.alloc) << c.what;
    }
}

TEST_F(NatStackSpaceTest, ReleasesOutsideTheReservedPartChangeNothing) {
    host->reserveStackSpace(16);
    host->releaseStackSpace(0xFFFFFFFFu);
    EXPECT_EQ(sproc->area.pageNAlloc, 16u) << "the failure answer is ignored";
    EXPECT_TRUE(client.boxes.empty());
    const uint32_t outside[] = {stackPage + 4000, stackPage + 4078, stackPage + 4096, stackPage};
    for (uint32_t addr : outside) {
        size_t boxes = client.boxes.size();
        host->releaseStackSpace(addr);
        EXPECT_EQ(sproc->area.pageNAlloc, 16u) << std::hex << addr;
        EXPECT_EQ(client.boxes.size(), boxes + 1) << std::hex << addr << ": the refusal is reported";
    }
    client.boxes.clear();
}

TEST_F(NatStackSpaceTest, TheRoutineIsWrittenOnceWithItsRtlUnwindOperand) {
    sproc->area.pageNAlloc = 24;
    host->initSafeCall(false);
    EXPECT_TRUE(sproc->regions.empty()) << "uninit only traces";
    host->initSafeCall(true);
    ASSERT_EQ(sproc->regions.count(stackPage), 1u);
    const std::vector<uint8_t>& code = sproc->regions[stackPage];
    ASSERT_EQ(code.size(), 171u);
    EXPECT_EQ(code[122], 0xE8) << "a relative call";
    uint32_t rel = 0;
    std::memcpy(&rel, code.data() + 123, 4);
    EXPECT_EQ(stackPage + 127 + rel, rtlUnwindAt);
    EXPECT_EQ(sproc->area.pageNAvail, 4096u - 171u);
    EXPECT_EQ(sproc->area.pageNAlloc, 24u);
    EXPECT_EQ(sproc->area.safeCallCode, stackPage);

    sproc->regions.clear();
    host->initSafeCall(true);
    EXPECT_TRUE(sproc->regions.empty()) << "written once per process";
    EXPECT_EQ(sproc->area.pageNAvail, 4096u - 171u);
    EXPECT_TRUE(client.boxes.empty());
}

TEST_F(NatStackSpaceTest, NoRoutineWithoutAreaRtlUnwindOrAFullWrite) {
    struct Case {
        const char* what;
        bool withArea;
        uint32_t rtlUnwind;
        int32_t writable;
        size_t boxes;
    } cases[] = {
        {"no area", false, rtlUnwindAt, 1 << 30, 0},
        {"no RtlUnwind", true, 0, 1 << 30, 0},
        {"a short write", true, rtlUnwindAt, 100, 1},
    };
    for (const Case& c : cases) {
        sproc->withArea = c.withArea;
        sproc->rtlUnwind = c.rtlUnwind;
        sproc->writable = c.writable;
        client.boxes.clear();
        host->initSafeCall(true);
        EXPECT_EQ(sproc->area.pageNAvail, 4096u) << c.what;
        EXPECT_EQ(sproc->area.safeCallCode, 0u) << c.what;
        EXPECT_EQ(client.boxes.size(), c.boxes) << c.what;
    }
    client.boxes.clear();
}

#if defined(FAKE_W32_OBJDUMP) && defined(FAKE_W32_NASM_TOOL)
// The written routine disassembled by llvm-objdump at its place in the debuggee: the call at
// offset 122 reaches RtlUnwind.
TEST_F(NatStackSpaceTest, ObjdumpSeesTheCallReachRtlUnwind) {
    const std::string tools = std::string(FAKE_W32_OBJDUMP) + " " + FAKE_W32_NASM_TOOL;
    if (std::string(FAKE_W32_OBJDUMP).empty() || std::string(FAKE_W32_NASM_TOOL).empty() ||
        tools.find("NOTFOUND") != std::string::npos)
        SKIP_OR_FAIL_MISSING("llvm-objdump or nasm");
    host->initSafeCall(true);
    const std::vector<uint8_t>& code = sproc->regions[stackPage];
    ASSERT_EQ(code.size(), 171u);
    std::string bin = dir.str() + "/safecall.bin", asmFile = dir.str() + "/safecall.asm",
                obj = dir.str() + "/safecall.o", out = dir.str() + "/safecall.txt";
    std::ofstream(bin, std::ios::binary)
        .write(reinterpret_cast<const char*>(code.data()), std::streamsize(code.size()));
    std::ofstream(asmFile) << "bits 32\nsection .text\nincbin \"" << bin << "\"\n";
    std::string cmd = std::string(FAKE_W32_NASM_TOOL) + " -f elf32 -o " + obj + " " + asmFile + " && " +
                      FAKE_W32_OBJDUMP + " -d --adjust-vma=0x" +
                      [] {
                          char b[16];
                          std::snprintf(b, sizeof b, "%x", stackPage);
                          return std::string(b);
                      }() +
                      " " + obj + " > " + out;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::stringstream text;
    text << std::ifstream(out).rdbuf();
    char want[64];
    std::snprintf(want, sizeof want, "%x: e8", stackPage + 122);
    size_t at = text.str().find(want);
    ASSERT_NE(at, std::string::npos) << text.str();
    std::string line = text.str().substr(at, text.str().find('\n', at) - at);
    char target[32];
    std::snprintf(target, sizeof target, "0x%x", rtlUnwindAt);
    EXPECT_NE(line.find("call"), std::string::npos) << line;
    EXPECT_NE(line.find(target), std::string::npos) << line;
}
#endif

}  // namespace
