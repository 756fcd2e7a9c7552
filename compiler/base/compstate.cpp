/*
 * Tears down the compiler's global state and rebuilds it in a fixed order. Caches and file
 * services let go first, since ResetFileServices still returns memory through MemFree; FreeAll
 * then empties the heap, and the name, symbol and type tables are set up only after HZStartup.
 */
#include "compstate.h"

#include "attributes.h"
#include "cache.h"
#include "dirsearb.h"
#include "fnsepb.h"
#include "mbcs.h"
#include "memory.h"
#include "namehash.h"
#include "options.h"
#include "scribble.h"
#include "headersyms.h"
#include "symtab.h"
#include "timestam.h"
#include "typerec.h"
#include "uicommon.h"
#include "uierror.h"
#include "uihost.h"
#include "unitsyms.h"

void ResetCompilerState() {
    // Scribble attributes hang on symbols of zones about to go: detach them while both live.
    ScribbleReset();
    exprResetScribbleHook = nullptr;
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
    ResetSymtab();
    InitTypeRecords();
    ResetAttributes();
    InitUnitSyms();
    InitSpecialSyms();
    InitScribble();
}
