#include "NatNames.h"

#include <cstdio>
#include <cstring>

#include "DbkIidName.h"

namespace {

template <size_t N>
const char* natPick(const char* const (&names)[N], int v, const char* other) {
    return v >= 0 && size_t(v) < N ? names[v] : other;
}

const char* const kNatContVal[] = {"CONTINUE", "EXCPT_CONTINUE", "NO_CONTINUE", "NOT_SET"};
const char* const kNatReduceVal[] = {"NONE",        "PROTECT_FAULT",   "STEP_OVER_ABH", "STMT_FOUND",  "INSTR_STEP",
                                     "AT_BKPT",     "PROTECT_ERR",     "ALL_RUNNING",   "THREAD_EXIT", "THREAD_CREATE",
                                     "ANY_STOPPED", "DATA_BKPT_FAULT", "OLE_RPC_EVENT"};
const char* const kNatRunDone[] = {"ALL_RUNNING", "ANY_AT1ST_SOURCE", "ONE_AT1ST_SOURCE", "ANY_STOPPED",
                                   "ERROR_COULD_NOT_SET_STMNT_BKPTS"};
const char* const kNatTSuspend[] = {
    "EVENT_REPORTED", "EVENT_SYMPATHY", "SUSPENDED", "EVREPORTED_AND_SUSPENDED", "EVENTSYMPATHY_AND_SUSPENDED",
    "NOT_SUSPENDED",  "BLOCKED"};
const char* const kNatEvalType[] = {"OSTREL", "KVC",      "MS_C",
                                    "ASM",    "CONSTANT", "JAVA_JVMDI,MSIL,CSHARP_MSIL,OSTREL_MSIL,"};
const char* const kNatThreadState[] = {"STOPPED", "RUNNABLE", "BLOCKED"};
const char* const kNatErrInfoTy[] = {"NONE",
                                     "OS_ERR",
                                     "EVAL_RESULT",
                                     "MODIFY_RESUL",
                                     "EVAL_CONDITION_RESULT",
                                     "INSPECT_RESULT",
                                     "INSPECT_MEMBER_RESULT"};
const char* const kNatOrbEvTy[] = {"ClientPrepareRequest",
                                   "ClientSendRequest",
                                   "ClientSendRequestFailed",
                                   "ClientSendRequestSucceeded",
                                   "ClientReceiveReply",
                                   "ClientReceiveReplyFailed",
                                   "ClientExceptionOccurred",
                                   "ServerLocate",
                                   "ServerLocateSucceeded",
                                   "ServerLocateForwarded",
                                   "ServerLocateFailed",
                                   "ServerReceiveRequest",
                                   "ServerPrepareReply",
                                   "ServerSendReply",
                                   "ServerSendReplyFailed",
                                   "ServerRequestCompleted",
                                   "ServerExceptionOccurred",
                                   "ServerShutdown",
                                   "Bind",
                                   "BindFailed",
                                   "BindSucceeded",
                                   "Rebind",
                                   "RebindFailed",
                                   "RebindSucceeded",
                                   "BindExceptionOccurred"};
const char* const kNatXxdn[] = {"XXDNdtor",       "XXDNthrow",      "XXDNrawException",  "XXDNcatch",
                                "XXDNterminated", "XXDNunexpected", "XXDNcatchTerminate"};
// Bits 0x1 to 0x200000 in order.
const char* const kNatWhyStopped[] = {"TINIT ",
                                      "STEP_DONE ",
                                      "AT_BP ",
                                      "FAULT ",
                                      "NOT_STOPPED ",
                                      "RES_FAULT ",
                                      "UNKNOWN ",
                                      "HL_EVENT ",
                                      "1STCHANCE ",
                                      "XEV ",
                                      "DLL_LOAD ",
                                      "DLL_UNLOAD ",
                                      "FCALL_RETURN ",
                                      "DbkTStop_INTERP_EVENT",
                                      "DbkTStop_THREAD_EXIT",
                                      "DbkTStop_ORB_EVENT",
                                      "1STFAULT",
                                      "SYMPATHY",
                                      "1STADDR",
                                      "SYS_BREAK",
                                      "MDA_NOTIFY",
                                      "IDE_FROZEN"};
static_assert(sizeof kNatOrbEvTy / sizeof kNatOrbEvTy[0] == 25);
static_assert(sizeof kNatWhyStopped / sizeof kNatWhyStopped[0] == 22);

}  // namespace

namespace kvn {

const char* contValStr(int v) { return natPick(kNatContVal, v, "UNKNOWN_CONTVAL_VAL"); }
const char* reduceValStr(int v) { return natPick(kNatReduceVal, v, "UNKNOWN_REDUCE_VAL"); }
const char* runDoneStr(int v) { return natPick(kNatRunDone, v, "UNKNOWN_RUN_DONE_VAL"); }
const char* tSuspendStr(int v) { return natPick(kNatTSuspend, v, "UNKNOWN_SUSPEND_SETTING"); }
const char* evalTypeStr(int v) { return natPick(kNatEvalType, v, "UNKNOWN_EVALUATOR"); }
const char* threadStateStr(int v) { return natPick(kNatThreadState, v, "UNKNOWN_THREAD_STATE"); }
const char* errInfoTyStr(int v) { return natPick(kNatErrInfoTy, v, "UNKNOWN_ERR_INFO_TY"); }
const char* orbEvTyStr(int v) { return natPick(kNatOrbEvTy, v, "UNKNOWN ORB Event Type"); }
const char* xxdnStr(int v) { return natPick(kNatXxdn, v, "UNKNOWN"); }

const char* whyStoppedStr(uint32_t mask) {
    static thread_local char buf[1024];
    size_t used = 0;
    buf[0] = '\0';
    for (size_t bit = 0; bit < sizeof kNatWhyStopped / sizeof kNatWhyStopped[0]; ++bit) {
        if ((mask & (uint32_t(1) << bit)) == 0) continue;
        size_t n = std::strlen(kNatWhyStopped[bit]);
        if (used + n >= sizeof buf) continue;  // a name that does not fit is left out
        std::memcpy(buf + used, kNatWhyStopped[bit], n + 1);
        used += n;
    }
    return buf;
}

const char* retValToStr(uint32_t rv) {
    static thread_local char buf[96];
    const uint32_t kind = rv >> 30;
    const bool kernel = (rv & 0x20000000u) != 0;
    const char* text = "ERR";
    if (rv == 0 || (kernel && kind == 0))
        text = "OK";
    else if (kernel && kind == 1)
        text = "DEFERRED";
    const int count = kind == 1 ? int(rv & 0xFFFF) : 0;
    const int code = kind == 3 ? int(rv & 0xFFFF) : 0;
    std::snprintf(buf, sizeof buf, "%s  ret.count %d ret.errCode %d ", text, count, code);
    return buf;
}

const char* iidStr(REFIID iid) { return iidName(iid); }

}  // namespace kvn
