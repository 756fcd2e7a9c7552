// The open with scopes as code insight sees them.

#include "with_scopes.h"

#include "expression_state.h"
#include "type_records.h"

WithScope* InnermostWithScope() { return static_cast<WithScope*>(withScopeList); }

std::int32_t TamblorGetWithScopes(Symbol** out, std::int32_t max) {
    std::int32_t count = 0;
    for (WithScope* w = InnermostWithScope(); w && count < max; w = w->next) out[count++] = w->type->typeSym;
    return count;
}
