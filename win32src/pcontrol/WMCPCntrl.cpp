// The process-control client's command methods and its reply reading.
#include "WMCPCntrl.h"

#include "DbkAssert.h"
#include "DbkTrace.h"

WMCPCntrl::WMCPCntrl(DbkIPCStream* stream) : ep(stream) {}

WMCPCntrl::~WMCPCntrl() { dbkAssert(destructIssued); }

WMCPCntrlReply* WMCPCntrl::sendAndReceive(StringPool* callerPool, bool noReply) {
    if (serverGone) return nullptr;
    bool flushOk = flush();
    if (!flushOk) {
        serverGone = true;
        dbkAssertFct("flushOk", __FILE__, __LINE__);
        return nullptr;
    }
    if (noReply) return nullptr;
    return readReply(callerPool);
}

WMCPCntrlReply* WMCPCntrl::readReply(StringPool* callerPool) {
    StringPool* saved = ep.callerPool;
    ep.callerPool = callerPool;
    WMCPCntrlReply* reply = nullptr;
    uint32_t code;
    if (ep.getU32(code)) {
        reply = WMCPCntrlReply::create(code);
        if (!reply) {
            dbkAssertFct("reply", __FILE__, __LINE__);
        } else if (!reply->readRest(ep)) {
            if (dbkDebugEnabled) dbkOds("readReply: bad %s reply", pcsCmdStr(code));
            delete reply;
            reply = nullptr;
        }
    }
    ep.callerPool = saved;
    if (reply) reply->callerPool = callerPool;
    return reply;
}

template <class R>
R* WMCPCntrl::call(WMCPCntrlCmd& cmd, StringPool* callerPool) {
    if (serverGone) return nullptr;
    if (!cmd.put(ep)) {
        if (dbkDebugEnabled) dbkOds("WMCPCntrl: cannot write %s", pcsCmdStr(cmd.code));
        return nullptr;
    }
    WMCPCntrlReply* reply = sendAndReceive(callerPool, false);
    R* typed = dynamic_cast<R*>(reply);
    if (reply && (!typed || reply->code != cmd.code)) {
        // A reply to another command cannot be this command's answer.
        if (dbkDebugEnabled) dbkOds("WMCPCntrl: %s answered by %s", pcsCmdStr(cmd.code), pcsCmdStr(reply->code));
        delete reply;
        return nullptr;
    }
    return typed;
}

WMCProcListReply* WMCPCntrl::enumProcs() {
    CmdNoFields c(PCS_ENUM_PROCS);
    return call<WMCProcListReply>(c);
}

WMCProcStartReply* WMCPCntrl::startProc(uint32_t pid, const char* path, const char* args, const DbkEnvBlock* env,
                                        const char* workDir, const char* launcher, const char* symPath,
                                        int32_t attachId) {
    CmdProcStart c(pid);
    c.path = path;
    c.args = args;
    if (env && env->varVec) {
        c.nEnvVars = env->nVars;
        c.env = env->varVec;
    }
    c.workDir = workDir;
    c.launcher = launcher;
    c.symPath = symPath;
    c.attachId = attachId;
    return call<WMCProcStartReply>(c);
}

WMCGenericReply* WMCPCntrl::init(uint32_t sessionWindow) {
    CmdWords c(PCS_INIT, 0, {sessionWindow});
    return call<WMCGenericReply>(c);
}

void WMCPCntrl::destruct() {
    if (destructIssued) return;
    destructIssued = true;
    if (serverGone) return;
    CmdNoFields c(PCS_DESTRUCT);
    if (c.put(ep)) sendAndReceive(nullptr, true);
}

WMCGenericReply* WMCPCntrl::doContinue(uint32_t pid, bool mode) {
    CmdContinue c(pid, mode);
    return call<WMCGenericReply>(c);
}

WMCGenericReply* WMCPCntrl::procStop(uint32_t pid) {
    CmdNoFields c(PCS_PROC_STOP, pid);
    return call<WMCGenericReply>(c);
}

WMCGenericReply* WMCPCntrl::procTerminate(uint32_t pid) {
    CmdNoFields c(PCS_PROC_TERMINATE, pid);
    return call<WMCGenericReply>(c);
}

WMCGenericReply* WMCPCntrl::procDetach(uint32_t pid) {
    CmdNoFields c(PCS_PROC_DETACH, pid);
    return call<WMCGenericReply>(c);
}

WMCGenericReply* WMCPCntrl::procFuncBkPt(uint32_t pid, uint32_t modId, uint32_t funcTok, uint32_t offset, bool set,
                                         bool il, int32_t bkptId) {
    CmdProcFuncBkPt c(pid);
    c.modId = modId;
    c.funcTok = funcTok;
    c.offset = offset;
    c.set = set;
    c.il = il;
    c.bkptId = bkptId;
    return call<WMCGenericReply>(c);
}

WMCGenericReply* WMCPCntrl::procCreateValI(uint32_t pid, const ValIRuleSet& rules) {
    CmdProcCreateValI c(pid, rules);
    return call<WMCGenericReply>(c);
}

WMCGenericReply* WMCPCntrl::procTestValI(uint32_t pid, int32_t seq, uint32_t valI) {
    CmdSeqValI c(PCS_PROC_TEST_VALI, pid, seq, valI);
    return call<WMCGenericReply>(c);
}

WMCGenericReply* WMCPCntrl::procBindValI(uint32_t pid, int32_t seq, uint32_t valI) {
    CmdSeqValI c(PCS_PROC_BIND_VALI, pid, seq, valI);
    return call<WMCGenericReply>(c);
}

WMCGenericReply* WMCPCntrl::procBoxValI(uint32_t pid, uint32_t valI, uint32_t objValI, uint32_t fEvalId, uint32_t w1,
                                        uint32_t w2, uint32_t w3) {
    CmdWords c(PCS_PROC_BOX_VALI, pid, {valI, objValI, fEvalId, w1, w2, w3});
    return call<WMCGenericReply>(c);
}

WMCGenericReply* WMCPCntrl::procDelValI(uint32_t pid, uint32_t valI) {
    CmdWords c(PCS_PROC_DELETE_VALI, pid, {valI});
    return call<WMCGenericReply>(c);
}

WMCValueReply* WMCPCntrl::procGetCachedVal(uint32_t pid, uint32_t valI, uint32_t elemTy, uint32_t replyOpt) {
    CmdWords c(PCS_PROC_GET_CACHED_VAL, pid, {valI, elemTy, replyOpt});
    return call<WMCValueReply>(c);
}

WMCGenericReply* WMCPCntrl::procSetCachedVal(uint32_t pid, uint32_t valI, const ElementVal* elementValArg,
                                             uint32_t refAddr) {
    dbkAssert(refAddr || elementValArg);
    CmdProcSetCachedVal c(pid);
    c.valI = valI;
    c.refAddr = refAddr;
    if (elementValArg) c.value = *elementValArg;
    return call<WMCGenericReply>(c);
}

WMCContextReply* WMCPCntrl::threadGetContext(uint32_t pid, uint32_t osTId) {
    CmdWords c(PCS_THREAD_GET_CONTEXT, pid, {osTId});
    return call<WMCContextReply>(c);
}

WMCGenericReply* WMCPCntrl::threadSetContext(uint32_t pid, uint32_t osTId, const uint32_t regs[9]) {
    CmdThreadSetContext c(pid);
    c.osTId = osTId;
    for (int i = 0; i < 9; ++i) c.regs[i] = regs[i];
    return call<WMCGenericReply>(c);
}

WMCStackReply* WMCPCntrl::threadGetStack(uint32_t pid, uint32_t osTId) {
    CmdWords c(PCS_THREAD_GET_STACK, pid, {osTId});
    return call<WMCStackReply>(c);
}

WMCValueReply* WMCPCntrl::threadGetStackVal(uint32_t pid, uint32_t osTId, uint32_t frame, bool local, uint32_t slot,
                                            uint32_t elemTy, uint32_t replyOpt) {
    CmdThreadGetStackVal c(pid);
    c.osTId = osTId;
    c.frame = frame;
    c.local = local;
    c.slot = slot;
    c.elemTy = elemTy;
    c.replyOpt = replyOpt;
    return call<WMCValueReply>(c);
}

WMCValueReply* WMCPCntrl::threadGetExcptVal(uint32_t pid, uint32_t osTId, bool fEval, bool clear) {
    CmdThreadGetExceptVal c(pid);
    c.osTId = osTId;
    c.fEval = fEval;
    c.clear = clear;
    return call<WMCValueReply>(c);
}

WMCGenericReply* WMCPCntrl::threadCreateStepper(uint32_t pid, uint32_t osTId, bool source) {
    CmdThreadCreateStepper c(pid);
    c.osTId = osTId;
    c.source = source;
    return call<WMCGenericReply>(c);
}

WMCGenericReply* WMCPCntrl::threadCreateFEval(uint32_t pid, uint32_t osTId) {
    CmdWords c(PCS_THREAD_CREATE_FEVAL, pid, {osTId});
    return call<WMCGenericReply>(c);
}

WMCGenericReply* WMCPCntrl::threadDelFEval(uint32_t pid, uint32_t osTId, int32_t fEvalId) {
    CmdThreadDelFEval c(pid);
    c.osTId = osTId;
    c.fEvalId = fEvalId;
    return call<WMCGenericReply>(c);
}

WMCGenericReply* WMCPCntrl::threadInstrStep(uint32_t pid, uint32_t osTId, uint32_t stepperId, bool stepIn,
                                            uint32_t rangeStart, uint32_t rangeEnd) {
    CmdThreadInstrStep c(pid);
    c.osTId = osTId;
    c.stepIn = stepIn;
    c.stepperId = stepperId;
    c.rangeStart = rangeStart;
    c.rangeEnd = rangeEnd;
    return call<WMCGenericReply>(c);
}

WMCGenericReply* WMCPCntrl::threadCallFunc(uint32_t pid, uint32_t osTId, uint32_t modId, uint32_t fEvalId,
                                           uint32_t funcTok, uint32_t nArgs, const uint32_t* args) {
    CmdThreadCallFunc c(pid);
    c.osTId = osTId;
    c.modId = modId;
    c.fEvalId = fEvalId;
    c.funcTok = funcTok;
    if (args) c.args.assign(args, args + nArgs);
    return call<WMCGenericReply>(c);
}

WMCLogReply* WMCPCntrl::threadGetLogData(uint32_t pid, uint32_t osTId) {
    CmdWords c(PCS_THREAD_GET_LOG_DATA, pid, {osTId});
    return call<WMCLogReply>(c);
}

WMCGParmReply* WMCPCntrl::threadGetGParmType(uint32_t pid, uint32_t osTId, uint32_t frame, uint32_t word,
                                             uint32_t varNum) {
    CmdWords c(PCS_THREAD_GET_GPARM_TYPE, pid, {osTId, frame, word, varNum});
    return call<WMCGParmReply>(c);
}

WMCModuleReply* WMCPCntrl::moduleInfo(uint32_t pid, uint32_t modId, uint32_t classTok, bool readSyms,
                                      const char* symDirs, StringPool* callerPool) {
    CmdModuleInfo c(pid);
    c.modId = modId;
    c.classTok = classTok;
    c.readSyms = readSyms;
    c.symDirs = symDirs;
    return call<WMCModuleReply>(c, callerPool);
}

WMCPathReply* WMCPCntrl::modulePath(uint32_t pid, uint32_t modId) {
    CmdWords c(PCS_MODULE_PATH, pid, {modId});
    return call<WMCPathReply>(c);
}

WMCResolveReply* WMCPCntrl::moduleResolveTypeRef(uint32_t pid, uint32_t modId, uint32_t refTok) {
    CmdWords c(PCS_MODULE_RESOLVE_TYPEREF, pid, {modId, refTok});
    return call<WMCResolveReply>(c);
}

WMCFieldAttrReply* WMCPCntrl::moduleGetFieldAttr(uint32_t pid, uint32_t modId, uint32_t fieldTok) {
    CmdWords c(PCS_GET_FIELD_ATTR, pid, {modId, fieldTok});
    return call<WMCFieldAttrReply>(c);
}

WMCFuncReply* WMCPCntrl::funcInfo(uint32_t pid, uint32_t modId, uint32_t funcTok, StringPool* callerPool) {
    CmdWords c(PCS_FUNC_INFO, pid, {modId, funcTok});
    return call<WMCFuncReply>(c, callerPool);
}

WMCILDisReply* WMCPCntrl::funcILDis(uint32_t pid, uint32_t modId, uint32_t funcTok, StringPool* callerPool) {
    CmdWords c(PCS_FUNC_ILDIS, pid, {modId, funcTok});
    return call<WMCILDisReply>(c, callerPool);
}

WMCClassReply* WMCPCntrl::classInfo(uint32_t pid, uint32_t modId, uint32_t classTok, StringPool* callerPool) {
    CmdWords c(PCS_CLASS_INFO, pid, {modId, classTok});
    return call<WMCClassReply>(c, callerPool);
}

WMCValueReply* WMCPCntrl::classGetFieldVal(uint32_t pid, uint32_t modId, uint32_t objValI, uint32_t classTok,
                                           uint32_t fieldTok, uint32_t elemTy, uint32_t attrs, uint32_t replyOpt) {
    CmdWords c(PCS_CLASS_GET_FIELD_VAL, pid, {modId, objValI, classTok, fieldTok, elemTy, attrs, replyOpt});
    return call<WMCValueReply>(c);
}

WMCDimsReply* WMCPCntrl::arrayGetDims(uint32_t pid, uint32_t valI) {
    CmdWords c(PCS_ARRAY_GET_DIMS, pid, {valI});
    return call<WMCDimsReply>(c);
}

WMCValueReply* WMCPCntrl::arrayGetVal(uint32_t pid, uint32_t valI, int32_t nIndices, const uint32_t* indices,
                                      uint32_t elemTy, uint32_t replyOpt, uint32_t byteVecLen) {
    CmdArrayGetVal c(pid);
    c.valI = valI;
    if (nIndices > 0 && indices) c.indices.assign(indices, indices + nIndices);
    c.elemTy = elemTy;
    c.replyOpt = replyOpt;
    c.byteVecLen = byteVecLen;
    return call<WMCValueReply>(c);
}

WMCAppDomReply* WMCPCntrl::appDomInfo(uint32_t pid, uint32_t appDomId) {
    CmdWords c(PCS_APP_DOM_INFO, pid, {appDomId});
    return call<WMCAppDomReply>(c);
}
