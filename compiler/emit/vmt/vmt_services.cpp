// The hooks the virtual method tables fill.

#include "vmt_services.h"

#include "interface_method_checks.h"
#include "section_services.h"
#include "type_layout.h"
#include "type_section_items.h"
#include "vmt_requests.h"

void InstallVmtServices() {
    sectionServices.emitVmt = [](TypeRecord* type) { EmitVMT(type); };
    typeSectionServices.verifyInterfaceMethods = VerifyInterfaceMethods;
    typeLayoutServices.consolidateImplementsPropType = ConsolidateImplementsPropType;
}
