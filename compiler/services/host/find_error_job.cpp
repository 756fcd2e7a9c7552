// The find-error job in the capsule frame.

#include "find_error_job.h"

#include <cstring>

#include "compile_driver.h"
#include "compile_jobs.h"
#include "diagnostics.h"
#include "file_names.h"
#include "line_translation.h"
#include "lookup_services.h"
#include "unit.h"
#include "unit_freeing.h"
#include "unit_jobs.h"
#include "unit_list.h"

namespace {

// Compiles the project, asks the findError hook for the unit holding the address, and has
// TranslateLine turn its line index into a file and line. The arguments travel in one record
// because CompileCapsule passes a single pointer; found stays 0 until the outputs are stored.
struct FindErrorRequest {
    const char* commandLine;
    const char* sourceFile;
    std::uintptr_t address;
    char* fileName;
    std::int32_t* line;
    std::int32_t found;
};

int ProtectFindError(void* arg) {
    auto* request = static_cast<FindErrorRequest*>(arg);
    SetupCompile(nullptr, request->commandLine, request->sourceFile, kSetupCompile, true);
    systemUnit = nullptr;
    MarkAllUnitsNotNeeded();
    Compile(request->sourceFile, true, nullptr);
    FreeUnitsNotNeeded();
    std::int32_t lineIndex = 0;
    // With no hook installed or no matching unit, the caller's outputs stay untouched.
    UnitRecord* unit = compileJobHooks.findError ? compileJobHooks.findError(request->address, &lineIndex) : nullptr;
    if (!unit) return 0;
    const char* name = nullptr;
    std::int32_t line = TranslateLine(unit, lineIndex, &name);
    if (line < 0) InternalError("DM", kDmErrorAddressWithoutLine);
    // Either output may be null; a given name buffer must hold kFnMax bytes.
    if (request->fileName) FnStrMaxCpy(request->fileName, name ? name : "", kFnMax);
    if (request->line) *request->line = line;
    request->found = 1;
    return 0;
}

}  // namespace

extern "C" std::int32_t QX_HOSTCALL CompilerFindErrorCmdLine(const char* commandLine, const char* sourceFile,
                                                             std::uintptr_t errorAddress, char* fileName,
                                                             std::int32_t* line) {
    FindErrorRequest request{commandLine, sourceFile, errorAddress, fileName, line, 0};
    int rc = CompileCapsule(ProtectFindError, &request);
    // Runs after a failed compile too, since the command line's package text must be freed either
    // way.
    FinalizeCompile(true);
    return rc == 0 ? request.found : 0;
}
