// Type names in expressions: the checks and compatibility renames, casts, the type as a value
// (a class reference, an interface's GUID, a type parameter's run-time type), and members named
// through the type (helpers first, enumeration literals, dynamic-array and type-parameter
// constructors, class-level members and methods).

#include <cstring>

#include "attributes.h"
#include "call_building.h"
#include "declaration_types.h"
#include "designators.h"
#include "diagnostics.h"
#include "dynamic_array_building.h"
#include "error_recovery.h"
#include "explicit_type_casts.h"
#include "generic_constants.h"
#include "expression_hooks.h"
#include "expression_insight.h"
#include "expression_parser.h"
#include "expression_state.h"
#include "helped_types.h"
#include "helpers.h"
#include "member_selection.h"
#include "members.h"
#include "message_ids.h"
#include "name_hash.h"
#include "options.h"
#include "overload_sets.h"
#include "real_types.h"
#include "routine_flags.h"
#include "scanner.h"
#include "string_pointer_operators.h"
#include "symbol.h"
#include "symbol_access.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "tree_nodes.h"
#include "type_queries.h"
#include "type_records.h"
#include "unit_symbols.h"

namespace {

constexpr std::int32_t kMsgNotTypeIdentifier = ErrId(87);         // E2005
constexpr std::int32_t kTdMsgRecordTypeRequired = ErrId(100);     // E2018
constexpr std::int32_t kMsgTypeNotComplete = ErrId(168);          // E2086
constexpr std::int32_t kMsgMethodExpected = ErrId(178);           // E2096
constexpr std::int32_t kMsgUnitOutOfDate = ErrId(240);            // E2158
constexpr std::int32_t kMsgNoInterfaceGuid = ErrId(314);          // E2232
constexpr std::int32_t kMsgCreateExpected = ErrId(494);           // E2412
constexpr std::int32_t kMsgParameterizedClassRef = ErrId(630);    // E2548
constexpr std::int32_t kMsgNoConstructorConstraint = ErrId(650);  // E2568
constexpr std::int32_t kMsgNoInstanceConstraint = ErrId(653);     // E2571
constexpr std::int32_t kMsgNoClassConstraint = ErrId(690);        // E2608
constexpr std::uint32_t kFeatureRealCompatibility = 0x4;
constexpr std::uint32_t kConstraintClass = 4;
constexpr std::uint32_t kConstraintRecord = 8;
constexpr std::uint32_t kConstraintConstructor = 16;
constexpr std::uint8_t kIntfHasGuid = 0x01;
constexpr std::uint16_t kTdLookupStrict = 0x83;
constexpr std::uint16_t kTdLookupVisible = 0x183;

bool TdOpenGeneric(const TypeRecord* t) { return possibleGenericType[t->form] && t->gen.typeParams; }

// A type parameter whose argument is a class or an interface.
bool TdInstanceConstraint(const TypeRecord* t) {
    if (t->param.flags & kConstraintClass) return true;
    for (TypeList* c = t->param.constraints; c; c = c->next)
        if (c->type && (c->type->form == kFormClass || c->type->form == kFormInterface)) return true;
    return false;
}

bool TdClassConstraint(const TypeRecord* t) {
    if (t->param.flags & kConstraintClass) return true;
    for (TypeList* c = t->param.constraints; c; c = c->next)
        if (c->type && c->type->form == kFormClass) return true;
    return false;
}

// Step 2: Real and Extended under the compatibility switches name System's Real48 and Extended80.
Symbol* TdCompatibilityType(Symbol* s) {
    TypeRecord* t = s->type;
    if (!t || t->form != kFormReal || !IsSymbolImportedFromSystem(s)) return s;
    static const std::uint8_t systemHash = HashName("System");
    if ((compOptions.featureFlags & kFeatureRealCompatibility) && NameCmp(s->name, "Real") == 0) {
        Symbol* r = TryImportSymbol(systemHash, "System", HashName("Real48"), "Real48");
        if (!r || !IsSymbolImportedFromSystem(r)) InternalError("E", kEDesignatorReal48);
        return r;
    }
    if (RealExtendedCompatibility() && NameCmp(s->name, "Extended") == 0) {
        Symbol* r = TryImportSymbol(systemHash, "System", HashName("Extended80"), "Extended80");
        if (!r || !IsSymbolImportedFromSystem(r)) Fatal(kMsgUnitOutOfDate, "System", "Extended80");
        return r;
    }
    return s;
}

// Step 7: the type used as a value.
Node* TdTypeValue(Symbol* s, TypeRecord* t, bool* finished) {
    if (TdOpenGeneric(t)) {
        Error(kMsgParameterizedClassRef);
        return ErrorNode();
    }
    switch (t->form) {
        case kFormClass:
            if (!t->st.cls.vmtSym) return SymNode(s);
            return SymNode(ImportVMTSym(t));
        case kFormInterface:
            if (t->st.intf.intfFlags & kIntfHasGuid) return MakeGuidConst(t->st.intf.guid);
            Error(kMsgNoInterfaceGuid, s->name);
            return ErrorNode();
        case kFormTypeParam:
            if (TdInstanceConstraint(t)) return MakeGenericTypeRef(SymNode(s));
            Error(kMsgNoInstanceConstraint, s->name);
            return ErrorNode();
        case kFormRecord:
            if (token.code == tLBracket) {
                Symbol* imported = ImportTypeSymbol(t);
                return SymNode(imported ? imported : s);
            }
            break;
        default: break;
    }
    if (typeNamesAsArguments || t == errorType) {
        *finished = false;
        return SymNode(s);
    }
    Skip(tLParen, cDeclStart | cExprStart | cStatStart);
    return ErrorNode();
}

// The plain form of a class-level call through a type.
Node* TdPlainMethodCall(TypeRecord* type, Symbol* method) {
    return MakeRawCall(SymNode(method), method->type ? FirstFormalArg(method->type) : nullptr, type, 0, nullptr);
}

bool TdWantsRoutineValue(std::uint8_t context) {
    std::uint8_t level = context & static_cast<std::uint8_t>(~ctxKeepList);
    return (level == ctxProcValue || level == ctxAddrOperand) && !DoCallAnyWay(context);
}

// Step 6 for methods: a routine value where one is wanted, else the call through the type.
Node* TdMethod(TypeRecord* type, Symbol* method, std::uint8_t context) {
    if (TdWantsRoutineValue(context)) {
        std::uint32_t flags =
            method->type && method->type->form == kFormProcedure ? method->type->proc.routineFlags : 0;
        constexpr std::uint32_t kClassWithSelf = kProcFlagClassMethod | kProcFlagMethod | kProcFlagHasSelf;
        bool bindable = (flags & kClassWithSelf) == kClassWithSelf &&
                        (!(flags & kProcFlagInHelper) || (flags & kProcFlagHelperClassSelf));
        if (bindable) {
            Node* classRef;
            if (type->form == kFormTypeParam) {
                if (!TdClassConstraint(type)) {
                    Error(kMsgNoClassConstraint, type->typeSym ? type->typeSym->name : "");
                    return ErrorNode();
                }
                classRef = MakeGenericTypeRef(SymNode(type->typeSym));
            } else {
                classRef = SymNode(ImportVMTSym(type));
            }
            if (designatorHooks.constructClosure) return designatorHooks.constructClosure(method, classRef);
        }
        return SymNode(ImportMethodOrVMT(method));
    }
    if (type->form == kFormObject)
        return designatorHooks.makeInheritedMethodCall ? designatorHooks.makeInheritedMethodCall(type, method)
                                                       : TdPlainMethodCall(type, method);
    return designatorHooks.makeClassMethodCall ? designatorHooks.makeClassMethodCall(type, method)
                                               : TdPlainMethodCall(type, method);
}

// Step 3 for the forms without members of their own; null when nothing is found (reported here
// when the form takes no name at all, *done set then with the result in *result).
Symbol* TdNonStructuredMember(TypeRecord* t, std::uint8_t hash, const char* name, bool isSelf, Node** result) {
    if (TypeRecord* helper = CanHaveHelper(t) ? HelperOf(t) : nullptr) {
        if (Symbol* m = ExprObjFldLookupEx(helper, hash, name, symtabState.curUnit,
                                           isSelf ? kTdLookupStrict : kTdLookupVisible))
            return m;
    }
    switch (t->form) {
        case kFormEnum:
            if (symtabState.enumTypeSym && symtabState.enumTypeSym->type == t)
                return FindEnumElement(symtabState.enumLiterals, hash, name);
            return FindEnumLiteral(t, hash, name);
        case kFormDynArray:
            Scan();
            if (NameCmp(name, "Create") != 0) {
                Error(kMsgCreateExpected);
                *result = ErrorNode();
                return nullptr;
            }
            *result = ParseDynamicArrayInitializer(t);
            return nullptr;
        case kFormTypeParam: {
            if (NameCmp(name, "Create") == 0 && (t->param.flags & (kConstraintConstructor | kConstraintRecord))) {
                Scan();
                *result = designatorHooks.genericDefaultConstructor ? designatorHooks.genericDefaultConstructor(t)
                                                                    : ErrorNode();
                return nullptr;
            }
            TypeRecord* foundIn = nullptr;
            Symbol* m = ExprGenericFldLookup(t, hash, name, symtabState.curUnit, symtabState.contextType,
                                             kTdLookupVisible, &foundIn);
            if (m && m->kind == kSymConstructor && !(t->param.flags & (kConstraintConstructor | kConstraintRecord))) {
                Scan();
                Error(kMsgNoConstructorConstraint);
                *result = ErrorNode();
                return nullptr;
            }
            return m;
        }
        default:
            Scan();
            if (t != errorType) Error(kTdMsgRecordTypeRequired);
            *result = ErrorNode();
            return nullptr;
    }
}

// Code insight after "T.": the members of the type.
void TdTamblorMembers(TypeRecord* t) {
    if (token.code != tTamblorPoint) return;
    if (t->form == kFormEnum && symtabState.enumTypeSym && symtabState.enumTypeSym->type == t)
        TamblorExprSymbol(symtabState.enumTypeSym);
    else if (t->form == kFormClass || t->form == kFormEnum)
        TamblorField(t);
    else
        TamblorRecordTypeField(t);
}

}  // namespace

Node* TypeDesignator(Symbol* s, std::uint8_t context, bool* finished) {
    TypeRecord* t = s->type;
    if (t != errorType && IsIncompleteTypeForDecl(t) && t != symtabState.declType) {
        Error(kMsgTypeNotComplete, s->name);
        return ErrorNode();
    }
    s = TdCompatibilityType(s);
    t = s->type;
    if (t->size < 0 && t->form != kFormTypeParam && !TdOpenGeneric(t)) {
        Error(kMsgNotTypeIdentifier, s->name);
        return ErrorNode();
    }
    if (token.code == tDot) return TypeQualifiedMember(t, false, context, finished);
    if (token.code == tLParen) {
        Scan();
        Node* cast = TypeCast(t);
        if (IsProceduralType(NodeTypeOf(cast)) && CallPermitted(context)) cast = CallDesignator(cast);
        return cast;
    }
    std::uint8_t level = context & static_cast<std::uint8_t>(~ctxKeepList);
    if (context > 27 || level == ctxTypeOperand) {
        *finished = true;
        return SymNode(s);
    }
    return TdTypeValue(s, t, finished);
}

Node* TypeQualifiedMember(TypeRecord* type, bool designatorIsSelf, std::uint8_t context, bool* finished) {
    ScanQIdent();
    if (type->form == kFormClassRef && type->ref.classType) type = type->ref.classType;
    TdTamblorMembers(type);
    if (token.code != tIdent) {
        SkipTo(cIdent, cStatStart | cExprStart | cDeclStart);
        if (token.code != tIdent) return ErrorNode();
    }
    char name[kTokenTextSize];
    CopyTokenText(name);
    std::uint8_t hash = token.hash;
    Symbol* m = nullptr;
    bool structured = type->form == kFormClass || type->form == kFormObject || type->form == kFormRecord;
    if (structured) {
        m = ExprObjFldLookup(type, hash, name, symtabState.curUnit);
    } else {
        Node* result = nullptr;
        m = TdNonStructuredMember(type, hash, name, designatorIsSelf, &result);
        if (result) return result;
    }
    if (!m) {
        IdentError(kMsgUndeclared, name);
        Scan();
        TdTamblorMembers(type);
        return ErrorNode();
    }
    Scan();
    m = ReadExplicitTypeArgs(m, context);
    if (token.code == tTamblorPoint) TamblorFieldSymbol(type, m);
    switch (m->kind) {
        case kSymClassVar:
        case kSymThreadVar: return DesignatorStep(SymNode(ImportClassStaticField(nullptr, m)), context, finished);
        case kSymConst:
            // A constant of generic code has the value its instance's arguments give it.
            if (GetSymFlagsEx(m) & kSymExGenericBody)
                if (Node* value = GetGenericConstExpr(m)) return value;
            return MakeLocalConstFromConstMember(m);
        case kSymTypedConst: return DesignatorStep(SymNode(m), context, finished);
        case kSymProperty: {
            Node* instance = type->form == kFormClass ? SymNode(ImportVMTSym(type)) : nullptr;
            return DesignatorStep(ApplyDot(instance, m, context), context, finished);
        }
        case kSymProc:
        case kSymForwardProc:
            // The instance a method's explicit type arguments chose is called as the method is.
            if (m->type && m->type->form == kFormProcedure && m->type->gen.typeArgs &&
                (m->type->proc.routineFlags & kProcFlagMethod))
                return DesignatorStep(TdMethod(type, m, context), context, finished);
            return DesignatorStep(SymNode(m), context, finished);
        case kSymOverloadSet: return DesignatorStep(SymNode(m), context, finished);
        case kSymType: {
            Symbol* nested = m->type ? ImportTypeSymbol(m->type) : nullptr;
            return TypeDesignator(nested ? nested : m, context, finished);
        }
        case kSymMethod:
        case kSymConstructor:
        case kSymDestructor: return DesignatorStep(TdMethod(type, m, context), context, finished);
        default: Error(kMsgMethodExpected); return ErrorNode();
    }
}
