// Test-only kernel classes over the object bases, a client that records its callbacks, and a
// log reader.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DbkOs.h"
#include "DbkTrace.h"
#include "DbkTraceReset.h"
#include "TestEnv.h"
#include "IDbk.h"
#include "IEvaluator.h"
#include "ILinkUnit.h"
#include "IOsProcInfo.h"
#include "IProc.h"
#include "IThread.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

// Provides test doubles for the session, process, thread, evaluator and client classes, so that a
// test can drive the object bases and look at what happened. A TestSession makes TestProc objects,
// and these make TestEvaluator objects on demand; the clients note selected notifications in
// public vectors. Fields such as mode, initOk, memAvail and frames are set beforehand to script an
// outcome. LogTest surrounds each test with a trace log of its own, which tests read back through
// a moving mark.
constexpr HRESULT NOT_CONNECTED = HRESULT(0xE000001Au);
// Written as unsigned and cast, because the value does not fit a positive signed 32-bit number;
// the set top bit is what makes an HRESULT a failure.
constexpr HRESULT INVALID_REQUEST = HRESULT(0xE0000009u);
constexpr HRESULT INVALID_GETOPT_ARG = HRESULT(0xE0000013u);
constexpr HRESULT EVAL_FAILED = HRESULT(0xE000000Bu);
constexpr HRESULT HOST_DISCONNECTED = HRESULT(0xE000001Bu);
constexpr HRESULT ALREADY_RUNNING = HRESULT(0xE0000003u);

// Every test gets a fresh log of all categories in a directory of its own.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int serial = 0;
        // The process id separates test programs running side by side and the serial separates the
        // tests within one, as in dbkbase_4711_2.
        dir = std::filesystem::temp_directory_path() /
              ("dbkbase_" + std::to_string(os_pid()) + "_" + std::to_string(++serial));
        std::filesystem::create_directories(dir);
        // The reset and both variables come before the first dbkOds, so that tracing starts out
        // with this test's settings.
        dbkTraceResetForTest();
        setEnv("DBK_DEBUG_OUTDIR", dir.string().c_str());
        setEnv("DBK_DEBUG", "all");
        dbkOds("test log start");
    }
    void TearDown() override {
        // The reset precedes the removal, since on Windows a log file that is still open could
        // keep the directory from being deleted.
        dbkTraceResetForTest();
        setEnv("DBK_DEBUG", nullptr);
        setEnv("DBK_DEBUG_OUTDIR", nullptr);
        // With an error code remove_all reports a failure without throwing, so a directory left
        // behind does not fail the test.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // The log so far.
    std::string log() const {
        // Joins the files in the order the directory lists them. The mark is an offset into this
        // text, so it is meaningful only while earlier text stays where it was.
        std::string all;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            // Binary mode keeps the bytes as they were written, without newline translation.
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            all += text.str();
        }
        return all;
    }
    // The log lines written since the last mark (the text after the line's "] " header).
    std::vector<std::string> linesSinceMark() {
        std::string all = log();
        // substr throws when the start lies past the end; the clamp turns a mark beyond a
        // shortened log into an empty result.
        std::string tail = all.substr(std::min(mark, all.size()));
        // Moving the mark makes each line appear in one call only; a second call with nothing
        // logged in between gives an empty list.
        mark = all.size();
        std::vector<std::string> out;
        std::stringstream ss(tail);
        std::string line;
        while (std::getline(ss, line)) {
            // Cuts after the first " ] ", which is three characters long: "a ] b ] c" becomes "b ]
            // c". A line without it is kept whole.
            auto p = line.find(" ] ");
            out.push_back(p == std::string::npos ? line : line.substr(p + 3));
        }
        return out;
    }
    // Skips everything logged so far, so that the next linesSinceMark starts with what the test
    // does from here.
    void setMark() { mark = log().size(); }
    static bool anyContains(const std::vector<std::string>& lines, const std::string& what) {
        for (const auto& l : lines)
            if (l.find(what) != std::string::npos) return true;
        return false;
    }
    std::filesystem::path dir;
    size_t mark = 0;
};

// A client of the session that records what it is told.
class TestClient : public IDbkSessionClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return ++refs; }
    // Counts only and never deletes, so the test owns the object and must keep it alive while
    // others hold it. The count starts at 1 for the test itself.
    ULONG DBK_CALL Release() override { return --refs; }
    HRESULT DBK_CALL apiComplete(DbkErrInfo* info) override {
        // The structure is copied so that it can be examined after the call; anything it may point
        // to is not duplicated.
        if (info) completions.push_back(*info);
        return S_OK;
    }
    HRESULT DBK_CALL evalDllHandle(DbkEvalTy_t, DbkHMODULE* h) override {
        // Without a library set by the test the caller's handle is left as it was, yet the call
        // still succeeds.
        if (h && evalDll) *h = evalDll;
        return S_OK;
    }
    HRESULT DBK_CALL procSpawn(IDbkProc*, IDbkProcClntOps**) override { return S_OK; }
    HRESULT DBK_CALL ntfyProcObjectDeleted(IDbkProc* p) override {
        // The pointer serves for comparison only, as the object it named may no longer exist.
        deleted.push_back(p);
        return S_OK;
    }
    HRESULT DBK_CALL ntfyHostDisconnected(DbkHostId_t) override { return S_OK; }
    HRESULT DBK_CALL getSubSessionAPI(SubSessionOps**, SubSessionCallbacks*) override { return S_OK; }
    HRESULT DBK_CALL eventsPending() override { return S_OK; }
    HRESULT DBK_CALL msgBox(LPCSTR title, LPCSTR message, LPCSTR query, uint32_t buttons,
                            DbkMsgBtn_t* answer) override {
        // Null texts count as empty, so a title "T" and a message "M" without a query are recorded
        // as "T|M|".
        boxes.push_back(std::string(title ? title : "") + "|" + (message ? message : "") + "|" + (query ? query : ""));
        // The caller's preset answer must be saved before YES overwrites it; answer therefore has
        // to be a valid, initialised pointer.
        presetAnswers.push_back(*answer);
        *answer = DbkMsgBtn_YES;
        return S_OK;
    }
    int refs = 1;
    // The evaluator library handed out, when a test sets one.
    DbkHMODULE evalDll = nullptr;
    std::vector<DbkErrInfo> completions;
    std::vector<IDbkProc*> deleted;
    std::vector<std::string> boxes;
    std::vector<DbkMsgBtn_t> presetAnswers;
};

// A process client that counts nothing but answers every notification.
class TestProcClient : public IDbkProcClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return ++refs; }
    ULONG DBK_CALL Release() override { return --refs; }
    HRESULT DBK_CALL ntfyNewEventLogData() override { return S_OK; }
    HRESULT DBK_CALL ntfyProcGone() override { return S_OK; }
    HRESULT DBK_CALL ntfyThreadGone(DbkThreadId_t id) override {
        threadsGone.push_back(id);
        return S_OK;
    }
    HRESULT DBK_CALL ntfyNewThread(DbkThreadId_t, IDbkThreadClntOps**) override { return S_OK; }
    HRESULT DBK_CALL stopOnFirstAddr(const DbkProcAddr_t*, IDbkThread*, DbkShouldStop_t*) override { return S_OK; }
    HRESULT DBK_CALL addrToString(const DbkProcAddr_t*, uint32_t, LPSTR, uint32_t, int32_t*) override { return S_OK; }
    HRESULT DBK_CALL ntfyEvaluatorDelta(DbkEvalTy_t ty, BOOL added, IDbkEvaluatorClntOps** out) override {
        evalDeltas.push_back({ty, added != 0});
        // The evaluator client is handed out for an added evaluator only, and without an AddRef
        // here. With evalOps unset the caller's pointer stays untouched.
        if (added && evalOps) *out = evalOps;
        return S_OK;
    }
    HRESULT DBK_CALL ntfyModulePreLoad(LPSTR, BOOL*, LPSTR*) override { return S_OK; }
    int refs = 1;
    std::vector<DbkThreadId_t> threadsGone;
    std::vector<std::pair<DbkEvalTy_t, bool>> evalDeltas;
    IDbkEvaluatorClntOps* evalOps = nullptr;
};

class TestEvalClient : public IDbkEvaluatorClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return ++refs; }
    ULONG DBK_CALL Release() override { return --refs; }
    // Records the unit and whether it came or went; the debug flag is not kept and no link unit
    // client is supplied.
    HRESULT DBK_CALL ntfyLinkUnitDelta(DbkLinkUnitId_t id, BOOL added, BOOL hasDbg, IDbkLinkUnitClntOps**) override {
        deltas.push_back({id, added != 0});
        return S_OK;
    }
    HRESULT DBK_CALL ntfyRootScopeDelta(BOOL) override { return S_OK; }
    int refs = 1;
    std::vector<std::pair<DbkLinkUnitId_t, bool>> deltas;
};

class TestEvaluator;

// The process calls a test process answers without doing anything, over any process base.
template <class ProcBase>
class InertProcCalls : public ProcBase {
public:
    using ProcBase::ProcBase;
    // This and the calls below report S_OK without writing their output parameters, so a caller
    // sees whatever it had put there.
    HRESULT DBK_CALL procOsInfo(uint32_t*, uint32_t*, DbkProcAddr_t*) override { return S_OK; }
    HRESULT DBK_CALL stop() override { return S_OK; }
    HRESULT DBK_CALL run() override { return S_OK; }
    HRESULT DBK_CALL runToFirstSource() override { return S_OK; }
    HRESULT DBK_CALL terminate(BOOL) override { return S_OK; }
    HRESULT DBK_CALL reStart(LPSTR) override { return S_OK; }
    HRESULT DBK_CALL detach() override { return S_OK; }
    HRESULT DBK_CALL getMem(const DbkProcAddr_t*, int32_t, uint8_t*, int32_t*) override { return S_OK; }
    HRESULT DBK_CALL setMem(const DbkProcAddr_t*, int32_t, uint8_t*, int32_t*) override { return S_OK; }
    HRESULT DBK_CALL getLinkName(const DbkProcAddr_t*, LPSTR, int32_t, BOOL*) override { return S_OK; }
    HRESULT DBK_CALL disasmAt(const DbkProcAddr_t*, int32_t*, uint32_t*, LPSTR, int32_t, BOOL) override { return S_OK; }
    HRESULT DBK_CALL newSrcBkPt(IDbkSrcBkPtClntOps*, BOOL, IDbkSrcBkPt**) override { return S_OK; }
    HRESULT DBK_CALL setXEvBkPt(IDbkBkPtClntOps*, IDbkXEvBkPt**) override { return S_OK; }
    HRESULT DBK_CALL setOrbEvBkPt(IDbkBkPtClntOps*, IDbkOrbEvBkPt**) override { return S_OK; }
    HRESULT DBK_CALL getNextEvent(DbkLogEvent*, BOOL*) override { return S_OK; }
    HRESULT DBK_CALL clearPendingLogEvents() override { return S_OK; }
    HRESULT DBK_CALL addrOfEnclosingProcedure(const DbkProcAddr_t*, DbkProcAddr_t*) override { return S_OK; }
};

// A process whose platform operations do nothing; evaluators are made on demand.
class TestProc : public InertProcCalls<IProc> {
public:
    TestProc(IDbk* s, DbkProcId_t id, IDbkProcClntOps* ops) : InertProcCalls(s, id, ops) {}
    uint32_t osProcId() override { return 77; }
    IEvaluator* loadEvaluator(DbkEvalTy_t ty) override;
    // Simulates a short read: with memAvail at 4, asking for 10 bytes fills four and returns 4,
    // and asking for 2 returns 2. A negative amount is returned as it is, but must not reach
    // memset, where it would become a huge size.
    int32_t getMemInternal(uint32_t, void* buf, int32_t count) override {
        int32_t n = count < memAvail ? count : memAvail;
        std::memset(buf, 0xAB, size_t(n > 0 ? n : 0));
        return n;
    }
    // Claims that all bytes were written but stores nothing, so a later read does not show them.
    int32_t setMemInternal(uint32_t, const void*, int32_t count) override { return count; }
    IThread* findThreadByOsId(uint32_t) override { return nullptr; }
    std::vector<DbkEvalTy_t> loaded;
    int32_t memAvail = 4;
};

// An evaluator with link units made on request and a scripted stack.
class TestEvaluator : public IEvaluator, public StackSource {
public:
    struct Frame {
        uint32_t frameAddr;
        std::string hdr;
        CodePos retPos;
    };
    TestEvaluator(IProc* p, DbkEvalTy_t ty) : IEvaluator(p, ty) {}
    bool init() override { return initOk; }
    void handleNewExeFile(void*) override {}
    void handleProcGone(bool abort) override { goneCalls.push_back(abort); }
    void setOpt(const EvaluatorOption& o) override { optsSeen.push_back(o.kind); }
    int32_t getCallCount(IThread&) override { return int32_t(frames.size()); }
    uint64_t getCallHeader(IThread&, uint32_t index, char* hdr, int32_t size) override {
        // Frames count from 1. Index 0 wraps to a huge position, so at throws instead of reading
        // outside the vector.
        const Frame& f = frames.at(index - 1);
        // strncpy leaves the text unterminated when it fills the buffer, hence the zero after it;
        // size must be at least 1. A 20-character header in a 16-byte buffer keeps its first 15.
        std::strncpy(hdr, f.hdr.c_str(), size_t(size));
        hdr[size - 1] = '\0';
        return f.frameAddr;
    }
    CodePos getCallPos(IThread&, uint32_t index, CodePos* fs, CodePos* fe, int32_t* frameNo,
                       DbkProcAddr_t* ra) override {
        const Frame& f = frames.at(index - 1);
        // The values follow from the index, and the second field tells start from end, so a test
        // can see which frame and which output it received.
        if (fs) *fs = CodePos{index, 0, 0};
        if (fe) *fe = CodePos{index, 1, 0};
        if (frameNo) *frameNo = int32_t(index);
        if (ra) {
            std::memset(ra, 0, sizeof *ra);
            ra->form = DAF_32;
            // One above the frame address, so the two cannot be mistaken for each other: a frame
            // at 0x1000 returns to 0x1001.
            ra->u.a32.off = f.frameAddr + 1;
        }
        return f.retPos;
    }
    const char* identString() override { return name.c_str(); }
    bool initOk = true;
    std::vector<bool> goneCalls;
    std::vector<EvaluatorOptionKind_t> optsSeen;
    std::vector<Frame> frames;
    std::string name = "test";
};

inline IEvaluator* TestProc::loadEvaluator(DbkEvalTy_t ty) {
    // Noted before the lookup, so loaded lists every request, including those answered by an
    // evaluator that already exists.
    loaded.push_back(ty);
    if (IEvaluator* e = findEvaluator(ty)) return e;
    auto* e = new TestEvaluator(this, ty);
    // When the process does not accept the new evaluator, Release gives up the reference held
    // since its creation, and the caller gets null.
    if (!addEvaluator(e)) {
        e->Release();
        return nullptr;
    }
    return e;
}

class TestLinkUnit : public ILinkUnit {
public:
    // The unit keeps its own copy of the path, so the pointer from imagePath holds as long as the
    // unit lives and path is not changed.
    TestLinkUnit(IEvaluator* e, std::string p, bool dbg) : ILinkUnit(e, nullptr, dbg), path(std::move(p)) {}
    HRESULT DBK_CALL entryPoint(DbkProcAddr_t*) override { return S_OK; }
    HRESULT DBK_CALL baseAddress(DbkProcAddr_t*) override { return S_OK; }
    const char* imageModuleName() override { return "mod"; }
    const char* imagePath() override { return path.c_str(); }
    std::string path;
};

class TestThread : public IThread {
public:
    TestThread(IDbk* s, IProc* p, DbkThreadId_t id, uint32_t osTid)
        : IThread(DbkThreadTy_NATIVE, s, p, id, osTid, nullptr) {}
    HRESULT DBK_CALL threadType(DbkThreadTy_t*) override { return S_OK; }
    // Declaring this overload hides the base's threadState without arguments; the
    // using-declaration at the end of the class makes it visible again.
    HRESULT DBK_CALL threadState(DbkTState_t*) override { return S_OK; }
    HRESULT DBK_CALL faultString(LPSTR*) override { return S_OK; }
    HRESULT DBK_CALL threadOsInfo(DbkThreadOsInfo*) override { return S_OK; }
    HRESULT DBK_CALL run() override { return S_OK; }
    HRESULT DBK_CALL stop() override { return S_OK; }
    HRESULT DBK_CALL stmtStep(BOOL) override { return S_OK; }
    HRESULT DBK_CALL stmtStepOver(BOOL) override { return S_OK; }
    HRESULT DBK_CALL instrStep() override { return S_OK; }
    HRESULT DBK_CALL instrStepOver() override { return S_OK; }
    HRESULT DBK_CALL returnFromFunction() override { return S_OK; }
    HRESULT DBK_CALL getEvaluator(IDbkEvaluator**) override { return S_OK; }
    HRESULT DBK_CALL setEvaluator(IDbkEvaluator*) override { return S_OK; }
    HRESULT DBK_CALL evaluate(LPSTR, LPSTR, uint32_t, int32_t*, int32_t, CodePos, LPSTR, DbkProcAddr_t*, int32_t*,
                              LPSTR, uint32_t, int32_t*) override {
        return S_OK;
    }
    HRESULT DBK_CALL modify(LPSTR, LPSTR, uint32_t, int32_t*) override { return S_OK; }
    HRESULT DBK_CALL evalCondition(LPSTR, LPSTR, uint32_t, int32_t*) override { return S_OK; }
    HRESULT DBK_CALL getInterpThread(IDbkThread**) override { return S_OK; }
    HRESULT DBK_CALL getInterpHostThread(IDbkThread**) override { return S_OK; }
    IDbkTContext* iGetContext() override { return nullptr; }
    using IThread::threadState;
};

// A session whose processes are TestProcs; mkProc can be told to fail or to throw.
class TestSession : public IDbk {
public:
    enum class MkMode { ok, error, throws, assertFails };
    DbkRetVal internalStart(IDbkSessionClntOps* cb, DbkEventSync_t, int64_t*) override {
        ++internalStarts;
        // The reference is taken before the client is stored in callBacks, so the session holds
        // one of its own.
        cb->AddRef();
        callBacks = cb;
        return DbkRetVal();
    }
    HRESULT DBK_CALL waitForNextCallback(uint32_t, BOOL*) override { return S_OK; }
    DbkRetVal internalProcessEvents() override {
        ++eventPumps;
        return DbkRetVal();
    }
    ProcIter* getProcIter(DbkDebugAs_t) override;
    DbkRetVal mkProc(DbkProcId_t* dbkPid, DbkHostId_t, IProc** proc, IDbkProcClntOps* cb, LPSTR, LPSTR, DbkEnvBlock*,
                     LPSTR, LPSTR, LPSTR, DbkDebugAs_t) override {
        return make(dbkPid, proc, cb);
    }
    DbkRetVal mkProc(DbkHostId_t, IProc** proc, IDbkProcClntOps* cb, LPSTR, uint32_t, DbkDebugAs_t,
                     DbkProcId_t* dbkPid) override {
        return make(dbkPid, proc, cb);
    }
    DbkRetVal make(DbkProcId_t* dbkPid, IProc** proc, IDbkProcClntOps* cb) {
        ++mkProcCalls;
        // Both failing modes leave before an id is drawn or proc is written, so the caller's
        // pointer stays as it was; only the call counter has moved.
        if (mode == MkMode::throws) throw std::runtime_error("mkProc failed");
        // A string literal is never null, so its negation is false and the assertion fails with
        // the text in its expression.
        if (mode == MkMode::assertFails) dbkAssert(!"mkProc assertion");
        DbkProcId_t id = newDbkProcId();
        *proc = new TestProc(this, id, cb);
        if (dbkPid) *dbkPid = id;
        // In error mode the process has already been made and handed out, so the caller meets a
        // failure together with a process pointer.
        return mode == MkMode::ok ? DbkRetVal() : DbkRetVal(DbkErr_PROC_CREATE_ERROR, false);
    }
    // The cast is unchecked: it holds only for processes that are TestProcs or derived from it,
    // which a SessionOf with another kind of class does not give.
    TestProc* proc(DbkProcId_t id) { return static_cast<TestProc*>(getProc(id)); }
    int internalStarts = 0;
    int eventPumps = 0;
    int mkProcCalls = 0;
    MkMode mode = MkMode::ok;
    std::vector<std::pair<std::string, uint32_t>> osProcs;
};

// A session whose created processes are of another test class P, made as P(session, id, callbacks).
template <class P>
class SessionOf : public TestSession {
public:
    // Replaces only this overload and consults neither mode nor mkProcCalls. The other mkProc
    // still goes through make and yields a TestProc.
    DbkRetVal mkProc(DbkProcId_t* dbkPid, DbkHostId_t, IProc** proc, IDbkProcClntOps* cb, LPSTR, LPSTR, DbkEnvBlock*,
                     LPSTR, LPSTR, LPSTR, DbkDebugAs_t) override {
        DbkProcId_t id = newDbkProcId();
        *proc = new P(this, id, cb);
        if (dbkPid) *dbkPid = id;
        return DbkRetVal();
    }
};

// Walks its own list of name and process id pairs once, in order. At the end next returns null and
// leaves both outputs unwritten; before that, both pointers must be valid. A returned name belongs
// to the iterator and goes with it.
class VectorProcIter : public ProcIter {
public:
    explicit VectorProcIter(std::vector<std::pair<std::string, uint32_t>> v) : procs(std::move(v)) {}
    const char* next(uint32_t* pid, DbkProcTy_t* ty) override {
        if (pos >= procs.size()) return nullptr;
        *pid = procs[pos].second;
        *ty = DbkProcTy_WIN32_MANAGED;
        return procs[pos++].first.c_str();
    }
    std::vector<std::pair<std::string, uint32_t>> procs;
    size_t pos = 0;
};

// Each call makes a new iterator over a copy of osProcs, so later changes to the list do not
// disturb a walk in progress. Deleting it is left to the caller.
inline ProcIter* TestSession::getProcIter(DbkDebugAs_t) { return new VectorProcIter(osProcs); }
