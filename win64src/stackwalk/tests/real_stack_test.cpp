// The walker on real stacks under Windows: the test calls into a fixture library that recurses
// and calls back; the callback walks its own thread from a captured context, through the
// fixture's and the test's modules as the PE32+ reader sees them, and the frames must agree with
// the return addresses the fixture recorded and with the system's own stack backtrace.
#include <windows.h>

#include <gtest/gtest.h>

#include <cinttypes>
#include <map>
#include <memory>

#include "PE64File.h"
#include "WalkFixtures.h"

namespace {

// The test process itself as the walked process.
class SelfProc : public WalkProc {
public:
    using WalkProc::WalkProc;
    int32_t walkReadMem(uint64_t address, void* buf, int32_t count) override {
        SIZE_T n = 0;
        if (!ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<void*>(address), buf, SIZE_T(count), &n)) return 0;
        return int32_t(n);
    }
    PE64File* imageAt(uint64_t address, HMODULE* module = nullptr) {
        HMODULE h = nullptr;
        if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                reinterpret_cast<LPCSTR>(address), &h))
            return nullptr;
        if (module) *module = h;
        auto& pe = images[uint64_t(uintptr_t(h))];
        if (!pe) {
            char path[MAX_PATH] = {};
            GetModuleFileNameA(h, path, sizeof path);
            pe = std::make_unique<PE64File>(
                nullptr, [this](uint64_t a, void* b, int32_t n) { return walkReadMem(a, b, n); },
                uint64_t(uintptr_t(h)), nullptr, path);
            int32_t unknown = 0;
            pe->pe64Init(unknown);
            paths[uint64_t(uintptr_t(h))] = path;
        }
        return pe->isOK() ? pe.get() : nullptr;
    }
    bool walkImageAt(uint64_t address, X64UnwindImage& image) override {
        PE64File* pe = imageAt(address);
        if (!pe) return false;
        image.base = pe->baseAddr();
        image.exceptionDirRVA = pe->exceptionDirRVA();
        image.nRunFuncs = pe->getNRunFuncEntries();
        return true;
    }
    int32_t walkNearestSymName(uint64_t, char*, int32_t) override { return 0; }
    const char* walkModulePathAt(uint64_t address) override {
        HMODULE h = nullptr;
        if (!imageAt(address, &h)) return nullptr;
        return paths[uint64_t(uintptr_t(h))].c_str();
    }
    std::map<uint64_t, std::unique_ptr<PE64File>> images;
    std::map<uint64_t, std::string> paths;
};

struct ProbeRecord {
    std::vector<uint64_t> walked;
    std::vector<std::string> headers;
    std::vector<uint64_t> backtrace;
    std::vector<uint64_t> recorded;
};

SelfProc* probeProc;
TestThread* probeThread;
void* volatile* probeRecReturns;
std::vector<ProbeRecord> probes;

__attribute__((noinline)) int probe(int) {
    CONTEXT ctx{};
    RtlCaptureContext(&ctx);
    void* bt[64];
    USHORT nbt = RtlCaptureStackBackTrace(0, 64, bt, nullptr);
    X64Regs regs;
    const DWORD64* gp = &ctx.Rax;  // the CONTEXT's integer registers in x64 order
    for (int i = 0; i < 16; ++i) regs.r[i] = gp[i];
    regs.rip = ctx.Rip;
    probeProc->regs = regs;
    X64Crawler crawler;
    ProbeRecord rec;
    int32_t n = crawler.getCallCount(*probeThread);
    for (int32_t i = 1; i <= n; ++i) {
        char hdr[400];
        uint64_t ret = 0;
        crawler.getCallHeader(*probeThread, uint32_t(i), hdr, sizeof hdr, ret);
        rec.walked.push_back(ret);
        rec.headers.push_back(hdr);
    }
    for (USHORT i = 0; i < nbt; ++i) rec.backtrace.push_back(uint64_t(uintptr_t(bt[i])));
    for (int i = 0; i < 8; ++i) rec.recorded.push_back(uint64_t(uintptr_t(probeRecReturns[i])));
    probes.push_back(rec);
    return 1;
}

TEST(RealStack, WalkAgreesWithRecordedReturnsAndTheSystemBacktrace) {
    HMODULE fixture = LoadLibraryA("walk_fixture.dll");
    ASSERT_NE(fixture, nullptr);
    auto start =
        reinterpret_cast<int (*)(int (*)(int))>(reinterpret_cast<void*>(GetProcAddress(fixture, "walk_start")));
    probeRecReturns = reinterpret_cast<void* volatile*>(GetProcAddress(fixture, "recReturns"));
    ASSERT_TRUE(start && probeRecReturns);

    auto* s = new SessionOf<SelfProc>;
    TestProcClient client;
    DbkProcId_t pid = 0;
    s->createProcess(&pid, &client, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, DbkDebugAs_WIN32_NATIVE);
    probeProc = static_cast<SelfProc*>(s->getProc(pid));
    probeThread = new TestThread(s, probeProc, s->newDbkThreadId(), GetCurrentThreadId());
    probeProc->addThread(probeThread);
    probes.clear();
    start(probe);
    ASSERT_EQ(probes.size(), 4u) << "recursion, alloca, large frame, saved XMM register";

    char fixturePath[MAX_PATH];
    GetModuleFileNameA(fixture, fixturePath, sizeof fixturePath);
    const uint64_t fixtureBase = uint64_t(uintptr_t(fixture));
    const uint64_t exeBase = uint64_t(uintptr_t(GetModuleHandleA(nullptr)));
    for (size_t k = 0; k < probes.size(); ++k) {
        const ProbeRecord& r = probes[k];
        SCOPED_TRACE(k);
        ASSERT_GE(r.walked.size(), 4u);
        // The walk and the system agree from the return into the fixture on, through the fixture
        // and the test program.
        size_t compared = 0;
        for (size_t i = 1; i < r.walked.size() && i < r.backtrace.size(); ++i) {
            HMODULE h = nullptr;
            GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               reinterpret_cast<LPCSTR>(uintptr_t(r.backtrace[i])), &h);
            const uint64_t mod = uint64_t(uintptr_t(h));
            if (mod != fixtureBase && mod != exeBase) break;
            EXPECT_EQ(r.walked[i], r.backtrace[i]) << "frame " << i + 1;
            ++compared;
        }
        EXPECT_GE(compared, 4u);
        // Frame 3 on: the returns each recursion level recorded, innermost first.
        const size_t depth = k == 0 ? 6 : k == 1 ? 3 : k == 2 ? 2 : 1;
        for (size_t d = 0; d < depth; ++d) EXPECT_EQ(r.walked[2 + d], r.recorded[d]) << "level " << d;
        // A frame in the fixture, which the walker cannot name, shows the module's path.
        char want[400];
        std::snprintf(want, sizeof want, ":%016" PRIX64 " ; %s", r.walked[2], fixturePath);
        EXPECT_EQ(r.headers[2], want);
    }
    static_cast<IDbkSession*>(s)->Release();
    FreeLibrary(fixture);
}

}  // namespace
