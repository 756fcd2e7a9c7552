// The header's passes over the unit's symbols and the declarations of single symbols.

#include "header_passes.h"

#include <cstring>
#include <string>

#include "attributes.h"
#include "cpp_keywords.h"
#include "cpp_names.h"
#include "cpp_unit_names.h"
#include "declaration_status.h"
#include "diagnostics.h"
#include "generic_instances.h"
#include "header_symbols.h"
#include "hpp_declaration_writers.h"
#include "hpp_state.h"
#include "hpp_text.h"
#include "import_links.h"
#include "members.h"
#include "memory.h"
#include "name_hash.h"
#include "routine_flags.h"
#include "string_buffers.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"

namespace hpp {

namespace {

// Writes the declarations of a unit's symbols into the open header, working from one symbol list
// that GenSymbols walks several times. It first resets the status of the types it reaches, so that
// what an earlier header recorded does not count in this one, then files nested type names, and
// only after that writes forward declarations, types, and the remaining symbols. The last walk
// handles imported routines, whose inline forwarders call routines declared before them. The text
// of types, constants and declarators comes from the hppDeclarationWriters table, and a missing
// entry means that kind of text is left out. The symbol being declared is kept in gen.thisDeclSym,
// set before the writer is called.
constexpr std::int32_t kMsgUnsupportedFeature = ErrId(25);  // x1025
constexpr std::int32_t kTextImportByOrdinal = MsgId(0, 72);
constexpr std::uint32_t kProcUnitBody = 0x200;
constexpr std::uint32_t kProcUnitBodyPart = 0x400;
// Either bit is enough to keep a symbol's declaration out of the header, since the users of this
// mask test for a nonzero overlap.
constexpr std::uint8_t kExternallyDeclared = kSpecialExternalSym | kSpecialNoDefine;

// The comparison is unsigned so that the lead byte of a UTF-8 name, 0x80 or more, counts as high
// instead of negative. With limit 0x40 a name must start above '@', so digits and '@' fail; with
// '-' (0x2D) they pass, but '$' (0x24) fails. An empty name fails with either limit.
bool NameAbove(const Symbol* sym, unsigned char limit) { return static_cast<unsigned char>(sym->name[0]) > limit; }

bool InInterface(const Symbol* sym) { return (sym->flags & kSymFlagInterface) != 0; }

bool IsNested(const Symbol* sym) { return GetContainerType(sym) != nullptr; }

// A type symbol that takes part in the type passes.
bool IsHeaderTypeSym(const Symbol* sym) { return sym->kind == kSymType && InInterface(sym) && NameAbove(sym, '-'); }

// Null for a missing type as well as for one of another form, so callers test one result before
// reading the proc part. A unit symbol other than the unit's own must not come here, because its
// type field does not hold a type.
TypeRecord* ProcTypeOf(const Symbol* sym) {
    return sym->type && sym->type->form == kFormProcedure ? sym->type : nullptr;
}

bool IsUnitBody(UnitRecord* unit, const Symbol* sym) {
    if (sym->kind != kSymProc && sym->kind != kSymUnit) return false;
    // Only the unit's own symbol holds a routine type; the others hold their import lists.
    if (sym->kind == kSymUnit && sym != unit->unitSym) return false;
    TypeRecord* type = ProcTypeOf(sym);
    if (!type) return false;
    if (type->proc.routineFlags & kProcUnitBody) return true;
    // The second flag marks a body only on a routine symbol; on the unit's own symbol it is not
    // enough.
    return sym->kind == kSymProc && (type->proc.routineFlags & kProcUnitBodyPart);
}

bool IsVoid(const TypeRecord* type) { return !type || type->form == kFormUntyped; }

// typeArgs is read only for forms the table marks as possibly generic; for other forms that part
// of the record need not hold type arguments.
bool IsConstructedGeneric(const TypeRecord* type) {
    return type->form == kFormInstantiated || (possibleGenericType[type->form] && type->gen.typeArgs);
}

// True for a set type itself and for an instantiation whose generic definition is a set. A form
// that is neither gives a null generic and so false.
bool IsSetLike(const TypeRecord* type) {
    if (type->form == kFormSet) return true;
    const TypeRecord* generic = type->form == kFormInstantiated                         ? type->gen.genericType
                                : possibleGenericType[type->form] && type->gen.typeArgs ? type->gen.genericType
                                                                                        : nullptr;
    return generic && generic->form == kFormSet;
}

void DeclareTypes(Symbol* first) {
    for (Symbol* s = first; s; s = s->next) {
        if (!IsHeaderTypeSym(s) || IsNested(s)) continue;
        if (GetHppTypeNameSpecialSymKind(s) & kExternallyDeclared) {
            // Nothing is printed for such a type, but it is marked as defined so that later
            // declarations using it do not treat it as still to be written.
            SetInx(s->type, DefinedStatusOf(s->type));
            continue;
        }
        // Set types that still contain open type parameters, or that belong to an outer type, get
        // no typedef at unit level.
        if (s->type && IsSetLike(s->type) && (IsOpenConstructedType(s->type) || s->type->outerType)) continue;
        gen.thisDeclSym = s;
        if (hppDeclarationWriters.printTypedef) hppDeclarationWriters.printTypedef(s);
    }
}

// Names structured types ahead of their full declarations, so that types referring to each other
// can be written in list order. Nested types are left out because C++ cannot forward declare a
// member type outside its class, and constructed generics because they are not plain class names.
void ForwardDeclareTypes(Symbol* first) {
    for (Symbol* s = first; s; s = s->next) {
        if (!IsHeaderTypeSym(s)) continue;
        TypeRecord* type = s->type;
        if (!type || !(typeDesc[type->form] & kTdStructured) || type->outerType || IsConstructedGeneric(type)) continue;
        // The forward declaration is made from the type, not from the list symbol, so the type's
        // own symbol must exist and have a printable name, even when s is another name for it.
        if (!type->typeSym || !NameAbove(type->typeSym, 0x40)) continue;
        if (hppDeclarationWriters.hppGenFlags && (hppDeclarationWriters.hppGenFlags(s) & 1)) continue;
        gen.thisDeclSym = s;
        if (hppDeclarationWriters.forwardRefType) hppDeclarationWriters.forwardRefType(type);
    }
}

// Writes a variable and a macro that loads the string through its address. For a string SFoo the
// variable is _SFoo, and the macro is the unit's prefix followed by _SFoo. Macros ignore
// namespaces, hence the prefix in the name and the qualified variable in the body.
void DeclareResourceString(Symbol* sym) {
    char storage[256];
    StrBuf v;
    StrBufInitTemp(&v, nullptr, storage, sizeof storage);
    StrBufAppend(&v, "_");
    AppendCppName(&v, sym->name);
    ModifyIfCppKeyword(&v, 0);
    Format("extern OSTREL_PACKAGE System::ResourceString %s;", v.data);
    NL();
    std::string macroPrefix = NamespaceOfEx(gen.thisUnit, 0);
    std::string qualified = NamespaceWithDelim(gen.thisUnit, "::");
    Format("#define %s%s System::LoadResourceString(&%s::%s)", macroPrefix.c_str(), v.data, qualified.c_str(), v.data);
    NL();
}

void DeclareRoutine(Symbol* sym) {
    // A dotted name is not a C++ identifier, so no unit-level declaration can be written for it.
    if (std::strchr(sym->name, '.')) return;
    const char* prefix = "extern OSTREL_PACKAGE ";
    if (sym->memberFlags & kMemberExternal) {
        Symbol* import = GetActualImport(gen.thisUnit, sym);
        if (!import) return;
        // An import with a plain name such as MessageBoxW gets C linkage, or the C++ compiler
        // would look for a mangled name. A name like foo@4 counts as mangled and keeps the package
        // prefix, as do routines of the memory manager's library.
        if (!IsFromRTL(sym) && !IsMangled(import)) prefix = "extern \"C\" ";
    }
    if (!hppDeclarationWriters.printDecl) return;
    hppDeclarationWriters.printDecl(prefix, sym->type, INX_PENDING, sym);
    Format(";");
    NL();
}

// A symbol of the unit's own table by its name.
Symbol* OwnSymbol(UnitRecord* unit, const char* name) {
    // The hash picks the chain to search, and symbols with a negative level on it are passed over.
    // Null when no name matches, which DeclLibAlias takes as a reason to write nothing.
    std::uint8_t hash = HashName(name);
    for (Symbol* s = unit->symTab[hash]; s; s = s->hashNext)
        if (s->level >= 0 && NameCmp(s->name, name) == 0) return s;
    return nullptr;
}

}  // namespace

void InitSymList(Symbol* first) {
    for (Symbol* s = first; s; s = s->next) {
        if (s->kind == kSymStdProc || s->kind == kSymLabel || s->kind == kSymNamespace || !NameAbove(s, 0x40)) continue;
        // Other units' symbols hold their import lists, not a type.
        if (s->kind == kSymUnit && (!gen.thisUnit || s != gen.thisUnit->unitSym)) continue;
        InitSymbol(s);
        InitType(s->type);
    }
}

void InitSymbol(Symbol* sym) {
    if (!sym) InternalError("GH", kGhInitNoSymbol);
    // Only routines and the method kinds go further; the range test relies on the method kinds
    // lying together in the enumeration, from kSymMethod to kSymDestructor.
    if (sym->kind != kSymProc && (sym->kind < kSymMethod || sym->kind > kSymDestructor)) return;
    TypeRecord* type = ProcTypeOf(sym);
    if (!type) return;
    if (!type->proc.resultType) InternalError("GH", kGhInitNoResultType);
    SetInx(type->proc.resultType, INX_PENDING);
    InitProcSymList(type->proc.params);
}

void InitProcSymList(Symbol* first) {
    // Stops at the first symbol that is not a parameter, so anything chained behind the parameters
    // is not visited.
    for (Symbol* p = first; p && (p->kind == kSymValParam || p->kind == kSymVarParam); p = p->next)
        if (NameAbove(p, 0x40)) InitType(p->type);
}

void InitType(TypeRecord* type) {
    // These forms are left before the range check below, so they are neither reset nor reported as
    // an invalid form.
    if (!type || type->form == kFormHelper || type->form == kFormTypeParam || type->form == kFormInstantiated) return;
    if (type->debugIndex == INX_PENDING) return;
    if (type->form > kFormText) InternalError("GH", kGhInitForm);
    // The status doubles as the visited mark and must be set before the parts are walked. A record
    // holding a pointer to itself goes record, pointer, record, and the third call returns at the
    // test above; set later, the recursion would not end.
    SetInx(type, INX_PENDING);
    switch (type->form) {
        case kFormEnum:
        case kFormInteger:
        case kFormInt64: InitType(type->ord.baseType); break;
        case kFormPointer: InitType(type->ptr.baseType); break;
        case kFormDynArray: InitType(type->dyn.arrayType); break;
        case kFormClassRef: InitType(type->ref.classType); break;
        case kFormClass:
        case kFormInterface:
        case kFormObject:
            InitType(type->st.ancestor);
            InitSymList(type->st.members);
            break;
        case kFormRecord: InitSymList(type->st.members); break;
        case kFormProcedure:
            InitType(type->proc.resultType);
            InitProcSymList(type->proc.params);
            break;
        case kFormSet: InitType(type->set.elementType); break;
        case kFormShortString:
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString:
        case kFormArray:
            InitType(type->arr.elementType);
            InitType(type->arr.indexType);
            break;
        default: break;
    }
    if (type->typeSym) InitSymbol(type->typeSym);
}

void GenSymbols(UnitRecord* unit, Symbol* first) {
    // Must come before anything is printed: a reset after that would wipe out the record of what
    // the header already holds.
    InitSymList(first);
    // Nested types without a member name in their declaring type are filed before the type passes,
    // so the lists are complete when the first type is written.
    for (Symbol* s = first; s; s = s->next)
        if (IsHeaderTypeSym(s) && IsNested(s) && s->type && !FindMemberTypeSym(s->type)) EnterAnonNestedTypeSym(s);

    Separator("forward type declarations");
    ForwardDeclareTypes(first);
    Separator("type declarations");
    DeclareTypes(first);
    Separator("var, const, procedure");
    for (Symbol* s = first; s; s = s->next)
        if (!IsUnitBody(unit, s) && !IsSpecialSymEx(unit, s, kExternallyDeclared)) DeclSymbol(s);

    // A separate walk, because an inline forwarder calls the A or W routine, and C++ needs that
    // routine declared earlier in the text wherever it stands in the list.
    for (Symbol* s = first; s; s = s->next) {
        if ((s->kind != kSymProc && s->kind != kSymExternalProc) || !InInterface(s)) continue;
        if (IsSpecialSymEx(unit, s, kExternallyDeclared)) continue;
        TypeRecord* type = ProcTypeOf(s);
        if (type && (type->proc.routineFlags & kProcFlagAbstract)) continue;
        Symbol* import = (s->memberFlags & kMemberExternal) ? GetActualImport(unit, s) : nullptr;
        if ((s->memberFlags & kMemberExternal) && import && NameCmp(import->name, s->name) != 0) {
            DeclLibAlias(unit, s, import);
        } else if (s->kind == kSymExternalProc && !(s->memberFlags & kMemberExternal) &&
                   !(type && (type->proc.routineFlags & kProcFlagMethod))) {
            DeclSymbol(s);
        }
    }
}

void DeclSymbol(Symbol* sym) {
    // Types are left to the type passes, so GenSymbols can hand over the whole list without
    // sorting it by kind.
    if (!InInterface(sym) || sym->kind == kSymType || sym->kind == kSymNamespace || !NameAbove(sym, 0x40) ||
        IsNested(sym))
        return;
    gen.thisDeclSym = sym;
    switch (sym->kind) {
        case kSymVar:
        case kSymAbsolute:
        case kSymClassVarStorage:
        case kSymTypedConst:
        case kSymThreadVar:
            if (!hppDeclarationWriters.printDecl) return;
            hppDeclarationWriters.printDecl(
                sym->kind == kSymThreadVar ? "extern OSTRELTHREAD " : "extern OSTREL_PACKAGE ", sym->type, INX_DEFINED,
                sym);
            Format(";");
            NL();
            return;
        case kSymConst:
            if (hppDeclarationWriters.printConstDecl) hppDeclarationWriters.printConstDecl(sym);
            return;
        case kSymProc:
        case kSymExternalProc: DeclareRoutine(sym); return;
        case kSymStdProc: return;
        case kSymResString: DeclareResourceString(sym); return;
        default:
            // An unexpected kind does not stop this compilation; the message goes into the header,
            // where the C++ compiler meets it.
            Format("#pragma error Unsupported symbol type (%d, %s)", sym->kind, sym->name);
            NL();
            return;
    }
}

// The first character must be a letter, so _foo counts as mangled while foo_1 does not. A null
// import or an empty name also gives 1.
int IsMangled(const Symbol* import) {
    const char* name = import ? import->name : "";
    auto letter = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!letter(static_cast<unsigned char>(name[0]))) return 1;
    for (const char* p = name; *p; ++p) {
        auto c = static_cast<unsigned char>(*p);
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '_') return 1;
    }
    return 0;
}

int IsFromRTL(const Symbol* routine) {
    UnitRecord* unit = gen.thisUnit;
    if (!unit || !routine) return 0;
    for (Symbol* library = unit->libraries; library; library = library->next) {
        if (NameCmp(library->name, "ostrelmm.dll") != 0) continue;
        // An entry names the routine it imports; the routine names its entry only until its import
        // stub is emitted, which makes its value the stub's code offset.
        for (Symbol* e = library->symLink; e; e = e->next)
            if (e->hashNext == routine || reinterpret_cast<std::uintptr_t>(e) == routine->value) return 1;
    }
    return 0;
}

// Writes the pair only when the import name is the routine's name plus A or W and the unit has
// both variants. For MessageBox imported as MessageBoxW, the last letter is cut, the rest matches,
// and MessageBoxW and MessageBoxA are looked up; if either is absent nothing is written.
void DeclLibAlias(UnitRecord* unit, Symbol* routine, Symbol* import) {
    char name[256];
    strmaxcpy(name, import->name, sizeof name);
    std::size_t length = std::strlen(name);
    if (length == 0) {
        char text[256];
        SetDeclarationMsgLineNum(unit, routine);
        Error(kMsgUnsupportedFeature, LoadStrUTF8(kTextImportByOrdinal, text));
        RestoreMsgLineNum();
        // With an empty name, length 1 keeps the index below at 0 instead of wrapping round. The
        // last character is then the terminator, neither A nor W, so the function returns after
        // the error.
        length = 1;
    }
    char last = name[length - 1];
    name[length - 1] = '\0';
    if ((last != 'A' && last != 'W') || NameCmp(name, routine->name) != 0) return;
    std::string wide = std::string(routine->name) + "W";
    std::string ansi = std::string(routine->name) + "A";
    Symbol* wideSym = OwnSymbol(unit, wide.c_str());
    Symbol* ansiSym = OwnSymbol(unit, ansi.c_str());
    if (!wideSym || !ansiSym || !hppDeclarationWriters.printProcedure) return;
    NL();
    Format("#if defined(UNICODE)");
    printInlineDecl(routine, wideSym, nullptr);
    NL();
    NL();
    Format("#else");
    printInlineDecl(routine, ansiSym, nullptr);
    NL();
    NL();
    Format("#endif");
    NL();
    NL();
}

// The inline function takes its name from routine, but its signature and argument names from
// target, so the call in the body fits the variant it forwards to. The given name is used only
// when routine and target are the same symbol.
void printInlineDecl(Symbol* routine, Symbol* target, const char* name) {
    if (!hppDeclarationWriters.printProcedure) return;
    NL();
    Format("#pragma option push -w-inl");
    NL();
    hppDeclarationWriters.printProcedure("inline ", target->type, INX_DEFINED, routine);
    NL();
    Format("{");
    // Raised before the line break that starts the body and lowered before the one ahead of the
    // closing brace; the two changes must stay paired or later output keeps the wrong level.
    ++out.level;
    NL();
    TypeRecord* type = ProcTypeOf(target);
    // A missing or untyped result means the forwarder returns nothing, so the call stands without
    // a return.
    if (type && !IsVoid(type->proc.resultType)) Format("return ");
    char buffer[256];
    Format("%s(", name && routine == target ? name : GetCppName(target->name, buffer));
    if (type && hppDeclarationWriters.printParmNames) hppDeclarationWriters.printParmNames(type->proc.params);
    Format(");");
    --out.level;
    NL();
    Format("}");
    NL();
    // Restores the warning options pushed above. The line is left open, and the caller ends it.
    Format("#pragma option pop");
}

}  // namespace hpp
