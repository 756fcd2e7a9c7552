// The two ways a Win64 process object gets its debuggee: the debug server starts a program, or
// attaches to a running process. Either way the process's default handler is installed first.
#pragma once

#include <cstdint>

#include "DbkRetVal.h"
#include "DbkTypes.h"
#include "W64EventOwners.h"
#include "W64PCntrl.h"

namespace w64 {

// Checks the program, records the creation path and arguments, installs the default handler and
// asks the server to start path with args split into words after it, in the environment of this
// host process and without a launcher. DbkErr_PROC_CREATE_ERROR when the server is not running or
// refuses; checkExe's errors for a bad program.
// launcherPath is only traced.
DbkRetVal initCreate(W64EventProcess& proc, W64PCntrl* pCntrl, const char* path, const char* args, const char* cwd,
                     const char* launcherPath, DbkProcId_t dbkProcId);

// Asks the server to attach to the running process pid; on success the process counts as attached
// and gets its default handler. DbkErr_PROC_CREATE_ERROR when the server is not running or refuses.
DbkRetVal initAttach(W64EventProcess& proc, W64PCntrl* pCntrl, int32_t pid, DbkProcId_t dbkProcId);

}  // namespace w64
