// Names of generic types, routines and instances.

#include "generic_names.h"

#include <cstring>

#include "attributes.h"
#include "generic_type_args.h"
#include "members.h"
#include "memory.h"
#include "overload_sets.h"
#include "string_buffers.h"
#include "symbol.h"
#include "symbol_names.h"
#include "symbol_table.h"
#include "type_compatibility.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"

namespace {

// Routine-type flag: one of several overloads.
constexpr std::uint32_t kGnOverloaded = 0x800;

// Guards reads of a type's parameter and argument lists; null answers false.
bool GnCarriesGenerics(const TypeRecord* t) { return t && possibleGenericType[t->form]; }

std::int32_t GnCountTypes(const TypeList* list) {
    std::int32_t n = 0;
    for (; list; list = list->next) ++n;
    return n;
}

// Gives null when the list has no more than n entries, which callers take as no arguments left.
// This is how a nested name passes over the arguments that its enclosing types and routines have
// used.
const TypeList* GnSkipTypes(const TypeList* list, std::int32_t n) {
    for (; list && n > 0; --n) list = list->next;
    return list;
}

const Symbol* GnSkipParams(const Symbol* list, std::int32_t n) {
    for (; list && n > 0; --n) list = list->next;
    return list;
}

const char* GnUnitName(TypeRecord* type) {
    const TypeRecord* t = type;
    // The unit is looked up for the type that the symbol names, which may be another record than
    // the one passed in.
    if (type && type->typeSym && type->typeSym->type) t = type->typeSym->type;
    UnitRecord* unit = GetUnitOfType(t);
    // A type without a unit is taken to belong to the one being compiled; with no current unit
    // either, the name is empty.
    if (!unit) unit = symtabState.curUnit;
    return unit ? DeclaredUnitName(unit) : "";
}

// The declaring type's member that names a nested type: the member for its symbol, else for a
// class reference the member for its class's symbol, else the type's own symbol.
Symbol* GnNestedNameSym(TypeRecord* declaring, TypeRecord* type) {
    Symbol* sym = nullptr;
    if (type->typeSym && IsStructuredType(declaring)) sym = FindMember(declaring, type->typeSym);
    if (!sym && type->form == kFormClassRef && type->ref.classType && type->ref.classType->typeSym &&
        IsStructuredType(declaring))
        sym = FindMember(declaring, type->ref.classType->typeSym);
    return sym ? sym : type->typeSym;
}

Symbol* GnTopLevelNameSym(TypeRecord* type) {
    if (type->typeSym) return type->typeSym;
    // A class reference without a symbol borrows the name of its class's VMT symbol.
    if (type->form == kFormClassRef && type->ref.classType && type->ref.classType->form == kFormClass)
        return type->ref.classType->st.cls.vmtSym;
    return nullptr;
}

// A parameter matches either as the type of a listed symbol or by its own symbol being the listed
// one.
bool GnListsParam(const Symbol* params, const TypeRecord* param) {
    for (; params; params = params->next)
        if (params->type == param || (param->typeSym && params == param->typeSym)) return true;
    return false;
}

// Whether a type parameter is written bare in the context of contextType.
bool GnParamBelongsToContext(const TypeRecord* param, TypeRecord* context) {
    if (!context) return false;
    // An instance is judged as its generic, because it is the definition that lists the
    // parameters.
    if (context->form == kFormInstantiated && context->gen.genericType) context = context->gen.genericType;
    // A context that cannot carry generics passes the question on to the type around it.
    const TypeRecord* holder = GnCarriesGenerics(context) ? context : context->outerType;
    if (holder && GnCarriesGenerics(holder) && GnListsParam(holder->gen.typeParams, param)) return true;
    // Inside a method the parameters of the declaring type are written bare as well, not only the
    // method's own.
    if (context->form == kFormProcedure && context->outerType && GnCarriesGenerics(context->outerType))
        return GnListsParam(context->outerType->gen.typeParams, param);
    return false;
}

void GnAppendOwnerPrefix(StrBuf* sb, TypeRecord* owner) {
    if (owner->form == kFormInstantiated && owner->gen.genericType) owner = owner->gen.genericType;
    // A routine type without a symbol has no name of its own, so the declaring type's members are
    // searched for the one with this very type, and the prefix becomes the declaring type, a dot,
    // the member and a dot. If no member has it, nothing is written.
    if (owner->form == kFormProcedure && !owner->typeSym) {
        TypeRecord* declaring = owner->outerType;
        if (!declaring || !IsStructuredType(declaring)) return;
        for (Symbol* m = declaring->st.members; m; m = m->next) {
            if (m->type != owner) continue;
            MakeFullTypeName(sb, declaring, nullptr);
            StrBufAppend(sb, ".");
            StrBufAppend(sb, m->name);
            StrBufAppend(sb, ".");
            return;
        }
        return;
    }
    MakeFullTypeName(sb, owner, nullptr);
    StrBufAppend(sb, ".");
}

void GnAppendParamTypes(StrBuf* sb, TypeRecord* routineType) {
    StrBufAppend(sb, "(");
    for (Symbol* p = FirstFormalArg(routineType); p; p = NextFormalArg(p)) {
        if (p != FirstFormalArg(routineType)) StrBufAppend(sb, ",");
        // With no context given, a type parameter is written with the prefix of its owner.
        MakeFullTypeName(sb, p->type, nullptr);
    }
    StrBufAppend(sb, ")");
}

enum class GnParamStyle { kNames, kBlank };

// Returns how many parameters the type has in all, those of its enclosing types included. Suppose
// TInner lists T and U inside TOuter, which lists T. The outer call writes TOuter<T> and returns
// 1, so TInner skips T, writes TInner<U> and returns 2: TOuter<T>.TInner<U>, or TOuter<>.TInner<>
// in the blank style.
std::int32_t GnNameWithParams(StrBuf* sb, TypeRecord* type, TypeRecord* contextType, bool qualified,
                              GnParamStyle style) {
    std::int32_t k = 0;
    Symbol* nameSym;
    TypeRecord* declaring = type->outerType;
    if (declaring) {
        if (qualified) {
            k = GnNameWithParams(sb, declaring, contextType, true, style);
            StrBufAppend(sb, ".");
        } else {
            // The enclosing name is left out, but its parameters must still be skipped, or they
            // would be written as the nested type's own.
            k = CountTotalGenericParams(declaring);
        }
        nameSym = GnNestedNameSym(declaring, type);
    } else {
        nameSym = GnTopLevelNameSym(type);
    }
    const char* name = nameSym ? nameSym->name : GetBuiltInTypeName(type);
    if (!GnCarriesGenerics(type)) {
        StrBufAppend(sb, name);
        return k;
    }
    // A nested type's list starts with the parameters of the types around it, so its own begin
    // after the first k.
    const Symbol* own = GnSkipParams(type->gen.typeParams, k);
    std::int32_t c = 0;
    for (const Symbol* p = own; p; p = p->next) ++c;
    // A type that adds no parameters to those around it is written without brackets.
    if (c == 0) {
        StrBufAppend(sb, name);
        return k;
    }
    GetNameFromGenericName(sb, name);
    // Arguments take precedence over either parameter style. In an unqualified name the type
    // itself is the context, so its own parameters appear bare among the arguments.
    if (const TypeList* args = GnSkipTypes(type->gen.typeArgs, k))
        AppendGenericTypeArgs(sb, args, c, qualified ? contextType : type);
    else if (style == GnParamStyle::kBlank)
        AppendVisibleGenericTypeParams(sb, c);
    else
        AppendGenericParamList(sb, own, c);
    return k + c;
}

}  // namespace

// A count of 2 adds `2; a count of zero adds nothing, so a plain name stays plain.
void AppendGenericTypeNameSuffix(StrBuf* sb, std::int32_t count) {
    if (count > 0) StrBufPrintf(sb, "`%d", static_cast<int>(count));
}

// Drops the arity mark, so that TList`1 can be followed by its bracketed arguments as TList.
void GetNameFromGenericName(StrBuf* sb, const char* name) { StrBufAppendN(sb, name, NameLengthWithoutArity(name)); }

// Cuts the name in place, so the buffer must be writable; returns the new length.
std::int32_t RemoveGenericTypeNameSuffix(char* name) {
    std::int32_t length = NameLengthWithoutArity(name);
    name[length] = 0;
    return length;
}

void AppendVisibleGenericTypeParams(StrBuf* sb, std::int32_t count) {
    if (count <= 0) return;
    StrBufAppend(sb, "<");
    // One comma fewer than there are parameters: a count of 3 gives <,,> and a count of 1 gives
    // <>.
    for (std::int32_t i = 1; i < count; ++i) StrBufAppend(sb, ",");
    StrBufAppend(sb, ">");
}

void AppendGenericParamList(StrBuf* sb, const Symbol* params, std::int32_t count) {
    if (count <= 0) return;
    StrBufAppend(sb, "<");
    // Stops at the end of the list even when count is larger.
    for (std::int32_t i = 0; i < count && params; ++i, params = params->next) {
        if (i > 0) StrBufAppend(sb, ",");
        StrBufAppend(sb, params->name);
    }
    StrBufAppend(sb, ">");
}

// Writes at most count arguments and leaves the rest of the list to the caller. The brackets
// appear even for a count of zero, unlike in AppendGenericParamList.
void AppendGenericTypeArgs(StrBuf* sb, const TypeList* typeArgs, std::int32_t count, TypeRecord* contextType) {
    StrBufAppend(sb, "<");
    for (std::int32_t i = 0; i < count && typeArgs; ++i, typeArgs = typeArgs->next) {
        if (i > 0) StrBufAppend(sb, ",");
        // Straight into the name: an argument nested a thousand deep is then copied once, not
        // once per level.
        MakeFullTypeName(sb, typeArgs->type, contextType);
    }
    StrBufAppend(sb, ">");
}

void MakeInstantiatedPartialGenericTypeName(StrBuf* sb, const char* name, const TypeList* typeArgs, std::int32_t count,
                                            TypeRecord* contextType) {
    GetNameFromGenericName(sb, name);
    AppendGenericTypeArgs(sb, typeArgs, count, contextType);
}

void InsertUnitNameOfType(StrBuf* sb, std::int32_t position, TypeRecord* type, int braces) {
    const char* unit = GnUnitName(type);
    if (braces) {
        // All three pieces go in at the same position, each pushing the earlier ones right, hence
        // the reverse order: for unit U, TFoo becomes }TFoo, then U}TFoo, then {U}TFoo.
        StrBufInsert(sb, position, "}");
        StrBufInsert(sb, position, unit);
        StrBufInsert(sb, position, "{");
    } else {
        StrBufInsert(sb, position, ".");
        StrBufInsert(sb, position, unit);
    }
}

void AppendUnitNameOfType(StrBuf* sb, TypeRecord* type, int braces) {
    InsertUnitNameOfType(sb, StrBufLength(sb), type, braces);
}

// Expects text that begins with an opening brace, as MakeFullTypeName ensures: {Lists}TList gives
// TList. Text without a closing brace comes back whole.
const char* SkipUnitNameOfInstantiatedType(const char* text) {
    if (!text[0]) return text;
    const char* close = std::strchr(text + 1, '}');
    return close ? close + 1 : text;
}

void MakeFullTypeName(StrBuf* sb, TypeRecord* type, TypeRecord* contextType) {
    if (!type || type == errorType) {
        StrBufAppend(sb, "???");
        return;
    }
    if (type->form == kFormTypeParam) {
        TypeRecord* owner = type->param.owner;
        // The owner's prefix tells apart parameters of the same name from different generics; it
        // is left out where the context already declares the parameter.
        if (owner && !GnParamBelongsToContext(type, contextType)) GnAppendOwnerPrefix(sb, owner);
        StrBufAppend(sb, type->typeSym ? type->typeSym->name : "");
        return;
    }
    // An instance is spelled from its generic and arguments, not from any symbol of its own.
    if (type->form == kFormInstantiated) {
        MakeInstantiatedGenericName(sb, nullptr, type->gen.genericType, type->gen.typeArgs, contextType, 0);
        return;
    }
    Symbol* sym = type->typeSym;
    if (!sym) {
        StrBufAppend(sb, GetBuiltInTypeName(type));
        return;
    }
    // A concrete type made from a generic takes the unit prefix of that generic, not of the unit
    // that made the instance.
    bool isInstance = GnCarriesGenerics(type) && type->gen.typeArgs;
    // A type local to a routine gets the routine's path in place of a plain unit prefix, since
    // that path already starts with the unit.
    if (Symbol* outer = GetOuterProcSym(sym))
        AppendOuterProcPrefix(sb, outer, nullptr, contextType, 0);
    else
        AppendUnitNameOfType(sb, isInstance && type->gen.genericType ? type->gen.genericType : type, 0);
    // Parameters without arguments mean the definition itself, which is written with its parameter
    // names.
    if (GnCarriesGenerics(type) && type->gen.typeParams && !type->gen.typeArgs) {
        AppendGenericTypeNameWithParams(sb, type);
        return;
    }
    const char* name = sym->name;
    // A leading dot is written out and stepped over, so that a unit name in braces behind it is
    // still found: .{Lists}Foo adds .Foo.
    if (name[0] == '.') {
        StrBufAppend(sb, ".");
        ++name;
    }
    // The prefix has been written above; keeping the braced unit would name it a second time.
    if (name[0] == '{') name = SkipUnitNameOfInstantiatedType(name);
    StrBufAppend(sb, name);
}

// Writes the path of a routine from the outside in, ending in a dot. typeArgs is one flat list,
// outermost owner first; the result tells how many of its places the routine and everything around
// it take up, so the caller can continue after them.
std::int32_t AppendOuterProcPrefix(StrBuf* sb, Symbol* routine, const TypeList* typeArgs, TypeRecord* contextType,
                                   int braces) {
    std::int32_t n = 0;
    if (Symbol* outer = GetOuterProcSym(routine)) {
        n = AppendOuterProcPrefix(sb, outer, typeArgs, contextType, braces);
    } else if (TypeRecord* container = GetContainerType(routine)) {
        // The containing type takes the first arguments from the list and reports how many
        // parameters it has.
        n = MakeInstantiatedGenericName(sb, nullptr, container, typeArgs, contextType, braces);
        if (IsStructuredType(container))
            if (Symbol* member = FindMember(container, routine)) routine = member;
        StrBufAppend(sb, ".");
    } else {
        AppendUnitNameOfType(sb, routine->type, braces);
    }
    // Null here means the list is used up or was never given; the branches below then fall back on
    // the routine's own parameters or arguments.
    const TypeList* remaining = GnSkipTypes(typeArgs, n);
    StrBufAppend(sb, routine->name);
    TypeRecord* rt = routine->type;
    if (!rt) {
        StrBufAppend(sb, ".");
        return n;
    }
    std::int32_t c = 0;
    if (GnCarriesGenerics(rt) && rt->gen.typeParams) {
        for (const Symbol* p = rt->gen.typeParams; p; p = p->next) ++c;
        if (!remaining)
            AppendGenericParamList(sb, rt->gen.typeParams, c);
        else
            AppendGenericTypeArgs(sb, remaining, c, contextType);
    } else if (GnCarriesGenerics(rt) && rt->gen.typeArgs) {
        // An already instantiated routine has its own arguments counted; those are written only
        // when the caller's list has none left.
        c = GnCountTypes(rt->gen.typeArgs);
        if (remaining)
            AppendGenericTypeArgs(sb, remaining, c, contextType);
        else
            AppendGenericTypeArgs(sb, rt->gen.typeArgs, c, rt->gen.genericType);
    } else if (rt->form == kFormInstantiated && rt->gen.genericType) {
        // The routine's type is an instance record here, so the arguments are looked for one step
        // further, on its generic.
        TypeRecord* g = rt->gen.genericType;
        const TypeList* own = GnCarriesGenerics(g) ? g->gen.typeArgs : nullptr;
        c = GnCountTypes(own);
        if (remaining)
            AppendGenericTypeArgs(sb, remaining, c, contextType);
        else if (c > 0)
            AppendGenericTypeArgs(sb, own, c, g->gen.genericType);
    }
    // Counts the routine's places even when the arguments ran out and its own were written, so the
    // result can exceed the length of typeArgs.
    n += c;
    // Overloads share a name, so the parameter types are needed to keep types local to different
    // overloads apart.
    if (rt->form == kFormProcedure && (rt->proc.routineFlags & kGnOverloaded)) GnAppendParamTypes(sb, rt);
    StrBufAppend(sb, ".");
    return n;
}

// Returns the total parameter count, enclosing types included. For TInner (T, U) in TOuter (T) of
// unit Lists, with arguments written A and B and braces set, the inner call writes TOuter<A>, puts
// {Lists} before it and returns 1. Then .TInner<B> follows, and the result is 2.
std::int32_t MakeInstantiatedGenericName(StrBuf* sb, Symbol* member, TypeRecord* genericType, const TypeList* typeArgs,
                                         TypeRecord* contextType, int braces) {
    if (!genericType) {
        StrBufAppend(sb, "???");
        return 0;
    }
    std::int32_t n = 0;
    // Where the unit name goes; -1 means that an enclosing type or routine has already written it.
    std::int32_t position = -1;
    Symbol* nameSym = member;
    if (TypeRecord* declaring = genericType->outerType) {
        n = MakeInstantiatedGenericName(sb, nullptr, declaring, typeArgs, contextType, braces);
        StrBufAppend(sb, ".");
        if (!nameSym) nameSym = GnNestedNameSym(declaring, genericType);
        if (!nameSym && genericType->form == kFormPointer) StrBufAppend(sb, GetBuiltInTypeName(genericType));
    } else {
        if (!nameSym) nameSym = GnTopLevelNameSym(genericType);
        // Noted before the name is written; it is the current end of the buffer, so text already
        // there stays in front of the unit name.
        position = StrBufLength(sb);
        if (nameSym && nameSym->level > 0)
            if (Symbol* outer = GetOuterProcSym(nameSym)) {
                n = AppendOuterProcPrefix(sb, outer, typeArgs, contextType, braces);
                // The routine's path already begins with its unit, so none is inserted again.
                position = -1;
            }
    }
    std::int32_t count = GnCarriesGenerics(genericType) ? CountTotalGenericParams(genericType) : 0;
    if (nameSym) {
        // Only the arguments beyond those used by the enclosing names belong here. With none left,
        // the name is written as it stands.
        if (n < count)
            MakeInstantiatedPartialGenericTypeName(sb, nameSym->name, GnSkipTypes(typeArgs, n), count - n, contextType);
        else
            StrBufAppend(sb, nameSym->name);
    }
    if (position >= 0) {
        // The unit name goes behind a leading dot: .Foo becomes .{Lists}Foo, the shape
        // MakeFullTypeName takes apart again.
        if (sb->data[position] == '.') ++position;
        InsertUnitNameOfType(sb, position, genericType, braces);
    }
    return count;
}

// Builds the container's symbol name, a dot, the routine name with its arity, and the arguments.
// Without a named container the result starts with the dot.
void MakeInstantiatedGenericProcName(StrBuf* sb, TypeRecord* containerType, Symbol* routine, const TypeList* typeArgs) {
    if (containerType && containerType->typeSym) StrBufAppend(sb, containerType->typeSym->name);
    StrBufAppend(sb, ".");
    StrBufAppend(sb, routine->name);
    TypeRecord* rt = routine->type;
    std::int32_t count = 0;
    if (GnCarriesGenerics(rt))
        for (const Symbol* p = rt->gen.typeParams; p; p = p->next) ++count;
    // A method is entered in its type by its plain name, which calls look it up by; its instances
    // carry the arity all the same, as every generic routine's name does.
    if (NameLengthWithoutArity(routine->name) == static_cast<std::int32_t>(std::strlen(routine->name)))
        AppendGenericTypeNameSuffix(sb, count);
    // With the routine's type as context, its own parameters are written bare among the arguments.
    AppendGenericTypeArgs(sb, typeArgs, count, rt);
}

std::int32_t AppendGenericTypeNameWithParams(StrBuf* sb, TypeRecord* type) {
    // Writes the type's own name without its enclosing types, yet the result still counts their
    // parameters.
    return GnNameWithParams(sb, type, nullptr, false, GnParamStyle::kNames);
}

std::int32_t AppendGenericTypeFullNameWithParams(StrBuf* sb, TypeRecord* type, TypeRecord* contextType) {
    return GnNameWithParams(sb, type, contextType, true, GnParamStyle::kNames);
}

std::int32_t AppendGenericTypeFullNameWithoutParamNames(StrBuf* sb, TypeRecord* type, TypeRecord* contextType) {
    return GnNameWithParams(sb, type, contextType, true, GnParamStyle::kBlank);
}

// Prefers the name under which the container lists the symbol, and falls back to the symbol's own.
void GetNonQualifiedMemberName(StrBuf* sb, Symbol* sym) {
    TypeRecord* container = GetContainerType(sym);
    if (container && IsStructuredType(container)) {
        Symbol* member = FindMember(container, sym);
        // A class reference may be listed under its class's symbol instead, so that is tried
        // second, as in GnNestedNameSym.
        if (!member && sym->type && sym->type->form == kFormClassRef && sym->type->ref.classType &&
            sym->type->ref.classType->typeSym)
            member = FindMember(container, sym->type->ref.classType->typeSym);
        if (member) sym = member;
    }
    GetNameFromGenericName(sb, sym->name);
}
