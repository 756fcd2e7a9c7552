// Self and Result, result passing, generated empty type initialisers, the class-initialisation
// flag and qualified routine names.

#include "self_and_result.h"

#include <cstring>

#include "attributes.h"
#include "diagnostics.h"
#include "forward_lists.h"
#include "managed_types.h"
#include "members.h"
#include "memory.h"
#include "name_hash.h"
#include "options.h"
#include "overload_sets.h"
#include "record_services.h"
#include "routine_bodies.h"
#include "routine_flags.h"
#include "scanner_state.h"
#include "standard_names.h"
#include "symbol.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_compatibility.h"
#include "type_queries.h"
#include "type_records.h"

TypeInitializerServices typeInitializerServices{};

namespace {

constexpr const char* kSelfName = "Self";
constexpr const char* kResultName = "Result";
constexpr std::uint8_t kFinalizeValueKind = 68;
constexpr std::uint8_t kInitializerMemberFlags = kVisStrictPrivate | kMemberClass;  // 0x18
constexpr std::uint32_t kGeneratedInitializerFlags = 0x200D;
constexpr std::int32_t kGenFwdTypeInitializer = 16;

// Extended types whose Self a helper receives by reference.
bool HelperSelfIsVar(const TypeRecord* ext) {
    switch (ext ? ext->form : 0) {
        case kFormBoolean:
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormEnum:
        case kFormInteger:
        case kFormPointer:
        case kFormDynArray:
        case kFormInt64:
        case kFormReal:
        case kFormSet:
        case kFormShortString:
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString:
        case kFormVariant:
        case kFormFile:
        case kFormText:
        case kFormRecord: return true;
        default: return false;
    }
}

bool HelperCtorWithoutSelf(const TypeRecord* owner, std::uint32_t rf) {
    if (!owner || owner->form != kFormHelper) return false;
    if (!(rf & kProcFlagInHelper) || !(rf & kProcFlagConstructor)) return false;
    const TypeRecord* ext = GenericOfInstance(owner->st.cls.extendedType);
    return ext && ext->form != kFormClass && ext->form != kFormRecord;
}

TypeRecord* ClassRefOf(TypeRecord* classType, TypeRecord* routineType) {
    Symbol* vmt = classType->st.cls.vmtSym;
    TypeRecord* ref = vmt && vmt->type ? vmt->type : NewClassRefType(classType);
    return ImportClassRefType(ref, routineType);
}

bool IsShortString(TypeRecord* t) {
    t = GenericOfInstance(t);
    return t && t->form == kFormShortString;
}

Symbol* NewResultSymbol(const char* name, TypeRecord* type, bool temporary) {
    if (temporary) return MakeTempVar(type, 0);
    Symbol* s = SymEnterEx(HashName(name), name, 0);
    s->kind = kSymVar;
    s->flags = 0x03;
    s->value = 0;
    s->type = type;
    return s;
}

bool IsUnsafe(Symbol* s) { return TestSymFlagsEx(s, kSymExUnsafe) != 0; }

bool CleanedUp(Symbol* m) {
    if (m->kind != kSymClassVar && m->kind != kSymThreadVar) return false;
    if (!(m->flags & 0x02)) return false;
    TypeRecord* t = m->type;
    if (!t || (t->form != kFormTypeParam && !MustDestroy(t))) return false;
    return !IsUnsafe(m);
}

Symbol* FindInitializer(TypeRecord* type, std::uint32_t which) {
    for (Symbol* m = type->st.members; m; m = m->next) {
        if (m->kind < kSymMethod || m->kind > kSymDestructor || !m->type || m->type->form != kFormProcedure) continue;
        std::uint32_t f = m->type->proc.routineFlags;
        if ((f & which) && (f & kProcFlagClassMethod)) return m;
    }
    return nullptr;
}

void TypeInitializerCallBack(void* payload) {
    auto* p = static_cast<GenFwdPayload*>(payload);
    GenerateEmptyTypeInitializerCode(p->type, p->sym1, p->line, (p->flags & kGenFwdRoutineListed) != 0);
}

}  // namespace

TypeRecord* ImportClassRefType(TypeRecord* classRefType, TypeRecord* /*routineType*/) { return classRefType; }

void MakeSelf(TypeRecord* owner, TypeRecord* routineType) {
    std::uint32_t rf = routineType->proc.routineFlags;
    bool isVar = owner->form == kFormRecord || owner->form == kFormObject;
    TypeRecord* selfType = owner;
    if (owner->form == kFormHelper) {
        TypeRecord* ext = owner->st.cls.extendedType;
        TypeRecord* extBase = GenericOfInstance(ext);
        isVar = HelperSelfIsVar(extBase);
        if (HelperCtorWithoutSelf(owner, rf)) return;
        if ((rf & kProcFlagClassMethod) && extBase && extBase->form == kFormClass) {
            selfType = ClassRefOf(extBase, routineType);
            routineType->proc.routineFlags |= kProcFlagHelperClassSelf;
        } else {
            selfType = ext;
        }
    } else if ((rf & kProcFlagClassMethod) && owner->form == kFormClass) {
        selfType = ClassRefOf(owner, routineType);
    }
    std::int32_t len = 4;
    Symbol* self = SymUnitAlloc(kSymFixedSize + len + 1);
    std::memset(self, 0, kSymFixedSize);
    self->kind = isVar ? kSymVarParam : kSymValParam;
    self->flags = 0x03;
    self->level = static_cast<std::int8_t>(decLevel + 1);
    self->hash = HashName(kSelfName);
    self->type = selfType;
    std::memcpy(self->name, kSelfName, static_cast<std::size_t>(len) + 1);
    self->next = routineType->proc.params;
    routineType->proc.params = self;
    routineType->proc.routineFlags |= kProcFlagHasSelf;
}

int NeedsResPtr(std::uint8_t callConv, std::uint32_t routineFlags, TypeRecord* resultType) {
    if (callConv == kCallSafecall) return 1;
    if (!resultType) return 0;
    bool untyped = resultType->form == kFormUntyped;
    std::int32_t size = resultType->size;
    bool unsafe = (routineFlags & kProcFlagUnsafeResult) != 0;
    bool managed = !untyped && MustDestroy(resultType) && !unsafe;
#ifdef QX_TARGET_X86
    TypeRecord* base = GenericOfInstance(resultType);
    if (size == 3 || size >= 5) return base->form == kFormInt64 || base->form == kFormReal ? 0 : 1;
    if (IsShortString(resultType)) return 1;
    if (size == 0 && !untyped) return 1;
    return managed ? 1 : 0;
#else
    bool registerSize = size == 1 || size == 2 || size == 4 || size == 8 || (size == 0 && untyped);
    if (registerSize && !IsShortString(resultType) && !managed) return 0;
    return 1;
#endif
}

int HasResultParameter(TypeRecord* routineType) {
    if (routineType->proc.callConv == kCallSafecall) return 1;
    return NeedsResPtr(routineType->proc.callConv, routineType->proc.routineFlags, routineType->proc.resultType);
}

void EnterParamsAndResult(TypeRecord* routineType) {
    for (Symbol* p = routineType->proc.params; p; p = p->next) {
        if (p->name[0] == '.')
            p->level = decLevel;
        else
            SymReenter(p);
    }
    SetScopeReturnValue(routineType, 0);
}

Symbol* SetScopeReturnValue(TypeRecord* routineType, int temporaryWanted) {
    Scope* scope = symtabState.curScope;
    TypeRecord* result = routineType->proc.resultType;
    std::uint32_t rf = routineType->proc.routineFlags;
    bool temporary = temporaryWanted || !compOptions.switches['X' - 'A'];
    Symbol* var = nullptr;
    if (result && result->form != kFormUntyped) {
        var = NewResultSymbol(kResultName, result, temporary);
        if (!IsGenericShaped(result) && NeedsResPtr(routineType->proc.callConv, rf, result)) {
            var->kind = kSymResult;
            if (routineType->proc.callConv == kCallSafecall) var->flags |= 0x80;
        }
        if (scope) scope->resultVar = var;
        return var;
    }
    TypeRecord* owner = routineType->outerType;
    if (HelperCtorWithoutSelf(owner, rf)) {
        TypeRecord* ext = owner->st.cls.extendedType;
        var = NewResultSymbol(kSelfName, ext, false);
        if (NeedsResPtr(routineType->proc.callConv, rf, ext)) var->kind = kSymResult;
        if (scope) scope->resultVar = var;
        symtabState.selfParam = var;
    }
    return var;
}

int HasClassMembersToBeCleanedUp(TypeRecord* type) {
    for (Symbol* m = type->st.members; m; m = m->next)
        if (CleanedUp(m)) return 1;
    return 0;
}

Node* BuildClassMemberCleanupStmtList(TypeRecord* type) {
    Node* list = nullptr;
    for (Symbol* m = type->st.members; m; m = m->next) {
        if (!CleanedUp(m)) continue;
        auto* storage = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(m->value));
        Node* stmt;
        if (typeInitializerServices.makeInitializeValueNode) {
            stmt = typeInitializerServices.makeInitializeValueNode(kFinalizeValueKind, storage, m->type);
        } else {
            stmt = MakeStatement(kFinalizeValueKind, nullptr, nullptr);
            stmt->type = m->type;
        }
        list = list ? StmtConcat(stmt, list) : stmt;
    }
    return list;
}

Symbol* InjectClassInitFlag(TypeRecord* type) {
    const char* name = stdNameList[kStdNameClassInitFlag];
    std::uint8_t hash = HashName(name);
    if (Symbol* existing = FindFieldByName(type, hash, name)) return existing;
    Symbol* member = MakeFieldOrMethodEx(hash, name, 0);
    member->kind = kSymClassVar;
    member->type = StdType(kStdInteger);
    member->memberFlags = kInitializerMemberFlags;
    member->flags = 0x02;
    member->extraFlags = kSymExGenerated;
    member->level = 1;
    member->slot = -15;
    EnterField(type, member, 0, 0);
    member->memberNo = 0;
    Symbol* storage = NewClassStaticVarSym(type, name, StdType(kStdInteger), kInitializerMemberFlags, 0x02);
    member->value = reinterpret_cast<std::uintptr_t>(storage);
    type->st.typeFlags |= kTypeHasInitializers;
    bool generic = type->gen.typeParams != nullptr;
    if (!generic && typeInitializerServices.emitFlagStorage)
        typeInitializerServices.emitFlagStorage(storage, StdType(kStdInteger)->size,
                                                static_cast<std::uint8_t>(StdType(kStdInteger)->align & 0x0F));
    return member;
}

Symbol* MakeEmptyTypeInitializerSym(TypeRecord* type, std::uint32_t which) {
    const char* name = which == kProcFlagConstructor ? "Create@" : "Destroy@";
    Symbol* method = MakeFieldOrMethodEx(HashName(name), name, 0);
    method->kind = kSymMethod;
    method->memberFlags = kInitializerMemberFlags;
    method->extraFlags = kSymExGenerated;
    method->slot = -15;
    TypeRecord* rt = NewProcedureType();
    rt->proc.routineFlags = which | kGeneratedInitializerFlags;
    rt->outerType = type;
    method->type = rt;
    return method;
}

void GenerateEmptyTypeInitializer(TypeRecord* type, Symbol* method, std::int32_t line) {
    Symbol* typeSym = type->typeSym;
    bool listed = false;
    if (typeSym) {
        Symbol* routine = CreateForwardProcSymFromMethod(method, typeSym);
        routine->kind = kSymProc;
        routine->flags |= kSymFlagInterface;
        listed = IsLastInUnitScope(routine);
    }
    EnterMethod(type, method, line);
    GenFwdPayload* entry =
        EnterGenFwdSym(kGenFwdTypeInitializer, TypeInitializerCallBack, method, nullptr, type, nullptr, line);
    if (listed) entry->flags |= kGenFwdRoutineListed;
}

void GenerateEmptyTypeInitializerCode(TypeRecord* type, Symbol* method, std::int32_t line, bool routineListed) {
    if (errCnt != 0) return;
    TypeRecord* savedBody = symtabState.bodyType;
    TypeRecord* savedContext = symtabState.contextType;
    Symbol* savedMethod = symtabState.curMethod;
    Symbol* savedSelf = symtabState.selfParam;
    EnterScope();
    // Marked as a body the compiler makes itself: nothing of it is recorded for instances or units.
    if (symtabState.curScope) symtabState.curScope->scopeKind = 16;
    Node* body = nullptr;
    if ((method->type->proc.routineFlags & kProcFlagDestructor) && HasClassMembersToBeCleanedUp(type))
        body = BuildClassMemberCleanupStmtList(type);
    if (!body) body = EmptyStatement();
    if (typeInitializerServices.compileBody) typeInitializerServices.compileBody(method, body, line);
    ExitScope();
    // A routine already among the unit's declarations stays where it is: relinking it would cut the
    // list behind it and lose the declarations made after it.
    auto* routine = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(method->value));
    if (routine && !routineListed) LinkSymbolToUnitScope(routine);
    symtabState.bodyType = savedBody;
    symtabState.contextType = savedContext;
    symtabState.curMethod = savedMethod;
    symtabState.selfParam = savedSelf;
}

void MakeStubTypeInitializers(TypeRecord* type, Symbol* /*typeSym*/) {
    Symbol* ctor = FindInitializer(type, kProcFlagConstructor);
    Symbol* dtor = FindInitializer(type, kProcFlagDestructor);
    std::int32_t line = scannerState.line;
    if (ctor && dtor) return;
    if (ctor) {
        GenerateEmptyTypeInitializer(type, MakeEmptyTypeInitializerSym(type, kProcFlagDestructor), line);
        return;
    }
    if (dtor) {
        GenerateEmptyTypeInitializer(type, MakeEmptyTypeInitializerSym(type, kProcFlagConstructor), line);
        return;
    }
    if (!HasClassMembersToBeCleanedUp(type)) return;
    type->st.typeFlags |= kTypeHasInitializers;
    InjectClassInitFlag(type);
    GenerateEmptyTypeInitializer(type, MakeEmptyTypeInitializerSym(type, kProcFlagConstructor), line);
    GenerateEmptyTypeInitializer(type, MakeEmptyTypeInitializerSym(type, kProcFlagDestructor), line);
}

void InstallTypeInitializers() {
    recordServices.makeStubTypeInitializers = [](TypeRecord* type) { MakeStubTypeInitializers(type, type->typeSym); };
    typeInitializerServices.compileBody = [](Symbol* method, Node* body, std::int32_t line) {
        auto* routine = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(method->value));
        if (!routine) return;
        TypeRecord* owner = method->type ? method->type->outerType : nullptr;
        bool generic = owner && owner->gen.typeParams != nullptr;
        DoPostBlockCodeGen(routine, method->kind, body, generic ? 1 : 0, line);
    };
}

char* MakeProcNameEx(char* buffer, const char* ownerName, const char* name, const char* suffix) {
    std::size_t o = ownerName ? std::strlen(ownerName) : 0;
    std::size_t n = std::strlen(name);
    std::size_t s = suffix ? std::strlen(suffix) : 0;
    std::size_t total = (ownerName ? o + 1 : 0) + n + s + 1;
    char* out = total < 256 ? buffer : static_cast<char*>(MemAlloc(total));
    char* p = out;
    if (ownerName) {
        std::memcpy(p, ownerName, o);
        p += o;
        *p++ = '.';
    }
    std::memcpy(p, name, n);
    p += n;
    if (s) std::memcpy(p, suffix, s);
    p[s] = 0;
    return out;
}

char* MakeProcName(char* buffer, const char* ownerName, const char* name) {
    return MakeProcNameEx(buffer, ownerName, name, nullptr);
}
