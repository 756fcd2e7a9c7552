// The hooks run-time type information fills.

#include "type_info_services.h"

#include "emission_buffer.h"
#include "method_lists.h"
#include "package_emission_services.h"
#include "section_services.h"
#include "symbol.h"
#include "type_clones.h"
#include "type_info_codes.h"
#include "type_info_output.h"
#include "type_info_predicates.h"
#include "type_info_requests.h"
#include "type_records.h"

namespace {

bool HasMemberVisibilityMask(const TypeRecord* type) {
    switch (type->form) {
        case kFormClass:
        case kFormInterface:
        case kFormRecord:
        case kFormObject:
        case kFormHelper: return true;
        default: return false;
    }
}

// A member its type's visibility setting lists in extended information is used by that
// information, so it is never reported as unused.
int ExtendedRttiCandidate(Symbol* member, TypeRecord* container) {
    return container && HasMemberVisibilityMask(container) &&
           IsRttiCandidate(container->st.rttiVisibility, member) != 0;
}

}  // namespace

void InstallTypeInfoServices() {
    sectionServices.genTypeInfo = GenTypeInfo;
    typeCloneHooks.enterPendingGenTypeInfo = [](Symbol* typeSym) { EnterPendingGenTypeInfo(typeSym); };
    methodListServices.extendedRttiCandidate = ExtendedRttiCandidate;
    packageEmissionServices.hasRtti = HasRTTI;
    packageEmissionServices.genTypeRef = [](TypeRecord* type) {
        if (EmissionOpen()) GenTypeRef(type);
    };
    packageEmissionServices.genTypeRefWeak = [](TypeRecord* type) {
        if (EmissionOpen()) GenTypeRefWeak(type);
    };
}
