// The session options: getOpt and setOpt over the six options this kernel keeps.
#include <cstdlib>
#include <cstring>

#include "NatNames.h"
#include "NatSession.h"

namespace {

const char* natOnOff(BOOL b) { return b ? "TRUE" : "FALSE"; }
const char* natText(const char* s) { return s ? s : ""; }

// Copies the stored text into the caller's buffer of size bytes, always terminated.
void natCopyOut(int32_t size, char* buf, const char* value) {
    if (size <= 0 || !buf) return;
    std::strncpy(buf, natText(value), size_t(size));
    buf[size - 1] = '\0';
}

// Replaces the stored text by a copy of the given one when a text is given (size word not 0).
void natReplace(char*& value, int32_t& size, int32_t givenSize, const char* given) {
    if (givenSize == 0) return;
    const char* text = natText(given);
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (!copy) return;
    std::memcpy(copy, text, n);
    std::free(value);
    value = copy;
    size = int32_t(n);
}

bool natBadOption(const DbkOption* opt) { return !opt || opt->dbkOptionStructSize != int32_t(sizeof(DbkOption)); }

}  // namespace

namespace kvn {

HRESULT DBK_CALL NatSession::getOpt(DbkOption* opt) {
    DBK_API_ENTER(this, "IDbk::getOpt");
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("getOpt");
    if (natBadOption(opt)) return HRESULT(0xE0000000u | DbkErr_INVALID_GETOPT_ARG);
    DbkOptionSetting& s = opt->optionSetting;
    switch (opt->optionCode) {
        case DbkOpt_MONITOR_SPAWNED_PROCS:
            s.monitorSpawnedProcs.onOff = iDbkOpts.monitorSpawnedProcs;
            if (dbkDebugEnabled)
                dbkOds("IDbk::getOpt MONITOR_SPAWNED_PROCS %s", natOnOff(iDbkOpts.monitorSpawnedProcs));
            break;
        case DbkOpt_JAVA_VM_PARAMS:
            natCopyOut(s.jvmParams.paramSize, s.jvmParams.params, iDbkOpts.jvmParams);
            if (dbkDebugEnabled)
                dbkOds("IDbk::getOpt JAVA_VM_PARAMS bufSize %d buf 0x%x val %s", int(s.jvmParams.paramSize),
                       unsigned(uintptr_t(s.jvmParams.params)), natText(iDbkOpts.jvmParams));
            break;
        case DbkOpt_JAVA_LAUNCHER_PATH:
            natCopyOut(s.jvmLauncherPath.paramSize, s.jvmLauncherPath.params, iDbkOpts.jvmLauncherPath);
            if (dbkDebugEnabled)
                dbkOds("IDbk::getOpt JAVA_LAUNCHER_PATH bufSize %d buf 0x%x val %s", int(s.jvmLauncherPath.paramSize),
                       unsigned(uintptr_t(s.jvmLauncherPath.params)), natText(iDbkOpts.jvmLauncherPath));
            break;
        case DbkOpt_DEFAULT_EVALTYPE: s.defaultEval.evalTy = iDbkOpts.defaultEval; break;
        case DbkOpt_JAVA_VM_IGNOREDPACKAGES:
            natCopyOut(s.jvmIgnoredPackages.packagesSize, s.jvmIgnoredPackages.packages, iDbkOpts.jvmIgnoredPackages);
            if (dbkDebugEnabled)
                dbkOds("IDbk::getOpt DbkOpt_JAVA_VM_IGNOREDPACKAGES bufSize %d buf 0x%x val %s",
                       int(s.jvmIgnoredPackages.packagesSize), unsigned(uintptr_t(s.jvmIgnoredPackages.packages)),
                       natText(iDbkOpts.jvmIgnoredPackages));
            break;
        case DbkOpt_DEBUG_PRIVILEGE: s.debugPrivilege.onOff = iDbkOpts.debugPrivilege; break;
        default: return HRESULT(0xE0000000u | DbkErr_INVALID_GETOPT_ARG);
    }
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL NatSession::setOpt(DbkOption* opt) {
    DBK_API_ENTER(this, "IDbk::setOpt");
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("IDbk::setOpt");
    const HRESULT bad = HRESULT(0xE0000000u | DbkErr_INVALID_REQUEST);
    if (natBadOption(opt)) return bad;
    DbkOptionSetting& s = opt->optionSetting;
    switch (opt->optionCode) {
        case DbkOpt_MONITOR_SPAWNED_PROCS:
            // Only an NT system lets a session follow the processes its debuggees start.
            if (s.monitorSpawnedProcs.onOff && !multiProcOk) return HRESULT(0xE0000000u | DbkErr_NO_MULTIPROC);
            iDbkOpts.monitorSpawnedProcs = s.monitorSpawnedProcs.onOff;
            if (dbkDebugEnabled) dbkOds("IDbk::setOpt MONITOR_SPAWNED_PROCS %s", natOnOff(s.monitorSpawnedProcs.onOff));
            break;
        case DbkOpt_JAVA_VM_PARAMS:
            if (dbkDebugEnabled)
                dbkOds("IDbk::setOpt JAVA_VM_PARAMS bufSize %d buf 0x%x val %s", int(s.jvmParams.paramSize),
                       unsigned(uintptr_t(s.jvmParams.params)),
                       s.jvmParams.paramSize ? natText(s.jvmParams.params) : "");
            natReplace(iDbkOpts.jvmParams, iDbkOpts.jvmParamsSize, s.jvmParams.paramSize, s.jvmParams.params);
            break;
        case DbkOpt_JAVA_LAUNCHER_PATH:
            natReplace(iDbkOpts.jvmLauncherPath, iDbkOpts.jvmLauncherPathSize, s.jvmLauncherPath.paramSize,
                       s.jvmLauncherPath.params);
            break;
        case DbkOpt_DEFAULT_EVALTYPE:
            iDbkOpts.defaultEval = s.defaultEval.evalTy;
            if (dbkDebugEnabled) dbkOds("default evaluator->%s", evalTypeStr(int(s.defaultEval.evalTy)));
            break;
        case DbkOpt_JAVA_VM_IGNOREDPACKAGES:
            if (dbkDebugEnabled)
                dbkOds("IDbk::setOpt DbkOpt_JAVA_VM_IGNOREDPACKAGES bufSize %d buf 0x%x val %s",
                       int(s.jvmIgnoredPackages.packagesSize), unsigned(uintptr_t(s.jvmIgnoredPackages.packages)),
                       s.jvmIgnoredPackages.packagesSize ? natText(s.jvmIgnoredPackages.packages) : "");
            natReplace(iDbkOpts.jvmIgnoredPackages, iDbkOpts.jvmIgnoredPackagesSize, s.jvmIgnoredPackages.packagesSize,
                       s.jvmIgnoredPackages.packages);
            break;
        case DbkOpt_DEBUG_PRIVILEGE: iDbkOpts.debugPrivilege = s.debugPrivilege.onOff; break;
        default: return bad;
    }
    return S_OK;
    DBK_API_LEAVE
}

}  // namespace kvn
