#include "compstate.h"

#include "memory.h"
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
}
