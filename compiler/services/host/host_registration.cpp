// The host's registration of its callback table.

#include "host_registration.h"

#include "compiler_files.h"
#include "debug_package_files.h"
#include "diagnostics.h"

namespace {

int RegisterHostTable(void* table) {
    if (!table) InternalError("UD", 971);
    if (callbacks) InternalError("UD", 972);
    callbacks = static_cast<const HostCallbackTable*>(table);
    ClosePackageFiles = ClosePackageFilesDLL;
    return 0;
}

}  // namespace

// A host calls this before anything else: its errors stay inside, under a trap of their own.
extern "C" void QX_HOSTCALL XqcInitialize(const HostCallbackTable* table) {
    UnwindProtect(RegisterHostTable, const_cast<HostCallbackTable*>(table));
}
