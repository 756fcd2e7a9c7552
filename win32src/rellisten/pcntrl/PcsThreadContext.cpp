// A thread's register context: THREAD_GET_CONTEXT reads its chains, its first frame and nine
// registers in the runtime's x86 order; THREAD_SET_CONTEXT writes the registers. The runtime's
// reads run under a fault guard, and a fault while reading leaves the process answering only
// defaults from then on.
#include <cstdint>

#include "CorDebugCallback.h"
#include "DbkAssert.h"
#include "PcsRefused.h"
#include "DbkTrace.h"
#include "PCSProcState.h"
#include "PCSThread.h"
#include "PcsAlloc.h"
#include "PcsCommands.h"
#include "PcsFaultGuard.h"
#include "WMCPCntrlCmd.h"
#include "WMCPCntrlReply.h"
#include "WMCPcntrlSrv.h"

namespace {

// The runtime's x86 register numbers 0 to 8: instruction, stack and frame pointers, EAX, ECX,
// EDX, EBX, ESI, EDI.
constexpr ULONG64 threadContextRegMask = 0x1FF;
constexpr ULONG32 threadContextRegCount = 9;

struct ThreadContextReply {
    uint32_t cacheSerial = 0, chainCount = 0, hasChain = 0, chainReason = 0, hasFrame = 0;
    PCSFrameItem frame{};
    uint32_t hasRegs = 0;
    uint32_t regs[threadContextRegCount] = {};
    ThreadContextReply() { frame.frameNum = -1; }

    void put(WMCPCntrlEndPoint& ep) {
        WMCGenericReply header(PCS_THREAD_GET_CONTEXT);
        header.put(ep);
        const uint32_t lead[] = {cacheSerial, chainCount, hasChain, chainReason, hasFrame};
        for (uint32_t w : lead) ep.putU32(w);
        pcsPutFrameWords(ep, frame);
        ep.putU32(hasRegs);
        for (uint32_t r : regs) ep.putU32(r);
    }
};

// Runs under the guard: a fault leaves the reply as far as it was filled.
void threadContextRead(PCSThread& t, ThreadContextReply& reply) {
    void* out = nullptr;
    HRESULT hr = t.iCorThread->EnumerateChains(&out);
    auto* chains = static_cast<ICorDebugChainEnum*>(out);
    ULONG count = 0;
    if (SUCCEEDED(hr) && chains) hr = chains->GetCount(&count);
    // Chains the runtime does not list are answered as none.
    if (pcsRefused(hr, "EnumerateChains")) count = 0;
    reply.chainCount = uint32_t(count);
    pcsRelease(chains);

    ICorDebugChain* chain = nullptr;
    if (SUCCEEDED(t.iCorThread->GetActiveChain(&chain)) && chain) {
        reply.hasChain = 1;
        int32_t reason = 0;
        if (pcsRefused(chain->GetReason(&reason), "GetReason")) reason = 0;
        reply.chainReason = uint32_t(reason);
    }
    pcsRelease(chain);

    if (!t.scannedCurrFrame) t.scanCurrFrame();
    if (t.nFrameItems() == 0) return;
    reply.frame = *t.frameItem(0);
    reply.hasFrame = 1;
    ICorDebugRegisterSet* regs = nullptr;
    if (SUCCEEDED(t.iCorThread->GetRegisterSet(&regs)) && regs) {
        reply.hasRegs = 1;
        CORDB_REGISTER values[threadContextRegCount] = {};
        regs->GetRegisters(threadContextRegMask, threadContextRegCount, values);
        for (ULONG32 i = 0; i < threadContextRegCount; ++i) {
            if (dbkDebugEnabled) dbkOds("reg[%d] 0x%016llX", int(i), static_cast<unsigned long long>(values[i]));
            reply.regs[i] = uint32_t(values[i]);
        }
    }
    pcsRelease(regs);
}

}  // namespace

void pcsThreadGetContext(WMCPcntrlSrv& srv, CmdWords& cmd) {
    uint32_t osTid = cmd.words[0];
    ThreadContextReply reply;
    PCSProcState* procState = srv.findProc(cmd.dbkProcId);
    if (!procState || procState->comatose) {
        if (dbkDebugEnabled)
            dbkOds(" ERROR : procState 0x%x dbkPid %d comatose %d", unsigned(uintptr_t(procState)), int(cmd.dbkProcId),
                   procState ? int(procState->comatose) : 0);
        reply.put(srv.channel);
        return;
    }
    reply.cacheSerial = uint32_t(procState->valICache.currSerial);
    if (dbkDebugEnabled) dbkOds("cacheSerial %d osTId %d", int(reply.cacheSerial), int(osTid));
    PCSThread* pcsThread = procState->findThread(osTid);
    HANDLE thdHandle = pcsThread ? OpenThread(THREAD_QUERY_INFORMATION, FALSE, osTid) : nullptr;
    if (thdHandle) {
        static DbkTimingInfo timing("in try", __FILE__, __LINE__);
        EntryTrace scope(timing);
        if (dbkDebugEnabled) dbkOds("in try :  testThread OK thdHandle 0x%x", unsigned(uintptr_t(thdHandle)));
        bool completed = pcsRunGuarded([&] { threadContextRead(*pcsThread, reply); });
        // Closed after the guard as well when the runtime faulted.
        BOOL closed = CloseHandle(thdHandle);
        if (dbkDebugEnabled) dbkOds("CloseHandle(thdHandle)->0x%x", unsigned(closed));
        if (!completed) {
            if (dbkDebugEnabled) dbkOds("EXCEPTION during thread context");
            procState->comatose = true;
        }
    }
    reply.put(srv.channel);
}

void pcsThreadSetContext(WMCPcntrlSrv& srv, CmdThreadSetContext& cmd) {
    PCSProcState* procState = srv.findProc(cmd.dbkProcId);
    PCSThread* pcsThread = procState ? procState->findThread(cmd.osTId) : nullptr;
    if (pcsThread) {
        bool completed = pcsRunGuarded([&] {
            ICorDebugRegisterSet* regs = nullptr;
            if (FAILED(pcsThread->iCorThread->GetRegisterSet(&regs)) || !regs) return;
            // The client's registers are 32-bit words; the runtime's are 64 bits wide.
            CORDB_REGISTER values[threadContextRegCount];
            for (ULONG32 i = 0; i < threadContextRegCount; ++i) {
                values[i] = cmd.regs[i];
                if (dbkDebugEnabled)
                    dbkOds("reg[%d] 0x%016llX 0x%08X", int(i), static_cast<unsigned long long>(values[i]),
                           unsigned(cmd.regs[i]));
            }
            regs->SetRegisters(threadContextRegMask, threadContextRegCount, values);
            regs->Release();
        });
        if (!completed && dbkDebugEnabled) dbkOds("EXCEPTION during thread context");
    }
    pcsReplyResult(srv, PCS_THREAD_SET_CONTEXT, DbkRetVal());
}
