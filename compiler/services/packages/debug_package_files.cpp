// Closing the package files of every compile state, not only of the one in force.

#include "debug_package_files.h"

#include "compile_states.h"
#include "compiler_files.h"
#include "package_records.h"

namespace {

void CloseFiles(PackageRecord* list) {
    for (PackageRecord* p = list; p; p = p->next) {
        if (p->file == kInvalidFileHandle) continue;
        FileClose(p->file);
        p->file = kInvalidFileHandle;
    }
}

}  // namespace

void ClosePackageFilesDLL() {
    CloseFiles(packageList);
    for (std::int32_t i = 0; i < compStateCnt; ++i)
        if (i != compStateCur && compStateTab[i].inUse) CloseFiles(compStateTab[i].packageList);
}
