// Bringing the compiler's global state back to that of a freshly initialised library.

#include "compiler_state.h"

#include "debugger_expressions.h"

#include "nesting_depth.h"

#include "attributes.h"
#include "memo_cache.h"
#include "dir_search.h"
#include "file_names.h"
#include "multibyte_text.h"
#include "memory.h"
#include "name_hash.h"
#include "options.h"
#include "scribble_slots.h"
#include "header_symbols.h"
#include "helpers.h"
#include "lookup_services.h"
#include "symbol_access.h"
#include "symbol_table.h"
#include "time_stamps.h"
#include "type_records.h"
#include "compiler_files.h"
#include "diagnostics.h"
#include "host_callbacks.h"
#include "unit_services.h"
#include "unit_symbols.h"
#include "expression_services.h"
#include "standard_names.h"
#include "symbol_names.h"
#include "type_compatibility.h"

void ResetCompilerState() {
    // Scribble attributes hang on symbols of zones about to go: detach them while both live.
    ScribbleReset();
    exprResetScribbleHook = nullptr;
    // Helper types patched into symbols point into the zones about to go: nothing is restored.
    exprResetHelperTypesHook = nullptr;
    CacheShutdownAll();
    // The evaluator's last tree keeps the zones its parse made: they go now, while they live,
    // rather than be disposed again by the next expression after every zone has gone.
    DbugExprRelease();
    ResetUnits();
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
    nestingDepth = 0;
    ResetOptions();
    ResetSymtab();
    InitTypeRecords();
    ResetAttributes();
    InitUnitSyms();
    InitSpecialSyms();
    ResetLookupServices();
    ResetExpressionServices();
    InitHelpers();
    ClearIdentErrorInfo();
    InitScribble();
    InitStdNames();
    ResetTypeCheckServices();
    ResetNameServices();
}
