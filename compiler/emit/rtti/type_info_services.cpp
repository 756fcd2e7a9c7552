// The hooks run-time type information fills.

#include "type_info_services.h"

#include "emission_buffer.h"
#include "package_emission_services.h"
#include "type_info_output.h"
#include "type_info_predicates.h"

void InstallTypeInfoServices() {
    packageEmissionServices.genTypeRef = [](TypeRecord* type) {
        if (EmissionOpen()) GenTypeRef(type);
    };
    packageEmissionServices.genTypeRefWeak = [](TypeRecord* type) {
        if (EmissionOpen()) GenTypeRefWeak(type);
    };
}
