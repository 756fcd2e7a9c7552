// The process stub's requests: state, threads, memory, source lines, symbols, options,
// evaluators, link units, breakpoint creation and the event log. A stub whose create or attach
// failed has no process and answers each request as invalid, with its out values zero.
#include <cstring>
#include <vector>
#include <memory>

#include "DbkTrace.h"
#include "StubClasses.h"

namespace {

enum ProcCode : uint32_t {
    addrOfEnclosingProcedureCode = 131,
    clearPendingLogEventsCode,
    convertAddrCode,
    dbkHostIdCode,
    dbkProcIdCode,
    delAllBkPtsCode,
    delBkPtCode,
    detachCode,
    disasmAtCode,
    findLineCodesCode,
    findSourceLineCode,
    getDisasmCode,
    getEvaluatorCode,
    getEvaluatorIdsCode,
    getLinkNameCode,
    getLinkUnitCode,
    getMemCode,
    getNearestSymNameCode,
    getNextEventCode,
    getOptCode,
    getSrcLinesCode,
    getThreadCode,
    getThreadIdsCode,
    isEvaluatorBusyCode,
    newAddrBkPtCode,
    newSrcBkPtCode,
    procOsInfoCode,
    procStateCode,
    procTypeCode,
    reStartCode,
    reloadLinkUnitCode,
    runCode,
    runToFirstSourceCode,
    setHLEvBkPtCode,
    setClntOpsCode,
    setMemCode,
    setOptCode,
    setOrbEvBkPtCode,
    setXEvBkPtCode,
    stopCode,
    terminateCode,
};
static_assert(terminateCode == 171);

constexpr uint32_t logEventSize = 2064;
static_assert(sizeof(DbkLogEvent) == logEventSize);

#define PROC_TRACE(op)      \
    DBK_ENTRY_TRACE(scope); \
    if (dbkDebugEnabled) scope.trace("RS_IDbkProc::invoke_" #op)

}  // namespace

bool RS_IDbkProc::serve(uint32_t code) {
    switch (code) {
        case addrOfEnclosingProcedureCode: invoke_addrOfEnclosingProcedure(); return true;
        case clearPendingLogEventsCode: invoke_clearPendingLogEvents(); return true;
        case convertAddrCode: invoke_convertAddr(); return true;
        case dbkHostIdCode: invoke_dbkHostId(); return true;
        case dbkProcIdCode: invoke_dbkProcId(); return true;
        case delAllBkPtsCode: invoke_delAllBkPts(); return true;
        case delBkPtCode: invoke_delBkPt(); return true;
        case detachCode: invoke_detach(); return true;
        case disasmAtCode: invoke_disasmAt(); return true;
        case findLineCodesCode: invoke_findLineCodes(); return true;
        case findSourceLineCode: invoke_findSourceLine(); return true;
        case getDisasmCode: invoke_getDisasm(); return true;
        case getEvaluatorCode: invoke_getEvaluator(); return true;
        case getEvaluatorIdsCode: invoke_getEvaluatorIds(); return true;
        case getLinkNameCode: invoke_getLinkName(); return true;
        case getLinkUnitCode: invoke_getLinkUnit(); return true;
        case getMemCode: invoke_getMem(); return true;
        case getNearestSymNameCode: invoke_getNearestSymName(); return true;
        case getNextEventCode: invoke_getNextEvent(); return true;
        case getOptCode: invoke_getOpt(); return true;
        case getSrcLinesCode: invoke_getSrcLines(); return true;
        case getThreadCode: invoke_getThread(); return true;
        case getThreadIdsCode: invoke_getThreadIds(); return true;
        case isEvaluatorBusyCode: invoke_isEvaluatorBusy(); return true;
        case newAddrBkPtCode: invoke_newAddrBkPt(); return true;
        case newSrcBkPtCode: invoke_newSrcBkPt(); return true;
        case procOsInfoCode: invoke_procOsInfo(); return true;
        case procStateCode: invoke_procState(); return true;
        case procTypeCode: invoke_procType(); return true;
        case reStartCode: invoke_reStart(); return true;
        case reloadLinkUnitCode: invoke_reloadLinkUnit(); return true;
        case runCode: invoke_run(); return true;
        case runToFirstSourceCode: invoke_runToFirstSource(); return true;
        case setHLEvBkPtCode: invoke_setHLEvBkPt(); return true;
        case setMemCode: invoke_setMem(); return true;
        case setOptCode: invoke_setOpt(); return true;
        case setOrbEvBkPtCode: invoke_setOrbEvBkPt(); return true;
        case setXEvBkPtCode: invoke_setXEvBkPt(); return true;
        case stopCode: invoke_stop(); return true;
        case terminateCode: invoke_terminate(); return true;
        default: return false;  // setClntOps is not carried: the client's callbacks stay with this stub
    }
}

void RS_IDbkProc::invokePlain(HRESULT (DBK_CALL IDbkProc::*op)()) {
    endRequest();
    reply(apiPtr ? (apiPtr->*op)() : noApi);
}

void RS_IDbkProc::invoke_addrOfEnclosingProcedure() {
    PROC_TRACE(addrOfEnclosingProcedure);
    DbkProcAddr_t addr{}, start{};
    readBytes(&addr, 16);
    endRequest();
    reply(apiPtr ? apiPtr->addrOfEnclosingProcedure(&addr, &start) : noApi);
    writeBytes(&start, 16);
}

void RS_IDbkProc::invoke_clearPendingLogEvents() {
    PROC_TRACE(clearPendingLogEvents);
    invokePlain(&IDbkProc::clearPendingLogEvents);
}

void RS_IDbkProc::invoke_convertAddr() {
    PROC_TRACE(convertAddr);
    DbkProcAddr_t in{}, out{};
    readBytes(&in, 16);
    endRequest();
    reply(apiPtr ? apiPtr->convertAddr(&in, &out) : noApi);
    writeBytes(&out, 16);
}

void RS_IDbkProc::invoke_dbkHostId() {
    PROC_TRACE(dbkHostId);
    endRequest();
    DbkHostId_t host = 0;
    reply(apiPtr ? apiPtr->dbkHostId(&host) : noApi);
    writeU32(uint32_t(host));
}

void RS_IDbkProc::invoke_dbkProcId() {
    PROC_TRACE(dbkProcId);
    endRequest();
    DbkProcId_t id = 0;
    reply(apiPtr ? apiPtr->dbkProcId(&id) : noApi);
    writeU32(id);
}

void RS_IDbkProc::invoke_delAllBkPts() {
    PROC_TRACE(delAllBkPts);
    invokePlain(&IDbkProc::delAllBkPts);
}

IDbkBkPt* RS_IDbkProc::bkPtNamed(uint32_t id) {
    // The client names the breakpoint by its proxy's id, which the breakpoint's stub holds as
    // the target of its callbacks.
    for (auto& [srvId, obj] : srv->objIdMap) {
        if (obj->callbackId != id) continue;
        if (auto* b = dynamic_cast<RS_IDbkAddrBkPt*>(obj)) return b->apiPtr;
        if (auto* b = dynamic_cast<RS_IDbkSrcBkPt*>(obj)) return b->apiPtr;
        if (auto* b = dynamic_cast<RS_IDbkHLEvBkPt*>(obj)) return b->apiPtr;
        if (auto* b = dynamic_cast<RS_IDbkOrbEvBkPt*>(obj)) return b->apiPtr;
        if (auto* b = dynamic_cast<RS_IDbkXEvBkPt*>(obj)) return b->apiPtr;
    }
    return nullptr;
}

namespace {

// The stub obj of a kind serving the kernel breakpoint bp serves it no longer: a request on it
// answers noApi, and a kernel object made later at the breakpoint's address gets a stub of its own
// instead of this one's id.
template <class Stub>
bool forgetBkPt(RDbgSrv* srv, RS_Base* obj, IDbkBkPt* bp) {
    auto* b = dynamic_cast<Stub*>(obj);
    if (!b || !b->apiPtr || static_cast<IDbkBkPt*>(b->apiPtr) != bp) return false;
    srv->apiMap.erase(b->api());
    b->apiPtr = nullptr;
    return true;
}

}  // namespace

void RS_IDbkProc::invoke_delBkPt() {
    PROC_TRACE(delBkPt);
    uint32_t id = readU32();
    endRequest();
    IDbkBkPt* bp = bkPtNamed(id);
    const HRESULT hr = apiPtr ? apiPtr->delBkPt(bp) : noApi;
    if (SUCCEEDED(hr) && bp) {
        for (auto& [srvId, obj] : srv->objIdMap) {
            if (obj->callbackId != id) continue;
            if (forgetBkPt<RS_IDbkAddrBkPt>(srv, obj, bp) || forgetBkPt<RS_IDbkSrcBkPt>(srv, obj, bp) ||
                forgetBkPt<RS_IDbkHLEvBkPt>(srv, obj, bp) || forgetBkPt<RS_IDbkOrbEvBkPt>(srv, obj, bp) ||
                forgetBkPt<RS_IDbkXEvBkPt>(srv, obj, bp))
                break;
        }
    }
    reply(hr);
}

void RS_IDbkProc::invoke_detach() {
    PROC_TRACE(detach);
    invokePlain(&IDbkProc::detach);
}

void RS_IDbkProc::invoke_disasmAt() {
    PROC_TRACE(disasmAt);
    DbkProcAddr_t addr{};
    readBytes(&addr, 16);
    uint32_t size = readBounded(maxResultBytes, "disassembly buffer size");
    uint32_t useSyms = readU32();
    endRequest();
    auto buf = resultBuffer(size);
    int32_t instrSize = 0;
    uint32_t instrType = 0;
    reply(apiPtr ? apiPtr->disasmAt(&addr, &instrSize, &instrType, buf.get(), int32_t(size), BOOL(useSyms)) : noApi);
    writeU32(uint32_t(instrSize));
    writeU32(instrType);
    writeResultText(buf.get(), size);
}

void RS_IDbkProc::invoke_findLineCodes() {
    PROC_TRACE(findLineCodes);
    CodePos pos{};
    readBytes(&pos, 12);
    uint32_t max = readBounded(maxArrayElems, "line code maximum");
    endRequest();
    std::unique_ptr<DbkProcAddr_t[]> addrs(new DbkProcAddr_t[max + 1]());
    int32_t n = 0;
    reply(apiPtr ? apiPtr->findLineCodes(pos, addrs.get(), int32_t(max), &n) : noApi);
    writeU32(uint32_t(n));
    writeBytes(addrs.get(), 16 * max);
}

void RS_IDbkProc::invoke_findSourceLine() {
    PROC_TRACE(findSourceLine);
    DbkProcAddr_t addr{}, lineStart{};
    readBytes(&addr, 16);
    endRequest();
    int32_t lineSize = 0;
    CodePos pos{};
    reply(apiPtr ? apiPtr->findSourceLine(&addr, &lineStart, &lineSize, &pos) : noApi);
    writeBytes(&lineStart, 16);
    writeU32(uint32_t(lineSize));
    writeBytes(&pos, 12);
}

void RS_IDbkProc::invoke_getDisasm() {
    PROC_TRACE(getDisasm);
    endRequest();
    IDbkDisasm* disasm = nullptr;
    reply(apiPtr ? apiPtr->getDisasm(&disasm) : noApi);
    writeU32(idOf(disasm, &RDbgSrvObjFactory::make_RS_IDbkDisasm, "RS_IDbkDisasm"));
}

void RS_IDbkProc::invoke_getEvaluator() {
    PROC_TRACE(getEvaluator);
    uint32_t kind = readU32();
    endRequest();
    IDbkEvaluator* evaluator = nullptr;
    reply(apiPtr ? apiPtr->getEvaluator(DbkEvalTy_t(kind), &evaluator) : noApi);
    writeU32(idOf(evaluator, &RDbgSrvObjFactory::make_RS_IDbkEvaluator, "RS_IDbkEvaluator"));
}

void RS_IDbkProc::invoke_getEvaluatorIds() {
    PROC_TRACE(getEvaluatorIds);
    uint32_t max = 0;
    if (!readSize(maxArrayElems, "evaluator maximum", max)) {
        endRequest();
        reply(negativeSize);
        writeU32(0);
        return;
    }
    endRequest();
    std::unique_ptr<DbkEvalTy_t[]> kinds(new DbkEvalTy_t[max + 1]());
    int32_t n = 0;
    reply(apiPtr ? apiPtr->getEvaluatorIds(kinds.get(), int32_t(max), &n) : noApi);
    writeU32(uint32_t(n));
    for (uint32_t i = 0; i < max; ++i) writeU32(uint32_t(kinds[i]));
}

void RS_IDbkProc::invoke_getLinkName() {
    PROC_TRACE(getLinkName);
    DbkProcAddr_t addr{};
    readBytes(&addr, 16);
    uint32_t size = 0;
    if (!readSize(maxResultBytes, "link name buffer size", size)) {
        endRequest();
        reply(negativeSize);
        writeU32(0);
        writeString("");
        return;
    }
    endRequest();
    auto buf = resultBuffer(size);
    BOOL found = FALSE;
    reply(apiPtr ? apiPtr->getLinkName(&addr, buf.get(), int32_t(size), &found) : noApi);
    writeU32(uint32_t(found));
    writeResultText(buf.get(), size);
}

void RS_IDbkProc::invoke_getLinkUnit() {
    PROC_TRACE(getLinkUnit);
    uint32_t id = readU32();
    endRequest();
    IDbkLinkUnit* unit = nullptr;
    reply(apiPtr ? apiPtr->getLinkUnit(DbkLinkUnitId_t(id), &unit) : noApi);
    writeU32(idOf(unit, &RDbgSrvObjFactory::make_RS_IDbkLinkUnit, "RS_IDbkLinkUnit"));
}

void RS_IDbkProc::invoke_getMem() {
    PROC_TRACE(getMem);
    DbkProcAddr_t addr{};
    readBytes(&addr, 16);
    uint32_t count = 0;
    if (!readSize(maxResultBytes, "memory count", count)) {
        endRequest();
        reply(negativeSize);
        writeU32(0);
        return;
    }
    endRequest();
    auto buf = resultBuffer(count);
    int32_t nRead = 0;
    reply(apiPtr ? apiPtr->getMem(&addr, int32_t(count), reinterpret_cast<uint8_t*>(buf.get()), &nRead) : noApi);
    writeU32(uint32_t(nRead));
    writeBytes(buf.get(), count);
}

void RS_IDbkProc::invoke_getNearestSymName() {
    PROC_TRACE(getNearestSymName);
    DbkProcAddr_t addr{};
    readBytes(&addr, 16);
    uint32_t size = 0;
    if (!readSize(maxResultBytes, "symbol buffer size", size)) {
        endRequest();
        reply(negativeSize);
        writeU32(0);
        writeString("");
        return;
    }
    endRequest();
    auto buf = resultBuffer(size);
    int32_t value = 0;
    reply(apiPtr ? apiPtr->getNearestSymName(&addr, buf.get(), int32_t(size), &value) : noApi);
    writeU32(uint32_t(value));
    writeResultText(buf.get(), size);
}

void RS_IDbkProc::invoke_getNextEvent() {
    PROC_TRACE(getNextEvent);
    endRequest();
    DbkLogEvent ev;
    std::memset(&ev, 0, sizeof ev);
    ev.structSize = logEventSize;
    BOOL more = FALSE;
    reply(apiPtr ? apiPtr->getNextEvent(&ev, &more) : noApi);
    if (!stream().streamOut_LogEvent(&ev)) srv->connectionLost("reply event");
    writeU32(uint32_t(more));
}

void RS_IDbkProc::invoke_getOpt() {
    PROC_TRACE(getOpt);
    DbkOption opt;
    std::memset(&opt, 0, sizeof opt);
    readOption(opt);
    endRequest();
    reply(apiPtr ? apiPtr->getOpt(&opt) : noApi);
    writeOption(opt);
}

void RS_IDbkProc::invoke_getSrcLines() {
    PROC_TRACE(getSrcLines);
    CodePos pos{};
    readBytes(&pos, 12);
    endRequest();
    IDbkSrcLines* lines = nullptr;
    reply(apiPtr ? apiPtr->getSrcLines(pos, &lines) : noApi);
    writeU32(idOf(lines, &RDbgSrvObjFactory::make_RS_IDbkSrcLines, "RS_IDbkSrcLines"));
}

void RS_IDbkProc::invoke_getThread() {
    PROC_TRACE(getThread);
    uint32_t id = readU32();
    endRequest();
    IDbkThread* thread = nullptr;
    reply(apiPtr ? apiPtr->getThread(DbkThreadId_t(id), &thread) : noApi);
    writeU32(idOf(thread, &RDbgSrvObjFactory::make_RS_IDbkThread, "RS_IDbkThread"));
}

void RS_IDbkProc::invoke_getThreadIds() {
    PROC_TRACE(getThreadIds);
    uint32_t max = 0;
    if (!readSize(maxArrayElems, "thread maximum", max)) {
        endRequest();
        reply(negativeSize);
        writeU32(0);
        return;
    }
    endRequest();
    std::unique_ptr<DbkThreadId_t[]> ids(new DbkThreadId_t[max + 1]());
    int32_t n = 0;
    reply(apiPtr ? apiPtr->getThreadIds(ids.get(), int32_t(max), &n) : noApi);
    writeU32(uint32_t(n));
    for (uint32_t i = 0; i < max; ++i) writeU32(uint32_t(ids[i]));
}

void RS_IDbkProc::invoke_isEvaluatorBusy() {
    PROC_TRACE(isEvaluatorBusy);
    endRequest();
    BOOL busy = FALSE;
    reply(apiPtr ? apiPtr->isEvaluatorBusy(&busy) : noApi);
    writeU32(uint32_t(busy));
}

// The breakpoint creators: the stub is made before anything is read and takes the client's
// callback id, so that the kernel's calls on the new breakpoint reach the client through it;
// its id goes back whatever the kernel answered.
void RS_IDbkProc::invoke_newAddrBkPt() {
    PROC_TRACE(newAddrBkPt);
    RS_IDbkAddrBkPt* bkPt = rdbgSrvObjFactory().make_RS_IDbkAddrBkPt(srv, 0, "RS_IDbkAddrBkPt");
    bkPt->callbackId = readU32();
    DbkProcAddr_t addr{};
    readBytes(&addr, 16);
    uint32_t len = readU32();
    uint32_t access = readU32();
    endRequest();
    IDbkAddrBkPt* made = nullptr;
    reply(apiPtr ? apiPtr->newAddrBkPt(bkPt->clntOps(), &addr, int32_t(len), DbkMemAcc_t(access), &made) : noApi);
    bkPt->apiPtr = made;
    writeU32(bkPt->srvId);
}

void RS_IDbkProc::invoke_newSrcBkPt() {
    PROC_TRACE(newSrcBkPt);
    RS_IDbkSrcBkPt* bkPt = rdbgSrvObjFactory().make_RS_IDbkSrcBkPt(srv, 0, "RS_IDbkSrcBkPt");
    bkPt->callbackId = readU32();
    uint32_t createDisabled = readU32();
    endRequest();
    IDbkSrcBkPt* made = nullptr;
    reply(apiPtr ? apiPtr->newSrcBkPt(bkPt->clntOps(), BOOL(createDisabled), &made) : noApi);
    bkPt->apiPtr = made;
    writeU32(bkPt->srvId);
}

void RS_IDbkProc::invoke_setHLEvBkPt() {
    PROC_TRACE(setHLEvBkPt);
    RS_IDbkHLEvBkPt* bkPt = rdbgSrvObjFactory().make_RS_IDbkHLEvBkPt(srv, 0, "RS_IDbkHLEvBkPt");
    bkPt->callbackId = readU32();
    endRequest();
    IDbkHLEvBkPt* made = nullptr;
    reply(apiPtr ? apiPtr->setHLEvBkPt(bkPt->clntOps(), &made) : noApi);
    bkPt->apiPtr = made;
    writeU32(bkPt->srvId);
}

void RS_IDbkProc::invoke_setOrbEvBkPt() {
    PROC_TRACE(setOrbEvBkPt);
    RS_IDbkOrbEvBkPt* bkPt = rdbgSrvObjFactory().make_RS_IDbkOrbEvBkPt(srv, 0, "RS_IDbkOrbEvBkPt");
    bkPt->callbackId = readU32();
    endRequest();
    IDbkOrbEvBkPt* made = nullptr;
    reply(apiPtr ? apiPtr->setOrbEvBkPt(bkPt->clntOps(), &made) : noApi);
    bkPt->apiPtr = made;
    writeU32(bkPt->srvId);
}

void RS_IDbkProc::invoke_setXEvBkPt() {
    PROC_TRACE(setXEvBkPt);
    RS_IDbkXEvBkPt* bkPt = rdbgSrvObjFactory().make_RS_IDbkXEvBkPt(srv, 0, "RS_IDbkXEvBkPt");
    bkPt->callbackId = readU32();
    endRequest();
    IDbkXEvBkPt* made = nullptr;
    reply(apiPtr ? apiPtr->setXEvBkPt(bkPt->clntOps(), &made) : noApi);
    bkPt->apiPtr = made;
    writeU32(bkPt->srvId);
}

void RS_IDbkProc::invoke_procOsInfo() {
    PROC_TRACE(procOsInfo);
    endRequest();
    uint32_t handle = 0, osPid = 0;
    DbkProcAddr_t base{};
    reply(apiPtr ? apiPtr->procOsInfo(&handle, &osPid, &base) : noApi);
    writeU32(handle);
    writeU32(osPid);
    writeBytes(&base, 16);
}

void RS_IDbkProc::invoke_procState() {
    PROC_TRACE(procState);
    endRequest();
    DbkPState_t state{};
    reply(apiPtr ? apiPtr->procState(&state) : noApi);
    writeU32(uint32_t(state));
}

void RS_IDbkProc::invoke_procType() {
    PROC_TRACE(procType);
    endRequest();
    DbkProcTy_t type{};
    DbkPCreate_t create{};
    DbkDebugAs_t dbgAs{};
    reply(apiPtr ? apiPtr->procType(&type, &create, &dbgAs) : noApi);
    writeU32(uint32_t(type));
    writeU32(uint32_t(create));
    writeU32(uint32_t(dbgAs));
}

void RS_IDbkProc::invoke_reStart() {
    PROC_TRACE(reStart);
    char* args = readString();
    endRequest();
    reply(apiPtr ? apiPtr->reStart(args) : noApi);
}

void RS_IDbkProc::invoke_reloadLinkUnit() {
    PROC_TRACE(reloadLinkUnit);
    uint32_t id = readU32();
    char* text1 = readString();
    char* text2 = readString();
    endRequest();
    reply(apiPtr ? apiPtr->reloadLinkUnit(DbkLinkUnitId_t(id), text1, text2) : noApi);
}

void RS_IDbkProc::invoke_run() {
    PROC_TRACE(run);
    invokePlain(&IDbkProc::run);
}

void RS_IDbkProc::invoke_runToFirstSource() {
    PROC_TRACE(runToFirstSource);
    invokePlain(&IDbkProc::runToFirstSource);
}

void RS_IDbkProc::invoke_setMem() {
    PROC_TRACE(setMem);
    DbkProcAddr_t addr{};
    readBytes(&addr, 16);
    // The client sends count data bytes (none for a count of 0 or below).
    int32_t count = int32_t(readU32());
    if (count > 0 && uint32_t(count) > maxResultBytes) {
        // More than the worker takes at once: the bytes are read past and the write refused.
        std::vector<char> scratch(64u << 10);
        for (uint32_t left = uint32_t(count); left > 0;) {
            const uint32_t part = left < scratch.size() ? left : uint32_t(scratch.size());
            readBytes(scratch.data(), part);
            left -= part;
        }
        endRequest();
        reply(negativeSize);
        writeU32(0);
        return;
    }
    uint32_t n = count > 0 ? uint32_t(count) : 0;
    auto data = resultBuffer(n);
    readBytes(data.get(), n);
    endRequest();
    int32_t moved = 0;
    reply(apiPtr ? apiPtr->setMem(&addr, count, reinterpret_cast<uint8_t*>(data.get()), &moved) : noApi);
    writeU32(uint32_t(moved));
}

void RS_IDbkProc::invoke_setOpt() {
    PROC_TRACE(setOpt);
    DbkOption opt;
    std::memset(&opt, 0, sizeof opt);
    readOption(opt);
    endRequest();
    reply(apiPtr ? apiPtr->setOpt(&opt) : noApi);
}

void RS_IDbkProc::invoke_stop() {
    PROC_TRACE(stop);
    invokePlain(&IDbkProc::stop);
}

void RS_IDbkProc::invoke_terminate() {
    PROC_TRACE(terminate);
    uint32_t flag = readU32();
    endRequest();
    reply(apiPtr ? apiPtr->terminate(BOOL(flag)) : noApi);
}
