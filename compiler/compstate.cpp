#include "compstate.h"

#include "cache.h"
#include "mbcs.h"
#include "memory.h"
#include "namehash.h"
#include "uierror.h"
#include "uihost.h"

void ResetCompilerState() {
    CacheShutdownAll();
    HZShutdown(nullptr);
    FreeAll();
    exprResetScribbleHook = nullptr;
    exprResetHelperTypesHook = nullptr;
    HZStartup();
    ResetMessages();
    ResetHost();
    InitNameWeights();
    InitMbcsTable();
}
