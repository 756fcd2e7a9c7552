// Calls with boundary and random arguments to a debuggee's process on each route of the chain (a
// Win64 debuggee through the listener's worker with the root kernel and the Win64 kernel host, a
// native one of the root's nested native kernel, a managed one under the stand-in runtime behind
// the process-control server) and to the root session: whatever a call is given it answers, and
// the session goes on, each fuzzed call followed by normal calls that must still be answered.
// What the process hands out (a thread, the disassembler, an evaluator, a link unit) is fuzzed
// beside it. CHAIN_FUZZ_CALLS and CHAIN_FUZZ_SEED set a longer run by hand.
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
    // Counts: zero, small, page-sized, large, beyond what a reply carries (16 MB) and negative ones.
    int32_t count() {
        const int32_t counts[] = {
            0, 1, 4, 7, 4096, 4097, 65536, 65537, 1 << 20, (16 << 20) + 1, -1, -4096, INT32_MIN, int32_t(rng() % 512)};
        return pick(counts);
    }
    // Ids of objects that are not there, gone or of another kind.
    uint32_t id() {
        const uint32_t ids[] = {0, 1, 2, 3, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, rng()};
        return pick(ids);
    }
    uint32_t any() { return rng() % 3 == 0 ? id() : rng(); }
    // Texts: empty, short, overlong, of format and escape characters, of random bytes.
    std::string text() {
        switch (rng() % 6) {
            case 0: return "";
            case 1: return "main";
            case 2: return std::string(70000, 'A');
            case 3: return "%s%n%x{}[]()^@:=\\\"'";
            case 4: return "i + j * (k - 1)";
            default: {
                std::string t(rng() % 300, ' ');
                for (char& c : t) c = char(1 + rng() % 255);
                return t;
            }
        }
    }
    CodePos codePos() { return CodePos{any(), any(), any()}; }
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
             if (n > 65537) n = 65537;
             given = "count " + std::to_string(n);
             std::vector<DbkThreadId_t> ids(n > 0 ? size_t(n) : 4);
             int32_t avail = 0;
             return p->getThreadIds(ids.data(), n, &avail);
         }},
        {"getEvaluatorIds",
         [](IDbkProc* p, FuzzArgs& f, ChainBkPtClient&, std::string& given) {
             int32_t n = f.count();
             if (n > 65537) n = 65537;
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
             if (n > 65537) n = 65537;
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

// What a process hands out, fuzzed beside it: one of its threads, its disassembler, one of its
// evaluators and one of its link units (null where the route has none).
struct HandedOut {
    IDbkThread* thread = nullptr;
    IDbkDisasm* disasm = nullptr;
    IDbkEvaluator* evaluator = nullptr;
    IDbkLinkUnit* unit = nullptr;
};

struct FuzzedObjectCall {
    const char* method;
    // The object the call goes to, null when the route does not hand it out.
    std::function<void*(const HandedOut&)> object;
    std::function<HRESULT(const HandedOut&, FuzzArgs&, std::string& given)> call;
};

// A result buffer for a size the call is given: as large as a positive size says (the size is what
// the client says its buffer holds), a few bytes for the others.
std::vector<char> textBufferFor(int32_t size) { return std::vector<char>(size > 0 ? size_t(size) + 1 : 16); }

const std::vector<FuzzedObjectCall>& fuzzedObjectCalls() {
    auto thread = [](const HandedOut& h) -> void* { return h.thread; };
    auto disasm = [](const HandedOut& h) -> void* { return h.disasm; };
    auto evaluator = [](const HandedOut& h) -> void* { return h.evaluator; };
    auto unit = [](const HandedOut& h) -> void* { return h.unit; };
    static const std::vector<FuzzedObjectCall> calls = {
        {"thread getCallHeader", thread,
         [](const HandedOut& h, FuzzArgs& f, std::string& given) {
             uint32_t index = f.any();
             int32_t n = f.count();
             given = "index " + std::to_string(index) + " size " + std::to_string(n);
             std::vector<char> buf = textBufferFor(n);
             return h.thread->getCallHeader(index, buf.data(), uint32_t(n));
         }},
        {"thread getCallPos", thread,
         [](const HandedOut& h, FuzzArgs& f, std::string& given) {
             uint32_t index = f.any();
             given = "index " + std::to_string(index);
             CodePos start{}, end{}, at{};
             int32_t frame = 0;
             DbkProcAddr_t addr{};
             return h.thread->getCallPos(index, &start, &end, &frame, &addr, &at);
         }},
        {"thread getContext", thread,
         [](const HandedOut& h, FuzzArgs&, std::string& given) {
             given = "-";
             IDbkTContext* context = nullptr;
             HRESULT hr = h.thread->getContext(&context);
             if (SUCCEEDED(hr) && context) {
                 DbkProcAddr_t at{};
                 context->currAddr(&at);
                 context->Release();
             }
             return hr;
         }},
        {"thread evaluate", thread,
         [](const HandedOut& h, FuzzArgs& f, std::string& given) {
             std::string expr = f.text(), options = f.text();
             int32_t resultSize = f.count(), typeSize = f.count();
             CodePos sp = f.codePos();
             given = "expression of " + std::to_string(expr.size()) + " bytes, result size " +
                     std::to_string(resultSize) + ", type size " + std::to_string(typeSize) + ", options of " +
                     std::to_string(options.size()) + " bytes";
             std::vector<char> result = textBufferFor(resultSize), type = textBufferFor(typeSize);
             int32_t canModify = 0, size = 0, rc = 0;
             DbkProcAddr_t addr{};
             return h.thread->evaluate(expr.data(), result.data(), uint32_t(resultSize), &canModify, 0, sp,
                                       options.data(), &addr, &size, type.data(), uint32_t(typeSize), &rc);
         }},
        {"thread evalCondition", thread,
         [](const HandedOut& h, FuzzArgs& f, std::string& given) {
             std::string expr = f.text();
             int32_t n = f.count();
             given = "expression of " + std::to_string(expr.size()) + " bytes, error size " + std::to_string(n);
             std::vector<char> err = textBufferFor(n);
             int32_t rc = 0;
             return h.thread->evalCondition(expr.data(), err.data(), uint32_t(n), &rc);
         }},
        {"thread newInsp", thread,
         [](const HandedOut& h, FuzzArgs& f, std::string& given) {
             std::string expr = f.text();
             CodePos sp = f.codePos();
             int32_t frame = int32_t(f.any());
             given = "expression of " + std::to_string(expr.size()) + " bytes, frame " + std::to_string(frame);
             IDbkInspect* insp = nullptr;
             HRESULT hr = h.thread->newInsp(expr.data(), &sp, frame, &insp);
             if (SUCCEEDED(hr) && insp) insp->Release();
             return hr;
         }},
        {"thread newInspLocals", thread,
         [](const HandedOut& h, FuzzArgs& f, std::string& given) {
             CodePos sp = f.codePos();
             int32_t frame = int32_t(f.any());
             given = "frame " + std::to_string(frame);
             IDbkInspect* insp = nullptr;
             HRESULT hr = h.thread->newInspLocals(&sp, frame, &insp);
             if (SUCCEEDED(hr) && insp) insp->Release();
             return hr;
         }},
        {"thread call sites", thread,
         [](const HandedOut& h, FuzzArgs& f, std::string& given) {
             int32_t n = f.count();
             if (n > 65537) n = 65537;
             given = "count " + std::to_string(n);
             IDbkStackCallSites* sites = nullptr;
             HRESULT hr = h.thread->getStackCallSites(&sites);
             if (SUCCEEDED(hr) && sites) {
                 std::vector<DbkCallSite> out(n > 0 ? size_t(n) : 1);
                 int32_t copied = 0;
                 hr = sites->next(out.data(), n, &copied);
                 sites->Release();
             }
             return hr;
         }},
        {"disassembler toAddress", disasm,
         [](const HandedOut& h, FuzzArgs& f, std::string& given) {
             DbkProcAddr_t a = f.address(), out{};
             given = describe(a);
             return h.disasm->toAddress(&a, &out);
         }},
        {"disassembler getDisassemblyAt", disasm,
         [](const HandedOut& h, FuzzArgs& f, std::string& given) {
             DbkProcAddr_t a = f.address();
             int32_t n = f.count();
             given = describe(a) + " size " + std::to_string(n);
             std::vector<char> buf = textBufferFor(n);
             return h.disasm->getDisassemblyAt(&a, buf.data(), uint32_t(n));
         }},
        {"disassembler getPrevAddr", disasm,
         [](const HandedOut& h, FuzzArgs& f, std::string& given) {
             uint32_t n = f.any();
             given = "count " + std::to_string(n);
             DbkProcAddr_t out{};
             return h.disasm->getPrevAddr(&n, &out);
         }},
        {"disassembler arguments", disasm,
         [](const HandedOut& h, FuzzArgs& f, std::string& given) {
             int32_t arg = int32_t(f.any());
             int32_t n = f.count();
             given = "argument " + std::to_string(arg) + " size " + std::to_string(n);
             std::vector<char> buf = textBufferFor(n);
             HRESULT hr = h.disasm->getArgString(arg, buf.data(), uint32_t(n));
             int32_t seg = 0;
             uint32_t value = 0;
             h.disasm->getArgValue(arg, &seg, &value);
             return hr;
         }},
        {"evaluator getLinkUnitIds", evaluator,
         [](const HandedOut& h, FuzzArgs& f, std::string& given) {
             int32_t n = f.count();
             if (n > 65537) n = 65537;
             given = "count " + std::to_string(n);
             std::vector<DbkLinkUnitId_t> ids(n > 0 ? size_t(n) : 1);
             int32_t avail = 0;
             return h.evaluator->getLinkUnitIds(ids.data(), n, &avail);
         }},
        {"evaluator getRootScopes", evaluator,
         [](const HandedOut& h, FuzzArgs& f, std::string& given) {
             int32_t n = f.count();
             if (n > 65537) n = 65537;
             given = "count " + std::to_string(n);
             std::vector<DbkScope> scopes(n > 0 ? size_t(n) : 1);
             int32_t avail = 0;
             return h.evaluator->getRootScopes(scopes.data(), n, &avail);
         }},
        {"evaluator isClassDerived", evaluator,
         [](const HandedOut& h, FuzzArgs& f, std::string& given) {
             std::string parent = f.text(), child = f.text();
             given = "texts of " + std::to_string(parent.size()) + " and " + std::to_string(child.size()) + " bytes";
             uint32_t derived = 0;
             return h.evaluator->isClassDerived(parent.data(), child.data(), &derived);
         }},
        {"evaluator evaluate", evaluator,
         [](const HandedOut& h, FuzzArgs& f, std::string& given) {
             std::string expr = f.text();
             int32_t resultSize = f.count(), typeSize = f.count();
             CodePos cp = f.codePos();
             // On the process's thread: the client's own library refuses (and reports) a thread
             // that is not one of its connection's before anything is sent.
             IDbkThread* on = h.thread;
             given = "expression of " + std::to_string(expr.size()) + " bytes, result size " +
                     std::to_string(resultSize) + ", type size " + std::to_string(typeSize);
             std::vector<char> result = textBufferFor(resultSize), type = textBufferFor(typeSize);
             int32_t canModify = 0, size = 0, rc = 0;
             DbkProcAddr_t addr{};
             return h.evaluator->evaluate(on, expr.data(), result.data(), uint32_t(resultSize), &canModify, 0, &cp,
                                          nullptr, &addr, &size, type.data(), uint32_t(typeSize), &rc);
         }},
        {"link unit getFileName", unit,
         [](const HandedOut& h, FuzzArgs& f, std::string& given) {
             int32_t index = int32_t(f.any());
             given = "index " + std::to_string(index);
             LPSTR name = nullptr;
             return h.unit->getFileName(index, &name);
         }},
        {"link unit getCompUnitEntries", unit,
         [](const HandedOut& h, FuzzArgs& f, std::string& given) {
             int32_t index = int32_t(f.any());
             given = "index " + std::to_string(index);
             IDbkCompUnitEntries* entries = nullptr;
             HRESULT hr = h.unit->getCompUnitEntries(index, &entries);
             if (SUCCEEDED(hr) && entries) entries->Release();
             return hr;
         }},
        {"link unit getCompUnitIndex", unit,
         [](const HandedOut& h, FuzzArgs& f, std::string& given) {
             DbkProcAddr_t a = f.address();
             given = describe(a);
             int32_t index = 0;
             return h.unit->getCompUnitIndex(&a, &index);
         }},
        {"link unit names", unit,
         [](const HandedOut& h, FuzzArgs& f, std::string& given) {
             std::string name = f.text();
             given = "name of " + std::to_string(name.size()) + " bytes";
             DbkProcAddr_t at{};
             HRESULT hr = h.unit->findEntryPointAddr(name.data(), &at);
             int32_t index = 0;
             h.unit->getFileIndex(name.data(), &index);
             return hr;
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

// The objects the process hands out: the thread `tid`, its disassembler, its first evaluator and
// the first link unit that evaluator or the process names.
HandedOut handedOut(IDbkProc* proc, DbkThreadId_t tid) {
    HandedOut h;
    if (proc->getThread(tid, &h.thread) != S_OK) h.thread = nullptr;
    if (proc->getDisasm(&h.disasm) != S_OK) h.disasm = nullptr;
    DbkEvalTy_t kinds[8] = {};
    int32_t nKinds = 0;
    if (proc->getEvaluatorIds(kinds, 8, &nKinds) == S_OK && nKinds > 0 &&
        proc->getEvaluator(kinds[0], &h.evaluator) != S_OK)
        h.evaluator = nullptr;
    DbkLinkUnitId_t units[8] = {};
    int32_t nUnits = 0;
    if (h.evaluator && h.evaluator->getLinkUnitIds(units, 8, &nUnits) == S_OK && nUnits > 0 &&
        proc->getLinkUnit(units[0], &h.unit) != S_OK)
        h.unit = nullptr;
    for (uint32_t id = 0; !h.unit && id < 16; ++id)
        if (proc->getLinkUnit(DbkLinkUnitId_t(id), &h.unit) != S_OK) h.unit = nullptr;
    return h;
}

void release(HandedOut& h) {
    if (h.thread) h.thread->Release();
    if (h.disasm) h.disasm->Release();
    if (h.evaluator) h.evaluator->Release();
    if (h.unit) h.unit->Release();
    h = HandedOut{};
}

std::string routeObjects(const HandedOut& h) {
    std::string named;
    for (auto [object, name] : {std::pair<void*, const char*>{h.thread, "thread"},
                                {h.disasm, "disassembler"},
                                {h.evaluator, "evaluator"},
                                {h.unit, "link unit"}})
        if (object) named += std::string(named.empty() ? "" : ", ") + name;
    return named.empty() ? "none" : named;
}

// Each entry of the process table in turn with fresh arguments, `calls` of them, on the process
// `pid` of a route, each followed by an entry of what the process handed out (`objects`, where the
// route has it): after each the session goes on, the process still answering its state and its id
// and the thread its id. `traces` tells what the chain traced when a call is not answered.
void fuzzProcess(IDbkProc* proc, DbkProcId_t pid, uint64_t imageBase, const HandedOut& objects, const char* route,
                 const std::function<std::string()>& traces) {
    const unsigned calls = settingOr("CHAIN_FUZZ_CALLS", ciCalls);
    const unsigned seed = settingOr("CHAIN_FUZZ_SEED", 186);
    FuzzArgs args(seed, imageBase);
    ChainBkPtClient bkPtClient;
    const auto& table = fuzzedCalls();
    std::vector<const FuzzedObjectCall*> objectTable;
    for (const FuzzedObjectCall& entry : fuzzedObjectCalls())
        if (entry.object(objects)) objectTable.push_back(&entry);
    DbkThreadId_t threadId = 0;
    if (objects.thread) ASSERT_EQ(objects.thread->dbkThreadId(&threadId), S_OK);
    std::vector<unsigned> answered(table.size()), objectAnswered(objectTable.size());
    // The normal calls that must be answered after each fuzzed one.
    auto goesOn = [&](const std::string& where) {
        DbkPState_t state = DbkPState_NONE;
        ASSERT_EQ(proc->procState(&state), S_OK) << "after " << where << "\n" << traces();
        ASSERT_NE(state, DbkPState_NONE) << "after " << where;
        DbkProcId_t id = 0;
        ASSERT_EQ(proc->dbkProcId(&id), S_OK) << "after " << where;
        ASSERT_EQ(id, pid) << "after " << where;
        if (!objects.thread) return;
        DbkThreadId_t tid = 0;
        ASSERT_EQ(objects.thread->dbkThreadId(&tid), S_OK) << "after " << where;
        ASSERT_EQ(tid, threadId) << "after " << where;
    };
    for (unsigned i = 0; i < calls; ++i) {
        const std::string of = ", call " + std::to_string(i) + " of seed " + std::to_string(seed) + ", " + route;
        if (i % 2 == 0 || objectTable.empty()) {
            const FuzzedCall& entry = table[(i / 2) % table.size()];
            std::string given;
            HRESULT hr = S_OK;
            try {
                hr = entry.call(proc, args, bkPtClient, given);
            } catch (...) {
                FAIL() << "an exception out of " << entry.method << " (" << given << ")" << of;
            }
            const std::string where = std::string(entry.method) + " (" + given + ")" + of;
            ASSERT_NE(uint32_t(hr), DBK_NOT_CONNECTED) << where << "\n" << traces();
            ++answered[(i / 2) % table.size()];
            ASSERT_NO_FATAL_FAILURE(goesOn(where));
        } else {
            const size_t e = (i / 2) % objectTable.size();
            std::string given;
            HRESULT hr = S_OK;
            try {
                hr = objectTable[e]->call(objects, args, given);
            } catch (...) {
                FAIL() << "an exception out of " << objectTable[e]->method << " (" << given << ")" << of;
            }
            const std::string where = std::string(objectTable[e]->method) + " (" + given + ")" + of;
            ASSERT_NE(uint32_t(hr), DBK_NOT_CONNECTED) << where << "\n" << traces();
            ++objectAnswered[e];
            ASSERT_NO_FATAL_FAILURE(goesOn(where));
        }
    }
    for (size_t e = 0; e < table.size(); ++e) EXPECT_GT(answered[e], 0u) << table[e].method;
    for (size_t e = 0; e < objectTable.size(); ++e) EXPECT_GT(objectAnswered[e], 0u) << objectTable[e]->method;
    std::printf("%u fuzzed calls over %zu entries of the %s and %zu of what it handed out (%s), seed %u, answered\n",
                calls, table.size(), route, objectTable.size(), routeObjects(objects).c_str(), seed);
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
    ASSERT_FALSE(procClient.threadIds.empty());
    HandedOut objects = handedOut(proc, procClient.threadIds.front());
    ASSERT_NE(objects.thread, nullptr);
    ASSERT_NO_FATAL_FAILURE(fuzzProcess(proc, pid, baseOf(proc), objects, "Win64 route", [&] { return traces(); }));
    release(objects);
    EXPECT_TRUE(SUCCEEDED(proc->terminate(FALSE)));
    EXPECT_TRUE(pumpUntil([&] { return procClient.gone > 0; })) << events();
}

// The native route: the root session's nested native kernel, its test build over the fake 32-bit
// debuggee, which loads the i686 program and, told so through the worker's environment, gives the
// events of its start up to its start address, where the process stops for the client: the
// entries that want a stopped process read their arguments.
class ChainFuzzNative : public ChainTest {
protected:
    ChainFuzzNative() {
        withSubKernel = false;
        SetEnvironmentVariableA("KVN_SUBKERNEL_RUNS_TO_ENTRY", "1");
    }
    ~ChainFuzzNative() override { SetEnvironmentVariableA("KVN_SUBKERNEL_RUNS_TO_ENTRY", nullptr); }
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
    ASSERT_TRUE(pumpUntil([&] { return procClient.firstStops > 0 && countEvents(stopEvent()) > 0; }))
        << events() << traces();
    auto* proc = dynamic_cast<LP_IDbkProc*>(conn->findProxy(proxyId));
    ASSERT_NE(proc, nullptr);
    // Stopped, the process hands out its memory: the image's header.
    DbkProcAddr_t base{};
    base.form = DAF_32;
    base.u.a32.off = uint32_t(baseOf(proc));
    char mz[2] = {};
    int32_t got = 0;
    ASSERT_EQ(proc->getMem(&base, 2, reinterpret_cast<uint8_t*>(mz), &got), S_OK) << traces();
    ASSERT_EQ(std::string(mz, 2), "MZ");
    ASSERT_FALSE(procClient.threadIds.empty());
    HandedOut objects = handedOut(proc, procClient.threadIds.front());
    ASSERT_NE(objects.thread, nullptr);
    ASSERT_NO_FATAL_FAILURE(fuzzProcess(proc, pid, baseOf(proc), objects, "native route", [&] { return traces(); }));
    release(objects);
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
    ASSERT_FALSE(managedClient.threadIds.empty());
    HandedOut objects = handedOut(proc, managedClient.threadIds.front());
    ASSERT_NE(objects.thread, nullptr);
    ASSERT_NO_FATAL_FAILURE(
        fuzzProcess(proc, pid, baseOf(proc), objects, "managed route", [&] { return traces() + "\n" + runtimeLog(); }));
    release(objects);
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
