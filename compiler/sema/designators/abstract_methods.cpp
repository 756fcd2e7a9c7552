// Abstract methods still reached from a class: each level's abstract members that the name,
// looked up from the class, still finds (itself, or another abstract member of its kind).

#include "abstract_methods.h"

#include "diagnostics.h"
#include "members.h"
#include "routine_flags.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"

namespace {

constexpr int kAmWarnAbstractConstruct = 20;  // x1020

bool AmIsAbstract(const Symbol* m) {
    return m->kind >= kSymMethod && m->kind <= kSymDestructor && m->type && m->type->form == kFormProcedure &&
           (m->type->proc.routineFlags & kProcFlagAbstract);
}

// The name seen from the class still leads to the abstract member, or to another abstract one.
bool AmStillAbstract(TypeRecord* classType, Symbol* m) {
    Symbol* found = ObjFldLookup(classType, m->hash, m->name, symtabState.curUnit);
    for (Symbol* s = found; s; s = s->kind == kSymOverloadSet ? s->hashNext : nullptr) {
        Symbol* f = s->kind == kSymOverloadSet ? s->next : s;
        if (f == m || (f && f->kind == m->kind && AmIsAbstract(f))) return true;
        if (s->kind != kSymOverloadSet) break;
    }
    return false;
}

}  // namespace

std::int32_t EnumAbstractMethods(TypeRecord* classType, void (*visit)(TypeRecord*, TypeRecord*, Symbol*)) {
    std::int32_t count = 0;
    TypeRecord* from = GenericOfInstance(classType);
    for (TypeRecord* level = from; level && (typeDesc[level->form] & kTdStructured);
         level = GenericOfInstance(level->st.ancestor)) {
        for (Symbol* m = level->st.members; m; m = m->next) {
            if (!AmIsAbstract(m) || !AmStillAbstract(from, m)) continue;
            ++count;
            if (visit) visit(classType, level, m);
        }
    }
    return count;
}

void ConstructingWithAbstractMethods(TypeRecord* classType, TypeRecord* declaringType, Symbol* method) {
    const char* className = classType && classType->typeSym ? classType->typeSym->name : "";
    const char* typeName = declaringType && declaringType->typeSym ? declaringType->typeSym->name : "";
    Warn(kAmWarnAbstractConstruct, className, typeName, method->name);
}

void WarnAbstractMethods(TypeRecord* classType) { EnumAbstractMethods(classType, ConstructingWithAbstractMethods); }
