// A function-typed value that can be called without arguments also stands for its result, so
// overload resolution and list literals may rank that result instead of the routine type.

#include "argument_ranks.h"
#include "procedural_types.h"
#include "routine_flags.h"
#include "type_queries.h"
#include "type_records.h"
#include "type_replace_lists.h"
#include "type_replace_application.h"

namespace {

// The result of a routine type callable without arguments; null when it is none. Bit 27 marks
// anonymous method types, which are not called here; every Invoke method of a method reference
// carries the same bit, so it is not asked of those.
TypeRecord* CallableResultType(const TypeRecord* routine, bool isInvoke) {
    if (!routine || routine->form != kFormProcedure) return nullptr;
    const std::uint32_t flags = routine->proc.routineFlags;
    if (!(flags & kProcFlagFunction) || routine->proc.requiredCount != 0) return nullptr;
    if (!isInvoke && (flags & kProcFlagAnonymous)) return nullptr;
    return routine->proc.resultType;
}

}  // namespace

bool IsRoutineOrMethodRefType(TypeRecord* t) {
    TypeRecord* base = GenericOfInstance(t);
    return base->form == kFormProcedure ||
           (base->form == kFormInterface && (base->st.intf.intfFlags & kIntfMethodReference));
}

TypeRecord* OvldGetProcResultType(TypeRecord* t) {
    if (t->form == kFormInstantiated) {
        TypeRecord* generic = t->gen.genericType;
        TypeRecord* result = generic ? OvldGetProcResultType(generic) : generic;
        if (!generic || result == generic) return t;
        TypeReplaceList* list = nullptr;
        EnterGenInstToTypeReplaceList(&list, t);
        return ApplyTypeReplaceInType(&list, result);
    }
    if (t->form == kFormProcedure) {
        TypeRecord* result = CallableResultType(t, false);
        return result ? result : t;
    }
    if (t->form == kFormInterface && (t->st.intf.intfFlags & kIntfMethodReference)) {
        TypeRecord* result = CallableResultType(GetMethRefProcType(t), true);
        return result ? result : t;
    }
    return t;
}
