// Routine names of the classic link names: enclosing routines, methods under their declaring
// types, the special names of constructors, destructors and conversion operators, generic method
// instances, and the "$q" part with the convention and the arguments.

#include "attributes.h"
#include "classic_name_buffer.h"
#include "classic_name_parts.h"
#include "mangle_parts.h"
#include "diagnostics.h"
#include "generic_type_args.h"
#include "members.h"
#include "multibyte_text.h"
#include "name_hash.h"
#include "routine_flags.h"
#include "symbol.h"
#include "type_compatibility.h"
#include "type_records.h"

namespace classic {

namespace {

// The routine type's mark of a unit's initialization part.
constexpr std::uint32_t kProcFlagUnitInit = 0x200;
constexpr std::uint32_t kConversionOperator = kProcFlagOperator | kProcFlagConversion;
// A routine's flag: its duplicate constructors and destructors are reported.
constexpr std::uint8_t kSymFlagReportDuplicates = 0x40;
constexpr int kWarnDuplicateCtorDtor = 29;  // x1029
constexpr char kExplicitOperator[] = "&op_Explicit";

bool IsConversionToOther(const TypeRecord* procType, const TypeRecord* declaring) {
    return (procType->proc.routineFlags & kConversionOperator) == kConversionOperator &&
           procType->proc.resultType != declaring;
}

std::uint32_t RoutineFlags(const Symbol* sym) {
    return sym && sym->type && sym->type->form == kFormProcedure ? sym->type->proc.routineFlags : 0;
}

// An earlier constructor (destructor) of the declaring type under another name with a matching
// parameter list, met before the first member of the routine's own name: C++ could not tell
// the two apart. Class constructors and destructors have names of their own.
bool IsDuplicate(TypeRecord* declaring, Symbol* member, std::uint32_t kindFlag) {
    for (Symbol* m = declaring->st.members; m; m = m->next) {
        if (NameCmp(m->name, member->name) == 0) return false;
        std::uint32_t flags = RoutineFlags(m);
        if ((flags & kindFlag) && !(flags & kProcFlagClassMethod) && member->type &&
            MatchingParLists(m->type, member->type))
            return true;
    }
    return false;
}

// The name of a class member standing for a routine; own is the routine's own symbol, null for
// the generic method of an instance (which has no duplicate test).
void PutSpecialName(Symbol* member, Symbol* own, TypeRecord* declaring, TypeRecord* procType) {
    std::uint32_t flags = procType ? procType->proc.routineFlags : 0;
    if (own) {
        bool classLevel = flags & kProcFlagClassMethod;
        bool constructor = flags & kProcFlagConstructor;
        bool destructor = flags & kProcFlagDestructor;
        if (classLevel && constructor) {
            PutText("$bcctr");
            return;
        }
        if (classLevel && destructor) {
            PutText("$bcdtr");
            return;
        }
        if (constructor || destructor) {
            std::uint32_t kindFlag = constructor ? kProcFlagConstructor : kProcFlagDestructor;
            if (!IsDuplicate(declaring, member, kindFlag)) {
                PutText(constructor ? "$bctr" : "$bdtr");
                return;
            }
            if (own->flags & kSymFlagReportDuplicates)
                Warn(kWarnDuplicateCtorDtor, constructor ? "constructor" : "destructor", own->name);
            PutSourceName(member->name);
            return;
        }
    }
    if (procType && IsConversionToOther(procType, declaring)) {
        PutText(NameCmp(member->name, kExplicitOperator) == 0 ? "$e" : "$o");
        PutTypeCode(procType->proc.resultType, false);
        return;
    }
    PutSourceName(member->name);
}

// An instance of a generic method: its class, "%", the generic method's name, "$", the method's
// own type arguments and "%"; the plain method name when the generic method is not found.
void PutGenericMethodInstanceName(Symbol* routine) {
    Symbol* generic = GetOrgGenericMethod(routine);
    TypeRecord* genericType = generic ? generic->type : routine->type->gen.genericType;
    TypeRecord* declaring = GetContainerType(routine);
    if (!declaring && generic) declaring = GetContainerType(generic);
    Symbol* decl = declaring && genericType ? FindMethodFromProcType(declaring, genericType) : nullptr;
    if (!decl) {
        PutMethodName(routine);
        return;
    }
    PutQualifiedTypeName(declaring);
    PutChar('@');
    PutChar('%');
    PutSpecialName(decl, nullptr, declaring, decl->type ? decl->type : genericType);
    PutChar('$');
    PutTemplateArgs(SkipTypeArgList(routine->type->gen.typeArgs, CountTotalGenericParams(declaring)), -1);
    PutChar('%');
}

// The arguments after "$q" and the convention's code: Self left out, none for a conversion
// operator, a safecall result last.
void PutRoutineArguments(Symbol* routine, TypeRecord* procType) {
    std::uint32_t flags = procType->proc.routineFlags;
    std::uint8_t callConv = procType->proc.callConv;
    Symbol* params = procType->proc.params;
    if ((flags & kProcFlagMethod) && (flags & kProcFlagHasSelf) && params) params = params->next;
    if (IsConversionToOther(procType, GetContainerType(routine))) {
        PutArgumentList(nullptr, callConv, nullptr);
        return;
    }
    TypeRecord* result = procType->proc.resultType;
    if (callConv != kCallSafecall || !result || result->form == kFormUntyped) {
        PutArgumentList(params, callConv, nullptr);
        return;
    }
    if (!params || params->kind == kSymResult) {
        PutChar('r');
        PutTypeCode(result, false);
        return;
    }
    PutArgumentList(params, callConv, result);
}

}  // namespace

void PutMethodName(Symbol* routine) {
    TypeRecord* declaring = GetContainerType(routine);
    if (!declaring) {
        PutSourceName(routine->name);
        return;
    }
    PutQualifiedTypeName(declaring);
    PutChar('@');
    Symbol* member = FindMember(declaring, routine);
    PutSpecialName(member ? member : routine, routine, declaring, routine->type);
}

void PutFullRoutineName(Symbol* routine) {
    if (routine->level > 0)
        if (Symbol* outer = GetOuterProcSym(routine)) {
            PutFullRoutineName(outer);
            PutChar('@');
        }
    TypeRecord* procType = routine->type && routine->type->form == kFormProcedure ? routine->type : nullptr;
    bool initialization = (IsRoutineOrMethodKind(routine->kind) || routine->kind == kSymUnit) && procType &&
                          (procType->proc.routineFlags & kProcFlagUnitInit);
    if (initialization)
        PutText("initialization");
    else if (IsGenericMethodInstance(procType))
        PutGenericMethodInstanceName(routine);
    else
        PutMethodName(routine);
    if (!procType) return;
    PutText("$q");
    switch (procType->proc.callConv) {
        case kCallRegister: PutText("qr"); break;
        case kCallStdcall:
        case kCallSafecall: PutText("qs"); break;
        default: break;
    }
    PutRoutineArguments(routine, procType);
    if (IsGenericMethodInstance(procType)) {
        PutChar('$');
        PutTypeCode(procType->proc.resultType, false);
    }
    if (procType->proc.callConv == kCallPascal) Utf8StrUpper(nameBuffer.text);
}

}  // namespace classic
