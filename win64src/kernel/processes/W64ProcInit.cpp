// Starting a debuggee through the debug server, or attaching to one.
#include "W64ProcInit.h"

#include <cstdlib>
#include <cstring>

#include "ArgV.h"
#include "CheckExe.h"
#include "DbkTrace.h"
#include "IProc.h"
#include "W64ProcDefaultHndlr.h"

namespace w64 {

namespace {

char* copyOf(const char* s) {
    size_t n = std::strlen(s) + 1;
    auto* c = static_cast<char*>(std::malloc(n));
    if (c) std::memcpy(c, s, n);
    return c;
}

}  // namespace

DbkRetVal initCreate(W64EventProcess& proc, W64PCntrl* pCntrl, const char* path, const char* args, const char* cwd,
                     const char* launcherPath, DbkProcId_t dbkProcId) {
    if (dbkDebugEnabled)
        dbkOds("W64Proc::init(path %s args %s launcher %s)", path ? path : "<null>", args ? args : "<null>",
               launcherPath ? launcherPath : "<null>");
    if (!pCntrl || !pCntrl->isOk()) {
        if (dbkDebugEnabled) dbkOds("W64Proc::init session error");
        return DbkRetVal(DbkErr_PROC_CREATE_ERROR, false);
    }
    DbkRetVal check = checkExe(path, true);
    if (!check.isOk()) {
        if (dbkDebugEnabled) dbkOds("W64Proc::init path error");
        return check;
    }

    IProc* base = proc.eventProc();
    std::free(base->_createPath);
    base->_createPath = copyOf(path);
    std::free(base->_createArgs);
    base->_createArgs = copyOf(args ? args : "");
    base->_howCreated = DbkPCreate_CREATE;
    W64ProcDefaultHndlr::install(proc);

    // The first slot is kept for the program itself.
    ArgV argv(args, 1);
    if (argv.count() == 0) return DbkRetVal(DbkErr_PROC_CREATE_ERROR, false);
    argv.vec()[0] = const_cast<char*>(path);
    // The debuggee runs in the environment of the process the kernel and the server run in; the
    // client's environment block and launcher are not used.
    bool ok = pCntrl->cmdStartProc(path, argv.vec(), _environ, cwd, nullptr, dbkProcId);
    if (dbkDebugEnabled) dbkOds("W64Proc::init() -> %d", int(ok));
    return ok ? DbkRetVal() : DbkRetVal(DbkErr_PROC_CREATE_ERROR, false);
}

DbkRetVal initAttach(W64EventProcess& proc, W64PCntrl* pCntrl, int32_t pid, DbkProcId_t dbkProcId) {
    if (dbkDebugEnabled) dbkOds("W64Proc::init(pid %d dbkId %d parent dbkId %d) ", int(pid), int(dbkProcId), -1);
    if (!pCntrl || !pCntrl->isOk()) return DbkRetVal(DbkErr_PROC_CREATE_ERROR, false);
    bool ok = pCntrl->cmdAttach(true, pid, dbkProcId, W64ThreadTy_WIN64);
    if (dbkDebugEnabled) dbkOds("W64Proc::init(pid %d) cmdAttach -> %d", int(pid), int(ok));
    if (!ok) return DbkRetVal(DbkErr_PROC_CREATE_ERROR, false);
    proc.eventProc()->_howCreated = DbkPCreate_ATTACH;
    W64ProcDefaultHndlr::install(proc);
    return DbkRetVal();
}

}  // namespace w64
