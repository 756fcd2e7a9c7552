// The process states: 0 no process, 1 ended, 2 stopped, 3 evaluating.

#include "process_lifecycle.h"

#include <cstring>

#include "call_stack_walk.h"
#include "debuggee_assignment.h"
#include "debuggee_calls.h"
#include "debuggee_properties.h"
#include "debuggee_symbol_locations.h"
#include "compiler_files.h"
#include "debuggee_values_read.h"
#include "runtime_helper_calls.h"
#include "source_file_tables.h"
#include "evaluator_client.h"
#include "inspectors.h"
#include "library_lifecycle.h"
#include "memory.h"
#include "options.h"
#include "package_loading.h"
#include "register_cache.h"
#include "unit_list.h"
#include "value_format.h"

std::int32_t LineCacheGeneration = 0;
LineCache lineCache = {};
void (*makeCallStackHook)() = MakeCallStack;

extern "C" std::int32_t QX_HOSTCALL InitProcess(void*) {
    ++LineCacheGeneration;
    if (processState.state == kProcEnded) InvalidatePkgAddr();
    return 0;
}

void StartProcess() {
    processState.state = kProcStopped;
    lineCache = {};
    LineCacheGeneration = 1;
}

extern "C" void QX_HOSTCALL DoneProcess() {
    processState.state = kProcEnded;
    processState.frameCount = 0;
    ++LineCacheGeneration;
    if (ClosePackageFiles) ClosePackageFiles();
}

extern "C" void QX_HOSTCALL InitEvaluate() {}
extern "C" void QX_HOSTCALL DoneEvaluate() {}

extern "C" void QX_HOSTCALL FreeCompile() {
    DeleteFileTab();
    MarkAllUnitsNotNeeded();
}

std::int32_t initEvaluate() {
    if (processState.state != kProcStopped || processState.stackMark) return 0;
    processState.state = kProcEvaluating;
    processState.stackMark = ReserveStackSpace(0);
    CompilerInit0();
    InstallDebuggeeValueServices();
    InstallDebuggeeSymbolLocations();
    InstallDebuggeeTemporaryServices();
    InstallDebuggeeCallServices();
    InstallDebuggeeAssignmentServices();
    InstallDebuggeePropertyServices();
    InstallValueFormatter();
    ExprReset();
    if (!processState.skipStack) {
        InvalidateRegs();
        RefreshRegs();
        if (dbeval32::exceptRecordPtr exception = GetExceptionRecord()) {
            GetExceptionRegisters(exception, &processState.working);
            processState.snapshot = processState.working;
        }
        if (makeCallStackHook) makeCallStackHook();
    }
    ResetDefOptions();
    std::memcpy(compOptions.switches, defOptions.switches, sizeof compOptions.switches);
    processState.temporaries = nullptr;
    return 0;
}

void doneEvaluate() {
    if (processState.state != kProcEvaluating || !processState.stackMark) return;
    ReleaseStackSpace(processState.stackMark);
    processState.stackMark = 0;
    // Inspectors stay open while the debuggee runs; their values lie in what is freed here.
    InspectorsForgetValues();
    ExprReset();
    HZShrink(heapZone, 0);
    if (utmpZone) HZShrink(utmpZone, 0);
    processState.frameCount = 0;
    WriteRegs();
    processState.state = kProcStopped;
}
