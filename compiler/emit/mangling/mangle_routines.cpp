// Routine encodings: the nested name of a routine (its unit's namespace, its declaring types, the
// C++ forms of constructors, destructors and conversion operators), local-name prefixes, and the
// parameters with their reference, pointer and const marks.

#include <cstring>
#include <string>

#include "attributes.h"
#include "diagnostics.h"
#include "generic_type_args.h"
#include "instance_members.h"
#include "instance_normalisation.h"
#include "mangle_parts.h"
#include "mangling_errors.h"
#include "members.h"
#include "name_hash.h"
#include "routine_flags.h"
#include "symbol.h"
#include "type_compatibility.h"
#include "type_records.h"
#include "unit_symbols.h"

namespace {

// The bit of the routine type's flag word that marks a unit's initialization part.
constexpr std::uint32_t kProcFlagUnitInit = 0x200;
// Both bits are needed for a conversion, so the flags are compared with the whole mask and not
// just tested for non-zero.
constexpr std::uint32_t kConversionOperator = kProcFlagOperator | kProcFlagConversion;
// Flag byte of a routine declared inside another: it receives its parent's frame.
constexpr std::uint8_t kSymFlagParentFrame = 0x80;
// Flag byte of a parameter: cleared for const.
constexpr std::uint8_t kSymFlagNotConst = 0x02;
constexpr int kWarnDuplicateCtorDtor = 29;  // x1029
// Limits the search in AlternativeName, which ends in an internal error when no numbered name is
// free.
constexpr std::int32_t kAlternativeNameTries = 0x100000;

constexpr char kExplicitOperator[] = "&op_Explicit";

// A routine declared inside another routine, and that routine.
Symbol* RoutineEnclosing(const Symbol* routine) {
    // Methods are left out by the kind test, so only plain routines can have an enclosing routine
    // here.
    return routine->kind == kSymProc && routine->level > 0 ? GetOuterProcSym(routine) : nullptr;
}

// Separates conversions out of the declaring type from those into it. In a record TFoo, a
// conversion that returns Integer passes, while one that takes Integer and returns TFoo is written
// under its ordinary name.
bool IsConversionWithOtherResult(const TypeRecord* procType, const TypeRecord* declaring) {
    return (procType->proc.routineFlags & kConversionOperator) == kConversionOperator &&
           procType->proc.resultType != declaring;
}

// The unit whose namespace a routine is placed in.
UnitRecord* RoutineUnit(Symbol* routine, TypeRecord* declaring) {
    // A generic method's origin is asked first, then the declaring type's generic type, then the
    // routine itself. An instance is thus placed with its generic declaration and not with the
    // unit that instantiates it.
    if (IsGenericMethodInstance(routine->type))
        if (Symbol* generic = GetOrgGenericMethod(routine)) return GetUnitOf(generic);
    if (declaring && IsGenericInstance(declaring) && declaring->gen.genericType) {
        TypeRecord* generic = declaring->gen.genericType;
        if (UnitRecord* unit = GetUnitOfType(generic)) return unit;
    }
    return GetUnitOf(routine);
}

// An earlier constructor (or destructor) of the declaring type under another name with the same
// parameters: C++ could not tell the two apart.
bool IsDuplicate(TypeRecord* declaring, const Symbol* decl) {
    // The walk stops at decl, so the first of two clashing constructors keeps the C++ constructor
    // form and only the later one counts as a duplicate. Members of the same name are passed over.
    for (const Symbol* m = declaring->st.members; m && m != decl; m = m->next)
        if (m->kind == decl->kind && NameCmp(m->name, decl->name) != 0 && m->type && decl->type &&
            MatchingParLists(m->type, decl->type))
            return true;
    return false;
}

// Builds a name from the member's position among its namesakes. The second member called Add
// becomes "__Add_2_". If the type already has a field of that name, the tries go on with
// "__Add_2_0", "__Add_2_1" and so on.
std::string AlternativeName(TypeRecord* declaring, const Symbol* decl) {
    if (!declaring) InternalError("MA", kMaAlternativeNameOutsideType);
    std::int32_t earlier = 0;
    // The hash test comes first and saves the name comparison for most members that differ.
    for (const Symbol* m = declaring->st.members; m && m != decl; m = m->next)
        if (m->hash == decl->hash && NameCmp(m->name, decl->name) == 0) ++earlier;
    std::string name = "__" + std::string(decl->name) + "_" + std::to_string(earlier + 1) + "_";
    if (!FindFieldByName(declaring, HashName(name.c_str()), name.c_str())) return name;
    for (std::int32_t counter = 0; counter < kAlternativeNameTries; ++counter) {
        std::string numbered = name + std::to_string(counter);
        if (!FindFieldByName(declaring, HashName(numbered.c_str()), numbered.c_str())) return numbered;
    }
    InternalError("MA", kMaNoFreeAlternativeName);
}

// Writes only the text of the last name component; MangleProcName adds it to the name afterwards.
// The order of the cases matters: class constructors and destructors, then instance ones, then
// conversions, then hidden overloads, then ordinary names.
void PushMethodName(MangleContext* ctx, std::uint32_t flags, Symbol* method, Symbol* decl, TypeRecord* declaring) {
    bool classMethod = flags & kProcFlagClassMethod;
    // Class constructors and destructors must be caught first, since they carry the same
    // constructor and destructor flags as instance ones. Their texts are vendor operators without
    // operands, "v0" followed by "4cctr" or "4cdtr".
    if (decl && classMethod && (flags & kProcFlagConstructor)) {
        PushText(ctx, "v04cctr");
        return;
    }
    if (decl && classMethod && (flags & kProcFlagDestructor)) {
        PushText(ctx, "v04cdtr");
        return;
    }
    // A constructor flagged as in a helper is not written as a C++ constructor and falls through
    // to its own name. Destructors have no such exception.
    bool constructor = (flags & kProcFlagConstructor) && !(flags & kProcFlagInHelper);
    bool destructor = flags & kProcFlagDestructor;
    bool duplicate = decl && declaring && (constructor || destructor) && IsDuplicate(declaring, decl);
    // The warning is limited to methods with the interface flag, but the naming is not: a
    // duplicate skips the two special forms below and goes out under its declared name.
    if (duplicate && (method->flags & kSymFlagInterface))
        Warn(kWarnDuplicateCtorDtor, constructor ? "constructor" : "destructor", decl->name);
    if (constructor && !duplicate) {
        TypeRecord* owner = declaring;
        // A helper takes the constructor form of the type it extends, so a helper for a class
        // gives "C3" and one for a record gives "C1".
        if (owner && owner->form == kFormHelper && owner->st.cls.extendedType) owner = owner->st.cls.extendedType;
        bool classLike = owner && (owner->form == kFormClass || owner->form == kFormInterface);
        // In the Itanium scheme "C3" is the allocating constructor and "C1" the complete object
        // constructor.
        PushText(ctx, classLike ? "C3" : "C1");
        return;
    }
    if (destructor && !duplicate) {
        // "D0" is the Itanium deleting destructor.
        PushText(ctx, "D0");
        return;
    }
    const char* name = decl ? decl->name : method->name;
    // A conversion is named by its target type, not its identifier. "cv" is the Itanium conversion
    // operator. The explicit kind uses a vendor operator with operand count 1 and the source name
    // "8explicit". A conversion to Integer thus ends in "cvi".
    if (method->type && IsConversionWithOtherResult(method->type, declaring)) {
        PushText(ctx, NameCmp(name, kExplicitOperator) == 0 ? "v18explicit" : "cv");
        MangleType(ctx, method->type->proc.resultType, false);
        return;
    }
    // An overload that instantiation made identical to another takes an alternative name.
    if (!(flags & kProcFlagHiddenOverload)) {
        PushCppName(ctx, name);
        return;
    }
    std::string alternative = AlternativeName(declaring, decl ? decl : method);
    // The length is written by hand because the text goes out unmapped: "__Add_2_" has eight
    // characters and becomes "8__Add_2_".
    PushDecimal(ctx, static_cast<std::int64_t>(alternative.size()));
    PushText(ctx, alternative.c_str());
}

// The name of an instance of a generic method: its declaring type's name, its own name registered
// as a template name, and the instance's type arguments.
void PushInstantiatedProcName(NameParam* np, Symbol* routine, TypeRecord* declaring) {
    MangleContext* ctx = np->ctx;
    Symbol* generic = GetOrgGenericMethod(routine);
    TypeRecord* genericType = generic ? generic->type : routine->type->gen.genericType;
    // The method is looked up by its generic routine type, which tells overloads of one name
    // apart.
    Symbol* decl = declaring && genericType ? FindMethodFromProcType(declaring, genericType) : nullptr;
    if (declaring) PushTypeNameStr(np, declaring);
    std::int32_t begin = ctx->length;
    PushCppName(ctx, decl ? decl->name : (generic ? generic->name : routine->name));
    // When the declaring type does not hold the generic method, the name goes out without template
    // arguments.
    if (!decl) {
        AddComponent(np, begin, false);
        return;
    }
    // The template name has to be added before its arguments, because the arguments attach to the
    // component just added.
    AddComponent(np, begin);
    PushTemplateArgs(np, [&](WordList* words) {
        for (TypeList* arg = routine->type->gen.typeArgs; arg; arg = arg->next)
            AddWord(ctx, words, MangleType(ctx, arg->type, false));
    });
}

// Recognises the hidden integer entry that follows an open array, by its leading dot. A null entry
// gives false, so the end of the list can be passed in.
bool IsHighBoundEntry(const Symbol* p) {
    return p && p->name[0] == '.' && p->type && (p->type->form == kFormInteger || p->type->form == kFormInt64);
}

// Looks through an instance to its generic type, since the routine flags are read from there. The
// type must not be null.
bool IsMethodPointerArg(const TypeRecord* type) {
    if (type->form == kFormInstantiated && type->gen.genericType) type = type->gen.genericType;
    return type->form == kFormProcedure && (type->proc.routineFlags & kProcFlagOfObject);
}

// Instances of static arrays, records and objects take the marks of their structures.
bool IsStructuredInstance(const TypeRecord* type) {
    if (type->form != kFormInstantiated || !type->gen.genericType) return false;
    std::uint8_t form = type->gen.genericType->form;
    return form == kFormArray || form == kFormRecord || form == kFormObject;
}

}  // namespace

// Settles three things before anything is written: reference, pointer or neither; whether "K"
// follows that mark; and whether the const goes to MangleType instead. WithMarks then writes and
// registers them in the order C++ expects.
MangledPart MangleActualArg(MangleContext* ctx, std::uint8_t kind, bool isConst, TypeRecord* type) {
    // This comes before the form tests so that they see the normalised type.
    if (IsGenericInstance(type)) type = MANormalizeInstantiatedType(type, ctx->unit);
    bool varEntry = kind == kSymVarParam || kind == kSymResult;
    // Value parameters over 8 bytes are passed by reference unless they are reals, Int64 or method
    // pointers. A 12-byte record passed by value is therefore marked "RK", while an 8-byte one has
    // no mark.
    bool byRef = varEntry || (type && type->size > 8 && type->form != kFormReal && type->form != kFormInt64 &&
                              !IsMethodPointerArg(type));
    bool pointer = false;
    bool constant = false;
    bool constRequest = false;
    TypeRecord* written = type;
    std::uint8_t form = type ? type->form : static_cast<std::uint8_t>(kFormUntyped);
    // An untyped parameter is a void pointer, "Pv", or "PKv" when const. It has no size to be
    // passed by value, hence the error for other kinds.
    if (form == kFormUntyped) {
        if (kind != kSymVarParam) InternalError("MA", kMaUntypedNotVar);
        byRef = false;
        pointer = true;
        constant = isConst;
    } else if (form == kFormPointer) {
        // For a pointer the const belongs to the target, after the pointer's own "P", so it is
        // left to MangleType.
        constRequest = isConst;
    } else if (form == kFormSet) {
        // A 32-byte set passed by value is marked "RK". A const set of 4 bytes is passed directly
        // and has no mark.
        constant = (isConst && type->size > 8) || (kind != kSymVarParam && byRef);
    } else if (form == kFormShortString) {
        // Short strings go by reference even when they would fit in 8 bytes, and "K" is added only
        // for a declared const.
        byRef = true;
        constant = isConst;
    } else if (IsOpenArrayType(type)) {
        // An open array is a pointer to its element type, even for var. The element type replaces
        // the array type as the part to write, and MangleArgsSB adds the high bound.
        byRef = false;
        pointer = true;
        constant = isConst;
        written = type->arr.elementType;
    } else if (form == kFormArray || form == kFormRecord || form == kFormObject || form == kFormVariant ||
               form == kFormFile || form == kFormText || IsStructuredInstance(type)) {
        // A structure passed by value through a reference gets "K" as well as a declared const. A
        // plain var structure gets only "R".
        constant = byRef && (isConst || kind == kSymValParam);
    }
    const char* reference = byRef ? "R" : pointer ? "P" : nullptr;
    return WithMarks(ctx, reference, constant, [&] { return MangleType(ctx, written, constRequest); });
}

// Stops at the first entry that is neither a value nor a var parameter, so the list may carry on
// with other symbols. High bounds count as arguments of their own.
std::int32_t MangleArgsSB(MangleContext* ctx, Symbol* first, WordList* words) {
    std::int32_t written = 0;
    for (Symbol* p = first; p && (p->kind == kSymValParam || p->kind == kSymVarParam); p = p->next) {
        // Hidden boolean entries, whose names begin with a dot, are neither written nor counted.
        if (p->name[0] == '.' && p->type && p->type->form == kFormBoolean) continue;
        MangledPart part = MangleActualArg(ctx, p->kind, !(p->flags & kSymFlagNotConst), p->type);
        if (words) AddWord(ctx, words, part);
        ++written;
        if (!p->type || !IsOpenArrayType(p->type)) continue;
        // The high bound is consumed together with its array, so the loop does not meet it again.
        // A const array of Integer gives "PKi" and then "i", which counts as two arguments.
        if (!IsHighBoundEntry(p->next)) InternalError("MA", kMaOpenArrayWithoutHigh);
        p = p->next;
        std::int32_t start = ctx->length;
        PushText(ctx, "i");
        // A builtin code is no substitution candidate in the Itanium scheme, hence the id of -1.
        if (words) AddWord(ctx, words, {start, ctx->length, -1});
        ++written;
    }
    return written;
}

std::int32_t MangleRoutineArgs(MangleContext* ctx, TypeRecord* procType, WordList* words, bool frameWritten) {
    std::uint32_t flags = procType->proc.routineFlags;
    Symbol* params = procType->proc.params;
    // Self has to head the list, because only the first entry is dropped.
    if ((flags & kProcFlagMethod) && (flags & kProcFlagHasSelf) && params) params = params->next;
    std::int32_t written = MangleArgsSB(ctx, params, words);
    TypeRecord* result = procType->proc.resultType;
    // The result counts as an argument, so a safecall function without parameters that returns
    // Integer is written "Ri" and not "v".
    if (procType->proc.callConv == kCallSafecall && result && result->form != kFormUntyped) {
        // The result is passed last, by reference.
        MangledPart part = MangleActualArg(ctx, kSymVarParam, false, result);
        if (words) AddWord(ctx, words, part);
        ++written;
    }
    if (!written && !frameWritten) {
        std::int32_t start = ctx->length;
        PushText(ctx, "v");
        if (words) AddWord(ctx, words, {start, ctx->length, -1});
    }
    return written;
}

// Writes the prefix, the nested name and, in C++ mode, the parameters. A local routine first calls
// this method for the routine around it with local 1, and that repeats outwards through each
// level.
void MangleProcName(MangleContext* ctx, Symbol* routine, int local) {
    TypeRecord* procType = routine->type;
    TypeRecord* declaring = GetContainerType(routine);
    bool namespaces = WithNamespaces(ctx);
    bool cpp = ctx->mode & kMangleCpp;
    bool genericInstance = IsGenericMethodInstance(procType);
    // 1.
    bool nested = namespaces || declaring;
    UnitRecord* unit = namespaces ? RoutineUnit(routine, declaring) : ctx->unit;
    // 2.
    bool prefixed = nested || cpp;
    // The test is stored before nested can be cleared below, so that the opening "Z" and the
    // closing "E" of a local prefix are written under the same condition.
    if (prefixed) PushText(ctx, local ? "Z" : "_Z");
    // 3.
    NameParam np;
    Symbol* enclosing = RoutineEnclosing(routine);
    // The enclosing routine's encoding already holds the namespace and declaring types, so this
    // routine adds only its own name and is no longer nested.
    if (nested && enclosing) {
        MangleProcName(ctx, enclosing, 1);
        nested = false;
    }
    BeginName(&np, ctx, nested);
    // An instance of a generic method has its namespace and type added further down, next to its
    // name and arguments, and must not get them twice.
    if (nested && !genericInstance) {
        if (namespaces && unit) PushNamespaceComponents(&np, unit);
        if (declaring) PushTypeNameStr(&np, declaring);
    }
    // 4.
    std::uint32_t flags = procType ? procType->proc.routineFlags : 0;
    // Start of the routine's own component. A value of -1 later means that the component has
    // already been added.
    std::int32_t begin = ctx->length;
    Symbol* decl = declaring ? FindMember(declaring, routine) : nullptr;
    const char* name = decl ? decl->name : routine->name;
    if (cpp) {
        // The initialization part is tested first, so the symbol's own name is not used for it.
        if (flags & kProcFlagUnitInit) {
            PushSourceName(ctx, kMangledInitializationName);
        } else if (genericInstance) {
            if (namespaces && unit) PushNamespaceComponents(&np, unit);
            PushInstantiatedProcName(&np, routine, declaring);
            begin = -1;
        } else if (declaring) {
            PushMethodName(ctx, flags, routine, decl, declaring);
        } else if (name[0] == '@') {
            // '@' cannot stand in a C++ identifier, so "@Foo" is written as "_Foo".
            std::string changed = name;
            changed[0] = '_';
            PushSourceName(ctx, changed.c_str());
        } else {
            PushSourceName(ctx, name);
        }
    } else if (nested || local) {
        PushSourceName(ctx, name);
    } else {
        PushMappedName(ctx, name);
    }
    if (begin >= 0) AddComponent(&np, begin, false);
    // 5.
    EndName(&np);
    // 6.
    if (cpp && procType) {
        bool frame = false;
        // Itanium encodings of template functions begin the parameter list with the result type. A
        // missing result becomes "v".
        if (genericInstance) MangleType(ctx, procType->proc.resultType, false);
        // A nested routine receives its parent's frame as a void pointer ahead of its parameters.
        // Registering it lets a later "Pv" refer back to it, and the frame flag keeps "v" from
        // being added for an empty list.
        if (enclosing && (routine->flags & kSymFlagParentFrame)) {
            std::int32_t start = ctx->length;
            PushText(ctx, "Pv");
            RegisterSimple(ctx, start);
            frame = true;
        }
        // For a conversion to another type the target is already in the name and the operand is
        // the object itself, so C++ sees an empty parameter list.
        if (!IsConversionWithOtherResult(procType, declaring))
            MangleRoutineArgs(ctx, procType, nullptr, frame);
        else if (!frame)
            PushText(ctx, "v");
    }
    // 7.
    if (local && prefixed) PushText(ctx, "E");
}

// Type arguments on the routine type itself mark the instance. Null and types of other forms give
// false.
bool IsGenericMethodInstance(const TypeRecord* procType) {
    return procType && procType->form == kFormProcedure && procType->gen.typeArgs;
}
