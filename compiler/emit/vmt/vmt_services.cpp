// The hooks the virtual method tables fill.

#include "vmt_services.h"

#include "section_services.h"
#include "vmt_requests.h"

void InstallVmtServices() {
    sectionServices.emitVmt = [](TypeRecord* type) { EmitVMT(type); };
}
