// A debuggee's thread: its stack scans, log notifications and pending exception clearing.
#include "PCSThread.h"

#include "DbkAssert.h"
#include "PcsRefused.h"
#include "DbkTrace.h"
#include "PCSModule.h"
#include "PCSProcState.h"
#include "PcsAlloc.h"
#include "PcsText.h"

PCSThread::PCSThread(ICorDebugThread* thread, int32_t tid, PCSProcState& procState)
    : dbkTid(tid), owner(procState), frameItemVec(false, 16, true, StdAlloc::get()), iCorThread(thread) {
    DWORD id = 0;
    if (iCorThread) iCorThread->GetID(&id);
    osTID = id;
}

PCSThread::~PCSThread() {
    clearFrameItems();
    steppers.clear();
    fEvals.clear();
    pcsRelease(iCorThread);
}

void PCSThread::clearFrameItems() {
    for (int i = 0; i < frameItemVec.nElem(); ++i) {
        PCSFrameItem& f = frameItemVec[i];
        pcsRelease(f.frame);
        pcsRelease(f.ilFrame);
        pcsRelease(f.ilFrame2);
        pcsRelease(f.natFrame);
        pcsRelease(f.intFrame);
    }
    frameItemVec.freeAll(false);
    scannedCurrFrame = false;
    stackScanned = false;
}

void PCSThread::scanCurrFrame() {
    dbkAssert(scannedCurrFrame == false && frameItemVec.nElem() == 0);
    ICorDebugFrame* frame = nullptr;
    if (SUCCEEDED(iCorThread->GetActiveFrame(&frame)) && frame) addFrameItem(frame);
    scannedCurrFrame = true;
}

void PCSThread::scanStack() {
    if (!scannedCurrFrame) scanCurrFrame();
    int nFrames = 0;
    ICorDebugChain* chain = nullptr;
    iCorThread->GetActiveChain(&chain);
    while (chain) {
        ICorDebugFrame* frame = nullptr;
        chain->GetActiveFrame(&frame);
        while (frame) {
            ICorDebugFrame* caller = nullptr;
            frame->GetCaller(&caller);
            // The first frame of the whole walk is the active frame, taken already.
            if (nFrames == 0) {
                ++nFrames;
                frame->Release();
            } else if (addFrameItem(frame)) {
                ++nFrames;
            }
            frame = caller;
        }
        ICorDebugChain* callerChain = nullptr;
        chain->GetCaller(&callerChain);
        chain->Release();
        chain = callerChain;
    }
    stackScanned = true;
}

bool PCSThread::addFrameItem(ICorDebugFrame* frame) {
    ICorDebugFunction* function = nullptr;
    HRESULT hr = frame->GetFunction(&function);
    if (FAILED(hr) || !function) {
        if (dbkDebugEnabled)
            dbkOds("ERROR addFrameItem[%d] GetFunction failed hr 0x%x ", frameItemVec.nElem(), unsigned(hr));
        frame->Release();
        return false;
    }
    PCSFrameItem* f = frameItemVec.alloc();
    *f = PCSFrameItem{};
    f->frame = frame;
    f->frameNum = frameItemVec.nElem() - 1;
    // A frame whose method or module the runtime does not name is listed without them.
    if (pcsRefused(frame->GetFunctionToken(&f->fTok), "GetFunctionToken")) f->fTok = 0;
    ICorDebugModule* module = nullptr;
    if (pcsRefused(function->GetModule(&module), "GetModule")) module = nullptr;
    if (module) {
        int32_t appDomId = appDomIdOfModule(module);
        PCSModule* pcsMod = appDomId >= 0 ? owner.findModuleByInterface(module, appDomId) : nullptr;
        if (pcsMod) f->modId = pcsMod->modId;
        module->Release();
    }
    function->Release();
    if (SUCCEEDED(frame->QueryInterface(IID_ICorDebugILFrame, reinterpret_cast<void**>(&f->ilFrame))) && f->ilFrame) {
        f->isM = 1;
        CorDebugMappingResult map{};
        f->ilFrame->GetIP(&f->ilOff, &map);
        f->ilMap = int32_t(map);
    }
    if (FAILED(frame->QueryInterface(IID_ICorDebugILFrame2, reinterpret_cast<void**>(&f->ilFrame2))))
        f->ilFrame2 = nullptr;
    if (SUCCEEDED(frame->QueryInterface(IID_ICorDebugNativeFrame, reinterpret_cast<void**>(&f->natFrame))) &&
        f->natFrame) {
        f->isN = 1;
        f->natFrame->GetIP(&f->natOff);
    }
    if (SUCCEEDED(frame->QueryInterface(IID_ICorDebugInternalFrame, reinterpret_cast<void**>(&f->intFrame))) &&
        f->intFrame) {
        f->intrnl = 1;
        CorDebugInternalFrameType type{};
        f->intFrame->GetFrameType(&type);
        f->internalFrameType = int32_t(type);
    }
    return true;
}

void PCSThread::checkClearExcept() {
    if (clearExcept) {
        HRESULT hr = iCorThread->ClearCurrentException();
        if (FAILED(hr) && dbkDebugEnabled) dbkOds("ClearCurrentException failed hr 0x%x", unsigned(hr));
    }
    clearExcept = false;
}

void PCSThread::setFromLogMessage(int32_t level, const WCHAR* switchName, const WCHAR* message) {
    logData.clear();
    logData.valid = true;
    logData.kind = PCSLogData::message;
    logData.level = level;
    logData.name = pcsUtf8(switchName);
    logData.text = pcsUtf8(message);
}

void PCSThread::setFromLogSwitch(int32_t level, int32_t reason, const WCHAR* switchName, const WCHAR* parentName) {
    logData.clear();
    logData.valid = true;
    logData.kind = PCSLogData::logSwitch;
    logData.level = level;
    logData.reason = reason;
    logData.name = pcsUtf8(switchName);
    logData.parentName = pcsUtf8(parentName);
}

void PCSThread::setFromMDA(const WCHAR* name, const WCHAR* description) {
    logData.clear();
    logData.valid = true;
    logData.kind = PCSLogData::mda;
    logData.name = pcsUtf8(name);
    logData.text = pcsUtf8(description);
}
