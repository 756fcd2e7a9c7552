// A managed thread of a debuggee with its scanned stack, its last log notification, its pending
// request to clear the current exception, its steppers and its function evaluations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CorDebug.h"
#include "DbkList.h"
#include "VecOf.h"

class PCSProcState;
class PCSThread;

// One scanned frame: the interfaces, then eleven words as the stack commands hand them on.
struct PCSFrameItem {
    ICorDebugFrame* frame;
    ICorDebugILFrame* ilFrame;
    ICorDebugILFrame2* ilFrame2;
    ICorDebugNativeFrame* natFrame;
    ICorDebugInternalFrame* intFrame;
    int32_t frameNum;
    int32_t modId;
    uint32_t fTok;
    int32_t isM;
    uint32_t ilOff;
    int32_t ilMap;
    int32_t isN;
    uint32_t natOff;
    int32_t intrnl;
    int32_t internalFrameType;
    int32_t reserved;
};

struct PCSLogData {
    enum Kind : int32_t { none = 0, message = 1, logSwitch = 2, mda = 3 };
    bool valid = false;
    int32_t kind = none;
    int32_t level = 0;
    int32_t reason = 0;
    std::string text, name, parentName;
    void clear() { *this = PCSLogData(); }
};

class PCSThreadStepper : public ListLink {
public:
    PCSThreadStepper(PCSThread& owner, bool isSrc);
    ~PCSThreadStepper() override;
    PCSThread& owner;
    int32_t id = 0;
    bool isSrc;
    ICorDebugStepper* iCorStepper = nullptr;
    ICorDebugStepper2* iCorStepper2 = nullptr;
};

class PCSThreadFEval : public ListLink {
public:
    PCSThreadFEval(PCSThread& owner, ICorDebugEval* eval);
    ~PCSThreadFEval() override;
    PCSThread& owner;
    int32_t id;
    ICorDebugEval* iCorEval;
    std::vector<int32_t> valIds;
    // A call suspended the process's other threads: they run again when the evaluation ends.
    bool suspendedOthers = false;
    // Before a call: suspends the process's other threads and marks the thread as in a call.
    void suspendOthersForCall();
    void resumeOthers();
};

class PCSThread : public ListLink {
public:
    PCSThread(ICorDebugThread* iCorThread, int32_t dbkTid, PCSProcState& procState);
    ~PCSThread() override;
    PCSThread(const PCSThread&) = delete;
    PCSThread& operator=(const PCSThread&) = delete;

    void scanCurrFrame();
    void scanStack();
    bool addFrameItem(ICorDebugFrame* frame);
    void clearFrameItems();
    int nFrameItems() const { return frameItemVec.nElem(); }
    PCSFrameItem* frameItem(int i) const { return frameItemVec.atIndex(i); }

    void setClearExcept() { clearExcept = true; }
    void checkClearExcept();

    void setFromLogMessage(int32_t level, const WCHAR* switchName, const WCHAR* message);
    void setFromLogSwitch(int32_t level, int32_t reason, const WCHAR* switchName, const WCHAR* parentName);
    void setFromMDA(const WCHAR* name, const WCHAR* description);

    // None when the runtime gives no stepper.
    PCSThreadStepper* newStepper(bool isSrc);
    PCSThreadStepper* findStepper(int32_t id) const;
    PCSThreadStepper* findStepperOf(ICorDebugStepper* s) const;

    PCSThreadFEval* newFEval();
    PCSThreadFEval* findFEval(int32_t id) const;
    PCSThreadFEval* findFEvalOf(ICorDebugEval* e) const;
    void delFEvals();
    bool hasFEvals() const { return !fEvals.isEmpty(); }

    bool clearExcept = false;
    uint32_t osTID = 0;
    int32_t dbkTid;
    PCSProcState& owner;
    bool inFCall = false;
    bool scannedCurrFrame = false;
    bool stackScanned = false;
    VecOf<PCSFrameItem> frameItemVec;
    IListOf<PCSThreadStepper> steppers;
    IListOf<PCSThreadFEval> fEvals;
    ICorDebugThread* iCorThread;
    PCSLogData logData;
};
