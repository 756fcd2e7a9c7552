// The proxy classes, one per remotable kernel interface, named LP_ and the interface's name.
// Each answers its own interface id, traces its own name on destruction and release, and keeps
// the client's callback object where its interface has client callbacks (uncounted).
#pragma once

#include "LP_Base.h"
#include "ProxyMethodStubs.h"

#define LP_PROXY_CLASS_BEGIN(I)                                                              \
    class LP_##I : public LP_Base, public LPStubs_##I<LP_##I, I> {                           \
    public:                                                                                  \
        LP_##I(RDbgConn* conn, uint32_t remoteSrvId, const char* className);                 \
        ~LP_##I() override;                                                                  \
        DBK_COM_IUNKNOWN                                                                     \
        void* qi(REFIID iid) override;                                                       \
        void DbkRelease() override;                                                          \
        bool dispatchCallback(RDBGSocketStream& s) override;                                 \
        void* getApi() const override { return static_cast<I*>(const_cast<LP_##I*>(this)); } \
        using LP_Base::notImplemented;

#define LP_PROXY_CLASS_END \
    }                      \
    ;

LP_PROXY_CLASS_BEGIN(IDbkAddrBkPt)
IDbkBkPtClntOps* clntOps = nullptr;
HRESULT DBK_CALL getFlags(DbkBkPtState_t* stateArg, int32_t* optsMaskArg) override;
HRESULT DBK_CALL setOpt(DbkBkPtOpts_t opt) override;
HRESULT DBK_CALL setEnable(BOOL onOff) override;
HRESULT DBK_CALL isVerified(BOOL* result) override;
HRESULT DBK_CALL isInvalid(BOOL* result) override;
HRESULT DBK_CALL setCondition(LPSTR condition) override;
HRESULT DBK_CALL conditionResult(int32_t* result, LPSTR buffer, uint32_t bufferSize) override;
HRESULT DBK_CALL occurInfo(DbkProcAddr_t* accessAddr, BOOL* wasWrite, BOOL* haveDetailedInfo) override;
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkBkPt)
IDbkBkPtClntOps* clntOps = nullptr;
HRESULT DBK_CALL getFlags(DbkBkPtState_t* stateArg, int32_t* optsMaskArg) override;
HRESULT DBK_CALL setOpt(DbkBkPtOpts_t opt) override;
HRESULT DBK_CALL setEnable(BOOL onOff) override;
HRESULT DBK_CALL isVerified(BOOL* result) override;
HRESULT DBK_CALL isInvalid(BOOL* result) override;
HRESULT DBK_CALL setCondition(LPSTR condition) override;
HRESULT DBK_CALL conditionResult(int32_t* result, LPSTR buffer, uint32_t bufferSize) override;
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkBkPt70)
HRESULT DBK_CALL getFlags(DbkBkPtState_t* stateArg, int32_t* optsMaskArg) override;
HRESULT DBK_CALL setOpt(DbkBkPtOpts_t opt) override;
HRESULT DBK_CALL setEnable(BOOL onOff) override;
HRESULT DBK_CALL isVerified(BOOL* result) override;
HRESULT DBK_CALL isInvalid(BOOL* result) override;
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkHLEvBkPt)
IDbkBkPtClntOps* clntOps = nullptr;
HRESULT DBK_CALL getFlags(DbkBkPtState_t* stateArg, int32_t* optsMaskArg) override;
HRESULT DBK_CALL setOpt(DbkBkPtOpts_t opt) override;
HRESULT DBK_CALL setEnable(BOOL onOff) override;
HRESULT DBK_CALL isVerified(BOOL* result) override;
HRESULT DBK_CALL isInvalid(BOOL* result) override;
HRESULT DBK_CALL setCondition(LPSTR condition) override;
HRESULT DBK_CALL conditionResult(int32_t* result, LPSTR buffer, uint32_t bufferSize) override;
HRESULT DBK_CALL occurInfo(DbkHLEvInfo_t* info) override;
HRESULT DBK_CALL eventMessage(LPSTR buffer, uint32_t size) override;
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkCompUnitEntries)
HRESULT DBK_CALL next(DbkCompUnitEntry* buf, int32_t nMax, int32_t* nCopied) override;
HRESULT DBK_CALL skip(int32_t nToSkip) override;
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkCompUnits)
HRESULT DBK_CALL next(DbkCompUnit* buf, int32_t nMax, int32_t* nCopied) override;
HRESULT DBK_CALL skip(int32_t nToSkip) override;
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkDisasm)
HRESULT DBK_CALL getCpuTy(DbkCpuTy_t* cpuTyPtr) override;
HRESULT DBK_CALL isValid(int32_t* isValidPtr) override;
HRESULT DBK_CALL getXferAddr(DbkProcAddr_t* pAddrPtr) override;
HRESULT DBK_CALL getNextAddr(DbkProcAddr_t* pAddrPtr) override;
HRESULT DBK_CALL getPrevAddr(uint32_t* n, DbkProcAddr_t* pAddrPtr) override;
HRESULT DBK_CALL getNumArgs(int32_t* numArgsPtr) override;
HRESULT DBK_CALL getLength(int32_t* lengthPtr) override;
HRESULT DBK_CALL isConditional(int32_t* isConditionalPtr) override;
HRESULT DBK_CALL isCallLike(int32_t* isCallLikePtr) override;
HRESULT DBK_CALL getPrefix(LPSTR buf, uint32_t size) override;
HRESULT DBK_CALL getMnemonic(LPSTR buf, uint32_t size) override;
HRESULT DBK_CALL getArguments(LPSTR buf, uint32_t size) override;
HRESULT DBK_CALL getArgString(int32_t arg, LPSTR buf, uint32_t size) override;
HRESULT DBK_CALL getArgValue(int32_t arg, int32_t* seg, uint32_t* retVal) override;
HRESULT DBK_CALL getMemoryOperand(DbkProcAddr_t* operandVal, uint32_t* nBytesReferenced, BOOL* retVal) override;
HRESULT DBK_CALL getDisassemblyAt(const DbkProcAddr_t* at, LPSTR buf, uint32_t size) override;
HRESULT DBK_CALL toNext(DbkProcAddr_t* pAddrPtr) override;
HRESULT DBK_CALL toPrev(DbkProcAddr_t* pAddrPtr) override;
HRESULT DBK_CALL toTarget(DbkProcAddr_t* pAddrPtr) override;
HRESULT DBK_CALL toAddress(const DbkProcAddr_t* at, DbkProcAddr_t* pAddrPtr) override;
HRESULT DBK_CALL isConditionTrue(int32_t* isTruePtr) override;
HRESULT DBK_CALL getILOffset(uint32_t* offset, uint32_t* word2) override;
HRESULT DBK_CALL getIL(LPSTR buf, uint32_t size) override;
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkEvaluator)
IDbkEvaluatorClntOps* clntOps = nullptr;
HRESULT DBK_CALL evalTy(DbkEvalTy_t* evalTyPtr) override;
HRESULT DBK_CALL getLinkUnitIds(DbkLinkUnitId_t* vec, int32_t vecNelem, int32_t* nAvail) override;
HRESULT DBK_CALL isClassDerived(LPSTR parentClass, LPSTR childClass, uint32_t* isDerivedPtr) override;
HRESULT DBK_CALL evaluate(IDbkThread* thread, LPSTR expStr, LPSTR resultStr, uint32_t resultStrSize, int32_t* canModify,
                          int32_t sideEffectsAllowed, const CodePos* cp, LPSTR optionsStr, DbkProcAddr_t* resultAddr,
                          int32_t* resultSize, LPSTR typeStr, uint32_t typeStrSize,
                          int32_t* evaluatorResultVal) override;
HRESULT DBK_CALL modify(IDbkThread* thread, LPSTR valueStr, LPSTR resultStr, uint32_t resultStrSize,
                        int32_t* evaluatorResult) override;
HRESULT DBK_CALL evalCondition(IDbkThread* thread, LPSTR expStr, LPSTR errStr, uint32_t errSize,
                               int32_t* evalResult) override;
HRESULT DBK_CALL newInsp(IDbkThread* thread, LPSTR expr, const CodePos* sp, int32_t frameNo,
                         IDbkInspect** inspPtr) override;
HRESULT DBK_CALL getRootScopes(DbkScope* vec, int32_t vecNelem, int32_t* nAvail) override;
HRESULT DBK_CALL getScopeInfo(DbkScope scope, IDbkScopeInfo** info) override;
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkFuncEntries)
HRESULT DBK_CALL next(DbkFuncEntry* buf, int32_t nMax, int32_t* nCopied) override;
HRESULT DBK_CALL skip(int32_t nToSkip) override;
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkInspect)
HRESULT DBK_CALL resultsAvailable() override;
HRESULT DBK_CALL inspkind(InspectKind_t* kindPtr) override;
HRESULT DBK_CALL flags(InspectFlags_t* flagsPtr) override;
HRESULT DBK_CALL memberCount(int32_t* countPtr) override;
HRESULT DBK_CALL propertyCount(int32_t* countPtr) override;
HRESULT DBK_CALL methodCount(int32_t* countPtr) override;
HRESULT DBK_CALL baseCount(int32_t* countPtr) override;
HRESULT DBK_CALL titleLine(LPSTR* titleLinePtr) override;
HRESULT DBK_CALL typeName(LPSTR* typeNamePtr) override;
HRESULT DBK_CALL address(LPSTR* addressPtr) override;
HRESULT DBK_CALL value(LPSTR* valuePtr) override;
HRESULT DBK_CALL originalString(LPSTR* originalStringPtr) override;
HRESULT DBK_CALL errStr(LPSTR* errStrPtr) override;
HRESULT DBK_CALL setInspectRange(int32_t start, int32_t count) override;
HRESULT DBK_CALL inspectRangeStartIndex(int32_t* startIndexPtr) override;
HRESULT DBK_CALL objectSourcePos(CodePos* cpPtr) override;
HRESULT DBK_CALL getBaseInfo(int32_t index, LPSTR* typeName, int32_t* membStart, int32_t* membCount, int32_t* methStart,
                             int32_t* methCount, int32_t* propStart, int32_t* propCount) override;
HRESULT DBK_CALL getMember(int32_t index, LPSTR* name, LPSTR* type, LPSTR* value, DbkProcAddr_t* addr,
                           InspectItemFlags_t* flags, DbkVarTy_t* varType, int32_t* rc) override;
HRESULT DBK_CALL getProperty(int32_t index, LPSTR* name, LPSTR* type, LPSTR* value, InspectItemFlags_t* flags,
                             int32_t* rc) override;
HRESULT DBK_CALL getMeth(int32_t index, LPSTR* name, LPSTR* type, LPSTR* value, DbkProcAddr_t* addr,
                         InspectItemFlags_t* flags, int32_t* rc) override;
HRESULT DBK_CALL inspRc(int32_t* rcPtr) override;
HRESULT DBK_CALL refreshInspector() override;
HRESULT DBK_CALL verifyInspector(int32_t* retCodePtr) override;
HRESULT DBK_CALL changeInspectValue(int32_t index, LPSTR valueString, int32_t* retCodePtr) override;
HRESULT DBK_CALL changePropertyValue(int32_t index, LPSTR valueString, int32_t* rc) override;
HRESULT DBK_CALL setDisplayFlags(InspectDisplayFlags_t newFlags, InspectDisplayFlags_t* oldFlags) override;
HRESULT DBK_CALL subInsp(int32_t membMethFlag, int32_t index, IDbkInspect** inspPtr) override;
HRESULT DBK_CALL delInsp() override;
HRESULT DBK_CALL bindToLocation(int32_t* outWord) override;
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkIterator)
HRESULT DBK_CALL skip(int32_t nToSkip) override;
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkLinkUnit)
IDbkLinkUnitClntOps* clntOps = nullptr;
HRESULT DBK_CALL linkUnitId(DbkLinkUnitId_t* idPtr) override;
HRESULT DBK_CALL entryPoint(DbkProcAddr_t* entryPtPtr) override;
HRESULT DBK_CALL baseAddress(DbkProcAddr_t* baseAddrPtr) override;
HRESULT DBK_CALL moduleName(LPSTR* modNamePtr) override;
HRESULT DBK_CALL pathName(LPSTR* pathNamePtr, uint32_t* fileAge) override;
HRESULT DBK_CALL hasDbgInfo(BOOL* bPtr) override;
HRESULT DBK_CALL symFileNames(LPSTR* symFileNames) override;
HRESULT DBK_CALL setClntOps(IDbkLinkUnitClntOps* callbacksPtr) override;
HRESULT DBK_CALL getFuncEntries(IDbkFuncEntries** p) override;
HRESULT DBK_CALL getFileCnt(int32_t* cntPtr) override;
HRESULT DBK_CALL getFileName(int32_t index, LPSTR* fileNamePtr) override;
HRESULT DBK_CALL setFileName(int32_t index, LPSTR fileName) override;
HRESULT DBK_CALL getFileIndex(LPSTR fileName, int32_t* indexPtr) override;
HRESULT DBK_CALL getCompUnits(IDbkCompUnits** p) override;
HRESULT DBK_CALL getCompUnitEntries(int32_t compUnitIndex, IDbkCompUnitEntries** p) override;
HRESULT DBK_CALL getCompUnitIndex(const DbkProcAddr_t* address, int32_t* nIndexPtr) override;
HRESULT DBK_CALL findEntryPointAddr(LPSTR entryName, DbkProcAddr_t* addrPtr) override;
HRESULT DBK_CALL appDomainInfo(LPSTR* namePtr, int32_t* idPtr) override;
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkOrbEvBkPt)
IDbkBkPtClntOps* clntOps = nullptr;
HRESULT DBK_CALL getFlags(DbkBkPtState_t* stateArg, int32_t* optsMaskArg) override;
HRESULT DBK_CALL setOpt(DbkBkPtOpts_t opt) override;
HRESULT DBK_CALL setEnable(BOOL onOff) override;
HRESULT DBK_CALL isVerified(BOOL* result) override;
HRESULT DBK_CALL isInvalid(BOOL* result) override;
HRESULT DBK_CALL setCondition(LPSTR condition) override;
HRESULT DBK_CALL conditionResult(int32_t* result, LPSTR buffer, uint32_t bufferSize) override;
HRESULT DBK_CALL occurInfo(DbkOrbEvInfo* info) override;
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkOsProcInfo)
HRESULT DBK_CALL next(DbkOsProcInfo* buf, int32_t nMax, int32_t* nCopied) override;
HRESULT DBK_CALL skip(int32_t nToSkip) override;
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkProc)
IDbkProcClntOps* clntOps = nullptr;
HRESULT DBK_CALL dbkProcId(DbkProcId_t* pid) override;
HRESULT DBK_CALL procType(DbkProcTy_t* pt, DbkPCreate_t* pc, DbkDebugAs_t* dbgAs) override;
HRESULT DBK_CALL procState(DbkPState_t* ps) override;
HRESULT DBK_CALL dbkHostId(DbkHostId_t* host) override;
HRESULT DBK_CALL procOsInfo(uint32_t* procHandlePtr, uint32_t* osProcIdPtr, DbkProcAddr_t* baseAddrPtr) override;
HRESULT DBK_CALL getThreadIds(DbkThreadId_t* vec, int32_t vecNelem, int32_t* nThreadAvail) override;
HRESULT DBK_CALL getThread(DbkThreadId_t id, IDbkThread** threadPtr) override;
HRESULT DBK_CALL stop() override;
HRESULT DBK_CALL run() override;
HRESULT DBK_CALL runToFirstSource() override;
HRESULT DBK_CALL terminate(BOOL flag) override;
HRESULT DBK_CALL reStart(LPSTR args) override;
HRESULT DBK_CALL detach() override;
HRESULT DBK_CALL getMem(const DbkProcAddr_t* addr, int32_t count, uint8_t* buf, int32_t* nRead) override;
HRESULT DBK_CALL setMem(const DbkProcAddr_t* addr, int32_t count, uint8_t* buf, int32_t* nMoved) override;
HRESULT DBK_CALL findLineCodes(CodePos cp, DbkProcAddr_t* buf, int32_t size, int32_t* n) override;
HRESULT DBK_CALL findSourceLine(const DbkProcAddr_t* addr, DbkProcAddr_t* lineStart, int32_t* lineSize,
                                CodePos* cp) override;
HRESULT DBK_CALL getSrcLines(CodePos cp, IDbkSrcLines** p) override;
HRESULT DBK_CALL getNearestSymName(const DbkProcAddr_t* addr, LPSTR buf, int32_t bufLen, int32_t* retPtr) override;
HRESULT DBK_CALL getLinkName(const DbkProcAddr_t* addr, LPSTR resultStr, int32_t resultSize, BOOL* retPtr) override;
HRESULT DBK_CALL getDisasm(IDbkDisasm** disasmPtr) override;
HRESULT DBK_CALL disasmAt(const DbkProcAddr_t* addr, int32_t* instrSize, uint32_t* instrType, LPSTR disasmBuf,
                          int32_t bufSz, BOOL useSyms) override;
HRESULT DBK_CALL getOpt(DbkOption* opt) override;
HRESULT DBK_CALL setOpt(DbkOption* opt) override;
HRESULT DBK_CALL getEvaluatorIds(DbkEvalTy_t* vec, int32_t vecNelem, int32_t* nAvail) override;
HRESULT DBK_CALL getEvaluator(DbkEvalTy_t evalTy, IDbkEvaluator** evaluatorPtr) override;
HRESULT DBK_CALL getLinkUnit(DbkLinkUnitId_t index, IDbkLinkUnit** linkUnitPtr) override;
HRESULT DBK_CALL reloadLinkUnit(DbkLinkUnitId_t id, LPSTR text1, LPSTR text2) override;
HRESULT DBK_CALL newSrcBkPt(IDbkSrcBkPtClntOps* callBacks, BOOL createDisabled, IDbkSrcBkPt** srcBkPtPtr) override;
HRESULT DBK_CALL newAddrBkPt(IDbkBkPtClntOps* callBacks, const DbkProcAddr_t* startArg, int32_t len, DbkMemAcc_t ty,
                             IDbkAddrBkPt** addrBkPtPtr) override;
HRESULT DBK_CALL setHLEvBkPt(IDbkBkPtClntOps* callBacks, IDbkHLEvBkPt** bkPtPtr) override;
HRESULT DBK_CALL setXEvBkPt(IDbkBkPtClntOps* callBacks, IDbkXEvBkPt** bkPtPtr) override;
HRESULT DBK_CALL setOrbEvBkPt(IDbkBkPtClntOps* callBacks, IDbkOrbEvBkPt** bkPtPtr) override;
HRESULT DBK_CALL delBkPt(IDbkBkPt* p) override;
HRESULT DBK_CALL delAllBkPts() override;
HRESULT DBK_CALL getNextEvent(DbkLogEvent* ev, BOOL* areMorePtr) override;
HRESULT DBK_CALL clearPendingLogEvents() override;
HRESULT DBK_CALL isEvaluatorBusy(BOOL* b) override;
HRESULT DBK_CALL addrOfEnclosingProcedure(const DbkProcAddr_t* addr, DbkProcAddr_t* funcStart) override;
HRESULT DBK_CALL convertAddr(const DbkProcAddr_t* inAddr, DbkProcAddr_t* outAddr) override;

private:
template <class Proxy, class Intf, class Ops>
HRESULT newBkPt(DbkTimingInfo& timing, uint32_t code, Proxy* (ProxyObjFactory::*make)(RDbgConn*, uint32_t, const char*),
                const char* name, Ops* callBacks, Intf** out, const StreamStep& moreArgs);
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkRemote)
HRESULT DBK_CALL marshal(uint64_t value) override;
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkScopeInfo)
HRESULT DBK_CALL getSummary(int32_t* nSubScopes, int32_t* count2, int32_t* kind) override;
HRESULT DBK_CALL getItemCount(uint32_t kind, int32_t* count) override;
HRESULT DBK_CALL getItemIter(uint32_t kind, IDbkScopeItemIter** iter) override;
HRESULT DBK_CALL getName(LPSTR* name) override;
HRESULT DBK_CALL getLinkUnitId(DbkLinkUnitId_t* id) override;
HRESULT DBK_CALL getParent(DbkScope* parent) override;
HRESULT DBK_CALL getSubScopes(DbkScope* vec, int32_t vecNelem, int32_t* nAvail) override;
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkScopeItemIter)
HRESULT DBK_CALL count(int32_t* n) override;
HRESULT DBK_CALL get(uint32_t first, DbkScopeItemInfo* buf, int32_t nMax, int32_t* nCopied) override;
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkSession)
IDbkSessionClntOps* clntOps = nullptr;
HRESULT DBK_CALL createProcess(DbkProcId_t* dbkPid, IDbkProcClntOps* callBacks, DbkHostId_t host, LPSTR path,
                               LPSTR launcherPath, LPSTR args, DbkEnvBlock* envBlock, LPSTR cwd, LPSTR symPath,
                               DbkDebugAs_t dbgAs) override;
HRESULT DBK_CALL attachProcess(DbkProcId_t* dbkPid, IDbkProcClntOps* callBacks, DbkHostId_t host, uint32_t pid,
                               uint32_t eventId, LPSTR symPath, DbkDebugAs_t dbgAs) override;
HRESULT DBK_CALL getLastErrInfo(DbkErrInfo* errInfo) override;
HRESULT DBK_CALL destruct() override;
HRESULT DBK_CALL getOpt(DbkOption* opt) override;
HRESULT DBK_CALL setOpt(DbkOption* opt) override;
HRESULT DBK_CALL getOsProcs(DbkHostId_t hostId, DbkDebugAs_t dbgAs, IDbkOsProcInfo** p) override;
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkSrcBkPt)
IDbkSrcBkPtClntOps* clntOps = nullptr;
HRESULT DBK_CALL getFlags(DbkBkPtState_t* stateArg, int32_t* optsMaskArg) override;
HRESULT DBK_CALL setOpt(DbkBkPtOpts_t opt) override;
HRESULT DBK_CALL setEnable(BOOL onOff) override;
HRESULT DBK_CALL isVerified(BOOL* result) override;
HRESULT DBK_CALL isInvalid(BOOL* result) override;
HRESULT DBK_CALL setCondition(LPSTR condition) override;
HRESULT DBK_CALL conditionResult(int32_t* result, LPSTR buffer, uint32_t bufferSize) override;
HRESULT DBK_CALL nLocations(int32_t* nLocs) override;
HRESULT DBK_CALL getLocs(DbkProcAddr_t* vec, int32_t vecSize, int32_t* nLocs) override;
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkSrcLines)
HRESULT DBK_CALL next(uint32_t* buf, int32_t nMax, int32_t* nCopied) override;
HRESULT DBK_CALL skip(int32_t nToSkip) override;
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkStackCallSites)
HRESULT DBK_CALL next(DbkCallSite* buf, int32_t nMax, int32_t* nCopied) override;
HRESULT DBK_CALL skip(int32_t nToSkip) override;
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkTContext)
HRESULT DBK_CALL cpuType(DbkCpuTy_t* cpuTyPtr) override;
HRESULT DBK_CALL currAddr(DbkProcAddr_t* currAddrPtr) override;
HRESULT DBK_CALL regs(RegState** regsPtr) override;
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkTContextIA32)
HRESULT DBK_CALL cpuType(DbkCpuTy_t* cpuTyPtr) override;
HRESULT DBK_CALL currAddr(DbkProcAddr_t* currAddrPtr) override;
HRESULT DBK_CALL regs(RegState** regsPtr) override;
HRESULT DBK_CALL getRegs(regs32* r, BOOL* isValidPtr) override;
HRESULT DBK_CALL setRegs(const regs32* r) override;
HRESULT DBK_CALL getXmmRegs(DbkXmmRegs_t* r, BOOL* isValid) override;
HRESULT DBK_CALL setXmmRegs(const DbkXmmRegs_t* r) override;
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkTContextIA64)
HRESULT DBK_CALL cpuType(DbkCpuTy_t* cpuTyPtr) override;
HRESULT DBK_CALL currAddr(DbkProcAddr_t* currAddrPtr) override;
HRESULT DBK_CALL regs(RegState** regsPtr) override;
HRESULT DBK_CALL getRegs(regs64* r, BOOL* isValidPtr) override;
HRESULT DBK_CALL setRegs(const regs64* r) override;
HRESULT DBK_CALL getXmmRegs(DbkXmmRegs_t* r, BOOL* isValid) override;
HRESULT DBK_CALL setXmmRegs(const DbkXmmRegs_t* r) override;
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkThread)
IDbkThreadClntOps* clntOps = nullptr;
HRESULT DBK_CALL threadType(DbkThreadTy_t* threadTyPtr) override;
HRESULT DBK_CALL threadState(DbkTState_t* threadStatePtr) override;
HRESULT DBK_CALL dbkThreadId(DbkThreadId_t* threadIdPtr) override;
HRESULT DBK_CALL whyStoppedMask(int32_t* maskPtr) override;
HRESULT DBK_CALL faultString(LPSTR* strPtr) override;
HRESULT DBK_CALL threadOsInfo(DbkThreadOsInfo* dbkThreadOsInfo) override;
HRESULT DBK_CALL ourProc(IDbkProc** procPtr) override;
HRESULT DBK_CALL run() override;
HRESULT DBK_CALL stop() override;
HRESULT DBK_CALL stmtStep(BOOL useRunTo1stSource) override;
HRESULT DBK_CALL stmtStepOver(BOOL useRunTo1stSource) override;
HRESULT DBK_CALL instrStep() override;
HRESULT DBK_CALL instrStepOver() override;
HRESULT DBK_CALL returnFromFunction() override;
HRESULT DBK_CALL getContext(IDbkTContext** contextPtr) override;
HRESULT DBK_CALL getDisasm(IDbkDisasm** disasmPtr) override;
HRESULT DBK_CALL getEvaluator(IDbkEvaluator** evalPtr) override;
HRESULT DBK_CALL setEvaluator(IDbkEvaluator* evalPtr) override;
HRESULT DBK_CALL evaluate(LPSTR expStr, LPSTR resultStr, uint32_t resultStrSize, int32_t* canModify,
                          int32_t sideEffectsAllowed, CodePos sp, LPSTR optionsStr, DbkProcAddr_t* resultAddr,
                          int32_t* resultSize, LPSTR typeStr, uint32_t typeStrSize,
                          int32_t* evaluatorResultVal) override;
HRESULT DBK_CALL modify(LPSTR valueStr, LPSTR resultStr, uint32_t resultStrSize, int32_t* evaluatorResult) override;
HRESULT DBK_CALL evalCondition(LPSTR expStr, LPSTR errStr, uint32_t errSize, int32_t* result) override;
HRESULT DBK_CALL getCallCount(int32_t* callCountPtr) override;
HRESULT DBK_CALL getCallHeader(uint32_t index, LPSTR hdr, uint32_t hdrSize) override;
HRESULT DBK_CALL getCallPos(uint32_t index, CodePos* funcStart, CodePos* funcEnd, int32_t* frameNo, DbkProcAddr_t* addr,
                            CodePos* codePosPtr) override;
HRESULT DBK_CALL getStackCallSites(IDbkStackCallSites** p) override;
HRESULT DBK_CALL newInsp(LPSTR expr, CodePos* sp, int32_t frameNo, IDbkInspect** inspPtr) override;
HRESULT DBK_CALL newInspLocals(CodePos* sp, int32_t frameNo, IDbkInspect** inspPtr) override;
HRESULT DBK_CALL getInterpThread(IDbkThread** threadPtr) override;
HRESULT DBK_CALL getInterpHostThread(IDbkThread** threadPtr) override;
LP_PROXY_CLASS_END
LP_PROXY_CLASS_BEGIN(IDbkXEvBkPt)
IDbkBkPtClntOps* clntOps = nullptr;
HRESULT DBK_CALL getFlags(DbkBkPtState_t* stateArg, int32_t* optsMaskArg) override;
HRESULT DBK_CALL setOpt(DbkBkPtOpts_t opt) override;
HRESULT DBK_CALL setEnable(BOOL onOff) override;
HRESULT DBK_CALL isVerified(BOOL* result) override;
HRESULT DBK_CALL isInvalid(BOOL* result) override;
HRESULT DBK_CALL setCondition(LPSTR condition) override;
HRESULT DBK_CALL conditionResult(int32_t* result, LPSTR buffer, uint32_t bufferSize) override;
HRESULT DBK_CALL occurInfo(IDbkThread* thread, DbkXEvInfo_t* info) override;
HRESULT DBK_CALL clearException(IDbkThread* thread) override;
HRESULT DBK_CALL inspXObj(IDbkThread* thread, IDbkInspect** insp) override;
LP_PROXY_CLASS_END

#undef LP_PROXY_CLASS_BEGIN
#undef LP_PROXY_CLASS_END
