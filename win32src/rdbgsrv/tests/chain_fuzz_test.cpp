// Calls with boundary and random arguments to a debuggee's process on each route of the chain (a
// Win64 debuggee through the listener's worker with the root kernel and the Win64 kernel host, a
// native one of the root's nested native kernel, a managed one under the stand-in runtime behind
// the process-control server) and to the root session: whatever a call is given it answers, and
// the session goes on, each fuzzed call followed by normal calls that must still be answered.
// CHAIN_FUZZ_CALLS and CHAIN_FUZZ_SEED set a longer run by hand.
#include <climits>
#include <cstdlib>
#include <random>
#include <sstream>

#include "ManagedChainTest.h"

namespace {

constexpr int ciCalls = 400;

// Arguments of every kind a client may send, boundary values first among them.
class FuzzArgs {
public:
    FuzzArgs(uint32_t seed, uint64_t imageBase) : rng(seed), base(imageBase) {}

    DbkProcAddr_t address() {
        static const uint32_t forms[] = {DAF_Invalid, DAF_32, DAF_F32, DAF_64, DAF_JAVA, DAF_WMCIL, 6, 0xFFFFFFFFu};
        DbkProcAddr_t a{};
        a.form = pick(forms);
        const uint64_t offsets[] = {0,
                                    1,
                                    base,
                                    base + (rng() & 0xFFFF),
                                    base - 1,
                                    0x7FFFFFFEFFFFull,
                                    0x800000000000ull,
                                    ~0ull,
                                    ~0ull - 3,
                                    (uint64_t(rng()) << 32) | rng()};
        uint64_t off = pick(offsets);
        std::memcpy(a.u.raw, &off, 8);
        uint32_t tail = rng() % 2 ? 0 : rng();
        std::memcpy(a.u.raw + 8, &tail, 4);
        return a;
    }
    // Counts: zero, small, page-sized, large and negative ones.
    int32_t count() {
        const int32_t counts[] = {0, 1, 4, 7, 4096, 4097, 65536, 1 << 20, -1, -4096, INT32_MIN, int32_t(rng() % 512)};
        return pick(counts);
    }
    // Ids of objects that are not there, gone or of another kind.
    uint32_t id() {
        const uint32_t ids[] = {0, 1, 2, 3, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, rng()};
        return pick(ids);
    }
    uint32_t any() { return rng() % 3 == 0 ? id() : rng(); }
    template <class T, size_t N>
    T pick(const T (&values)[N]) {
        return values[rng() % N];
    }
    std::mt19937 rng;

private:
    uint64_t base;
};

std::string describe(const DbkProcAddr_t& a) {
    std::ostringstream s;
    uint64_t off = 0;
    std::memcpy(&off, a.u.raw, 8);
    s << "form " << a.form << " offset 0x" << std::hex << off;
    return s.str();
}

// A buffer for a count: as many bytes as a positive count asks (the client's own buffer is never
// shorter than it says), a few for the others.
std::vector<uint8_t> bufferFor(int32_t count) { return std::vector<uint8_t>(count > 0 ? size_t(count) : 16); }

struct FuzzedCall {
    const char* method;
    // Makes the call with arguments from args; what it was given goes to `given`.
    std::function<HRESULT(IDbkProc*, FuzzArgs&, ChainBkPtClient&, std::string& given)> call;
};

const std::vector<FuzzedCall>& fuzzedCalls() {
    static const std::vector<FuzzedCall> calls = {
        {"getMem",
         [](IDbkProc* p, FuzzArgs& f, ChainBkPtClient&, std::string& given) {
             DbkProcAddr_t a = f.address();
             int32_t n = f.count();
             given = describe(a) + " count " + std::to_string(n);
             std::vector<uint8_t> buf = bufferFor(n);
             int32_t got = 0;
             return p->getMem(&a, n, buf.data(), &got);
         }},
        {"setMem of what was read",
         [](IDbkProc* p, FuzzArgs& f, ChainBkPtClient&, std::string& given) {
             DbkProcAddr_t a = f.address();
             int32_t n = f.count();
             given = describe(a) + " count " + std::to_string(n);
             std::vector<uint8_t> buf = bufferFor(n);
             int32_t got = 0;
             // The debuggee's bytes are written back unchanged where they could be read; elsewhere
             // nothing can be written.
             if (p->getMem(&a, n, buf.data(), &got) != S_OK || got != n) std::fill(buf.begin(), buf.end(), 0xCC);
             int32_t moved = 0;
             return p->setMem(&a, n, buf.data(), &moved);
         }},
        {"newAddrBkPt",
         [](IDbkProc* p, FuzzArgs& f, ChainBkPtClient& client, std::string& given) {
             DbkProcAddr_t a = f.address();
             int32_t n = f.count();
             const uint32_t kinds[] = {DbkMemAcc_EXECUTE, DbkMemAcc_READ, DbkMemAcc_WRITE, 0, 3, 0xFFFFFFFFu};
             uint32_t kind = f.pick(kinds);
             given = describe(a) + " count " + std::to_string(n) + " access " + std::to_string(kind);
             IDbkAddrBkPt* bp = nullptr;
             HRESULT hr = p->newAddrBkPt(&client, &a, n, DbkMemAcc_t(kind), &bp);
             if (SUCCEEDED(hr) && bp) p->delBkPt(bp);
             return hr;
         }},
        {"convertAddr",
         [](IDbkProc* p, FuzzArgs& f, ChainBkPtClient&, std::string& given) {
             DbkProcAddr_t a = f.address(), out{};
             given = describe(a);
             return p->convertAddr(&a, &out);
         }},
        {"addrOfEnclosingProcedure",
         [](IDbkProc* p, FuzzArgs& f, ChainBkPtClient&, std::string& given) {
             DbkProcAddr_t a = f.address(), out{};
             given = describe(a);
             return p->addrOfEnclosingProcedure(&a, &out);
         }},
        {"findSourceLine",
         [](IDbkProc* p, FuzzArgs& f, ChainBkPtClient&, std::string& given) {
             DbkProcAddr_t a = f.address(), start{};
             given = describe(a);
             int32_t size = 0;
             CodePos cp{};
             return p->findSourceLine(&a, &start, &size, &cp);
         }},
        {"getLinkName",
         [](IDbkProc* p, FuzzArgs& f, ChainBkPtClient&, std::string& given) {
             DbkProcAddr_t a = f.address();
             int32_t n = f.count();
             given = describe(a) + " length " + std::to_string(n);
             std::vector<uint8_t> buf = bufferFor(n);
             BOOL found = FALSE;
             return p->getLinkName(&a, reinterpret_cast<LPSTR>(buf.data()), n, &found);
         }},
        {"getNearestSymName",
         [](IDbkProc* p, FuzzArgs& f, ChainBkPtClient&, std::string& given) {
             DbkProcAddr_t a = f.address();
             int32_t n = f.count();
             given = describe(a) + " length " + std::to_string(n);
             std::vector<uint8_t> buf = bufferFor(n);
             int32_t ret = 0;
             return p->getNearestSymName(&a, reinterpret_cast<LPSTR>(buf.data()), n, &ret);
         }},
        {"getThread",
         [](IDbkProc* p, FuzzArgs& f, ChainBkPtClient&, std::string& given) {
             DbkThreadId_t id = DbkThreadId_t(f.id());
             given = "id " + std::to_string(id);
             IDbkThread* t = nullptr;
             return p->getThread(id, &t);
         }},
        {"getThreadIds",
         [](IDbkProc* p, FuzzArgs& f, ChainBkPtClient&, std::string& given) {
             int32_t n = f.count();
             if (n > 65536) n = 65536;
             given = "count " + std::to_string(n);
             std::vector<DbkThreadId_t> ids(n > 0 ? size_t(n) : 4);
             int32_t avail = 0;
             return p->getThreadIds(ids.data(), n, &avail);
         }},
        {"getEvaluatorIds",
         [](IDbkProc* p, FuzzArgs& f, ChainBkPtClient&, std::string& given) {
             int32_t n = f.count();
             if (n > 65536) n = 65536;
             given = "count " + std::to_string(n);
             std::vector<DbkEvalTy_t> ids(n > 0 ? size_t(n) : 4);
             int32_t avail = 0;
             return p->getEvaluatorIds(ids.data(), n, &avail);
         }},
        {"getLinkUnit",
         [](IDbkProc* p, FuzzArgs& f, ChainBkPtClient&, std::string& given) {
             DbkLinkUnitId_t id = DbkLinkUnitId_t(f.id());
             given = "id " + std::to_string(id);
             IDbkLinkUnit* unit = nullptr;
             return p->getLinkUnit(id, &unit);
         }},
        {"findLineCodes",
         [](IDbkProc* p, FuzzArgs& f, ChainBkPtClient&, std::string& given) {
             CodePos cp{f.any(), f.any(), f.any()};
             int32_t n = f.count();
             if (n > 65536) n = 65536;
             given = "file " + std::to_string(cp.file_index) + ", line " + std::to_string(cp.line_no) + ", table " +
                     std::to_string(cp.symtab_no) + ", room " + std::to_string(n);
             std::vector<DbkProcAddr_t> out(n > 0 ? size_t(n) : 1);
             int32_t found = 0;
             return p->findLineCodes(cp, out.data(), n, &found);
         }},
        {"getOpt",
         [](IDbkProc* p, FuzzArgs& f, ChainBkPtClient&, std::string& given) {
             DbkOption opt{};
             opt.dbkOptionStructSize = sizeof opt;
             opt.optionCode = DbkOption_t(f.any() % 64);
             given = "option " + std::to_string(unsigned(opt.optionCode));
             return p->getOpt(&opt);
         }},
    };
    return calls;
}

// The root session's own entries, answered in the listener's worker. ownPid: the session's
// debuggee, which no call may end.
struct FuzzedSessionCall {
    const char* method;
    std::function<HRESULT(IDbkSession*, FuzzArgs&, DbkProcId_t ownPid, std::string& given)> call;
};

const std::vector<FuzzedSessionCall>& fuzzedSessionCalls() {
    static const std::vector<FuzzedSessionCall> calls = {
        {"getLastErrInfo",
         [](IDbkSession* k, FuzzArgs&, DbkProcId_t, std::string& given) {
             given = "-";
             DbkErrInfo info{};
             return k->getLastErrInfo(&info);
         }},
        {"getOpt",
         [](IDbkSession* k, FuzzArgs& f, DbkProcId_t, std::string& given) {
             DbkOption opt{};
             opt.dbkOptionStructSize = sizeof opt;
             opt.optionCode = DbkOption_t(f.any() % 64);
             given = "option " + std::to_string(unsigned(opt.optionCode));
             return k->getOpt(&opt);
         }},
        {"setOpt",
         [](IDbkSession* k, FuzzArgs& f, DbkProcId_t, std::string& given) {
             DbkOption opt{};
             opt.dbkOptionStructSize = sizeof opt;
             opt.optionCode = DbkOption_t(f.any() % 64);
             // The setting stays empty: several options' settings point at the client's own texts
             // and ranges, which are not values to make up.
             given = "option " + std::to_string(unsigned(opt.optionCode));
             return k->setOpt(&opt);
         }},
        {"getOsProcs",
         [](IDbkSession* k, FuzzArgs& f, DbkProcId_t, std::string& given) {
             DbkHostId_t host = DbkHostId_t(f.rng() % 2 ? f.id() : 0);
             DbkDebugAs_t as = DbkDebugAs_t(f.any() % 16);
             given = "host " + std::to_string(unsigned(host)) + " as " + std::to_string(unsigned(as));
             IDbkOsProcInfo* list = nullptr;
             HRESULT hr = k->getOsProcs(host, as, &list);
             if (SUCCEEDED(hr) && list) list->Release();
             return hr;
         }},
    };
    return calls;
}

unsigned settingOr(const char* name, unsigned fallback) {
    const char* v = std::getenv(name);
    return v && *v ? unsigned(std::strtoul(v, nullptr, 10)) : fallback;
}

class ChainFuzz : public ChainTest {};

// Each entry of the process table in turn with fresh arguments, `calls` of them, on the process
// `pid` of a route: after each the session goes on, the process still answering its state and its
// id. `traces` tells what the chain traced when a call is not answered.
void fuzzProcess(IDbkProc* proc, DbkProcId_t pid, uint64_t imageBase, const char* route,
                 const std::function<std::string()>& traces) {
    const unsigned calls = settingOr("CHAIN_FUZZ_CALLS", ciCalls);
    const unsigned seed = settingOr("CHAIN_FUZZ_SEED", 186);
    FuzzArgs args(seed, imageBase);
    ChainBkPtClient bkPtClient;
    const auto& table = fuzzedCalls();
    std::vector<unsigned> answered(table.size());
    for (unsigned i = 0; i < calls; ++i) {
        const FuzzedCall& entry = table[i % table.size()];
        std::string given;
        HRESULT hr = entry.call(proc, args, bkPtClient, given);
        const std::string where = std::string(entry.method) + " (" + given + "), call " + std::to_string(i) +
                                  " of seed " + std::to_string(seed) + ", " + route;
        ASSERT_NE(uint32_t(hr), DBK_NOT_CONNECTED) << where << "\n" << traces();
        ++answered[i % table.size()];
        DbkPState_t state = DbkPState_NONE;
        ASSERT_EQ(proc->procState(&state), S_OK) << "after " << where << "\n" << traces();
        ASSERT_NE(state, DbkPState_NONE) << "after " << where;
        DbkProcId_t id = 0;
        ASSERT_EQ(proc->dbkProcId(&id), S_OK) << "after " << where;
        ASSERT_EQ(id, pid) << "after " << where;
    }
    for (size_t e = 0; e < table.size(); ++e) EXPECT_GT(answered[e], 0u) << table[e].method;
    std::printf("%u fuzzed calls over %zu entries of the %s (seed %u) answered\n", calls, table.size(), route, seed);
}

uint64_t baseOf(IDbkProc* proc) {
    uint32_t handle = 0, osPid = 0;
    DbkProcAddr_t base{};
    EXPECT_EQ(proc->procOsInfo(&handle, &osPid, &base), S_OK);
    return base.form == DAF_32 ? base.u.a32.off : base.u.a64.off;
}

TEST_F(ChainFuzz, Win64ProcessCallsWithAnyArgumentsAreAnsweredAndTheSessionGoesOn) {
    std::string path = folder + "dbgee_chain.exe";
    DbkProcId_t pid = 0;
    ASSERT_EQ(kernel->createProcess(&pid, &procClient, DbkHostId_local, path.data(), nullptr, nullptr, nullptr, nullptr,
                                    nullptr, DbkDebugAs_WIN64_NATIVE),
              S_OK);
    ASSERT_TRUE(pumpUntil([&] { return countEvents(stopEvent()) > 0; })) << events() << traces();
    auto* proc = dynamic_cast<LP_IDbkProc*>(conn->findProxy(2));
    ASSERT_NE(proc, nullptr);
    ASSERT_NO_FATAL_FAILURE(fuzzProcess(proc, pid, baseOf(proc), "Win64 route", [&] { return traces(); }));
    EXPECT_TRUE(SUCCEEDED(proc->terminate(FALSE)));
    EXPECT_TRUE(pumpUntil([&] { return procClient.gone > 0; })) << events();
}

// The native route: the root session's nested native kernel, its test build over the fake 32-bit
// debuggee, which loads the i686 program and queues none of its events: the process is started
// and never stops, as a debuggee that runs on.
class ChainFuzzNative : public ChainTest {
protected:
    ChainFuzzNative() { withSubKernel = false; }
};

TEST_F(ChainFuzzNative, NativeProcessCallsWithAnyArgumentsAreAnsweredAndTheSessionGoesOn) {
    std::string native = narrow(tarn::testing::TestProgramDir()) + "kernvale_fixture\\nativekernel\\";
    if (GetFileAttributesA((native + "chain_i686_prog.exe").c_str()) == INVALID_FILE_ATTRIBUTES)
        SKIP_OR_FAIL_MISSING("the i686 program the nested kernel debugs (i686-w64-mingw32-gcc builds it)");
    for (const char* name : {"kernvale26n.dll", "chain_i686_prog.exe"})
        ASSERT_TRUE(CopyFileA((native + name).c_str(), (folder + name).c_str(), FALSE)) << name;
    std::string path = folder + "chain_i686_prog.exe";
    uint32_t proxyId = conn->newCallbackId + 1;
    DbkProcId_t pid = 0;
    ASSERT_EQ(kernel->createProcess(&pid, &procClient, DbkHostId_local, path.data(), nullptr, nullptr, nullptr, nullptr,
                                    nullptr, DbkDebugAs_WIN32_NATIVE),
              S_OK)
        << traces();
    // The fake reports the process's start and its thread by itself.
    ASSERT_TRUE(pumpUntil([&] { return countEvents("new thread") > 0; })) << events() << traces();
    auto* proc = dynamic_cast<LP_IDbkProc*>(conn->findProxy(proxyId));
    ASSERT_NE(proc, nullptr);
    ASSERT_NO_FATAL_FAILURE(fuzzProcess(proc, pid, baseOf(proc), "native route", [&] { return traces(); }));
    EXPECT_TRUE(SUCCEEDED(proc->terminate(FALSE))) << traces();
}

// The managed route: Calc.exe under the stand-in runtime behind the process-control server,
// stopped at its first address.
class ChainFuzzManaged : public ManagedChainTest {};

TEST_F(ChainFuzzManaged, ManagedProcessCallsWithAnyArgumentsAreAnsweredAndTheSessionGoesOn) {
    describe("");
    std::string path = folder + "Calc.exe";
    // The program that runs in Calc.exe's place ends by itself after its lifetime: it outlives the
    // run, a long one too (a call and its normal calls take some milliseconds under wine).
    const unsigned lifetimeMs = 60000 + 50 * settingOr("CHAIN_FUZZ_CALLS", ciCalls);
    std::wstring vars = L"STANDIN_DEBUGGEE_MS=" + std::to_wstring(lifetimeMs);
    vars += L'\0';
    vars += L'\0';
    DbkEnvBlock env{1, reinterpret_cast<DbkEnvChar*>(vars.data())};
    uint32_t proxyId = conn->newCallbackId + 1;
    DbkProcId_t pid = 0;
    ASSERT_EQ(kernel->createProcess(&pid, &managedClient, DbkHostId_local, path.data(), nullptr, nullptr, &env, nullptr,
                                    nullptr, DbkDebugAs_WIN32_MANAGED),
              S_OK)
        << traces();
    const std::string stop = stopEvent();
    ASSERT_TRUE(pumpUntil([&] {
        return managedClient.firstStops > 0 &&
               std::count(managedClient.events.begin(), managedClient.events.end(), stop) > 0;
    })) << traces();
    auto* proc = dynamic_cast<LP_IDbkProc*>(conn->findProxy(proxyId));
    ASSERT_NE(proc, nullptr);
    ASSERT_NO_FATAL_FAILURE(
        fuzzProcess(proc, pid, baseOf(proc), "managed route", [&] { return traces() + "\n" + runtimeLog(); }));
    EXPECT_TRUE(SUCCEEDED(proc->terminate(FALSE))) << traces();
    EXPECT_TRUE(pumpUntil([&] { return managedClient.gone > 0; }));
}

// The root session's entries with boundary and random arguments, over a session with a Win64
// debuggee: each is answered and the session and its debuggee go on.
TEST_F(ChainFuzz, RootSessionCallsWithAnyArgumentsAreAnsweredAndTheSessionGoesOn) {
    const unsigned calls = settingOr("CHAIN_FUZZ_CALLS", ciCalls);
    const unsigned seed = settingOr("CHAIN_FUZZ_SEED", 186);
    std::string path = folder + "dbgee_chain.exe";
    DbkProcId_t pid = 0;
    ASSERT_EQ(kernel->createProcess(&pid, &procClient, DbkHostId_local, path.data(), nullptr, nullptr, nullptr, nullptr,
                                    nullptr, DbkDebugAs_WIN64_NATIVE),
              S_OK);
    ASSERT_TRUE(pumpUntil([&] { return countEvents(stopEvent()) > 0; })) << events() << traces();
    auto* proc = dynamic_cast<LP_IDbkProc*>(conn->findProxy(2));
    ASSERT_NE(proc, nullptr);

    FuzzArgs args(seed, 0);
    const auto& table = fuzzedSessionCalls();
    for (unsigned i = 0; i < calls; ++i) {
        const FuzzedSessionCall& entry = table[i % table.size()];
        std::string given;
        HRESULT hr = entry.call(kernel, args, pid, given);
        const std::string where = std::string(entry.method) + " (" + given + "), call " + std::to_string(i) +
                                  " of seed " + std::to_string(seed);
        ASSERT_NE(uint32_t(hr), DBK_NOT_CONNECTED) << where << "\n" << traces();
        DbkOption opt{};
        opt.dbkOptionStructSize = sizeof opt;
        opt.optionCode = DbkOpt_CAN_DETACH;
        ASSERT_EQ(kernel->getOpt(&opt), S_OK) << "after " << where << "\n" << traces();
        DbkPState_t state = DbkPState_NONE;
        ASSERT_EQ(proc->procState(&state), S_OK) << "after " << where;
    }
    std::printf("%u fuzzed calls over %zu entries of the root session (seed %u) answered\n", calls, table.size(), seed);
    EXPECT_TRUE(SUCCEEDED(proc->terminate(FALSE)));
    EXPECT_TRUE(pumpUntil([&] { return procClient.gone > 0; })) << events();
}

}  // namespace
