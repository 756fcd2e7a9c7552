// Property information for the inspectors.

#include "property_info.h"

#include "display_names.h"
#include "managed_types.h"
#include "symbol.h"
#include "type_records.h"

extern "C" void QX_HOSTCALL GetPropertyInfo(Symbol* property, Symbol** accessors, std::uint32_t* flags) {
    *flags = 0;
    if (!property->type) *flags |= kPropInfoRedeclared;
    TypeRecord* owner = ContainingTypeOf(property);
    if (!owner) return;
    // An indexed property's type is the routine type of its parameters, which has no size.
    TypeRecord* type = ConsolidateProperty(owner, property, accessors);
    if (type && type->form == kFormProcedure && type->size == 0) *flags |= kPropInfoIndexed;
}
