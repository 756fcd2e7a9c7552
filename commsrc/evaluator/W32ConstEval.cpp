#include "W32ConstEval.h"

#include "DbkTrace.h"
#include "ModuleExport.h"

W32ConstEval::~W32ConstEval() = default;

bool W32ConstEval::loadEvaluator() { return Eval32::init(this); }

DbEval32InitProc_t W32ConstEval::load(DbkHMODULE moduleHandle) {
    auto initProc = reinterpret_cast<DbEval32InitProc_t>(moduleExport(moduleHandle, DBEVAL32_INIT_PROC_NAME));
    if (dbkDebugEnabled) {
        char path[1024];
        moduleFilePath(moduleHandle, path, sizeof path);
        dbkOds("W32ConstEval::load()->file %s initProc %p", path, reinterpret_cast<void*>(initProc));
    }
    return initProc;
}

void W32ConstEval::handleNewExeFile(void*) {
    if (dbkDebugEnabled) dbkOds("W32ConstEval::handleNewExeFile()");
}

int W32ConstEval::setCurrentThread(int thread) {
    if (dbkDebugEnabled) dbkOds("W32ConstEval::setCurrentThread(%d)", thread);
    return 1;
}
