// Class derivation by names at the execution point.

#include "debugger_class_derivation.h"

#include "debug_symbol_services.h"
#include "debugger_symbol_lookup.h"
#include "diagnostics.h"
#include "expression_hooks.h"
#include "expression_state.h"
#include "name_hash.h"
#include "symbol.h"
#include "symbol_lookup.h"
#include "symbol_table.h"

namespace {

struct DerivationQuery {
    const char* parent;
    const char* child;
    int answer;
};

// The type a name denotes, or null when it denotes nothing.
TypeRecord* NamedType(const char* name) {
    Symbol* s = SymLookupEx(HashName(name), name, nullptr);
    if (!s || !s->type || s->type == errorType) return nullptr;
    return s->type;
}

int Derivation(void* arg) {
    auto* q = static_cast<DerivationQuery*>(arg);
    TypeRecord* child = NamedType(q->child);
    if (!child) {
        q->answer = kChildClassUnknown;
        return 0;
    }
    TypeRecord* parent = NamedType(q->parent);
    if (!parent) {
        q->answer = kParentClassUnknown;
        return 0;
    }
    std::uint8_t savedFlag = dbugExprFlag;
    dbugExprFlag = 1;
    q->answer = HookIsDerived(child, parent) ? kClassDerived : kClassNotDerived;
    dbugExprFlag = savedFlag;
    return 0;
}

}  // namespace

int IsClassDerived(char* parentClass, char* childClass) {
    InitDbugSymtab(DbugLookupSymbol, DbugObjFldLookup, DbugFindExecutionUnit);
    DerivationQuery query{parentClass, childClass, 0};
    UnwindProtect(Derivation, &query);
    DeinitDbugSymtab();
    return query.answer;
}
