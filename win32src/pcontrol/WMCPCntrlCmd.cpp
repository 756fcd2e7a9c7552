// Writing and reading process-control commands.
#include "WMCPCntrlCmd.h"

#include <cstring>

#include "DbkTrace.h"

bool WMCPCntrlCmd::put(WMCPCntrlEndPoint& ep) {
    ep.pool.clear();
    ep.stream->flush();
    if (dbkDebugEnabled) dbkOds("send cmd %s", pcsCmdStr(code));
    PcOut out(ep);
    return ep.putU32(code) && ep.putU32(dbkProcId) && putFields(out);
}

CmdWords::CmdWords(uint32_t c, uint32_t procId, std::initializer_list<uint32_t> w) : WMCPCntrlCmd(c, procId) {
    nWords = wordsOf(c);
    if (nWords < 0) nWords = 0;
    int i = 0;
    for (uint32_t v : w)
        if (i < nWords) words[i++] = v;
}

int CmdWords::wordsOf(uint32_t code) {
    switch (code) {
        case PCS_INIT:
        case PCS_PROC_DELETE_VALI:
        case PCS_THREAD_GET_CONTEXT:
        case PCS_THREAD_GET_STACK:
        case PCS_THREAD_CREATE_FEVAL:
        case PCS_THREAD_GET_LOG_DATA:
        case PCS_MODULE_PATH:
        case PCS_ARRAY_GET_DIMS:
        case PCS_APP_DOM_INFO: return 1;
        case PCS_MODULE_RESOLVE_TYPEREF:
        case PCS_GET_FIELD_ATTR:
        case PCS_FUNC_INFO:
        case PCS_FUNC_ILDIS:
        case PCS_CLASS_INFO: return 2;
        case PCS_PROC_GET_CACHED_VAL: return 3;
        case PCS_THREAD_GET_GPARM_TYPE: return 4;
        case PCS_PROC_BOX_VALI: return 6;
        case PCS_CLASS_GET_FIELD_VAL: return 7;
        default: return -1;
    }
}

bool CmdProcStart::putFields(PcOut& s) {
    if (!s.str(path) || !s.str(args)) return false;
    int32_t varCount = 0;
    int64_t chars = 0;
    if (env) {
        const DbkEnvChar* p = env;
        while (*p) {
            while (*p) {
                ++p;
                ++chars;
            }
            ++p;
            ++chars;
            ++varCount;
        }
        // The count is the client's own word beside its list: the server is told what the list holds.
        if (nEnvVars != varCount) {
            if (dbkDebugEnabled)
                dbkOds("startProc: environment of %d variables given as %d", int(varCount), int(nEnvVars));
            nEnvVars = varCount;
        }
        envBytes = int32_t(2 * chars + 2);
    } else {
        envBytes = 0;
    }
    if (!s.i32(nEnvVars) || !s.i32(envBytes)) return false;
    if (envBytes != 0 && !s.ep.putBlock(env, envBytes)) return false;
    return tail(s);
}

bool CmdProcStart::readFields(PcIn& s) {
    if (!s.str(path) || !s.str(args) || !s.i32(nEnvVars) || !s.i32(envBytes)) return false;
    env = nullptr;
    if (envBytes != 0) {
        PcBlock b;
        if (!s.block(b)) return false;
        // The list must be what the count says: whole characters ending in two 0 characters.
        if (b.size != envBytes || b.size < 2 || b.size % 2 != 0) return false;
        // The block is already read: what is left of the message no longer bounds its copy.
        auto* raw = static_cast<char*>(s.ep.readPool().addMem(size_t(b.size) + 1));
        if (!raw) return false;
        auto* chars = reinterpret_cast<DbkEnvChar*>(raw + (reinterpret_cast<uintptr_t>(raw) & 1));
        std::memcpy(chars, b.data, size_t(b.size));
        int n = b.size / 2;
        if (chars[n - 1] != 0 || (n >= 2 && chars[n - 2] != 0)) return false;
        env = chars;
    }
    return tail(s);
}

bool CmdArrayGetVal::putFields(PcOut& s) {
    int32_t n = int32_t(indices.size());
    if (!s.u32(valI) || !s.i32(n)) return false;
    if (n > 0 && !s.ep.putBlock(indices.data(), n * 4)) return false;
    return s.u32(elemTy) && s.u32(replyOpt) && s.u32(byteVecLen);
}

bool CmdArrayGetVal::readFields(PcIn& s) {
    int32_t n;
    if (!s.u32(valI) || !s.i32(n)) return false;
    indices.clear();
    if (n > 0) {
        PcBlock b;
        if (!s.ep.countFits(n, 4) || !s.block(b) || b.size != n * 4) return false;
        indices.resize(size_t(n));
        std::memcpy(indices.data(), b.data, size_t(b.size));
    }
    return s.u32(elemTy) && s.u32(replyOpt) && s.u32(byteVecLen);
}

WMCPCntrlCmd* WMCPCntrlCmd::read(WMCPCntrlEndPoint& ep, uint32_t code) {
    WMCPCntrlCmd* cmd = nullptr;
    switch (code) {
        case PCS_DESTRUCT:
        case PCS_PROC_STOP:
        case PCS_PROC_TERMINATE:
        case PCS_PROC_DETACH:
        case PCS_ENUM_PROCS: cmd = new CmdNoFields(code); break;
        case PCS_CONTINUE: cmd = new CmdContinue(); break;
        case PCS_PROC_START: cmd = new CmdProcStart(); break;
        case PCS_PROC_FUNC_BKPT: cmd = new CmdProcFuncBkPt(); break;
        case PCS_PROC_CREATE_VALI: cmd = new CmdProcCreateValI(); break;
        case PCS_PROC_TEST_VALI:
        case PCS_PROC_BIND_VALI: cmd = new CmdSeqValI(code); break;
        case PCS_PROC_SET_CACHED_VAL: cmd = new CmdProcSetCachedVal(); break;
        case PCS_THREAD_SET_CONTEXT: cmd = new CmdThreadSetContext(); break;
        case PCS_THREAD_GET_STACK_VAL: cmd = new CmdThreadGetStackVal(); break;
        case PCS_THREAD_GET_EXCEPT_VAL: cmd = new CmdThreadGetExceptVal(); break;
        case PCS_THREAD_CREATE_STEPPER: cmd = new CmdThreadCreateStepper(); break;
        case PCS_THREAD_DELETE_FEVAL: cmd = new CmdThreadDelFEval(); break;
        case PCS_THREAD_INSTR_STEP: cmd = new CmdThreadInstrStep(); break;
        case PCS_THREAD_CALL_FUNC: cmd = new CmdThreadCallFunc(); break;
        case PCS_MODULE_INFO: cmd = new CmdModuleInfo(); break;
        case PCS_ARRAY_GET_VAL: cmd = new CmdArrayGetVal(); break;
        default:
            if (CmdWords::wordsOf(code) >= 0) cmd = new CmdWords(code, 0, {});
            break;
    }
    if (!cmd) return nullptr;
    PcIn in(ep);
    if (!ep.getU32(cmd->dbkProcId) || !cmd->readFields(in)) {
        delete cmd;
        return nullptr;
    }
    return cmd;
}
