// What the managed program model needs of its process: the kernel id, the process-control client,
// the process state, the entry method and its initial breakpoint, the first function, module and
// image removal, the application-domain log events and the functions on a thread's stack. The
// managed process implements it.
#pragma once

#include <cstdint>
#include <vector>

#include "DbkInterfaces.h"
#include "DbkTypes.h"
#include "WMCContVal.h"

class ExeFile;
class ILinkUnit;
class IThread;
class WMCEvaluator;
class WMCEvHndlrMgr;
class WMCFunction;
class WMCModuleDescriber;
class WMCPCntrl;
class WMCThread;
struct DbkProcAddr_t;
struct IDbkDisasm;
namespace dbeval32 {
class DbEval32;
}

class WMCProcServices {
public:
    virtual ~WMCProcServices() = default;
    virtual uint32_t kernelProcId() = 0;
    virtual WMCPCntrl* pcntrlClient() = 0;
    virtual DbkPState_t managedProcState() = 0;
    // The token of the process's entry method (0 for an attached process).
    virtual uint32_t entryMethodToken() = 0;
    // Whether the image is a program file (a file image whose header does not mark a library).
    virtual bool isProgramImage(ExeFile* image) = 0;
    // The default handler's initial breakpoint; false when the process has no default handler.
    virtual bool setInitialBkPt(const DbkProcAddr_t& addr) = 0;
    // The function expressions fall back to when no scope is given.
    virtual WMCFunction* firstFunction() = 0;
    virtual void setFirstFunction(WMCFunction* f) = 0;
    // Unloads a module of an application domain as the server's unload event does.
    virtual void removeModule(uint32_t modId, uint32_t appDomId) = 0;
    // Queues the log event of an application domain created (added) or deleted.
    virtual void logAppDomDelta(const char* name, bool added) = 0;
    // A module's image joins the process (which owns it from now on) and its load is logged.
    virtual void addModuleImage(ExeFile* image) = 0;
    // Breakpoints are verified against a module whose classes and lines are loaded.
    virtual void verifyModuleBkPts(ILinkUnit* mod) = 0;
    // Deletes an image with every link unit on it and queues its unload event for the thread.
    virtual void delImage(ExeFile* image, uint32_t osThreadId) = 0;
    // The function of each frame of the thread's stack, innermost first, its stack information
    // refreshed first; null for a frame without a managed function.
    virtual std::vector<WMCFunction*> frameFunctions(IThread* thread) = 0;

    // What the process's threads need besides.
    // The serial of the server's value handles: each thread-context reply stamps it, resuming clears it.
    virtual void setValueSerial(uint32_t serial) = 0;
    virtual uint32_t currValueSerial() = 0;
    // The C#-syntax evaluator (the default one, holding the modules) and the Ostrel-syntax one.
    virtual WMCEvaluator* defaultEvaluator() = 0;
    virtual WMCEvaluator* ostrelEvaluator() = 0;
    // The session's constant evaluator object, made on first use; null when it failed to load.
    virtual dbeval32::DbEval32* constantEvaluator() = 0;
    // The managed disassembler of a new thread of the process, or null.
    virtual IDbkDisasm* newThreadDisasm(WMCThread* thread) = 0;

    // What the event handlers need besides.
    // Records the decision for the current event (the first of continue and stay stopped wins).
    virtual void setProcContinue(ContVal_t contVal, int32_t stepperId) = 0;
    // Forgets an instruction stepper the process waited for; nothing when it has none of that id.
    virtual void clearPendingStepper(int32_t stepperId) = 0;
    virtual WMCEvHndlrMgr* handlerManager() = 0;
    virtual void setManagedProcState(DbkPState_t state) = 0;
    // Whether the initial breakpoint keeps the process stopped (runToFirstSource was asked).
    virtual bool runToFirstSourceAsked() = 0;
    // Threads, application domains, modules and classes the server announced or removed.
    virtual void handleThreadDelta(uint32_t osTid, DbkThreadId_t dbkTid, bool isAdd) = 0;
    virtual void handleAppDomDelta(uint32_t appDomId, bool isAdd) = 0;
    virtual void handleModuleDelta(uint32_t modId, uint32_t appDomId, bool isAdd) = 0;
    virtual void handleClassDelta(uint32_t modId, uint32_t appDomId, bool isAdd, uint32_t classTok) = 0;
    // The client callbacks of the process's exception breakpoint; null without one.
    virtual IDbkBkPtClntOps* exceptionBkPtCallbacks() = 0;
    // Interprets the IL at the thread's position (the default handler's IL-interpretation
    // breakpoint).
    virtual void interpretIL(WMCThread* thread) = 0;
    // The output-string and debugging-assistant records of the process's event log.
    virtual void logOutputString(const char* text, DbkThreadId_t tid) = 0;
    virtual void logMdaNotify(DbkThreadId_t tid, const char* name, const char* description) = 0;

    // What the stepping handlers need besides.
    // A step the process issues (THREAD_INSTR_STEP) when it next continues with the stepper's id.
    virtual void addPendingStepper(int32_t id, WMCThread* thread, bool stepInto, int32_t ilLow, int32_t ilHigh) = 0;
    // The decision recorded for the current event so far.
    virtual ContVal_t procContinue() = 0;
    // Carries out the recorded decision: continue, issue a step, or stay stopped.
    virtual int32_t applyStopOrContinue() = 0;
    // The one instruction at a managed address: its size, its flags (bit 0: a call) and its text,
    // all cleared where there is no code.
    virtual void decodeInstr(const DbkProcAddr_t& addr, uint32_t* size, uint32_t* flags, char* text,
                             int32_t textLen) = 0;
    // What module loading needs besides: the process's local metadata reader, made on first use
    // (null where there is none), and the symbol path the process was given (null for none).
    virtual WMCModuleDescriber* localMetadataReader() { return nullptr; }
    virtual const char* symbolPath() { return nullptr; }
};
