// The client end of the process-control protocol: one method per command, each sending the
// command, waiting for the server and answering the reply object (the caller deletes it).
#pragma once

#include <cstdint>

#include "DbkRecords.h"
#include "ElementVal.h"
#include "ValIRule.h"
#include "WMCPCntrlCmd.h"
#include "WMCPCntrlEndPoint.h"
#include "WMCPCntrlReply.h"

class WMCPCntrl {
public:
    // Takes ownership of the stream (a transport may set it later).
    explicit WMCPCntrl(DbkIPCStream* stream = nullptr);
    // destruct must have been called.
    virtual ~WMCPCntrl();
    WMCPCntrl(const WMCPCntrl&) = delete;
    WMCPCntrl& operator=(const WMCPCntrl&) = delete;

    // Ends a sent command and waits for the server; false when the server is gone.
    virtual bool flush() { return true; }

    // Strings and vectors of a reply live in callerPool when one is given, else in the end's pool
    // until the next command is put.
    WMCProcListReply* enumProcs();
    WMCProcStartReply* startProc(uint32_t dbkProcId, const char* path, const char* args, const DbkEnvBlock* env,
                                 const char* workDir, const char* launcher, const char* symPath, int32_t attachId);
    WMCGenericReply* init(uint32_t sessionWindow);
    // Sends DESTRUCT once; no reply is awaited.
    void destruct();
    WMCGenericReply* doContinue(uint32_t dbkProcId, bool mode);
    WMCGenericReply* procStop(uint32_t dbkProcId);
    WMCGenericReply* procTerminate(uint32_t dbkProcId);
    WMCGenericReply* procDetach(uint32_t dbkProcId);
    WMCGenericReply* procFuncBkPt(uint32_t dbkProcId, uint32_t modId, uint32_t funcTok, uint32_t offset, bool set,
                                  bool il, int32_t bkptId);
    WMCGenericReply* procCreateValI(uint32_t dbkProcId, const ValIRuleSet& rules);
    WMCGenericReply* procTestValI(uint32_t dbkProcId, int32_t seq, uint32_t valI);
    WMCGenericReply* procBindValI(uint32_t dbkProcId, int32_t seq, uint32_t valI);
    WMCGenericReply* procBoxValI(uint32_t dbkProcId, uint32_t valI, uint32_t objValI, uint32_t fEvalId, uint32_t w1,
                                 uint32_t w2, uint32_t w3);
    WMCGenericReply* procDelValI(uint32_t dbkProcId, uint32_t valI);
    WMCValueReply* procGetCachedVal(uint32_t dbkProcId, uint32_t valI, uint32_t elemTy, uint32_t replyOpt);
    // The element value travels only with reference address 0xFFFFFFFF.
    WMCGenericReply* procSetCachedVal(uint32_t dbkProcId, uint32_t valI, const ElementVal* elementValArg,
                                      uint32_t refAddr);
    WMCContextReply* threadGetContext(uint32_t dbkProcId, uint32_t osTId);
    WMCGenericReply* threadSetContext(uint32_t dbkProcId, uint32_t osTId, const uint32_t regs[9]);
    WMCStackReply* threadGetStack(uint32_t dbkProcId, uint32_t osTId);
    WMCValueReply* threadGetStackVal(uint32_t dbkProcId, uint32_t osTId, uint32_t frame, bool local, uint32_t slot,
                                     uint32_t elemTy, uint32_t replyOpt);
    WMCValueReply* threadGetExcptVal(uint32_t dbkProcId, uint32_t osTId, bool fEval, bool clear);
    WMCGenericReply* threadCreateStepper(uint32_t dbkProcId, uint32_t osTId, bool source);
    WMCGenericReply* threadCreateFEval(uint32_t dbkProcId, uint32_t osTId);
    WMCGenericReply* threadDelFEval(uint32_t dbkProcId, uint32_t osTId, int32_t fEvalId);
    WMCGenericReply* threadInstrStep(uint32_t dbkProcId, uint32_t osTId, uint32_t stepperId, bool stepIn,
                                     uint32_t rangeStart, uint32_t rangeEnd);
    WMCGenericReply* threadCallFunc(uint32_t dbkProcId, uint32_t osTId, uint32_t modId, uint32_t fEvalId,
                                    uint32_t funcTok, uint32_t nArgs, const uint32_t* args);
    WMCLogReply* threadGetLogData(uint32_t dbkProcId, uint32_t osTId);
    WMCGParmReply* threadGetGParmType(uint32_t dbkProcId, uint32_t osTId, uint32_t frame, uint32_t word,
                                      uint32_t varNum);
    WMCModuleReply* moduleInfo(uint32_t dbkProcId, uint32_t modId, uint32_t classTok, bool readSyms,
                               const char* symDirs, StringPool* callerPool);
    WMCPathReply* modulePath(uint32_t dbkProcId, uint32_t modId);
    WMCResolveReply* moduleResolveTypeRef(uint32_t dbkProcId, uint32_t modId, uint32_t refTok);
    WMCFieldAttrReply* moduleGetFieldAttr(uint32_t dbkProcId, uint32_t modId, uint32_t fieldTok);
    WMCFuncReply* funcInfo(uint32_t dbkProcId, uint32_t modId, uint32_t funcTok, StringPool* callerPool);
    WMCILDisReply* funcILDis(uint32_t dbkProcId, uint32_t modId, uint32_t funcTok, StringPool* callerPool);
    WMCClassReply* classInfo(uint32_t dbkProcId, uint32_t modId, uint32_t classTok, StringPool* callerPool);
    WMCValueReply* classGetFieldVal(uint32_t dbkProcId, uint32_t modId, uint32_t objValI, uint32_t classTok,
                                    uint32_t fieldTok, uint32_t elemTy, uint32_t attrs, uint32_t replyOpt);
    WMCDimsReply* arrayGetDims(uint32_t dbkProcId, uint32_t valI);
    WMCValueReply* arrayGetVal(uint32_t dbkProcId, uint32_t valI, int32_t nIndices, const uint32_t* indices,
                               uint32_t elemTy, uint32_t replyOpt, uint32_t byteVecLen);
    WMCAppDomReply* appDomInfo(uint32_t dbkProcId, uint32_t appDomId);

    // Flushes and, unless noReply, reads the reply; none when the server is gone.
    WMCPCntrlReply* sendAndReceive(StringPool* callerPool, bool noReply);
    // Reads one reply into callerPool (or the end's pool); none for a code without a reply or a bad record.
    WMCPCntrlReply* readReply(StringPool* callerPool);

    WMCPCntrlEndPoint ep;
    bool destructIssued = false;
    // Set once flush has failed: the server is gone and no later command can be answered.
    bool serverGone = false;

protected:
    template <class R>
    R* call(WMCPCntrlCmd& cmd, StringPool* callerPool = nullptr);
};
