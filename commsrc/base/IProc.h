// The process base behind IDbkProc: threads, evaluators and their link units, process options
// and the mapping of evaluator symbol tables to process-wide link unit ids. A back end supplies
// process control, memory access and the platform operations.
#pragma once

#include <cstdint>
#include <vector>

#include "ComImpl.h"
#include "DbkInterfaces.h"
#include "DbkList.h"

class EvHndlrMgr;
class IDbk;
class IEvaluator;
class ILinkUnit;
class IThread;
class StackSource;

constexpr DbkLinkUnitId_t InvalidDbkLinkUnitId = 0x80000000u;
constexpr uint32_t evaluatorOptionKinds = 2;
// Every event kind but the window-message ones.
constexpr uint32_t DbkDefaultTracedEvents = 0x1F3FFu;

class IProc : public IDbkProc, public DbkCom, public ListLink {
public:
    struct IProcOpts {
        BOOL stopOnDllLoad = 0;
        BOOL stopOnDllUnload = 0;
        struct {
            int32_t nRangesSet = 0;
            int32_t nRanges = 0;
            DbkExcptRange_t* ranges = nullptr;  // owned
        } stopOn1stChanceExcpt;
        BOOL onResumeSetHandled = 0;
        uint32_t tracedEvents = DbkDefaultTracedEvents;
        uint32_t dataView = 0;
        char* disasmHexConstOption = nullptr;  // owned
        BOOL forceDefaultEval = 0;
        BOOL stopOnThreadExit = 0;
        BOOL unGrabOnStop = 1;
        BOOL qualifyMethods = 1;
        std::vector<EvaluatorOption> evalOpts;  // at most one per kind; the strings are the client's
    };

    // Translates between an evaluator's symbol-table number and a process-wide link unit id.
    class CodePosMap {
    public:
        struct MapItem {
            DbkLinkUnitId_t linkUnitId;
            STabIndx stabIndx;
            IEvaluator* eval;
        };
        void addLinkUnitMapping(IEvaluator* eval, STabIndx stab, DbkLinkUnitId_t id);
        void delLinkUnitMapping(IEvaluator* eval, STabIndx stab);
        DbkLinkUnitId_t getLinkUnitId(IEvaluator* eval, STabIndx stab) const;
        bool lookupLinkUnitId(DbkLinkUnitId_t id, IEvaluator** eval, STabIndx* stab) const;
        void exportCodePos(IEvaluator* eval, CodePos& cp) const;
        // The evaluator a client position belongs to, its symtab_no turned back into the symbol
        // table number; none for an all-zero position.
        IEvaluator* importCodePos(CodePos& cp) const;

        uint32_t linkUnitCounter = 0;
        std::vector<MapItem> items;
    };

    IProc(IDbk* session, DbkProcId_t dbkProcId, IDbkProcClntOps* clntOps);
    ~IProc() override;

    DBK_COM_IUNKNOWN

    // IDbkProc methods answered by the base.
    HRESULT DBK_CALL procType(DbkProcTy_t* pt, DbkPCreate_t* pc, DbkDebugAs_t* dbgAs) override;
    HRESULT DBK_CALL procState(DbkPState_t* ps) override;
    HRESULT DBK_CALL dbkProcId(DbkProcId_t* pid) override;
    HRESULT DBK_CALL dbkHostId(DbkHostId_t* host) override;
    HRESULT DBK_CALL getThreadIds(DbkThreadId_t* vec, int32_t vecNelem, int32_t* nThreadAvail) override;
    HRESULT DBK_CALL getThread(DbkThreadId_t id, IDbkThread** threadPtr) override;
    HRESULT DBK_CALL findLineCodes(CodePos cp, DbkProcAddr_t* buf, int32_t size, int32_t* n) override;
    HRESULT DBK_CALL findSourceLine(const DbkProcAddr_t* addr, DbkProcAddr_t* lineStart, int32_t* lineSize,
                                    CodePos* cp) override;
    HRESULT DBK_CALL getSrcLines(CodePos cp, IDbkSrcLines** p) override;
    HRESULT DBK_CALL getNearestSymName(const DbkProcAddr_t* addr, LPSTR buf, int32_t bufLen, int32_t* retPtr) override;
    HRESULT DBK_CALL getDisasm(IDbkDisasm** disasmPtr) override;
    HRESULT DBK_CALL getOpt(DbkOption* opt) override;
    HRESULT DBK_CALL setOpt(DbkOption* opt) override;
    HRESULT DBK_CALL getEvaluatorIds(DbkEvalTy_t* vec, int32_t vecNelem, int32_t* nAvail) override;
    HRESULT DBK_CALL getEvaluator(DbkEvalTy_t evalTy, IDbkEvaluator** evaluatorPtr) override;
    HRESULT DBK_CALL getLinkUnit(DbkLinkUnitId_t index, IDbkLinkUnit** linkUnitPtr) override;
    HRESULT DBK_CALL reloadLinkUnit(DbkLinkUnitId_t id, LPSTR text1, LPSTR text2) override;
    HRESULT DBK_CALL newAddrBkPt(IDbkBkPtClntOps* callBacks, const DbkProcAddr_t* startArg, int32_t len, DbkMemAcc_t ty,
                                 IDbkAddrBkPt** addrBkPtPtr) override;
    HRESULT DBK_CALL setHLEvBkPt(IDbkBkPtClntOps* callBacks, IDbkHLEvBkPt** bkPtPtr) override;
    HRESULT DBK_CALL delBkPt(IDbkBkPt* p) override;
    HRESULT DBK_CALL delAllBkPts() override;
    HRESULT DBK_CALL isEvaluatorBusy(BOOL* b) override;
    HRESULT DBK_CALL convertAddr(const DbkProcAddr_t* inAddr, DbkProcAddr_t* outAddr) override;
    HRESULT DBK_CALL setClntOps(IDbkProcClntOps* p) override;

    void DbkRelease() override;
    void* qi(REFIID iid) override;

    // What a back end supplies.
    virtual uint32_t osProcId() = 0;
    virtual IEvaluator* loadEvaluator(DbkEvalTy_t evalTy) = 0;
    // Debuggee memory; answer the number of bytes moved.
    virtual int32_t getMemInternal(uint32_t addr, void* buf, int32_t count) = 0;
    virtual int32_t setMemInternal(uint32_t addr, const void* buf, int32_t count) = 0;
    virtual IThread* findThreadByOsId(uint32_t osTid) = 0;

    // Operations with a base behaviour.
    virtual uint32_t getMemAddr(uint32_t addr);
    virtual int32_t internalGetNearestSymName(const DbkProcAddr_t& addr, char* buf, int32_t size);
    // Whether an evaluator's answer to a name question is a name; the base takes every answer.
    virtual bool isSymName(const char* text) { return true; }
    virtual DbkProcAddr_t internalAddrOfEnclosingProcedure(const DbkProcAddr_t& addr);
    // Creates the process's disassembler once.
    virtual void createDisasm();
    virtual IEvaluator* importCodePos(CodePos& cp);
    virtual void addThread(IThread* t);
    virtual void delThread(IThread* t, bool keep);
    // The evaluator that knows the code at addr, or none.
    virtual IEvaluator* evaluatorAtAddr(const DbkProcAddr_t& addr);

    // The evaluator of a managed process for an address of its code; the base has none.
    virtual IEvaluator* managedEvaluator() { return nullptr; }
    // Hands every image already loaded to a new evaluator (handleNewExeFile).
    virtual void announceImagesTo(IEvaluator* e) {}

    // Hooks to the image, breakpoint, event and log machinery of the back ends.
    // The evaluator type of the loaded image that holds off; false when no image does.
    virtual bool imageEvalTyAt(uint32_t off, DbkEvalTy_t* evalTy) { return false; }
    // Drops every loaded image (the session is aborting).
    virtual void discardImages() {}
    // Makes the disassembler object; the base has none.
    virtual IDbkDisasm* newDisasm() { return nullptr; }
    // Makes an address breakpoint (the ops are already held); the base has none.
    virtual IDbkAddrBkPt* newAddrBkPtObject(IDbkBkPtClntOps* ops, uint32_t offset, DbkMemAcc_t ty, int32_t len) {
        return nullptr;
    }
    // Dispatches the event handler manager's pending events until none is pending.
    virtual void dispatchPendingEvents() {}
    // The process's event handler manager; the base has none.
    virtual EvHndlrMgr* evHndlrMgr() { return nullptr; }
    // A link unit joined or left an evaluator: breakpoints are verified against it or unbound.
    virtual void linkUnitAdded(ILinkUnit* lu) {}
    virtual void linkUnitRemoved(ILinkUnit* lu) {}
    // Records a thread-start or thread-exit event in the process's log.
    virtual void logThreadEvent(DbkEvTy_t ev, IThread* t) {}

    // Internal operations.
    DbkPState_t procState() const { return _procState; }
    IEvaluator* findEvaluator(DbkEvalTy_t evalTy);
    // Registers an evaluator and introduces it to the client and the images; false when it
    // could not be initialised (nothing is registered then). A back end may do it its own way.
    virtual bool addEvaluator(IEvaluator* e);
    void delEvaluator(IEvaluator* e);
    bool anyEvaluatorsBusy();
    virtual ILinkUnit* getLinkUnit(DbkLinkUnitId_t id);
    // The link units the evaluators built on an image, collected first: removing one changes its
    // evaluator's list.
    std::vector<ILinkUnit*> linkUnitsOf(const void* image);
    DbkLinkUnitId_t newDbkLinkUnitId() { return ++linkUnitIdCounter; }
    // Loads the evaluators whose symbol files lie beside the image path or along the search path.
    void findDbgSyms(const char* imagePath);
    // The kinds of those symbol files, in the order of the extension table.
    std::vector<DbkEvalTy_t> dbgSymKinds(const char* imagePath);
    IThread* getThread(DbkThreadId_t id);

    IDbk* iDbk;
    IDbkProcClntOps* callBacks;
    DbkHostId_t hostId = 0;
    bool detachPending = false;
    bool reStartPending = false;
    bool procExitDone = false;
    std::vector<StackSource*> stackSources;
    IListOfPtrs<IEvaluator> evaluators;  // each holds one reference
    IListOfPtrs<IThread> threads;        // each holds one reference
    int nThread = 0;
    IProcOpts iProcOpts;
    CodePosMap codePosMap;
    DbkProcTy_t _procType = DbkProcTy_UNKNOWN;
    DbkPCreate_t _howCreated = DbkPCreate_UNKNOWN;
    DbkDebugAs_t debugAs = DbkDebugAs_WIN32_NATIVE;
    DbkEvalTy_t _initEvalTy;
    IDbkDisasm* disasm = nullptr;
    char* _createPath = nullptr;
    char* _createArgs = nullptr;
    DbkPState_t _procState = DbkPState_NONE;
    DbkProcId_t _dbkProcId;
    bool _handlingEvents = false;
    IThread* initThread = nullptr;
    uint32_t linkUnitIdCounter = 0;

private:
    void applyEvalOpts(IEvaluator* e);
};

// One row of the table of symbol-file extensions and the evaluators that read them.
struct DbgSymExt {
    const char* ext;
    DbkEvalTy_t evalTy;
};
extern const DbgSymExt dbgSymExts[3];

// A managed code address as "@(module,0xtoken,0xoffset(IL|N))", in one static buffer that the
// next call overwrites.
const char* wmcAddrStr(const DbkProcAddr_t& addr);
