// Forward declarations of the types a declaration is about to name, and the forwarders of virtual
// class methods.

#include "hpp_forward_declarations.h"

#include "attributes.h"
#include "cpp_names.h"
#include "declaration_status.h"
#include "diagnostics.h"
#include "generic_instances.h"
#include "header_symbols.h"
#include "helpers.h"
#include "hpp_qualified_names.h"
#include "hpp_routine_prototypes.h"
#include "hpp_signatures.h"
#include "hpp_state.h"
#include "hpp_text.h"
#include "hpp_type_declarations.h"
#include "hpp_type_typedefs.h"
#include "managed_types.h"
#include "members.h"
#include "memory.h"
#include "overload_sets.h"
#include "routine_flags.h"
#include "string_buffers.h"
#include "symbol.h"
#include "type_records.h"

namespace hpp {

namespace {

constexpr std::int32_t kMsgFwdUnsupported = ErrId(25);  // x1025
constexpr std::uint8_t kFwdExternallyDeclared = kSpecialExternalSym | kSpecialNoDefine;

// A null symbol counts as not declared elsewhere; either of the two bits is enough for a yes.
bool DeclaredElsewhere(const Symbol* typeSym) {
    return typeSym && (GetHppTypeNameSpecialSymKind(typeSym) & kFwdExternallyDeclared) != 0;
}

bool IsFwdParam(const Symbol* p) { return p && (p->kind == kSymValParam || p->kind == kSymVarParam); }

// The two forward statuses, INX_FWD_CLASS and INX_FWD_STRUCT, do not count here, because a record
// field held by value needs a complete type in C++.
bool IsFwdDefined(std::uint32_t status) { return status == INX_DEFINED || status == INX_DEFINED_CLASS; }

// The symbol a forward declaration names the type by.
Symbol* ForwardNameSym(TypeRecord* type) {
    // A nested type goes by the member symbol its outer type holds for it, and by its own type
    // symbol when there is none.
    if (type->outerType)
        if (Symbol* member = FindMemberTypeSym(type)) return member;
    return type->typeSym;
}

bool FwdHasOwnTypeParams(const TypeRecord* type) { return CanBeGeneric(type) && type->gen.typeParams; }

// Whether the position lets the type be forwarded now.
bool PositionAllows(TypeRecord* type) {
    // While a class is being written, the class itself can be forwarded only at declaration scope
    // 0. A type nested in it that has a member symbol can be forwarded only inside the body, at a
    // scope other than 0, and one without such a symbol only at scope 0.
    TypeRecord* classType = gen.thisClass ? gen.thisClass->type : nullptr;
    if (classType) {
        if (type == classType) return gen.thisDeclScope == 0;
        if (type->outerType == classType || IsContainedBy(type, classType)) {
            if (type->outerType && FindMemberTypeSym(type)) return gen.thisDeclScope != 0;
            return gen.thisDeclScope == 0;
        }
    }
    // This check also writes text: the outer type of a nested type is forwarded first. The
    // recursion moves one level outward each time, so it ends at a type with no outer type.
    if (type->outerType) ForwardRefType(type->outerType);
    return gen.thisDeclScope == 0;
}

}  // namespace

// Writes at most one declaration for the type and records that with SetInx, or leaves it to
// PrintTypedef. A null type is accepted, so callers pass results and parameter types unchecked.
void ForwardRefType(TypeRecord* type) {
    if (!type || !PositionAllows(type)) return;
    while (type->form == kFormArray && type->size < 0 && type->arr.elementType) type = type->arr.elementType;
    TypeList* args = nullptr;
    // For an instance of a generic, the type arguments are made nameable and no declaration is
    // written for the instance itself. If the generic is declared elsewhere, even its arguments
    // are skipped.
    if (TypeRecord* generic = GenericDefinitionOf(type, &args)) {
        if (DeclaredElsewhere(generic->typeSym)) return;
        for (TypeList* a = args; a; a = a->next) ForwardRefType(a->type);
        return;
    }
    if (type->form == kFormInstantiated) return;
    Symbol* sym = type->typeSym;
    if (!sym || sym->kind != kSymType) return;
    // A type that has already been forwarded or declared stops here, so naming it again writes
    // nothing. This depends on the cases below moving the status on after they write their text.
    if (DefinedStat(sym) != INX_PENDING) return;
    if (DeclaredElsewhere(sym)) {
        // Nothing is written for a type declared elsewhere, but its status is still moved on to
        // the one DefinedStatusOf reports.
        SetInx(type, DefinedStatusOf(type));
        return;
    }
    Symbol* name = ForwardNameSym(type);
    switch (type->form) {
        case kFormClass:
            // The template header has to come directly before the class line, so it is written
            // first; the interface and record cases keep the same order.
            if (FwdHasOwnTypeParams(type)) printTemplateWithGenericParams(type);
            Format("class OSTRELCLASS %s;", QualName(gen.thisUnit, name));
            NL();
            SetInx(type, INX_FWD_CLASS);
            return;
        case kFormInterface:
            if (FwdHasOwnTypeParams(type)) printTemplateWithGenericParams(type);
            Format("%s %s;", (type->st.intf.intfFlags & kIntfDispinterface) ? "__dispinterface" : "__interface",
                   QualName(gen.thisUnit, name));
            NL();
            MakeInterfaceTemplate(sym);
            SetInx(type, INX_FWD_CLASS);
            return;
        case kFormRecord: {
            // A record whose fields all have defined types is written in full at once, and so is
            // one without fields. A single field whose type is merely forwarded, say with
            // INX_FWD_STRUCT, reduces the output to "struct X;".
            bool allDeclared = true;
            for (Symbol* m = type->st.members; m; m = m->next) {
                if (m->kind != kSymField || !m->type) continue;
                // A named type counts with its declaration status, so that the types of other
                // units are declared; an anonymous one by its own word.
                Symbol* fieldSym = m->type->typeSym;
                std::uint32_t status = fieldSym && fieldSym->kind == kSymType ? DefinedStat(fieldSym) : Inx(m->type);
                if (!IsFwdDefined(status)) {
                    allDeclared = false;
                    break;
                }
            }
            if (allDeclared) {
                PrintTypedef(sym);
                return;
            }
            if (FwdHasOwnTypeParams(type)) printTemplateWithGenericParams(type);
            Format("struct %s;", QualName(gen.thisUnit, name));
            NL();
            SetInx(type, INX_FWD_STRUCT);
            return;
        }
        case kFormObject:
            // The message is reported at the type's own declaration; the line set here must be
            // restored before returning.
            SetDeclarationMsgLineNum(gen.thisUnit, sym);
            Error(kMsgFwdUnsupported, "Object");
            RestoreMsgLineNum();
            // The status moves on even after the error, so a later mention returns early and the
            // message is not repeated for this type.
            SetInx(type, INX_FWD_CLASS);
            return;
        // The remaining forms are written as full declarations, since there is no forward text for
        // them here.
        default: PrintTypedef(sym); return;
    }
}

// Goes inward one array level at a time and forwards the type found at each level. For an array of
// arrays of T it forwards the inner array, then T, and stops there because T is not an array.
void ForwardArrayElement(TypeRecord* type) {
    while (type) {
        if (type->form == kFormArray)
            type = type->arr.elementType;
        else if (type->form == kFormDynArray)
            type = type->dyn.arrayType;
        else
            return;
        ForwardRefType(type);
    }
}

void ForwardSym(Symbol* sym) {
    TypeRecord* type = sym ? sym->type : nullptr;
    if (!type) return;
    // Types that still depend on open type parameters are skipped. The exception is an unnamed
    // routine type of a method that is not "of object", whose result and parameter types still
    // need forwarding.
    if (FwdHasOwnTypeParams(type) || IsOpenInstantiatedType(type)) {
        bool genericMethod = type->form == kFormProcedure && !(type->proc.routineFlags & kProcFlagOfObject) &&
                             (type->proc.routineFlags & (kProcFlagClassMethod | kProcFlagMethod)) && !type->typeSym;
        if (!genericMethod) return;
    }
    Symbol* s = type->typeSym;
    // The name must start above '@' (0x40): 'A' and '_' pass, while '.', ':' and digits do not.
    // The unsigned cast lets bytes from 0x80 up pass too, where a signed char would be negative.
    bool named = s && static_cast<unsigned char>(s->name[0]) > 0x40;
    // Names starting with '.' or ':' are treated like unnamed types and go on to the second
    // switch.
    if (s && s->kind == kSymType && DefinedStat(s) == INX_PENDING && s->name[0] != '.' && s->name[0] != ':') {
        if (DeclaredElsewhere(s)) {
            SetInx(type, DefinedStatusOf(type));
            return;
        }
        switch (type->form) {
            case kFormClass:
            case kFormInterface:
            case kFormObject:
                if (named) ForwardRefType(type);
                return;
            case kFormArray: ForwardRefType(type->arr.elementType); return;
            default:
                // A top-level type such as a record is declared in full here, not just forwarded,
                // because the symbol may hold it by value. A nested one goes through
                // ForwardRefType, which checks the position first.
                if (type->outerType)
                    ForwardRefType(type);
                else
                    PrintTypedef(s);
                return;
        }
    }
    // Reached by unnamed types and by those no longer pending. They need no declaration of their
    // own here, but the types they refer to may.
    switch (type->form) {
        case kFormPointer: ForwardRefType(type->ptr.baseType); return;
        case kFormClass:
        case kFormInterface:
        case kFormRecord:
        case kFormObject:
            if (named) ForwardRefType(type);
            return;
        case kFormProcedure: ForwardProcedureType(type); return;
        case kFormArray: ForwardRefType(type->arr.elementType); return;
        case kFormInstantiated: ForwardRefType(type); return;
        default: return;
    }
}

void ForwardList(Symbol* first) {
    for (Symbol* s = first; s; s = s->next) ForwardSym(s);
}

void ForwardProcedureType(TypeRecord* routineType) {
    if (!routineType || routineType->form != kFormProcedure) return;
    TypeList* args = nullptr;
    if (TypeRecord* generic = GenericDefinitionOf(routineType, &args)) ForwardRefType(generic);
    for (TypeList* a = args; a; a = a->next) ForwardRefType(a->type);
    ForwardRefType(routineType->proc.resultType);
    // The walk ends at the first symbol that is not a value or var parameter.
    for (Symbol* p = routineType->proc.params; IsFwdParam(p); p = p->next) ForwardRefType(p->type);
}

void printPreDecls(Symbol* method, std::uint16_t flags) {
    if (!method || method->kind != kSymMethod || !method->type || method->type->form != kFormProcedure) return;
    TypeRecord* type = method->type;
    std::uint32_t rf = type->proc.routineFlags;
    // Constructors and destructors are excluded even when they carry the class-method flag.
    if (!(rf & kProcFlagClassMethod) || (rf & (kProcFlagConstructor | kProcFlagDestructor))) return;
    if (FwdHasOwnTypeParams(type) || IsOpenInstantiatedType(type)) return;
    // Only methods whose 0xC0 flag bits equal 0x40 get a forwarder, and neither abstract ones nor
    // those marked kMemberClass do.
    if ((method->flags & 0xC0) != 0x40 || (rf & kProcFlagAbstract) || (method->memberFlags & kMemberClass)) return;
    char storage[512];
    StrBuf sb;
    StrBufInitTemp(&sb, &HeapAllocator, storage, sizeof storage);
    // The prototype must be written out before the reset below, since the same buffer then takes
    // the class name.
    AppendProcPrototype(&sb, method, type, flags);
    NL();
    Format("#pragma option push -w-inl");
    NL();
    Format("/* virtual       method */ virtual %s { ", sb.data);
    StrBufReset(&sb);
    if (type->proc.resultType && type->proc.resultType->form != kFormUntyped) Format("return ");
    Symbol* classParam = type->proc.params;
    TypeRecord* classRef = classParam ? classParam->type : nullptr;
    // The hidden first parameter supplies the class: a class reference is followed to its class,
    // and another type is used as it stands.
    TypeRecord* classType = classRef && classRef->form == kFormClassRef ? classRef->ref.classType : classRef;
    if (classType) AppendCppAggregateType(&sb, classType);
    char name[256];
    Format("%s(__classid(%s)", GetCppName(method->name, name), sb.data);
    // The first parameter is left out because __classid takes its place. For a method Foo of TBar
    // with one formal parameter A, the call becomes Foo(__classid(TBar), A).
    for (Symbol* p = classParam ? classParam->next : nullptr; IsFwdParam(p); p = p->next) {
        Format(", ");
        OutCppName(p->name);
    }
    Format("); }");
    NL();
    Format("#pragma option pop");
    NL();
    StrBufFree(&sb);
}

}  // namespace hpp
