#include "compstate.h"

#include "cache.h"
#include "dirsearb.h"
#include "fnsepb.h"
#include "mbcs.h"
#include "memory.h"
#include "namehash.h"
#include "options.h"
#include "timestam.h"
#include "uicommon.h"
#include "uierror.h"
#include "uihost.h"

void ResetCompilerState() {
    CacheShutdownAll();
    cache_FileSystem_version = 0;
    ResetFileServices();
    InitDirs();
    HZShutdown(nullptr);
    FreeAll();
    exprResetScribbleHook = nullptr;
    exprResetHelperTypesHook = nullptr;
    HZStartup();
    ResetMessages();
    ResetHost();
    InitNameWeights();
    InitMbcsTable();
    FnResetState();
    ResetOptions();
}
