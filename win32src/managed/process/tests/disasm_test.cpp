// The managed disassembler over a function body assembled by nasm, its instruction boundaries and
// branch target checked against llvm-objdump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "AssertCapture.h"
#include "ManagedCodeFixtures.h"
#include "MissingPrerequisite.h"
#include "WMCDisasm.h"
#include "fake_debuggee.h"

namespace {

constexpr HRESULT wmcDisasmTestRefused = HRESULT(0xE0000009u);

const char* const wmcDisasmBody =
    "bits 32\n"
    "push ebp\n"
    "mov ebp, esp\n"
    "call callee\n"
    "test eax, eax\n"
    "jne done\n"
    "nop\n"
    "done:\n"
    "pop ebp\n"
    "ret 8\n"
    "callee:\n"
    "ret\n";

struct AssembledBody {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> starts;  // instruction offsets, from llvm-objdump
    uint32_t jneAt = 0, jneTarget = 0, callAt = 0;
};

std::string wmcDisasmRun(const std::string& cmd) {
    std::string out;
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return out;
    char buf[512];
    while (fgets(buf, sizeof buf, f)) out += buf;
    pclose(f);
    return out;
}

// Assembles the body as a flat binary (the code) and as an object (for the oracle's listing).
bool assembleBody(AssembledBody& body) {
    // Names of this process's own: other checkouts' test runs on the machine assemble the same body.
    std::string base = testing::TempDir() + "wmc_body_" + std::to_string(getpid());
    std::string src = base + ".asm", bin = base + ".bin", obj = base + ".o";
    std::ofstream(src) << wmcDisasmBody;
    if (std::system(("nasm -f bin -o '" + bin + "' '" + src + "' 2>/dev/null").c_str()) != 0) return false;
    std::string elf = "nasm -f elf32 -o '" + obj + "' '" + src + "' 2>/dev/null";
    if (std::system(elf.c_str()) != 0) return false;
    std::ifstream in(bin, std::ios::binary);
    body.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::istringstream listing(wmcDisasmRun("llvm-objdump --triple=i386 -d '" + obj + "' 2>/dev/null"));
    std::string line;
    while (std::getline(listing, line)) {
        unsigned off = 0;
        char colon = 0;
        std::istringstream ls(line);
        if (!(ls >> std::hex >> off >> colon) || colon != ':') continue;
        body.starts.push_back(off);
        if (line.find("jne") != std::string::npos) {
            body.jneAt = off;
            auto at = line.find("0x", line.find("jne"));
            if (at != std::string::npos) body.jneTarget = uint32_t(std::stoul(line.substr(at), nullptr, 16));
        }
        if (line.find("call") != std::string::npos) body.callAt = off;
    }
    return !body.bytes.empty() && body.starts.size() > 5 && body.jneAt && body.callAt;
}

class WMCDisasmTest : public ManagedCodeTest {
protected:
    void SetUp() override {
        ManagedCodeTest::SetUp();
        if (!assembleBody(body)) SKIP_OR_FAIL_MISSING("nasm or llvm-objdump");
        int32_t size = int32_t(body.bytes.size());
        scriptInfo({{-2, 0, 3}, {0, 3, size}}, size, body.bytes);
        d = new WMCDisasm(&proc, cs);
    }
    void TearDown() override {
        if (d) d->Release();
        ManagedCodeTest::TearDown();
    }
    const DbkProcAddr_t* addrOf(uint32_t off) {
        held = managedAt(off);
        return &held;
    }
    AssembledBody body;
    disasmtest::FakeProc proc;
    DbkProcAddr_t held{};
    WMCDisasm* d = nullptr;
};

TEST_F(WMCDisasmTest, WalksTheOraclesInstructionsOfTheBoundFunction) {
    DbkProcAddr_t at{};
    EXPECT_EQ(d->toNext(&at), wmcDisasmTestRefused);  // nothing bound yet
    ASSERT_EQ(d->toAddress(addrOf(0), &at), S_OK);
    std::vector<uint32_t> visited = {at.u.wmcil.off};
    HRESULT rc;
    while ((rc = d->toNext(&at)) == S_OK) {
        EXPECT_EQ(at.form, uint32_t(DAF_WMCIL));
        EXPECT_EQ(at.u.wmcil.funcTok, managedCodeTok);
        visited.push_back(at.u.wmcil.off);
        ASSERT_LT(visited.size(), 64u);
    }
    EXPECT_EQ(rc, wmcDisasmTestRefused);  // past the last instruction
    EXPECT_EQ(visited, body.starts);
    EXPECT_EQ(d->currAddr.u.wmcil.off, body.starts.back());

    ASSERT_EQ(d->toAddress(addrOf(body.jneAt), &at), S_OK);
    DbkProcAddr_t target{};
    ASSERT_EQ(d->toTarget(&target), S_OK);
    EXPECT_EQ(target.u.wmcil.off, body.jneTarget);
    EXPECT_EQ(d->currAddr.u.wmcil.off, body.jneAt);
    // The decoder's own cursor stays on the branch: the next instruction follows the jne.
    EXPECT_EQ(d->GetThisAddr().pointer(), body.jneAt);
    ASSERT_EQ(d->toNext(&at), S_OK);
    size_t jneIx = size_t(std::find(body.starts.begin(), body.starts.end(), body.jneAt) - body.starts.begin());
    ASSERT_LT(jneIx + 1, body.starts.size());
    EXPECT_EQ(at.u.wmcil.off, body.starts[jneIx + 1]);

    char text[255] = {};
    ASSERT_EQ(d->getDisassemblyAt(addrOf(body.callAt), text, sizeof text), S_OK);
    EXPECT_EQ(d->GetLength(), 5u);
    EXPECT_TRUE(d->IsCallLike());
    EXPECT_NE(std::string(text).find("call"), std::string::npos) << text;

    // The process's one-instruction text: the call's size and the call flag; text cut to fit.
    uint32_t length = 0, flags = 0;
    char cut[5] = "xxxx";
    EXPECT_EQ(d->disasmAtFor(addrOf(body.callAt), &length, &flags, cut, sizeof cut), S_OK);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(flags, 1u);
    EXPECT_EQ(std::string(cut), std::string(text).substr(0, 4));
    // The same through the process's method, in the session's API frame.
    int32_t apiLength = 0;
    setMark();
    EXPECT_EQ(managedDisasmAtApi(s, d, addrOf(body.callAt), &apiLength, &flags, cut, sizeof cut), S_OK);
    EXPECT_EQ(apiLength, 5);
    EXPECT_EQ(flags, 1u);
    EXPECT_TRUE(anyContains(linesSinceMark(), "[API-> WMCProc::disasmAt"));
    EXPECT_EQ(managedDisasmAtApi(s, nullptr, addrOf(body.callAt), &apiLength, &flags, cut, sizeof cut), S_OK);
    EXPECT_EQ(apiLength, 0);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(std::string(cut), "");
    EXPECT_EQ(d->disasmAtFor(addrOf(0), &length, &flags, cut, sizeof cut), S_OK);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(flags, 0u);
    uint32_t size = uint32_t(body.bytes.size());
    EXPECT_EQ(d->disasmAtFor(addrOf(size), &length, &flags, cut, sizeof cut), S_OK);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(std::string(cut), "");
    EXPECT_EQ(d->getDisassemblyAt(addrOf(size), text, sizeof text), wmcDisasmTestRefused);
    DbkProcAddr_t unknown = managedAt(0);
    unknown.u.wmcil.funcTok = 0x06000055;
    EXPECT_EQ(d->toAddress(&unknown, &at), wmcDisasmTestRefused);
    EXPECT_FALSE(d->funcCodeSet);
    EXPECT_TRUE(proc.depth == 0);
}

TEST_F(WMCDisasmTest, SuppliesCodeBytesPaddedWithZeros) {
    ASSERT_TRUE(d->setFunc(managedAt(0)));
    uint32_t size = uint32_t(body.bytes.size());
    unsigned n = 20;
    const uint8_t* bytes = d->ReadProcBytes(x86::ProcAddr::flat(size - 3), n);
    EXPECT_EQ(n, 16u);
    std::vector<uint8_t> expected(body.bytes.end() - 3, body.bytes.end());
    expected.resize(16, 0);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 16), expected);

    // A segmented decoder address counts the segment in units of 0x10000.
    n = 2;
    bytes = d->ReadProcBytes(x86::ProcAddr(1, 0, x86::AF_1616), n);
    EXPECT_EQ(bytes[0], body.bytes[1]);
    EXPECT_EQ(n, 2u);
    n = 2;
    bytes = d->ReadProcBytes(x86::ProcAddr(1, 1, x86::AF_1616), n);
    EXPECT_EQ(bytes[0], 0);
}

// A client may name an address of any form: one not managed is refused, and nothing asserts.
TEST_F(WMCDisasmTest, AnAddressOfAnotherFormIsRefused) {
    for (uint32_t form : {uint32_t(DAF_Invalid), uint32_t(DAF_32), uint32_t(DAF_64), 0xFFFFFFFFu}) {
        AssertCapture asserts;
        DbkProcAddr_t a{};
        a.form = form;
        DbkProcAddr_t out{};
        char text[64] = {};
        EXPECT_EQ(d->toAddress(&a, &out), wmcDisasmTestRefused) << form;
        EXPECT_EQ(d->getDisassemblyAt(&a, text, sizeof text), wmcDisasmTestRefused) << form;
        EXPECT_TRUE(asserts.conditions().empty()) << form;
    }
    // The bound function still disassembles.
    DbkProcAddr_t out{};
    EXPECT_EQ(d->toAddress(addrOf(0), &out), S_OK);
}

}  // namespace
