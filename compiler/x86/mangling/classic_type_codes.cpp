// Type codes of the classic link names: built-in codes, the System templates that stand for
// strings, sets, arrays and interfaces, length-prefixed type names, the names of generic
// instances and the C++ type names that OBJTYPENAME gives a type.

#include <cstring>

#include "attributes.h"
#include "classic_mangling_errors.h"
#include "classic_name_buffer.h"
#include "classic_name_parts.h"
#include "mangle_parts.h"
#include "cpp_names.h"
#include "cpp_unit_names.h"
#include "diagnostics.h"
#include "generic_type_args.h"
#include "header_symbols.h"
#include "instance_normalisation.h"
#include "members.h"
#include "memory.h"
#include "routine_flags.h"
#include "string_buffers.h"
#include "symbol.h"
#include "symbol_names.h"
#include "type_compatibility.h"
#include "type_records.h"
#include "unit_symbols.h"

namespace classic {

// Appends the code that stands for a type in a classic link name to the shared nameBuffer.
// PutTypeCode drives the work: it normalises generic instances, lets an OBJTYPENAME name take
// precedence and then chooses by form, calling itself again for element, target and result types.
// Named types go through PutLengthPrefixedTypeName and PutQualifiedTypeName, which add the unit,
// container and template arguments. Length slots nest: each is opened before its text and closed
// after it, so the number covers everything written between. The unit lookups and the
// normalisation read currentUnit, which therefore has to be set before any type is written.
UnitRecord* currentUnit;

namespace {

// Bounds the walk along base type symbols in PutObjectTypeName, so even a chain that loops back on
// itself ends.
constexpr int kMaxBaseTypeHops = 64;

// The prefix of the built-in class-like types and templates under qualified names.
void PutSystemPrefix() {
    if (QualifiedNames()) PutText("System@");
}

// A System name: its length, then "System@" (qualified names) and the name.
void PutSystemName(const char* name) {
    // The length counts the "System@" prefix too, so the slot is opened before it: TMetaClass
    // gives "17System@TMetaClass" with qualified names and "10TMetaClass" without.
    std::int32_t slot = OpenLengthSlot();
    PutSystemPrefix();
    PutText(name);
    CloseLengthSlot(slot);
}

// The C++ identifier of a name, as the C++ names of symbols write it.
void PutCppName(const char* name) {
    StrBuf sb;
    StrBufInit(&sb, &HeapAllocator);
    AppendCppName(&sb, name);
    PutBytes(sb.data, StrBufLength(&sb));
    StrBufFree(&sb);
}

// Returns the type itself when it is no instance or its generic type is not set, so callers need
// no null check on the result.
TypeRecord* GenericBase(TypeRecord* type) {
    return IsGenericInstance(type) && type->gen.genericType ? type->gen.genericType : type;
}

// The name of an instance of base over args (count of them, -1 for all): the instance name of a
// generic container first, then the base's own arguments as a template's.
void PutGenericInstanceName(TypeRecord* base, TypeList* args, std::int32_t count) {
    // The argument list is flat, with the container's arguments first. For an inner type with one
    // parameter inside a container with one, over Integer and Byte, outer is 1: the recursive call
    // writes the container with Integer, and the inner type gets the list from Byte on.
    std::int32_t outer = 0;
    if (base->outerType && IsGenericShaped(base->outerType)) {
        outer = CountTotalGenericParams(base->outerType);
        PutGenericInstanceName(base->outerType, args, outer);
        PutChar('@');
    }
    Symbol* nameSym = FindMemberTypeSym(base);
    if (!nameSym) nameSym = base->typeSym;
    const char* name = nameSym ? nameSym->name : GetBuiltInTypeName(base);
    TypeList* own = SkipTypeArgList(args, outer);
    // A count of -1 means "all" and has to stay -1; subtracting outer from it would turn it into a
    // meaningless number.
    std::int32_t ownCount = count < 0 ? -1 : count - outer;
    // A type that adds no parameters to those of its container is written as a plain name, without
    // the "%", "$" and "%" of a template.
    if (!own || ownCount == 0) {
        PutCppName(name);
        return;
    }
    // TPair over Byte and TRec of unit Names becomes "%TPair__2$uc10Names@TRec%".
    PutChar('%');
    PutCppName(name);
    PutChar('$');
    PutTemplateArgs(own, ownCount);
    PutChar('%');
}

// ---- OBJTYPENAME ---------------------------------------------------------------------------

const HppTypeNameAttr* ObjectTypeNameAttr(const Symbol* sym) {
    // The attribute can exist for other reasons, so the kind bit decides whether its text counts
    // as an object type name.
    auto* attr = static_cast<const HppTypeNameAttr*>(static_cast<const void*>(GetAttr(sym, kAttrHppTypeName)));
    return attr && (attr->kindBits & kSpecialObjTypeName) ? attr : nullptr;
}

// Writes the type's OBJTYPENAME name when it or a base of a distinct type declaration has one;
// false when none applies.
bool PutObjectTypeName(TypeRecord* type) {
    Symbol* sym = type->typeSym;
    // Starts at the type's own symbol, so a name given to the type itself wins over one inherited
    // from its base.
    for (int hop = 0; sym && hop < kMaxBaseTypeHops; ++hop, sym = GetTypedTypeBaseTypeSym(sym)) {
        const HppTypeNameAttr* attr = ObjectTypeNameAttr(sym);
        if (!attr) continue;
        const char* text = attr->objTypeName ? attr->objTypeName : "";
        // The unit and the fallback name come from the declaration that carries the attribute,
        // which may be a base and not the type asked for.
        TypeRecord* found = sym->type ? sym->type : type;
        // An attribute without text still ends the search: it selects the ordinary name of the
        // declaration that carries it. The name is written directly and not through PutTypeCode,
        // which would look for the attribute again.
        if (!text[0]) {
            PutLengthPrefixedTypeName(found);
            return true;
        }
        // "B" text goes out as it stands, with neither length nor unit: "Bverbatim" gives
        // "verbatim".
        if (text[0] == 'B') {
            PutText(text + 1);
            return true;
        }
        // "N" text is a name that still needs its length and unit: "NMyRec" in unit Names gives
        // "11Names@MyRec", or "5MyRec" when the external symbol bit is set. Text with any other
        // first letter is passed over and the walk goes on to the base.
        if (text[0] == 'N') {
            std::int32_t slot = OpenLengthSlot();
            if (QualifiedNames() && !(attr->kindBits & kSpecialExternalSym)) {
                PutNamespace(UnitOfType(found));
                PutChar('@');
            }
            PutText(text + 1);
            CloseLengthSlot(slot);
            return true;
        }
    }
    return false;
}

// ---- codes ---------------------------------------------------------------------------------

void PutIntegerCode(std::uint16_t rangeClass) {
    // The code follows the range class and not the type's name. A class missing from this list
    // stops the compilation with an internal error, so a new one needs a case here.
    switch (rangeClass) {
        case 0x50:
        case 0xF0:
        case 0x150: PutText("i"); break;
        case 0x54: PutText("s"); break;
        case 0x55:
        case 0xFF: PutText("zc"); break;
        case 0xE0:
        case 0x2E0: PutText("ui"); break;
        case 0xF8:
        case 0xFC: PutText("us"); break;
        case 0xFE: PutText("uc"); break;
        default: InternalError("MA", kMaClassicIntegerRange);
    }
}

// Only class 0xFF has a code of its own, "o"; the other classes listed get the code that
// PutIntegerCode gives the same class.
void PutBooleanCode(std::uint16_t rangeClass) {
    switch (rangeClass) {
        case 0xFF: PutText("o"); break;
        case 0xFE: PutText("uc"); break;
        case 0xF8: PutText("us"); break;
        case 0x50: PutText("i"); break;
        default: break;
    }
}

void PutRealCode(TypeRecord* type) {
    switch (type->real.subtype) {
        case kReal48: {
            // Real48 is written like an ordinary named type without a unit, "6Real48", even under
            // qualified names, which is why PutSystemName is not used.
            const char* name = type->typeSym ? type->typeSym->name : "Real48";
            PutNumber(std::strlen(name));
            PutSourceName(name);
            break;
        }
        case kRealSingle: PutText("f"); break;
        case kRealDouble: PutText("d"); break;
        case kRealExtended: PutText("g"); break;
        // Currency and Comp share this subtype, and a nonzero scale marks Currency.
        case kRealComp: PutSystemName(type->real.scale ? "Currency" : "Comp"); break;
        default: PutSystemName("Currency"); break;
    }
}

// A template of System: its length, "System@" (qualified names), "%", the name, "$", what
// writeArgs writes and "%".
template <typename WriteArgs>
void PutSystemTemplate(const char* name, WriteArgs writeArgs) {
    // writeArgs may open slots of its own; they close before this one, so the outer length
    // includes the inner numbers. An array of Integer gives "23System@%DynamicArray$i%".
    std::int32_t slot = OpenLengthSlot();
    PutSystemPrefix();
    PutChar('%');
    PutText(name);
    PutChar('$');
    writeArgs();
    PutChar('%');
    CloseLengthSlot(slot);
}

void PutSetCode(TypeRecord* type) {
    TypeRecord* element = type->set.elementType;
    bool enumeration = element && element->form == kFormEnum;
    PutSystemTemplate("Set", [&] {
        // Remembers where the element's code lies in the buffer, because the template repeats it
        // before each bound. The end is taken after PutTypeCode returns, when the whole code is in
        // place.
        std::int32_t elementStart = nameBuffer.count;
        PutTypeCode(element, false);
        std::int32_t elementEnd = nameBuffer.count;
        auto again = [&] {
            // An enumeration is repeated as "t1", a reference to the first template argument, so a
            // set of TColor with three values reads "12Codes@TColort1$i0$t1$i2$". Other elements
            // repeat their code in full.
            if (enumeration)
                PutText("t1");
            else
                PutBytes(nameBuffer.text + elementStart, elementEnd - elementStart);
        };
        std::int64_t low = element ? element->ord.low : 0;
        std::int64_t high = element ? element->ord.high : 0;
        again();
        PutText("$i");
        PutNumber(static_cast<std::uint64_t>(low < 0 ? 0 : low));
        PutChar('$');
        again();
        PutText("$i");
        // PutNumber takes an unsigned value, so the -1 that ends a set of AnsiChar is written as
        // text: "cc$i0$c$i-1$".
        if (element && element->form == kFormAnsiChar)
            PutText("-1");
        else
            PutNumber(static_cast<std::uint64_t>(high < 0 ? 0 : high));
        PutChar('$');
    });
}

void PutInterfaceTemplate(TypeRecord* type) {
    PutSystemTemplate("OstrelInterface", [&] { PutLengthPrefixedTypeName(type); });
}

// The place of "x" depends on the target: a const pointer to Integer is "pxi", a const pointer to
// a pointer to Integer is "xppi". After "xp" for a pointer target isConst is cleared, so the inner
// pointer gets no second "x".
void PutPointerCode(TypeRecord* type, bool isConst) {
    TypeRecord* target = type->ptr.baseType;
    if (isConst && target) {
        std::uint8_t form = target->form;
        if (form == kFormPointer) {
            PutText("xp");
            isConst = false;
        } else if (form == kFormInterface || form == kFormRecord || form == kFormVariant) {
            PutText("xp");
        } else {
            PutChar('p');
            PutChar('x');
        }
    } else {
        PutChar('p');
    }
    // A pointer type that points to itself would recurse without end, so its target is written as
    // untyped.
    if (target == type) {
        PutChar('v');
        return;
    }
    PutTypeCode(target, isConst);
}

void PutProcedureCode(TypeRecord* type) {
    std::uint32_t flags = type->proc.routineFlags;
    if (flags & kProcFlagOfObject) PutText("yn");
    PutText("pq");
    switch (type->proc.callConv) {
        case kCallRegister: PutText("qr"); break;
        case kCallPascal: PutText("qp"); break;
        case kCallStdcall:
        case kCallSafecall: PutText("qs"); break;
        default: break;
    }
    TypeRecord* result = type->proc.resultType;
    // Under safecall a function's result is passed to PutArgumentList as an extra argument; the
    // "$" and result code at the end are then left out.
    bool resultArgument = type->proc.callConv == kCallSafecall && result && result->form != kFormUntyped;
    Symbol* params = type->proc.params;
    // Self is the first parameter when both flags are set, and it is no part of the written list.
    if ((flags & kProcFlagMethod) && (flags & kProcFlagHasSelf) && params) params = params->next;
    PutArgumentList(params, type->proc.callConv, resultArgument ? result : nullptr);
    if (resultArgument) return;
    PutChar('$');
    // A procedure has no result and PutTypeCode writes "v" for null, so a method pointer taking an
    // Integer ends up as "ynpqqri$v".
    PutTypeCode(result, false);
}

bool HelpsClass(TypeRecord* helper) {
    TypeRecord* extended = helper->st.cls.extendedType;
    return extended && extended->form == kFormClass;
}

// A helper (or an instance of one, helper its generic base): "p" and "x" for a class's helper.
void PutHelperCode(TypeRecord* type, TypeRecord* helper, bool isConst) {
    if (HelpsClass(helper)) {
        PutChar('p');
        if (isConst) PutChar('x');
    }
    PutLengthPrefixedTypeName(type);
}

}  // namespace

UnitRecord* UnitOfType(TypeRecord* type) { return DeclaringUnitOf(type, currentUnit); }

// Writes no delimiter after the namespace; callers add the "@" themselves.
void PutNamespace(UnitRecord* unit) { PutText(NamespaceWithDelim(unit, "@")); }

void PutQualifiedTypeName(TypeRecord* type) {
    // Instances come first, because their name is built from the generic type and the arguments
    // and not from the instance's own symbol.
    if (IsGenericInstance(type) && type->gen.genericType) {
        PutGenericInstanceName(type->gen.genericType, type->gen.typeArgs, -1);
        return;
    }
    Symbol* sym = type->typeSym;
    // A type local to a routine is named inside that routine's full name, parameters included when
    // the flags ask for them: "@Names@Outer$qqrv@TLocal".
    if (sym && sym->level > 0)
        if (Symbol* routine = GetOuterProcSym(sym)) {
            PutFullRoutineName(routine);
            PutChar('@');
            PutSourceName(sym->name);
            return;
        }
    // Containers are written from the outside in by recursion, giving "TOuter@TInner". A type with
    // a container but no member symbol falls through to its own name.
    if (type->outerType)
        if (Symbol* member = FindMemberTypeSym(type)) {
            PutQualifiedTypeName(type->outerType);
            PutChar('@');
            PutSourceName(member->name);
            return;
        }
    const char* name = sym ? sym->name : GetBuiltInTypeName(type);
    // Without the cast, bytes above 127 would be negative where char is signed and would pass the
    // test below as if they sorted before 'A'.
    auto first = static_cast<unsigned char>(name[0]);
    // Names that start with a digit or another character before 'A' get the unit in front, so
    // "1Made" in Names becomes "Names_1Made". Names starting with ':' inside a container are
    // exempt.
    if (first < 'A' && !(name[0] == ':' && type->outerType)) {
        PutText(NamespaceOf(UnitOfType(type)));
        PutChar('_');
    }
    PutSourceName(name);
}

void PutLengthPrefixedTypeName(TypeRecord* type) {
    // The unit is that of the generic type, not of the place where the instance is used: an
    // instance of Other's TPair stays "Other@%TPair__2$...%" in every unit.
    TypeRecord* named = GenericBase(type);
    std::int32_t slot = OpenLengthSlot();
    if (QualifiedNames() && !IsExternalSymType(named)) {
        PutNamespace(UnitOfType(named));
        PutChar('@');
    }
    PutQualifiedTypeName(type);
    CloseLengthSlot(slot);
}

void PutTypeCode(TypeRecord* type, bool isConst) {
    if (!type) {
        PutChar('v');
        return;
    }
    // Has to precede all tests below, since normalising may give a type of another form.
    if (IsGenericInstance(type)) type = MANormalizeInstantiatedType(type, currentUnit);
    // These three forms write "x" and "p" before their name and look for an OBJTYPENAME name after
    // that; returning early for them would lose the prefixes.
    bool testsItself = type->form == kFormDynArray || type->form == kFormClass || type->form == kFormClassRef;
    if (!testsItself && type->typeSym && PutObjectTypeName(type)) return;
    switch (type->form) {
        case kFormUntyped: PutChar('v'); break;
        case kFormBoolean: PutBooleanCode(type->ord.rangeMask); break;
        case kFormAnsiChar: PutChar('c'); break;
        case kFormWideChar: PutChar('b'); break;
        case kFormEnum: {
            // A subrange of an enumeration is written under the name of the enumeration.
            TypeRecord* base = type->ord.baseType && type->ord.baseType->form == kFormEnum ? type->ord.baseType : type;
            PutLengthPrefixedTypeName(base);
            break;
        }
        case kFormInteger: PutIntegerCode(type->ord.rangeMask); break;
        case kFormPointer: PutPointerCode(type, isConst); break;
        case kFormDynArray:
            if (isConst) PutChar('x');
            if (type->typeSym && PutObjectTypeName(type)) break;
            PutSystemTemplate("DynamicArray", [&] {
                PutTypeCode(type->dyn.arrayType ? type->dyn.arrayType->arr.elementType : nullptr, false);
            });
            break;
        case kFormClass:
            if (isConst) PutChar('x');
            PutChar('p');
            if (type->typeSym && PutObjectTypeName(type)) break;
            PutLengthPrefixedTypeName(type);
            break;
        case kFormClassRef:
            if (isConst) PutChar('x');
            PutChar('p');
            if (type->typeSym && PutObjectTypeName(type)) break;
            PutSystemName("TMetaClass");
            break;
        case kFormProcedure: PutProcedureCode(type); break;
        case kFormInt64: PutText((type->ord.rangeMask & 0xC0) == 0x80 ? "uj" : "j"); break;
        case kFormReal: PutRealCode(type); break;
        case kFormSet: PutSetCode(type); break;
        case kFormShortString:
            PutSystemTemplate("SmallString", [&] {
                PutText("uc$i");
                // The size includes the length byte: string[80] takes 81 bytes and gives "uc$i80".
                // A negative size is written as 255.
                PutNumber(type->size < 0 ? 255u : static_cast<std::uint64_t>(type->size - 1));
                PutChar('$');
            });
            break;
        case kFormAnsiString:
            PutSystemTemplate("AnsiStringT", [&] {
                PutText("us$i");
                PutNumber(type->arr.arrayFlags);
                PutChar('$');
            });
            break;
        case kFormWideString: PutSystemName("WideString"); break;
        case kFormUnicodeString: PutSystemName("UnicodeString"); break;
        case kFormInterface: PutInterfaceTemplate(type); break;
        case kFormArray: {
            TypeRecord* index = type->arr.indexType;
            // The number of elements, not the high bound: array[0..2] gives 2 - 0 + 1 = 3, hence
            // "ii$i3$" for Integer elements. Without an index type the count is 0.
            std::int64_t count = index ? index->ord.high - index->ord.low + 1 : 0;
            PutSystemTemplate("StaticArray", [&] {
                PutTypeCode(type->arr.elementType, false);
                PutText("i$i");
                PutNumber(static_cast<std::uint64_t>(count < 0 ? 0 : count));
                PutChar('$');
            });
            break;
        }
        case kFormRecord:
        case kFormObject: PutLengthPrefixedTypeName(type); break;
        case kFormVariant: PutSystemName(type->typeSym ? type->typeSym->name : "Variant"); break;
        case kFormFile:
        case kFormText: PutText("pv"); break;
        case kFormHelper: PutHelperCode(type, type, isConst); break;
        case kFormTypeParam: PutQualifiedTypeName(type); break;
        case kFormInstantiated: {
            TypeRecord* base = type->gen.genericType;
            // An instance that is still one after normalising is written by the form of its
            // generic type. The cases mirror those of the plain forms above, so a change to a
            // class, interface or helper code belongs in both places.
            std::uint8_t form = base ? base->form : static_cast<std::uint8_t>(kFormUntyped);
            if (form == kFormClass) {
                if (isConst) PutChar('x');
                PutChar('p');
                PutLengthPrefixedTypeName(type);
            } else if (form == kFormInterface) {
                PutInterfaceTemplate(type);
            } else if (form == kFormHelper) {
                PutHelperCode(type, base, isConst);
            } else {
                PutLengthPrefixedTypeName(type);
            }
            break;
        }
        // A form without a case stops with an internal error, so a new form has to be added to
        // this switch.
        default: InternalError("MA", kMaClassicTypeForm);
    }
}

}  // namespace classic
