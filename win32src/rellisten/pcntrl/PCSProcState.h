// One debuggee of the process-control server: its runtime process, application domains,
// modules, threads, function breakpoints, primitive classes and the cache of values handed out.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "CorDebug.h"
#include "DbkList.h"
#include "HashTable.h"

class PCSAppDom;
class PCSFuncBkPt;
class PCSModule;
class PCSThread;
class PCSThreadFEval;

// A value the client names by its id.
class PCSValI : public ListLink {
public:
    PCSValI(int32_t valId, ICorDebugValue* value) : id(valId), iVal(value) {}
    ~PCSValI() override;
    bool bound = false;
    int32_t id;
    ICorDebugValue* iVal;
    ICorDebugHandleValue* boundHandleVal = nullptr;
};

class ProcState : public ListLink {};

class PCSProcState : public ProcState {
public:
    // Element types 0..14 each have a primitive class.
    static constexpr int nElemTypes = 15;
    // Thread numbers travel in 10 bits of the event word.
    static constexpr int maxLiveThreads = 1023;

    class ValICache {
    public:
        explicit ValICache(PCSProcState& owner);
        ~ValICache();
        ValICache(const ValICache&) = delete;
        ValICache& operator=(const ValICache&) = delete;
        bool bindValI(int32_t id);
        void emptyCache(bool force);
        PCSValI* find(int32_t id) const { return index.find(id); }

        PCSProcState& owner;
        int32_t currSerial = 0;
        int32_t lastValI = 0;
        IListOf<PCSValI> values;
        HashTable<PCSValI*, int> index;
    };

    PCSProcState(uint32_t osPid, HANDLE process, uint32_t dbkPId, const char* globalSymPath,
                 ICorDebugProcess* icorProc);
    ~PCSProcState() override;
    PCSProcState(const PCSProcState&) = delete;
    PCSProcState& operator=(const PCSProcState&) = delete;

    // Values.
    int32_t addValI(ICorDebugValue* iVal, PCSThreadFEval* fEval);
    void delValI(int32_t id);

    // Application domains.
    PCSAppDom* addAppDom(ICorDebugAppDomain* iAppDom);
    void delAppDom(PCSAppDom* appDom);
    PCSAppDom* findAppDom(int32_t appDomId) const;

    // Modules.
    PCSModule* addModule(ICorDebugModule* icorMod, int32_t appDomId);
    void delModule(PCSModule* module);
    PCSModule* findModule(int32_t modId) const;
    PCSModule* findModuleByBaseAddr(uint32_t baseAddr, int32_t appDomId) const;
    PCSModule* findModuleByInterface(ICorDebugModule* icorMod, int32_t appDomId) const;

    // Threads; none when the process already holds as many live threads as numbers can name (the
    // process is then terminated).
    PCSThread* addThread(ICorDebugThread* iCorThread);
    void delThread(PCSThread* thread);
    PCSThread* findThread(uint32_t osTID) const;

    PCSFuncBkPt* findFuncBkPt(int32_t id) const;
    PCSFuncBkPt* findFuncBkPtOf(ICorDebugFunctionBreakpoint* bp) const;

    // Primitive classes.
    void addBoxType(int ty, uint32_t classTok);
    void noteBoxableType(const char* name, uint32_t classTok);
    int elemTyOfClass(uint32_t classTok) const;

    void continueProcess();
    // 0 when the runtime knew the process, 1 when not.
    int terminate();

    uint32_t osPid;
    HANDLE processHandle;
    uint32_t dbkPId;
    std::string globalSymPath;
    int32_t threadCount = 0;
    int32_t lastModId = 0;
    int32_t appDomCount = 0;
    bool comatose = false;
    // Started by PROC_START rather than attached: it does not outlive its client.
    bool started = false;
    ICorDebugProcess* icorProc;
    IListOf<PCSModule> modules;
    IListOf<PCSAppDom> appDoms;
    IListOf<PCSThread> threads;
    IListOf<PCSFuncBkPt> funcBkPts;
    int32_t nElemTyClasses = 0;
    uint32_t elemTyClassVec[nElemTypes] = {};
    ValICache valICache;
};

// The base address of a runtime module, or for a module held in memory (base 0) the last four
// bytes of its MVID.
uint32_t getModuleAddr(ICorDebugModule* icorMod);
// The module's MVID from its metadata scope; false when it cannot be read.
bool readModuleMvid(ICorDebugModule* icorMod, GUID* mvid);
// The id of the application domain the module was loaded into, -1 when it cannot be read.
int32_t appDomIdOfModule(ICorDebugModule* icorMod);
