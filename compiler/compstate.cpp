#include "compstate.h"

#include "mbcs.h"
#include "memory.h"
#include "namehash.h"
#include "uierror.h"
#include "uihost.h"

void ResetCompilerState() {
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
