// The process-control commands: one class per command code, each describing its fields once for
// both writing (client) and reading (server).
#pragma once

#include <cstdint>
#include <vector>

#include "DbkRecords.h"
#include "ElementVal.h"
#include "PCntrlCodes.h"
#include "ValIRule.h"
#include "WMCPCntrlEndPoint.h"

class WMCPCntrlCmd {
public:
    explicit WMCPCntrlCmd(uint32_t c, uint32_t procId = 0) : code(c), dbkProcId(procId) {}
    virtual ~WMCPCntrlCmd() = default;

    // Clears the end's pool, ends the previous message and writes the record.
    bool put(WMCPCntrlEndPoint& ep);
    // The server's reading: the dispatcher has read the code; this reads the first argument and
    // the fields. None for a code that is never sent as a command, or when the record is bad.
    static WMCPCntrlCmd* read(WMCPCntrlEndPoint& ep, uint32_t code);

    virtual bool putFields(PcOut&) { return true; }
    virtual bool readFields(PcIn&) { return true; }

    uint32_t code;
    uint32_t dbkProcId;
};

// Both directions from one field description.
#define PCNTRL_FIELDS                                       \
    bool putFields(PcOut& s) override { return fields(s); } \
    bool readFields(PcIn& s) override { return fields(s); } \
    template <class IO>                                     \
    bool fields(IO& s)

// DESTRUCT, PROC_STOP, PROC_TERMINATE, PROC_DETACH, ENUM_PROCS.
class CmdNoFields : public WMCPCntrlCmd {
public:
    using WMCPCntrlCmd::WMCPCntrlCmd;
};

// Commands of u32 words only: the OS thread commands, MODULE_PATH, ARRAY_GET_DIMS,
// APP_DOM_INFO (one word), the module/function/class queries (two), PROC_DELETE_VALI (one),
// PROC_GET_CACHED_VAL (three), THREAD_GET_GPARM_TYPE (four), PROC_BOX_VALI (six),
// CLASS_GET_FIELD_VAL (seven), INIT (one, the session window).
class CmdWords : public WMCPCntrlCmd {
public:
    static constexpr int maxWords = 7;
    CmdWords(uint32_t c, uint32_t procId, std::initializer_list<uint32_t> w);
    // The number of words the code carries; -1 when it is not a command of words only.
    static int wordsOf(uint32_t code);
    PCNTRL_FIELDS { return s.words(words, nWords); }
    int nWords;
    uint32_t words[maxWords] = {};
};

class CmdContinue : public WMCPCntrlCmd {
public:
    explicit CmdContinue(uint32_t procId = 0, bool m = false) : WMCPCntrlCmd(PCS_CONTINUE, procId), mode(m) {}
    PCNTRL_FIELDS { return s.flag(mode); }
    bool mode;
};

class CmdProcStart : public WMCPCntrlCmd {
public:
    explicit CmdProcStart(uint32_t procId = 0) : WMCPCntrlCmd(PCS_PROC_START, procId) {}
    bool putFields(PcOut& s) override;
    bool readFields(PcIn& s) override;
    const char* path = nullptr;
    const char* args = nullptr;
    int32_t nEnvVars = 0;
    const DbkEnvChar* env = nullptr;  // the strings and the final 0, or none
    int32_t envBytes = 0;             // filled when written or read
    const char* workDir = nullptr;
    const char* launcher = nullptr;
    const char* symPath = nullptr;
    int32_t attachId = -1;

private:
    template <class IO>
    bool tail(IO& s) {
        return s.str(workDir) && s.str(launcher) && s.str(symPath) && s.i32(attachId);
    }
};

class CmdProcFuncBkPt : public WMCPCntrlCmd {
public:
    explicit CmdProcFuncBkPt(uint32_t procId = 0) : WMCPCntrlCmd(PCS_PROC_FUNC_BKPT, procId) {}
    PCNTRL_FIELDS {
        return s.u32(modId) && s.u32(funcTok) && s.u32(offset) && s.flag(set) && s.flag(il) && s.i32(bkptId);
    }
    uint32_t modId = 0, funcTok = 0, offset = 0;
    bool set = false, il = false;
    int32_t bkptId = -1;
};

class CmdProcCreateValI : public WMCPCntrlCmd {
public:
    explicit CmdProcCreateValI(uint32_t procId = 0) : WMCPCntrlCmd(PCS_PROC_CREATE_VALI, procId) {}
    CmdProcCreateValI(uint32_t procId, const ValIRuleSet& r) : WMCPCntrlCmd(PCS_PROC_CREATE_VALI, procId), rules(r) {}
    bool putFields(PcOut& s) override { return rules.put(s.ep); }
    bool readFields(PcIn& s) override { return rules.read(s.ep); }
    ValIRuleSet rules;
};

// PROC_TEST_VALI and PROC_BIND_VALI.
class CmdSeqValI : public WMCPCntrlCmd {
public:
    CmdSeqValI(uint32_t c, uint32_t procId = 0, int32_t sq = 0, uint32_t v = 0)
        : WMCPCntrlCmd(c, procId), seq(sq), valI(v) {}
    PCNTRL_FIELDS { return s.i32(seq) && s.u32(valI); }
    int32_t seq;
    uint32_t valI;
};

class CmdProcSetCachedVal : public WMCPCntrlCmd {
public:
    static constexpr uint32_t withValue = 0xFFFFFFFFu;
    explicit CmdProcSetCachedVal(uint32_t procId = 0) : WMCPCntrlCmd(PCS_PROC_SET_CACHED_VAL, procId) {}
    PCNTRL_FIELDS {
        if (!s.u32(valI) || !s.u32(refAddr)) return false;
        if (refAddr != withValue) return true;
        if constexpr (IO::reading)
            return value.read(s.ep);
        else
            return value.put(s.ep);
    }
    uint32_t valI = 0, refAddr = 0;
    ElementVal value;
};

class CmdThreadSetContext : public WMCPCntrlCmd {
public:
    explicit CmdThreadSetContext(uint32_t procId = 0) : WMCPCntrlCmd(PCS_THREAD_SET_CONTEXT, procId) {}
    PCNTRL_FIELDS { return s.u32(osTId) && s.words(regs, 9); }
    uint32_t osTId = 0;
    uint32_t regs[9] = {};  // the instruction pointer first
};

class CmdThreadGetStackVal : public WMCPCntrlCmd {
public:
    explicit CmdThreadGetStackVal(uint32_t procId = 0) : WMCPCntrlCmd(PCS_THREAD_GET_STACK_VAL, procId) {}
    PCNTRL_FIELDS {
        return s.u32(osTId) && s.u32(frame) && s.flag(local) && s.u32(slot) && s.u32(elemTy) && s.u32(replyOpt);
    }
    uint32_t osTId = 0, frame = 0;
    bool local = false;
    uint32_t slot = 0, elemTy = 0, replyOpt = 0;
};

class CmdThreadGetExceptVal : public WMCPCntrlCmd {
public:
    explicit CmdThreadGetExceptVal(uint32_t procId = 0) : WMCPCntrlCmd(PCS_THREAD_GET_EXCEPT_VAL, procId) {}
    PCNTRL_FIELDS { return s.u32(osTId) && s.flag(fEval) && s.flag(clear); }
    uint32_t osTId = 0;
    bool fEval = false, clear = false;
};

class CmdThreadCreateStepper : public WMCPCntrlCmd {
public:
    explicit CmdThreadCreateStepper(uint32_t procId = 0) : WMCPCntrlCmd(PCS_THREAD_CREATE_STEPPER, procId) {}
    PCNTRL_FIELDS { return s.u32(osTId) && s.flag(source); }
    uint32_t osTId = 0;
    bool source = false;
};

class CmdThreadDelFEval : public WMCPCntrlCmd {
public:
    explicit CmdThreadDelFEval(uint32_t procId = 0) : WMCPCntrlCmd(PCS_THREAD_DELETE_FEVAL, procId) {}
    PCNTRL_FIELDS { return s.u32(osTId) && s.i32(fEvalId); }
    uint32_t osTId = 0;
    int32_t fEvalId = -1;
};

class CmdThreadInstrStep : public WMCPCntrlCmd {
public:
    explicit CmdThreadInstrStep(uint32_t procId = 0) : WMCPCntrlCmd(PCS_THREAD_INSTR_STEP, procId) {}
    PCNTRL_FIELDS { return s.u32(osTId) && s.flag(stepIn) && s.u32(stepperId) && s.u32(rangeStart) && s.u32(rangeEnd); }
    uint32_t osTId = 0;
    bool stepIn = false;
    uint32_t stepperId = 0, rangeStart = 0, rangeEnd = 0;
};

class CmdThreadCallFunc : public WMCPCntrlCmd {
public:
    explicit CmdThreadCallFunc(uint32_t procId = 0) : WMCPCntrlCmd(PCS_THREAD_CALL_FUNC, procId) {}
    PCNTRL_FIELDS {
        if (!s.u32(osTId) || !s.u32(modId) || !s.u32(fEvalId) || !s.u32(funcTok) || !s.count(args, 4)) return false;
        for (auto& a : args)
            if (!s.u32(a)) return false;
        return true;
    }
    uint32_t osTId = 0, modId = 0, fEvalId = 0, funcTok = 0;
    std::vector<uint32_t> args;  // value handles
};

class CmdModuleInfo : public WMCPCntrlCmd {
public:
    explicit CmdModuleInfo(uint32_t procId = 0) : WMCPCntrlCmd(PCS_MODULE_INFO, procId) {}
    PCNTRL_FIELDS { return s.u32(modId) && s.u32(classTok) && s.flag(readSyms) && s.str(symDirs); }
    uint32_t modId = 0, classTok = 0;
    bool readSyms = false;
    const char* symDirs = nullptr;
};

class CmdArrayGetVal : public WMCPCntrlCmd {
public:
    explicit CmdArrayGetVal(uint32_t procId = 0) : WMCPCntrlCmd(PCS_ARRAY_GET_VAL, procId) {}
    bool putFields(PcOut& s) override;
    bool readFields(PcIn& s) override;
    uint32_t valI = 0;
    std::vector<uint32_t> indices;
    uint32_t elemTy = 0, replyOpt = 0, byteVecLen = 0;
};
