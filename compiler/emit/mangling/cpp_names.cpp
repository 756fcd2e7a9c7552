// C++ names of symbols and types.

#include "cpp_names.h"

#include <cstring>
#include <string>

#include "attributes.h"
#include "cpp_keywords.h"
#include "cpp_unit_names.h"
#include "diagnostics.h"
#include "generic_names.h"
#include "generic_type_args.h"
#include "instance_normalisation.h"
#include "lookup_services.h"
#include "mangling_errors.h"
#include "members.h"
#include "memory.h"
#include "string_buffers.h"
#include "symbol.h"
#include "symbol_names.h"
#include "symbol_table.h"
#include "type_compatibility.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"

namespace {

constexpr std::int32_t kNameBufferSize = 256;
constexpr char kErrorTypeName[] = "ERROR_TYPE";
constexpr char kOpenArrayBoundName[] = "_Size";

const char* UnitSymbolName(const UnitRecord* unit) { return unit->unitSym ? unit->unitSym->name : unit->name; }

// Builds a type argument in a buffer of its own, because its length is written in front of it and
// is not known until the name is finished. Arguments that are themselves instances come back here,
// each level with its own buffer.
std::string FlatTypeName(UnitRecord* unit, TypeRecord* type) {
    StrBuf text;
    StrBufInit(&text, &MemAllocator);
    MakeCppFullQualTypeName(&text, unit, type, kCppTypeFlat);
    std::string result(text.data, static_cast<std::size_t>(StrBufLength(&text)));
    StrBufFree(&text);
    return result;
}

}  // namespace

// The keyword test follows the mapping because mapping can produce a keyword: $asm becomes _asm,
// which is in the table, and ends as _Asm.
void AppendCppName(StrBuf* sb, const char* name) {
    std::int32_t start = StrBufLength(sb);
    for (const char* p = name; *p; ++p) {
        switch (*p) {
            case '.':
            case ':':
            case '$':
            case '&':
            case '[':
            case ']': StrBufAppendN(sb, "_", 1); break;
            case '`': StrBufAppendN(sb, "__", 2); break;
            default: StrBufAppendN(sb, p, 1); break;
        }
    }
    ModifyIfCppKeyword(sb, start);
}

// Callers must read the returned pointer, since a name that outgrows buffer is no longer held
// there.
const char* GetCppName(const char* name, char* buffer) {
    StrBuf sb;
    StrBufInitTemp(&sb, &HeapAllocator, buffer, kNameBufferSize);
    AppendCppName(&sb, name);
    return sb.data;
}

void AppendCppGlobalName(StrBuf* sb, UnitRecord* unit, Symbol* sym) {
    if (sym->kind == kSymValParam && std::strcmp(sym->name, ".") == 0) {
        StrBufAppend(sb, kOpenArrayBoundName);
        return;
    }
    const char* name = sym->name;
    // Digits, '.' and '@' sort below 'A' but '_' sorts above it, so _Foo gets no prefix. The cast
    // puts bytes from 0x80 up on the letters' side where char is signed.
    if (static_cast<unsigned char>(name[0]) < 'A') {
        if (name[0] == '@' && unit && unit == systemUnit) {
            // The name belongs to the symbol, so '@' is replaced in a copy: @Foo becomes _Foo.
            // AppendCppName would leave the '@' as it is.
            char* copy = HZDupStr(heapZone, name);
            copy[0] = '_';
            name = copy;
        } else {
            // The prefix comes from the symbol's own unit, not from the unit passed in: with
            // namespace Foo, the name .1 gives Foo_ and then _1.
            UnitRecord* own = GetUnitOf(sym);
            if (!own) InternalError("MA", kMaGlobalSymbolWithoutUnit);
            StrBufAppend(sb, NamespaceOf(own));
            StrBufAppend(sb, "_");
        }
    }
    AppendCppName(sb, name);
}

// The mode matters only for the type symbol of a generic instance; other symbols get the same text
// in each mode, without their outer types.
void MakeCppQualNameEx(StrBuf* sb, UnitRecord* unit, Symbol* sym, int mode) {
    if (sym->kind == kSymType && sym->type && IsGenericInstance(sym->type) && mode != kCppTypeOwnName) {
        MakeCppFullQualTypeName(sb, unit, sym->type, mode);
        return;
    }
    TypeRecord* declaring =
        sym->kind == kSymType ? (sym->type ? sym->type->outerType : nullptr) : GetContainerType(sym);
    if (!declaring) {
        AppendCppGlobalName(sb, unit, sym);
        return;
    }
    // The spelling in the declaring type's member entry is preferred; the symbol's own serves when
    // no entry is found.
    Symbol* member = FindMember(declaring, sym);
    AppendCppName(sb, member ? member->name : sym->name);
}

void MakeCppQualName(StrBuf* sb, UnitRecord* unit, Symbol* sym) { MakeCppQualNameEx(sb, unit, sym, kCppTypeOwnName); }

const char* QualName(UnitRecord* unit, Symbol* sym) {
    static char qualName[kNameBufferSize];
    StrBuf sb;
    StrBufInitTemp(&sb, nullptr, qualName, kNameBufferSize);
    MakeCppQualName(&sb, unit, sym);
    return qualName;
}

// Instances are caught before the outerType case, since their names are built from the generic
// type and its arguments. A nested type recurses outwards first: in unit Foo, kCppTypeFlat writes
// Foo_TOuter, then _, then TInner, while kCppTypeDotted gives TOuter.TInner.
void MakeCppFullQualTypeName(StrBuf* sb, UnitRecord* unit, TypeRecord* type, int mode) {
    if (!type || type == errorType) {
        StrBufAppend(sb, kErrorTypeName);
        return;
    }
    if (type->form == kFormTypeParam) {
        StrBufAppend(sb, type->typeSym ? type->typeSym->name : "");
        return;
    }
    if (IsGenericInstance(type)) {
        MakeCppInstantiatedQualName(sb, unit, type->gen.genericType, type->gen.typeArgs, mode);
        return;
    }
    if (type->outerType) {
        if (Symbol* member = FindMemberTypeSym(type)) {
            if (mode != kCppTypeOwnName) {
                MakeCppFullQualTypeName(sb, unit, type->outerType, mode);
                bool flat = mode == kCppTypeFlat || (mode == kCppTypeDottedGeneric && IsGenericShaped(type->outerType));
                StrBufAppend(sb, flat ? "_" : ".");
            }
            AppendCppName(sb, member->name);
            return;
        }
    }
    if (mode > kCppTypeDottedGeneric) return;
    if (mode == kCppTypeFlat) {
        // A type without a symbol, or whose symbol has no unit, takes the current unit's name;
        // with no current unit the prefix is left out.
        UnitRecord* owner = type->typeSym ? GetUnitOf(type->typeSym) : nullptr;
        if (!owner) owner = symtabState.curUnit;
        if (owner) {
            AppendCppName(sb, UnitSymbolName(owner));
            StrBufAppend(sb, "_");
        }
    }
    AppendCppName(sb, type->typeSym ? type->typeSym->name : GetBuiltInTypeName(type));
}

// One argument list serves all levels, outermost first. For TOuter<A>.TInner<B,C> the outer call
// writes TOuter<A> and returns 1; the total is 3, so one argument is skipped and two are left for
// TInner.
std::int32_t MakeCppInstantiatedQualName(StrBuf* sb, UnitRecord* unit, TypeRecord* genericType, TypeList* args,
                                         int mode) {
    TypeRecord* outer = genericType->outerType;
    std::int32_t outerCount = 0;
    if (outer) {
        if (mode != kCppTypeOwnName) {
            outerCount = MakeCppInstantiatedQualName(sb, unit, outer, args, mode);
            bool flat = mode == kCppTypeFlat || (mode == kCppTypeDottedGeneric && outerCount > 0);
            StrBufAppend(sb, flat ? "_" : ".");
        } else {
            // The outer type is not written in this mode, but its parameters are still counted, or
            // TInner would be given A as its first argument.
            outerCount = CountTotalGenericParams(outer);
        }
    }
    Symbol* named = outer ? FindMemberTypeSym(genericType) : nullptr;
    if (!named) named = genericType->typeSym;
    const char* name = named ? named->name : GetBuiltInTypeName(genericType);
    std::int32_t total = CountTotalGenericParams(genericType);
    if (total > outerCount)
        MakeCppInstantiatedPartialQualName(sb, unit, name, SkipTypeArgList(args, outerCount), total - outerCount, mode);
    else
        AppendCppName(sb, name);
    return total;
}

void MakeCppInstantiatedPartialQualName(StrBuf* sb, UnitRecord* unit, const char* genericName, TypeList* args,
                                        std::int32_t count, int mode) {
    GetNameFromGenericName(sb, genericName);
    if (mode == kCppTypeFlat || mode == kCppTypeDottedGeneric) {
        // The count is written before the loop uses it up. TPair over two System.Integer arguments
        // gives TPair_2_14_System_Integer_14_System_Integer.
        StrBufPrintf(sb, "_%d", count);
        for (; args && count > 0; args = args->next, --count) {
            std::string text = FlatTypeName(unit, args->type);
            // The length is that of the finished text, after mapping and keyword changes, and
            // shows where an argument ends although it holds underscores itself.
            StrBufPrintf(sb, "_%d_", static_cast<int>(text.size()));
            StrBufAppendN(sb, text.data(), static_cast<std::int32_t>(text.size()));
        }
        return;
    }
    StrBufAppend(sb, "<");
    // The count ends the loop even when the list goes on, as it does for an outer type whose list
    // also holds the inner type's arguments.
    for (bool first = true; args && count > 0; args = args->next, --count, first = false) {
        if (!first) StrBufAppend(sb, ",");
        MakeCppFullQualTypeName(sb, unit, args->type, mode);
    }
    StrBufAppend(sb, ">");
}
