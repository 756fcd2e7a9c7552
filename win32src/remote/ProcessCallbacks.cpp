// The process callbacks of the remote kernel turned into calls on the client's process
// callbacks: new threads and evaluators get their own proxies, whose callback ids go back.
#include <cstring>
#include <vector>

#include "DbkMethodCodes.h"
#include "ProxyObjFactory.h"
#include "ProxyWireFields.h"
#include "RDbgConn.h"

namespace {

uint32_t opsCode(const char* method) { return dbkMethodCode("IDbkProcClntOps", method); }

// The client's scratch text of ntfyModulePreLoad.
constexpr size_t symDirsSize = 8192;

}  // namespace

bool LP_IDbkProc::dispatchCallback(RDBGSocketStream& s) {
    static const uint32_t addrToString = opsCode("addrToString");
    static const uint32_t ntfyEvaluatorDelta = opsCode("ntfyEvaluatorDelta");
    static const uint32_t ntfyModulePreLoad = opsCode("ntfyModulePreLoad");
    static const uint32_t ntfyNewEventLogData = opsCode("ntfyNewEventLogData");
    static const uint32_t ntfyNewThread = opsCode("ntfyNewThread");
    static const uint32_t ntfyProcGone = opsCode("ntfyProcGone");
    static const uint32_t ntfyThreadGone = opsCode("ntfyThreadGone");
    static const uint32_t stopOnFirstAddr = opsCode("stopOnFirstAddr");
    uint32_t code = 0;
    if (!getU32(s, code)) return false;
    IDbkProcClntOps* ops = clntOps;
    if (code == addrToString) {
        DbkProcAddr_t addr{};
        uint32_t value = 0, bufSize = 0;
        if (!s.readAll(&addr, 16) || !getU32(s, value) || !getU32(s, bufSize) || !conn->checkRead(1)) return false;
        // One byte more than the client may fill keeps the answer's text terminated.
        std::vector<char> buf(size_t(bufSize) + 1, 0);
        int32_t out = 0;
        uint32_t result =
            ops ? uint32_t(ops->addrToString(&addr, value, bufSize ? buf.data() : nullptr, bufSize, &out)) : 0u;
        return answerCallback(s, result) && putU32(s, uint32_t(out)) && s.streamOut_String(buf.data());
    }
    if (code == ntfyEvaluatorDelta || code == ntfyNewThread) {
        uint32_t a = 0, b = 0, srvId = 0;
        bool isThread = code == ntfyNewThread;
        if (!getU32(s, a) || (!isThread && !getU32(s, b)) || !getU32(s, srvId) || !conn->checkRead(1)) return false;
        uint32_t result = 0, newId = 0;
        if (isThread) {
            IDbkThreadClntOps* threadOps = nullptr;
            if (ops) result = uint32_t(ops->ntfyNewThread(DbkThreadId_t(a), &threadOps));
            // The far side keeps the new proxy's callback id for the thread's own callbacks. A client
            // that asked for the thread during the callback already made its one proxy: a second
            // would put this end's numbering one ahead of the far side's for good.
            if (srvId != 0) {
                auto* t = dynamic_cast<LP_IDbkThread*>(conn->findProxy(srvId));
                if (!t) t = proxyObjFactory().make_LP_IDbkThread(conn, srvId, "LP_IDbkThread");
                t->clntOps = threadOps;
                newId = t->callbackId;
            }
        } else {
            IDbkEvaluatorClntOps* evalOps = nullptr;
            if (ops) result = uint32_t(ops->ntfyEvaluatorDelta(DbkEvalTy_t(a), BOOL(b), &evalOps));
            if (srvId != 0) {
                auto* e = dynamic_cast<LP_IDbkEvaluator*>(conn->findProxy(srvId));
                if (!e) e = proxyObjFactory().make_LP_IDbkEvaluator(conn, srvId, "LP_IDbkEvaluator");
                e->clntOps = evalOps;
                newId = e->callbackId;
            }
        }
        return answerCallback(s, result) && putU32(s, newId);
    }
    if (code == ntfyModulePreLoad) {
        char* path = nullptr;
        if (!getStr(s, path, pool) || !conn->checkRead(1)) return false;
        std::vector<char> scratch(symDirsSize, 0);
        BOOL ignore = FALSE;
        LPSTR symDirs = scratch.data();
        uint32_t result = ops ? uint32_t(ops->ntfyModulePreLoad(path, &ignore, &symDirs)) : 0u;
        return answerCallback(s, result) && putU32(s, uint32_t(ignore)) && s.streamOut_String(symDirs);
    }
    if (code == ntfyNewEventLogData || code == ntfyProcGone) {
        if (!conn->checkRead(1)) return false;
        uint32_t result = 0;
        if (ops) result = uint32_t(code == ntfyProcGone ? ops->ntfyProcGone() : ops->ntfyNewEventLogData());
        return answerCallback(s, result);
    }
    if (code == ntfyThreadGone) {
        uint32_t id = 0;
        if (!getU32(s, id) || !conn->checkRead(1)) return false;
        return answerCallback(s, ops ? uint32_t(ops->ntfyThreadGone(DbkThreadId_t(id))) : 0u);
    }
    if (code == stopOnFirstAddr) {
        DbkProcAddr_t addr{};
        uint32_t id = 0;
        if (!s.readAll(&addr, 16) || !getU32(s, id) || !conn->checkRead(1)) return false;
        IDbkThread* thread = nullptr;
        if (auto* t = dynamic_cast<LP_IDbkThread*>(conn->findProxy(id))) thread = t;
        DbkShouldStop_t shouldStop{};
        uint32_t result = ops ? uint32_t(ops->stopOnFirstAddr(&addr, thread, &shouldStop)) : 0u;
        return answerCallback(s, result) && putU32(s, uint32_t(shouldStop));
    }
    return invalidCallback(code);
}
