// The thread stub's requests: state, running and stepping, evaluation, the call stack, the
// register context, and the objects a thread leads to (disassembler, evaluator, inspectors,
// call sites, its process and its interpreted threads). A stub whose thread the kernel did not
// give answers each request as invalid, with its out values zero.
#include <cstring>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "StubClasses.h"
#include "StubMethodTable.h"

namespace {

#define THREAD_TRACE(op)    \
    DBK_ENTRY_TRACE(scope); \
    if (dbkDebugEnabled) scope.trace("RS_IDbkThread::invoke_" #op)

// A result buffer as the kernel gets it: none when the client asked for size 0.
char* bufferOf(const std::unique_ptr<char[]>& buf, uint32_t size) { return size ? buf.get() : nullptr; }

}  // namespace

bool RS_IDbkThread::serve(uint32_t code) {
    static const StubMethodTable<RS_IDbkThread> table(
        "IDbkThread", {
                          {"dbkThreadId", &RS_IDbkThread::invoke_dbkThreadId},
                          {"evalCondition", &RS_IDbkThread::invoke_evalCondition},
                          {"evaluate", &RS_IDbkThread::invoke_evaluate},
                          {"faultString", &RS_IDbkThread::invoke_faultString},
                          {"getCallCount", &RS_IDbkThread::invoke_getCallCount},
                          {"getCallHeader", &RS_IDbkThread::invoke_getCallHeader},
                          {"getCallPos", &RS_IDbkThread::invoke_getCallPos},
                          {"getContext", &RS_IDbkThread::invoke_getContext},
                          {"getDisasm", &RS_IDbkThread::invoke_getDisasm},
                          {"getEvaluator", &RS_IDbkThread::invoke_getEvaluator},
                          {"getInterpHostThread", &RS_IDbkThread::invoke_getInterpHostThread},
                          {"getInterpThread", &RS_IDbkThread::invoke_getInterpThread},
                          {"getStackCallSites", &RS_IDbkThread::invoke_getStackCallSites},
                          {"instrStep", &RS_IDbkThread::invoke_instrStep},
                          {"instrStepOver", &RS_IDbkThread::invoke_instrStepOver},
                          {"modify", &RS_IDbkThread::invoke_modify},
                          {"newInsp", &RS_IDbkThread::invoke_newInsp},
                          {"newInspLocals", &RS_IDbkThread::invoke_newInspLocals},
                          {"ourProc", &RS_IDbkThread::invoke_ourProc},
                          {"returnFromFunction", &RS_IDbkThread::invoke_returnFromFunction},
                          {"run", &RS_IDbkThread::invoke_run},
                          {"setEvaluator", &RS_IDbkThread::invoke_setEvaluator},
                          {"stmtStep", &RS_IDbkThread::invoke_stmtStep},
                          {"stmtStepOver", &RS_IDbkThread::invoke_stmtStepOver},
                          {"stop", &RS_IDbkThread::invoke_stop},
                          {"threadOsInfo", &RS_IDbkThread::invoke_threadOsInfo},
                          {"threadState", &RS_IDbkThread::invoke_threadState},
                          {"threadType", &RS_IDbkThread::invoke_threadType},
                          {"whyStoppedMask", &RS_IDbkThread::invoke_whyStoppedMask},
                      });
    return table.serve(this, code);
}

void RS_IDbkThread::invokePlain(HRESULT (DBK_CALL IDbkThread::*op)()) {
    endRequest();
    reply(apiPtr ? (apiPtr->*op)() : noApi);
}

template <class T>
void RS_IDbkThread::invokeWord(HRESULT (DBK_CALL IDbkThread::*op)(T*)) {
    endRequest();
    T value{};
    reply(apiPtr ? (apiPtr->*op)(&value) : noApi);
    writeU32(uint32_t(value));
}

void RS_IDbkThread::invokeStep(HRESULT (DBK_CALL IDbkThread::*op)(BOOL)) {
    uint32_t useRunTo1stSource = readU32();
    endRequest();
    reply(apiPtr ? (apiPtr->*op)(BOOL(useRunTo1stSource)) : noApi);
}

void RS_IDbkThread::invokeThread(HRESULT (DBK_CALL IDbkThread::*op)(IDbkThread**)) {
    endRequest();
    IDbkThread* thread = nullptr;
    reply(apiPtr ? (apiPtr->*op)(&thread) : noApi);
    writeU32(idOf(thread, &RDbgSrvObjFactory::make_RS_IDbkThread, "RS_IDbkThread"));
}

void RS_IDbkThread::invoke_dbkThreadId() {
    THREAD_TRACE(dbkThreadId);
    invokeWord(&IDbkThread::dbkThreadId);
}

void RS_IDbkThread::invoke_getCallCount() {
    THREAD_TRACE(getCallCount);
    invokeWord(&IDbkThread::getCallCount);
}

void RS_IDbkThread::invoke_threadState() {
    THREAD_TRACE(threadState);
    invokeWord(&IDbkThread::threadState);
}

void RS_IDbkThread::invoke_threadType() {
    THREAD_TRACE(threadType);
    invokeWord(&IDbkThread::threadType);
}

void RS_IDbkThread::invoke_whyStoppedMask() {
    THREAD_TRACE(whyStoppedMask);
    invokeWord(&IDbkThread::whyStoppedMask);
}

void RS_IDbkThread::invoke_instrStep() {
    THREAD_TRACE(instrStep);
    invokePlain(&IDbkThread::instrStep);
}

void RS_IDbkThread::invoke_instrStepOver() {
    THREAD_TRACE(instrStepOver);
    invokePlain(&IDbkThread::instrStepOver);
}

void RS_IDbkThread::invoke_returnFromFunction() {
    THREAD_TRACE(returnFromFunction);
    invokePlain(&IDbkThread::returnFromFunction);
}

void RS_IDbkThread::invoke_run() {
    THREAD_TRACE(run);
    invokePlain(&IDbkThread::run);
}

void RS_IDbkThread::invoke_stop() {
    THREAD_TRACE(stop);
    invokePlain(&IDbkThread::stop);
}

void RS_IDbkThread::invoke_stmtStep() {
    THREAD_TRACE(stmtStep);
    invokeStep(&IDbkThread::stmtStep);
}

void RS_IDbkThread::invoke_stmtStepOver() {
    THREAD_TRACE(stmtStepOver);
    invokeStep(&IDbkThread::stmtStepOver);
}

void RS_IDbkThread::invoke_evalCondition() {
    THREAD_TRACE(evalCondition);
    char* expStr = readString();
    uint32_t errSize = readBounded(maxResultBytes, "condition error buffer size");
    endRequest();
    auto err = resultBuffer(errSize);
    int32_t result = 0;
    reply(apiPtr ? apiPtr->evalCondition(expStr, bufferOf(err, errSize), errSize, &result) : noApi);
    writeU32(uint32_t(result));
    writeResultText(err.get(), errSize);
}

void RS_IDbkThread::invoke_evaluate() {
    THREAD_TRACE(evaluate);
    char* expStr = readString();
    uint32_t resultStrSize = readBounded(maxResultBytes, "result buffer size");
    uint32_t sideEffectsAllowed = readU32();
    CodePos sp{};
    readBytes(&sp, 12);
    char* optionsStr = readString();
    uint32_t typeStrSize = readBounded(maxResultBytes, "type buffer size");
    endRequest();
    auto resultStr = resultBuffer(resultStrSize);
    auto typeStr = resultBuffer(typeStrSize);
    int32_t canModify = 0, resultSize = 0, evaluatorResultVal = 0;
    DbkProcAddr_t resultAddr{};
    reply(apiPtr ? apiPtr->evaluate(expStr, bufferOf(resultStr, resultStrSize), resultStrSize, &canModify,
                                    int32_t(sideEffectsAllowed), sp, optionsStr, &resultAddr, &resultSize,
                                    bufferOf(typeStr, typeStrSize), typeStrSize, &evaluatorResultVal)
                 : noApi);
    writeU32(uint32_t(canModify));
    writeBytes(&resultAddr, 16);
    writeU32(uint32_t(resultSize));
    writeU32(uint32_t(evaluatorResultVal));
    writeResultText(resultStr.get(), resultStrSize);
    writeResultText(typeStr.get(), typeStrSize);
}

void RS_IDbkThread::invoke_modify() {
    THREAD_TRACE(modify);
    char* valueStr = readString();
    uint32_t resultStrSize = readBounded(maxResultBytes, "result buffer size");
    endRequest();
    auto resultStr = resultBuffer(resultStrSize);
    int32_t evaluatorResult = 0;
    reply(apiPtr ? apiPtr->modify(valueStr, bufferOf(resultStr, resultStrSize), resultStrSize, &evaluatorResult)
                 : noApi);
    writeU32(uint32_t(evaluatorResult));
    writeResultText(resultStr.get(), resultStrSize);
}

void RS_IDbkThread::invoke_faultString() {
    THREAD_TRACE(faultString);
    endRequest();
    // The kernel either writes into the buffer the pointer starts at or points it at a text of
    // its own; what the pointer designates afterwards goes out (none as the empty string).
    auto buf = resultBuffer(faultBufferSize);
    LPSTR text = buf.get();
    reply(apiPtr ? apiPtr->faultString(&text) : noApi);
    if (text == buf.get())
        writeResultText(buf.get(), faultBufferSize);
    else
        writeString(text);
}

void RS_IDbkThread::invoke_getCallHeader() {
    THREAD_TRACE(getCallHeader);
    uint32_t index = readU32();
    uint32_t hdrSize = readBounded(maxResultBytes, "call header buffer size");
    endRequest();
    auto hdr = resultBuffer(hdrSize);
    reply(apiPtr ? apiPtr->getCallHeader(index, bufferOf(hdr, hdrSize), hdrSize) : noApi);
    writeResultText(hdr.get(), hdrSize);
}

void RS_IDbkThread::invoke_getCallPos() {
    THREAD_TRACE(getCallPos);
    uint32_t index = readU32();
    endRequest();
    CodePos funcStart{}, funcEnd{}, codePos{};
    int32_t frameNo = 0;
    DbkProcAddr_t addr{};
    reply(apiPtr ? apiPtr->getCallPos(index, &funcStart, &funcEnd, &frameNo, &addr, &codePos) : noApi);
    writeBytes(&funcStart, 12);
    writeBytes(&funcEnd, 12);
    writeU32(uint32_t(frameNo));
    writeBytes(&addr, 16);
    writeBytes(&codePos, 12);
}

void RS_IDbkThread::invoke_getContext() {
    THREAD_TRACE(getContext);
    endRequest();
    IDbkTContext* context = nullptr;
    HRESULT result = apiPtr ? apiPtr->getContext(&context) : noApi;
    if (!context) {
        reply(result);
        writeU32(0);
        writeU32(0);
        return;
    }
    // The stub is chosen by the processor kind; both kinds carry the same class name.
    DbkCpuTy_t cpu = DbkCpu_UNKNOWN;
    context->cpuType(&cpu);
    if (cpu != DbkCpu_IA32 && cpu != DbkCpu_AMD64) {
        // A managed thread's context (or any other kind) has no register stub on this protocol:
        // the client hears it as a request not offered, with its kind and no object, and the
        // session goes on.
        if (dbkDebugEnabled) scope.trace("no context stub for processor kind %u", unsigned(cpu));
        reply(notOffered);
        writeU32(uint32_t(cpu));
        writeU32(0);
        return;
    }
    reply(result);
    writeU32(uint32_t(cpu));
    if (cpu == DbkCpu_IA32)
        writeU32(idOf(static_cast<IDbkTContextIA32*>(context), &RDbgSrvObjFactory::make_RS_IDbkTContextIA32,
                      "RS_IDbkTContext"));
    else
        writeU32(idOf(static_cast<IDbkTContextIA64*>(context), &RDbgSrvObjFactory::make_RS_IDbkTContextIA64,
                      "RS_IDbkTContext"));
}

void RS_IDbkThread::invoke_getDisasm() {
    THREAD_TRACE(getDisasm);
    endRequest();
    IDbkDisasm* disasm = nullptr;
    reply(apiPtr ? apiPtr->getDisasm(&disasm) : noApi);
    writeU32(idOf(disasm, &RDbgSrvObjFactory::make_RS_IDbkDisasm, "RS_IDbkDisasm"));
}

void RS_IDbkThread::invoke_getEvaluator() {
    THREAD_TRACE(getEvaluator);
    endRequest();
    IDbkEvaluator* evaluator = nullptr;
    reply(apiPtr ? apiPtr->getEvaluator(&evaluator) : noApi);
    writeU32(idOf(evaluator, &RDbgSrvObjFactory::make_RS_IDbkEvaluator, "RS_IDbkEvaluator"));
}

void RS_IDbkThread::invoke_getInterpHostThread() {
    THREAD_TRACE(getInterpHostThread);
    invokeThread(&IDbkThread::getInterpHostThread);
}

void RS_IDbkThread::invoke_getInterpThread() {
    THREAD_TRACE(getInterpThread);
    invokeThread(&IDbkThread::getInterpThread);
}

void RS_IDbkThread::invoke_getStackCallSites() {
    THREAD_TRACE(getStackCallSites);
    endRequest();
    IDbkStackCallSites* sites = nullptr;
    reply(apiPtr ? apiPtr->getStackCallSites(&sites) : noApi);
    writeU32(idOf(sites, &RDbgSrvObjFactory::make_RS_IDbkStackCallSites, "RS_IDbkStackCallSites"));
}

void RS_IDbkThread::invoke_newInsp() {
    THREAD_TRACE(newInsp);
    char* expr = readString();
    CodePos sp{};
    readBytes(&sp, 12);
    uint32_t frameNo = readU32();
    endRequest();
    IDbkInspect* insp = nullptr;
    reply(apiPtr ? apiPtr->newInsp(expr, &sp, int32_t(frameNo), &insp) : noApi);
    writeU32(idOf(insp, &RDbgSrvObjFactory::make_RS_IDbkInspect, "RS_IDbkInspect"));
}

void RS_IDbkThread::invoke_newInspLocals() {
    THREAD_TRACE(newInspLocals);
    CodePos sp{};
    readBytes(&sp, 12);
    uint32_t frameNo = readU32();
    endRequest();
    IDbkInspect* insp = nullptr;
    reply(apiPtr ? apiPtr->newInspLocals(&sp, int32_t(frameNo), &insp) : noApi);
    writeU32(idOf(insp, &RDbgSrvObjFactory::make_RS_IDbkInspect, "RS_IDbkInspect"));
}

void RS_IDbkThread::invoke_ourProc() {
    THREAD_TRACE(ourProc);
    endRequest();
    IDbkProc* proc = nullptr;
    reply(apiPtr ? apiPtr->ourProc(&proc) : noApi);
    writeU32(idOf(proc, &RDbgSrvObjFactory::make_RS_IDbkProc, "RS_IDbkProc"));
}

IDbkEvaluator* RS_IDbkThread::evaluatorNamed(uint32_t id) {
    // The client names the evaluator by its proxy's id. An evaluator announced by a process
    // callback has a stub that forwards to exactly that proxy; otherwise both ends number their
    // objects alike and the id is the stub's own.
    for (auto& [srvId, obj] : srv->objIdMap)
        if (obj->callbackId == id)
            if (auto* evaluator = dynamic_cast<RS_IDbkEvaluator*>(obj)) return evaluator->apiPtr;
    if (auto* evaluator = dynamic_cast<RS_IDbkEvaluator*>(srv->findObj(id))) return evaluator->apiPtr;
    return nullptr;
}

void RS_IDbkThread::invoke_setEvaluator() {
    THREAD_TRACE(setEvaluator);
    uint32_t id = readU32();
    endRequest();
    IDbkEvaluator* evaluator = evaluatorNamed(id);
    reply(apiPtr ? apiPtr->setEvaluator(evaluator) : noApi);
}

void RS_IDbkThread::invoke_threadOsInfo() {
    THREAD_TRACE(threadOsInfo);
    endRequest();
    DbkThreadOsInfo info;
    std::memset(static_cast<void*>(&info), 0, sizeof info);
    reply(apiPtr ? apiPtr->threadOsInfo(&info) : noApi);
    if (!stream().streamOut_threadOsInfo(&info)) srv->connectionLost("reply thread information");
}
