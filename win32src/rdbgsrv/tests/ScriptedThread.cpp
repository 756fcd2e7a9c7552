// The scripted kernel's threads, register contexts and disassemblers: each call logged with its
// arguments, each out filled with a value the tests know, each result the script's.
#include "ScriptedThread.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

HRESULT scriptedResult() { return HRESULT(scriptedWord("thread.result", 0)); }
HRESULT disasmResult() { return HRESULT(scriptedWord("disasm.result", 0)); }

uint32_t threadAddrWord(const DbkProcAddr_t* addr) {
    uint32_t w = 0;
    if (addr) std::memcpy(&w, addr, 4);
    return w;
}

DbkProcAddr_t addrOf(uint32_t w) {
    DbkProcAddr_t a{};
    std::memcpy(&a, &w, 4);
    return a;
}

// What a buffer the worker handed over held: "null", "zeroed" (all size bytes 0) or "dirty".
const char* bufferState(const void* buf, uint32_t size) {
    if (!buf) return "null";
    const auto* p = static_cast<const uint8_t*>(buf);
    for (uint32_t i = 0; i < size; ++i)
        if (p[i]) return "dirty";
    return "zeroed";
}

// A text into a buffer of size bytes, cut and terminated within it.
void putText(LPSTR buf, uint32_t size, const std::string& text) {
    if (buf && size) std::snprintf(buf, size, "%s", text.c_str());
}

template <class Intf>
struct ThreadCounted : Intf {
    explicit ThreadCounted(const IID& iid) : ownIid(iid) {}
    HRESULT DBK_CALL QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, ownIid)) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
    const IID& ownIid;
};

// The register state the contexts report, and the parts of the blocks the tests look at.
template <class Intf, class Regs>
struct ScriptedContext : ThreadCounted<Intf> {
    ScriptedContext(const IID& iid, const char* name, DbkCpuTy_t cpu, const char* cpuKey)
        : ThreadCounted<Intf>(iid), name(name), cpu(cpu), cpuKey(cpuKey) {}

    HRESULT DBK_CALL cpuType(DbkCpuTy_t* p) override {
        scriptedLog("%s cpuType", name);
        *p = DbkCpuTy_t(scriptedWord(cpuKey, cpu));
        return scriptedResult();
    }
    HRESULT DBK_CALL currAddr(DbkProcAddr_t* p) override {
        scriptedLog("%s currAddr", name);
        *p = addrOf(0x401000);
        return scriptedResult();
    }
    HRESULT DBK_CALL regs(RegState** p) override {
        scriptedLog("%s regs", name);
        std::memset(static_cast<void*>(&state), 0, sizeof state);
        state.cpuTy = cpu;
        fill(reinterpret_cast<Regs*>(&state.r32));
        *p = scriptedWord("context.noRegs", 0) ? nullptr : &state;
        return scriptedResult();
    }
    HRESULT DBK_CALL getRegs(Regs* r, BOOL* valid) override {
        scriptedLog("%s getRegs block=%s", name, bufferState(r, sizeof *r));
        fill(r);
        *valid = TRUE;
        return scriptedResult();
    }
    HRESULT DBK_CALL setRegs(const Regs* r) override {
        const auto* p = reinterpret_cast<const uint8_t*>(r);
        scriptedLog("%s setRegs first=0x%02x last=0x%02x", name, p[0], p[sizeof *r - 1]);
        return scriptedResult();
    }
    HRESULT DBK_CALL getXmmRegs(DbkXmmRegs_t* r, BOOL* valid) override {
        scriptedLog("%s getXmmRegs block=%s", name, bufferState(r, sizeof *r));
        r->xmm0.r[0] = 0x1234;
        r->mxcsr = 0x1F80;
        *valid = TRUE;
        return scriptedResult();
    }
    HRESULT DBK_CALL setXmmRegs(const DbkXmmRegs_t* r) override {
        scriptedLog("%s setXmmRegs xmm0=0x%x mxcsr=0x%x", name, r->xmm0.r[0], r->mxcsr);
        return scriptedResult();
    }

    // The first and the last byte of the block are set, so that a block sent short shows.
    static void fill(Regs* r) {
        auto* p = reinterpret_cast<uint8_t*>(r);
        p[0] = 0x11;
        p[sizeof *r - 1] = 0xC0;
    }

    const char* name;
    DbkCpuTy_t cpu;
    const char* cpuKey;
    RegState state{};
};

// A thread's three call sites, word w of site n (from 1) being thread * 100 + 10 * n + w; next
// and skip move one cursor, so a client sees every site once.
struct ScriptedCallSites : ThreadCounted<IDbkStackCallSites> {
    explicit ScriptedCallSites(DbkThreadId_t thread) : ThreadCounted(IID_IDbkStackCallSites), thread(thread) {}

    HRESULT DBK_CALL next(DbkCallSite* buf, int32_t nMax, int32_t* nCopied) override {
        scriptedLog("callsites %u next max=%d buf=%s", thread, nMax,
                    bufferState(buf, uint32_t(nMax > 0 ? nMax : 0) * sizeof(DbkCallSite)));
        *nCopied = 0;
        for (; *nCopied < nMax && cursor < count; ++*nCopied, ++cursor)
            for (uint32_t w = 0; w < 7; ++w) buf[*nCopied].words[w] = thread * 100 + 10 * (cursor + 1) + w;
        return scriptedResult();
    }
    HRESULT DBK_CALL skip(int32_t n) override {
        scriptedLog("callsites %u skip %d", thread, n);
        cursor = n < 0 || uint32_t(n) > count - cursor ? count : cursor + uint32_t(n);
        return scriptedResult();
    }

    static constexpr uint32_t count = 3;
    DbkThreadId_t thread;
    uint32_t cursor = 0;
};

struct ScriptedDisasm : ThreadCounted<IDbkDisasm> {
    ScriptedDisasm() : ThreadCounted(IID_IDbkDisasm) {}

    HRESULT word(const char* method, int32_t* p, int32_t v) {
        scriptedLog("disasm %s", method);
        *p = v;
        return disasmResult();
    }
    HRESULT addr(const char* method, DbkProcAddr_t* p, uint32_t v) {
        scriptedLog("disasm %s", method);
        *p = addrOf(v);
        return disasmResult();
    }
    HRESULT text(const char* method, LPSTR buf, uint32_t size, const std::string& t) {
        scriptedLog("disasm %s size=%u buf=%s", method, size, bufferState(buf, size));
        putText(buf, size, t);
        return disasmResult();
    }

    HRESULT DBK_CALL getCpuTy(DbkCpuTy_t* p) override {
        scriptedLog("disasm getCpuTy");
        *p = DbkCpu_IA32;
        return disasmResult();
    }
    HRESULT DBK_CALL isValid(int32_t* p) override { return word("isValid", p, 1); }
    HRESULT DBK_CALL getXferAddr(DbkProcAddr_t* p) override { return addr("getXferAddr", p, 0x700); }
    HRESULT DBK_CALL getNextAddr(DbkProcAddr_t* p) override { return addr("getNextAddr", p, 0x702); }
    HRESULT DBK_CALL getPrevAddr(uint32_t* n, DbkProcAddr_t* p) override {
        scriptedLog("disasm getPrevAddr n=%u", *n);
        // Only part of the way back could be gone.
        *n = *n > 0 ? *n - 1 : 0;
        *p = addrOf(0x6F0);
        return disasmResult();
    }
    HRESULT DBK_CALL getNumArgs(int32_t* p) override { return word("getNumArgs", p, 2); }
    HRESULT DBK_CALL getLength(int32_t* p) override { return word("getLength", p, 3); }
    HRESULT DBK_CALL isConditional(int32_t* p) override { return word("isConditional", p, 1); }
    HRESULT DBK_CALL isCallLike(int32_t* p) override { return word("isCallLike", p, 4); }
    HRESULT DBK_CALL getPrefix(LPSTR buf, uint32_t size) override { return text("getPrefix", buf, size, "lock"); }
    HRESULT DBK_CALL getMnemonic(LPSTR buf, uint32_t size) override { return text("getMnemonic", buf, size, "mov"); }
    HRESULT DBK_CALL getArguments(LPSTR buf, uint32_t size) override {
        return text("getArguments", buf, size, "eax, ebx");
    }
    HRESULT DBK_CALL getArgString(int32_t arg, LPSTR buf, uint32_t size) override {
        scriptedLog("disasm getArgString arg=%d", arg);
        return text("getArgString", buf, size, "arg" + std::to_string(arg));
    }
    HRESULT DBK_CALL getArgValue(int32_t arg, int32_t* seg, uint32_t* value) override {
        scriptedLog("disasm getArgValue arg=%d", arg);
        *seg = arg + 1;
        *value = 0x1234;
        return disasmResult();
    }
    HRESULT DBK_CALL getMemoryOperand(DbkProcAddr_t* operand, uint32_t* nBytes, BOOL* found) override {
        scriptedLog("disasm getMemoryOperand");
        *operand = addrOf(0x800);
        *nBytes = 4;
        *found = TRUE;
        return disasmResult();
    }
    HRESULT DBK_CALL getDisassemblyAt(const DbkProcAddr_t* at, LPSTR buf, uint32_t size) override {
        scriptedLog("disasm getDisassemblyAt at=0x%x", threadAddrWord(at));
        return text("getDisassemblyAt", buf, size, "nop");
    }
    HRESULT DBK_CALL toNext(DbkProcAddr_t* p) override { return addr("toNext", p, 0x702); }
    HRESULT DBK_CALL toPrev(DbkProcAddr_t* p) override { return addr("toPrev", p, 0x6FE); }
    HRESULT DBK_CALL toTarget(DbkProcAddr_t* p) override { return addr("toTarget", p, 0x900); }
    HRESULT DBK_CALL toAddress(const DbkProcAddr_t* at, DbkProcAddr_t* p) override {
        scriptedLog("disasm toAddress at=0x%x", threadAddrWord(at));
        *p = addrOf(threadAddrWord(at) + 1);
        return disasmResult();
    }
    HRESULT DBK_CALL isConditionTrue(int32_t* p) override { return word("isConditionTrue", p, 5); }
    HRESULT DBK_CALL getILOffset(uint32_t* offset, uint32_t* word2) override {
        scriptedLog("disasm getILOffset");
        *offset = 7;
        *word2 = 8;
        return disasmResult();
    }
    HRESULT DBK_CALL getIL(LPSTR buf, uint32_t size) override { return text("getIL", buf, size, "ldarg.0"); }
};

using ScriptedContextIA32 = ScriptedContext<IDbkTContextIA32, regs32>;
using ScriptedContextIA64 = ScriptedContext<IDbkTContextIA64, regs64>;

const char* const staticFault = "fault text of the kernel's own";

}  // namespace

ScriptedThread::ScriptedThread(DbkThreadId_t id, IDbkProc* proc) : id(id), proc(proc) {
    if (id == 10)
        context = new ScriptedContextIA32(IID_IDbkTContextIA32, "context32", DbkCpu_IA32, "context32.cpu");
    else
        context = new ScriptedContextIA64(IID_IDbkTContextIA64, "context64", DbkCpu_AMD64, "context64.cpu");
    disasm = new ScriptedDisasm;
    callSites = new ScriptedCallSites(id);
}

HRESULT DBK_CALL ScriptedThread::QueryInterface(REFIID iid, void** out) {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDbkThread)) {
        *out = this;
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT DBK_CALL ScriptedThread::threadType(DbkThreadTy_t* p) {
    scriptedLog("thread %u threadType", id);
    *p = DbkThreadTy_ORB;
    return scriptedResult();
}

HRESULT DBK_CALL ScriptedThread::threadState(DbkTState_t* p) {
    scriptedLog("thread %u threadState", id);
    *p = DbkTState_RUNNABLE;
    return scriptedResult();
}

HRESULT DBK_CALL ScriptedThread::dbkThreadId(DbkThreadId_t* p) {
    scriptedLog("thread %u dbkThreadId", id);
    *p = id;
    return scriptedResult();
}

HRESULT DBK_CALL ScriptedThread::whyStoppedMask(int32_t* p) {
    scriptedLog("thread %u whyStoppedMask", id);
    *p = 0x24;
    return scriptedResult();
}

HRESULT DBK_CALL ScriptedThread::getCallCount(int32_t* p) {
    scriptedLog("thread %u getCallCount", id);
    *p = 5;
    return scriptedResult();
}

// Thread 10 fills the whole buffer it is given; thread 20 points at a text of its own.
HRESULT DBK_CALL ScriptedThread::faultString(LPSTR* p) {
    scriptedLog("thread %u faultString buffer=%s", id, bufferState(*p, 8192));
    if (id == 10) {
        std::memset(*p, 'f', 8191);
        (*p)[8191] = 0;
    } else {
        *p = const_cast<LPSTR>(staticFault);
    }
    return scriptedResult();
}

HRESULT DBK_CALL ScriptedThread::threadOsInfo(DbkThreadOsInfo* info) {
    scriptedLog("thread %u threadOsInfo", id);
    static DbkExceptDebugInfo32 exception{};
    exception.ExceptionRecord.ExceptionCode = 0xC0000005u;
    exception.ExceptionRecord.ExceptionAddress = 0x401000;
    exception.dwFirstChance = 1;
    info->threadTy = ThreadOsInfoTy_WIN32;
    info->threadId = 0x1000 + id;
    info->os.win32.threadHandle = reinterpret_cast<void*>(uintptr_t(0x44));
    info->os.win32.threadExceptInfo = &exception;
    info->os.win32.threadInfoBase = 0x7FFD0000u;
    return scriptedResult();
}

HRESULT DBK_CALL ScriptedThread::ourProc(IDbkProc** p) {
    scriptedLog("thread %u ourProc", id);
    *p = proc;
    return scriptedResult();
}

HRESULT DBK_CALL ScriptedThread::run() {
    scriptedLog("thread %u run", id);
    return scriptedResult();
}

HRESULT DBK_CALL ScriptedThread::stop() {
    scriptedLog("thread %u stop", id);
    return scriptedResult();
}

HRESULT DBK_CALL ScriptedThread::stmtStep(BOOL flag) {
    scriptedLog("thread %u stmtStep %d", id, flag);
    if (flag >= 3001 && flag <= 3003 && !clntOps) {
        scriptedLog("thread %u has no callbacks", id);
        return scriptedResult();
    }
    switch (flag) {
        case 3001: scriptedLog("ntfyThread result=0x%x", unsigned(clntOps->ntfyThread(DbkThreadEv_STOP))); break;
        case 3002: {
            int32_t stop = 99;
            HRESULT r = clntOps->ntfy1stChanceException(7, 0xC0000005u, &stop);
            scriptedLog("ntfy1stChanceException result=0x%x stop=%d", unsigned(r), stop);
            break;
        }
        case 3003: {
            HRESULT r = clntOps->ntfy1stChanceException(7, 0xC0000005u, nullptr);
            scriptedLog("ntfy1stChanceException result=0x%x", unsigned(r));
            break;
        }
    }
    return scriptedResult();
}

HRESULT DBK_CALL ScriptedThread::stmtStepOver(BOOL flag) {
    scriptedLog("thread %u stmtStepOver %d", id, flag);
    return scriptedResult();
}

HRESULT DBK_CALL ScriptedThread::instrStep() {
    scriptedLog("thread %u instrStep", id);
    return scriptedResult();
}

HRESULT DBK_CALL ScriptedThread::instrStepOver() {
    scriptedLog("thread %u instrStepOver", id);
    return scriptedResult();
}

HRESULT DBK_CALL ScriptedThread::returnFromFunction() {
    scriptedLog("thread %u returnFromFunction", id);
    return scriptedResult();
}

HRESULT DBK_CALL ScriptedThread::getContext(IDbkTContext** p) {
    scriptedLog("thread %u getContext", id);
    *p = scriptedWord("context.none", 0) ? nullptr : context;
    return scriptedResult();
}

HRESULT DBK_CALL ScriptedThread::getDisasm(IDbkDisasm** p) {
    scriptedLog("thread %u getDisasm", id);
    *p = disasm;
    return scriptedResult();
}

// The thread's evaluator is its process's evaluator of kind 0.
HRESULT DBK_CALL ScriptedThread::getEvaluator(IDbkEvaluator** p) {
    scriptedLog("thread %u getEvaluator", id);
    *p = nullptr;
    proc->getEvaluator(DbkEvalTy_t(0), p);
    return scriptedResult();
}

HRESULT DBK_CALL ScriptedThread::setEvaluator(IDbkEvaluator* e) {
    IDbkEvaluator* own = nullptr;
    proc->getEvaluator(DbkEvalTy_t(0), &own);
    scriptedLog("thread %u setEvaluator %s", id, !e ? "null" : e == own ? "known" : "other");
    return scriptedResult();
}

HRESULT DBK_CALL ScriptedThread::evaluate(LPSTR expStr, LPSTR resultStr, uint32_t resultStrSize, int32_t* canModify,
                                          int32_t sideEffectsAllowed, CodePos sp, LPSTR optionsStr,
                                          DbkProcAddr_t* resultAddr, int32_t* resultSize, LPSTR typeStr,
                                          uint32_t typeStrSize, int32_t* evaluatorResultVal) {
    scriptedLog("thread %u evaluate exp=%s result=%u:%s side=%d sp=%u,%u,%u options=%s type=%u:%s", id, expStr,
                resultStrSize, bufferState(resultStr, resultStrSize), sideEffectsAllowed, sp.file_index, sp.line_no,
                sp.symtab_no, optionsStr, typeStrSize, bufferState(typeStr, typeStrSize));
    putText(resultStr, resultStrSize, "42");
    putText(typeStr, typeStrSize, "int");
    *canModify = 1;
    *resultAddr = addrOf(0x99);
    *resultSize = 4;
    *evaluatorResultVal = 5;
    return scriptedResult();
}

// The whole buffer is filled, without a terminator.
HRESULT DBK_CALL ScriptedThread::modify(LPSTR valueStr, LPSTR resultStr, uint32_t resultStrSize,
                                        int32_t* evaluatorResult) {
    scriptedLog("thread %u modify value=%s result=%u:%s", id, valueStr, resultStrSize,
                bufferState(resultStr, resultStrSize));
    for (uint32_t i = 0; resultStr && i < resultStrSize; ++i) resultStr[i] = char('a' + i % 26);
    *evaluatorResult = 6;
    return scriptedResult();
}

HRESULT DBK_CALL ScriptedThread::evalCondition(LPSTR expStr, LPSTR errStr, uint32_t errSize, int32_t* result) {
    scriptedLog("thread %u evalCondition exp=%s err=%u:%s", id, expStr, errSize, bufferState(errStr, errSize));
    putText(errStr, errSize, "syntax");
    *result = 1;
    return scriptedResult();
}

HRESULT DBK_CALL ScriptedThread::getCallHeader(uint32_t index, LPSTR hdr, uint32_t hdrSize) {
    scriptedLog("thread %u getCallHeader index=%u hdr=%u:%s", id, index, hdrSize, bufferState(hdr, hdrSize));
    putText(hdr, hdrSize, "frame" + std::to_string(index));
    return scriptedResult();
}

HRESULT DBK_CALL ScriptedThread::getCallPos(uint32_t index, CodePos* funcStart, CodePos* funcEnd, int32_t* frameNo,
                                            DbkProcAddr_t* addr, CodePos* codePos) {
    scriptedLog("thread %u getCallPos index=%u", id, index);
    *funcStart = CodePos{1, 10, index};
    *funcEnd = CodePos{1, 20, index};
    *frameNo = int32_t(index + 1);
    *addr = addrOf(0x500 + index);
    *codePos = CodePos{1, 15, index};
    return scriptedResult();
}

HRESULT DBK_CALL ScriptedThread::getStackCallSites(IDbkStackCallSites** p) {
    scriptedLog("thread %u getStackCallSites", id);
    *p = callSites;
    return scriptedResult();
}

HRESULT DBK_CALL ScriptedThread::newInsp(LPSTR expr, CodePos* sp, int32_t frameNo, IDbkInspect** p) {
    scriptedLog("thread %u newInsp expr=%s sp=%u,%u,%u frame=%d", id, expr, sp->file_index, sp->line_no, sp->symtab_no,
                frameNo);
    *p = reinterpret_cast<IDbkInspect*>(&inspToken);
    return scriptedResult();
}

HRESULT DBK_CALL ScriptedThread::newInspLocals(CodePos* sp, int32_t frameNo, IDbkInspect** p) {
    scriptedLog("thread %u newInspLocals sp=%u,%u,%u frame=%d", id, sp->file_index, sp->line_no, sp->symtab_no,
                frameNo);
    *p = reinterpret_cast<IDbkInspect*>(&localsToken);
    return scriptedResult();
}

// Thread 10 interprets on thread 20; neither has a host thread.
HRESULT DBK_CALL ScriptedThread::getInterpThread(IDbkThread** p) {
    scriptedLog("thread %u getInterpThread", id);
    *p = nullptr;
    if (id == 10) proc->getThread(20, p);
    return scriptedResult();
}

HRESULT DBK_CALL ScriptedThread::getInterpHostThread(IDbkThread** p) {
    scriptedLog("thread %u getInterpHostThread", id);
    *p = nullptr;
    return scriptedResult();
}
