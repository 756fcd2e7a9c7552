// BuildPackages, the export.

#include "package_builds.h"

#include "compiler_library.h"
#include "cx_stack.h"
#include "package_building.h"
#include "trapped_call.h"
#include "x87_control.h"

extern "C" void QX_HOSTCALL BuildPackages(std::int32_t flag) {
    // The build compiles sources as a job does: with the x87 unit as the compiler sets it, counting
    // its own errors, and leaving no unit-use entry behind however it ends.
    std::uint16_t controlWord = SaveAndResetX87();
    StartCompileJob();
    RunTrapped([flag] { BuildPackagesImpl(flag); });
    ClearImportStack();
    RestoreX87(controlWord);
}
