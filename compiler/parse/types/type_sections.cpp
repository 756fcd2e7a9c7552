// Type sections: names entered, each type parsed by the parser of its kind, forward references
// and forward declarations completed at the end of the section, then the section's layout,
// generic instances and class storage brought up to date.

#include "type_sections.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "array_types.h"
#include "attributes.h"
#include "code_insight.h"
#include "constant_expressions.h"
#include "declaration_messages.h"
#include "declaration_types.h"
#include "diagnostics.h"
#include "directive_words.h"
#include "display_names.h"
#include "enumeration_types.h"
#include "error_recovery.h"
#include "forward_lists.h"
#include "forward_type_entries.h"
#include "generic_instances.h"
#include "hint_directives.h"
#include "lookup_services.h"
#include "managed_types.h"
#include "members.h"
#include "memory.h"
#include "name_hash.h"
#include "options.h"
#include "procedural_types.h"
#include "scanner.h"
#include "scanner_messages.h"
#include "scanner_state.h"
#include "section_services.h"
#include "set_and_string_types.h"
#include "symbol.h"
#include "symbol_lookup.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "temporaries.h"
#include "token_snapshots.h"
#include "tree_nodes.h"
#include "type_copies.h"
#include "type_declarations.h"
#include "type_identifiers.h"
#include "type_insight.h"
#include "type_records.h"
#include "type_section_items.h"
#include "message_ids.h"

namespace {

enum : std::uint8_t { kForwardName = 1, kForwardDeclaration = 2 };

enum : int { kDirFragment = 19, kDirHelper = 20, kDirReference = 41 };

// Scoped enumerations switch (featureFlags).
constexpr std::uint32_t kFeatureScopedEnums = 0x200;
// Type flag of an enclosing type that declares nested names.
constexpr std::uint16_t kTypeHasNestedDeclarations = 0x02;
// Flag byte of a type symbol declared as a distinct copy of another type.
constexpr std::uint8_t kSymFlagTypedCopy = 0x04;
// General text naming a type in "%s expected" reports.
constexpr std::int32_t kTextType = MsgId(0, 41);

struct Section {
    TypeRecord* enclosing;
    std::uint8_t visibility;
    ForwardTypeEntry* forwards = nullptr;
    ForwardTypeEntry** tail = &forwards;
    bool genericMethod = false;    // declared in the body of a generic method
    TypeRecord* pseudo = nullptr;  // the method's pseudo generic record, made once
};

// Inside a generic method: the innermost scope with an owner belongs to a routine whose type
// has type parameters.
bool InGenericMethod() {
    for (Scope* scope = symtabState.curScope; scope; scope = scope->outer) {
        Symbol* owner = scope->owner;
        if (!owner) continue;
        TypeRecord* t = owner->kind != kSymUnit ? owner->type : nullptr;
        return t && t->form == kFormProcedure && t->gen.typeParams;
    }
    return false;
}

// While the pseudo generic scope of a generic method is in force the section runs in its
// generic-declaration mode.
struct GenericModeScope {
    std::int32_t saved;
    bool active;
    explicit GenericModeScope(bool on) : saved(symtabState.typeSectionState), active(on) {
        if (active) symtabState.typeSectionState = kTypeSectionGenericMode;
    }
    ~GenericModeScope() {
        if (active) symtabState.typeSectionState = saved;
    }
};

struct Declaration {
    Symbol* sym = nullptr;     // the type symbol at the current level
    Symbol* member = nullptr;  // in a nested section: the enclosing type's member
    Symbol* typeParams = nullptr;
    bool generic = false;     // a "<" list was given (with or without a parameter parser)
    bool dropped = false;     // a redeclaration: the type is parsed for nothing
    bool completing = false;  // completes a forward class or interface
    bool fragment = false;    // continues a type declared as a fragment
    bool packed = false;
    bool packedLegal = false;
    bool typeInfoDone = false;  // the branch that parsed the type has seen to its type information
    std::int32_t line = 0;
    std::string name;
};

void ExpectedIdentifier() {
    char found[kTokStrSize];
    Error(kMsgExpectedFound, MsgText(kTextIdentifier), CurTokStr(found));
}

bool AtDirective(int code) { return token.code == tIdent && GetCurrentDirective() == code; }

// HELPER and FRAGMENT are directive words only when no ":" follows (else they name a field).
bool AtWordNotField(int code) { return AtDirective(code) && PrefetchNextToken()->code != tColon; }

bool IsClassForm(const TypeRecord* t) {
    if (t && t->form == kFormInstantiated && t->gen.genericType) t = t->gen.genericType;
    return t && t->form == kFormClass;
}

bool Incomplete(const TypeRecord* t) { return t && IsStructuredType(t) && (t->st.typeFlags & kTypeIncomplete); }

bool IsDispinterface(const TypeRecord* t) {
    return t->form == kFormInterface && (t->st.intf.intfFlags & kIntfDispinterface);
}

// A structured declaration whose parser is not installed: reported at its word (already
// scanned) and skipped to its END.
TypeRecord* Unavailable(TokenCode word) {
    char found[kTokStrSize];
    Error(kMsgExpectedFound, MsgText(kTextType), TokStr(word, found));
    int depth = 1;
    for (;;) {
        switch (token.code) {
            case tRecord:
            case tCase:
            case tBegin:
            case tTry: ++depth; break;
            case tEnd: --depth; break;
            case tEndOfFile: return errorType;
            default: break;
        }
        Scan();
        if (depth <= 0) return errorType;
    }
}

// Without a parameter parser a "<" list is passed over and its names counted, so that the
// declared name still gets its arity.
std::int32_t SkipTypeParams() {
    std::int32_t count = 0;
    Scan();  // "<"
    while (token.code != tGreater && !(classTab[token.code] & (cDeclStart | cAlwaysStop)) && token.code != tSemicolon &&
           token.code != tEqual) {
        if (token.code == tIdent) ++count;
        if (token.code == tColon) {
            // Constraints: skipped to the next group.
            while (token.code != tSemicolon && token.code != tGreater && !(classTab[token.code] & cAlwaysStop)) Scan();
            if (token.code == tSemicolon) Scan();
            continue;
        }
        Scan();
    }
    if (token.code == tGreater) Scan();
    return count;
}

void TypeInfo(Declaration& d) {
    d.typeInfoDone = true;
    if (sectionServices.genTypeInfo) sectionServices.genTypeInfo(d.sym);
}

// The name with its arity suffix.
void AddArity(Declaration& d, std::int32_t count) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "`%d", count);
    d.name += suffix;
}

// A type symbol entered without joining the scope's declaration list: it is linked into the
// type list once its type is known.
Symbol* EnterTypeSymbol(const char* name) {
    std::uint8_t hash = HashName(name);
    Symbol* s = SymEnterHash(hash, name, CurrentBucket(hash), 0);
    if (symtabServices.setSymDoc) symtabServices.setSymDoc(s);
    s->kind = kSymType;
    s->type = nullptr;
    return s;
}

void EnterUnitLevelName(Declaration& d) {
    std::uint8_t hash = HashName(d.name.c_str());
    Symbol* s = SymLookupLevel(hash, d.name.c_str());
    if (!s) {
        d.sym = EnterTypeSymbol(d.name.c_str());
        return;
    }
    d.sym = s;
    if (s->kind == kSymType && compOptions.switches['Y' - 'A'] && symtabServices.genDefEntry)
        symtabServices.genDefEntry(s, 0, 0);
}

void EnterNestedName(Declaration& d, Section& section) {
    TypeRecord* enclosing = section.enclosing;
    const char* outer = enclosing->typeSym ? enclosing->typeSym->name : "";
    std::string qualified = std::string(outer) + "." + d.name;
    if (static_cast<int>(qualified.size()) > kMaxNestedTypeName) {
        Error(kMsgNestedNameTooLong, qualified.c_str());
        qualified.resize(kMaxNestedTypeName);
    }
    std::uint8_t hash = HashName(d.name.c_str());
    Symbol* m = FindFieldByName(enclosing, hash, d.name.c_str());
    if (m) {
        d.member = m;
        std::uint8_t qhash = HashName(qualified.c_str());
        d.sym = m->kind == kSymType ? SymLookupLevel(qhash, qualified.c_str()) : m;
        if (!d.sym) d.sym = m;
        return;
    }
    m = FldEnterEx(enclosing, hash, d.name.c_str(), kFieldDoc);
    m->kind = kSymType;
    m->memberFlags = section.visibility;
    m->type = nullptr;
    d.member = m;
    d.sym = EnterTypeSymbol(qualified.c_str());
    SetContainerType(d.sym, enclosing);
    enclosing->st.typeFlags |= kTypeHasNestedDeclarations;
}

// The declarations that may complete an existing type: a forward class by CLASS, a forward
// interface by INTERFACE, a forward dispinterface by DISPINTERFACE; a fragment by its next part.
bool CompletesExisting(const Declaration& d) {
    TypeRecord* t = d.sym->type;
    if (!IsStructuredType(t)) return false;
    if (t->st.typeFlags & kTypeIsFragment)
        return (t->form == kFormClass && token.code == tClass) || (t->form == kFormRecord && token.code == tRecord);
    if (!Incomplete(t)) return false;
    switch (token.code) {
        case tClass: {
            if (t->form != kFormClass) return false;
            TokenCode next = PrefetchNextToken()->code;
            return next != tOf && next != tSemicolon;
        }
        case tInterface: return t->form == kFormInterface && !IsDispinterface(t);
        case tDispInterface: return IsDispinterface(t);
        default: return false;
    }
}

// The type a name refers to now, or null when it must wait for the end of the section (not
// declared yet, or declared in this section and not yet complete).
Symbol* DeclaredType() {
    if (token.code != tIdent) return nullptr;
    Symbol* s = TrySymLookupEx(token.hash, token.text, nullptr);
    if (!s) return nullptr;
    if (s->kind == kSymType && !s->type) return nullptr;
    return s;
}

// Reads a referenced type name: resolved at once when it is declared, otherwise recorded for
// the end of the section (null then, the name scanned over).
TypeRecord* ReferencedType(Section& section, TypeRecord* referring, bool recordAllowed) {
    // Qualified and generic names are read at once.
    TokenCode next = token.code == tIdent ? PrefetchNextToken()->code : TokenCode(tIdent);
    if (token.code == tIdent && next != tDot && next != tLess && !DeclaredType()) {
        if (recordAllowed) RecordForwardTypeId(&section.tail, referring, kForwardName);
        Scan();
        return nullptr;
    }
    return TypeIdStringFile(0);
}

TypeRecord* PointerDeclaration(Section& section) {
    Scan();  // "^"
    if (token.code == tTamblorPoint) TamblorType(kTamblorTypeIdentifier);
    TypeRecord* p = NewPointerType(StdType(kStdUntyped), nullptr);
    if (TypeRecord* target = ReferencedType(section, p, true)) p->ptr.baseType = target;
    EnterTypeSectionItem(p, nullptr, scannerState.line, 0);
    return p;
}

TypeRecord* TObjectType() { return ImportFromSystem(HashName("TObject"), "TObject")->type; }

TypeRecord* ClassOfDeclaration(Section& section, Declaration& d) {
    Scan();  // OF
    if (d.generic) {
        Error(kMsgTypeParamsNotAllowed);
        MakeUngenericSymNames(d.sym, d.member);
        while (!(classTab[token.code] & (cSemicolon | cAlwaysStop))) Scan();
        return errorType;
    }
    TypeRecord* ref = NewClassRefType(TObjectType());
    TypeRecord* target = ReferencedType(section, ref, !d.typeParams);
    if (target && target != errorType) {
        if (IsClassForm(target))
            ref->ref.classType = target;
        else
            Error(kMsgClassTypeRequired);
    }
    return ref;
}

TypeRecord* TypeOfDeclaration(Section& section) {
    Scan();  // OF
    TypeRecord* ref = NewClassRefType(TObjectType());
    ref->ref.word |= kClassRefTypeOf;
    if (token.code == tInterface) {
        Scan();
        ref->ref.word |= kClassRefTypeOfInterface;
        ref->ref.classType = NewInterfaceType(nullptr);
        return ref;
    }
    TypeRecord* target = ReferencedType(section, ref, true);
    if (target && target != errorType) {
        if (target->form == kFormClassRef)
            Error(kMsgTypeExpected);
        else
            ref->ref.classType = target;
    }
    return ref;
}

TypeRecord* CodePageAnsiString() {
    Scan();  // "("
    Node* value = ConstExprOfType(StdType(kStdWord));
    if (token.code != tRParen) {
        Expected(tRParen);
        return errorType;
    }
    Scan();
    if (!value || value->type == errorType) return errorType;
    TypeRecord* t = NewAnsiStringType();
    t->arr.arrayFlags = static_cast<std::uint16_t>(GetInt64Value(value));
    return t;
}

bool IsSystemAnsiString(const Symbol* base) {
    return base && IsAnsiStringName(base->hash, base->name) && IsSymbolImportedFromSystem(base);
}

// type T = type X: a distinct copy of X (or, for System's AnsiString with a code page, a new
// AnsiString type of that page).
TypeRecord* DistinctTypeDeclaration(Section& section, Declaration& d) {
    Symbol* baseSym = nullptr;
    TypeRecord* base;
    if (token.code == tIdent) {
        base = TypeIdentifierEx(&baseSym, kTypeIdIncompleteAllowed);
    } else {
        base = TypeIdStringFile(0);
        baseSym = base->typeSym;
    }
    if (base == errorType) return errorType;
    if (base->form == kFormInstantiated) {
        Error(kMsgInstanceForTypedType);
        return errorType;
    }
    if (base->form == kFormTypeParam) {
        Error(kMsgTypeParamForTypedType);
        return errorType;
    }
    if (token.code == tLParen && IsSystemAnsiString(baseSym)) return CodePageAnsiString();
    TypeRecord* copy = NewTypeCopyTypeRecord(base);
    // The copy is a type of its own: it takes this declaration's name.
    copy->typeSym = nullptr;
    if (baseSym) {
        if (baseSym->level < 0)
            AddTypeCopy(baseSym, copy);
        else
            CheckForCopyOfCopy(baseSym, copy);
        d.sym->value = reinterpret_cast<std::uintptr_t>(baseSym);
        d.sym->flags |= kSymFlagTypedCopy;
        SetTypedTypeBaseTypeSym(d.sym, baseSym);
    }
    switch (base->form) {
        case kFormClass:
        case kFormClassRef:
        case kFormRecord:
        case kFormHelper:
        case kFormPointer:
            for (ForwardTypeEntry* e = section.forwards; e; e = e->next)
                if (e->type == base) {
                    RecordForwardTypeCopy(&section.tail, copy, e);
                    break;
                }
            break;
        default: break;
    }
    return copy;
}

TypeRecord* ForwardInterface(Section& section, Declaration& d, bool dispinterface) {
    TypeRecord* t = NewInterfaceType(d.sym);
    if (dispinterface) t->st.intf.intfFlags |= kIntfDispinterface;
    t->st.typeFlags |= kTypeIncomplete;
    d.sym->type = t;
    EnterTypeSectionItem(t, d.name.c_str(), d.line, kItemAggregate | kItemForwardClass);
    RecordForwardType(&section.tail, t, kForwardDeclaration);
    return t;
}

TypeRecord* InterfaceDeclaration(Section& section, Declaration& d) {
    bool disp = token.code == tDispInterface;
    TokenCode word = token.code;
    Scan();
    if (disp && d.generic) Error(kMsgTypeParamsNotAllowed);
    TypeRecord* t;
    if (sectionServices.interfaceType) {
        t = sectionServices.interfaceType(d.sym, d.member, disp, d.typeParams);
        if (t != errorType && Incomplete(t)) {
            RecordForwardType(&section.tail, t, kForwardDeclaration);
            return t;
        }
    } else if (token.code == tSemicolon && !d.completing) {
        return ForwardInterface(section, d, disp);
    } else {
        return Unavailable(word);
    }
    if (t != errorType) TypeInfo(d);
    return t;
}

TypeRecord* ForwardClass(Section& section, Declaration& d) {
    TypeRecord* t;
    if (sectionServices.objectType) {
        t = sectionServices.objectType(d.sym, d.member, kFormClass, 0, d.typeParams);
    } else {
        t = NewInstanceType(d.sym);
        t->st.typeFlags |= kTypeIncomplete;
        d.sym->type = t;
        EnterTypeSectionItem(t, d.name.c_str(), d.line, kItemAggregate | kItemForwardClass);
    }
    if (t == errorType) return t;
    RecordForwardType(&section.tail, t, kForwardDeclaration);
    SetTypeSizeAndAlignment(t, StdType(kStdPointer)->size);
    return t;
}

// A complete class, object or helper: laid out behind a pointer, its class tables emitted.
void FinishClassLike(TypeRecord* t, Declaration& d) {
    d.typeInfoDone = true;
    if (t == errorType || Incomplete(t)) return;
    if (sectionServices.emitVmt) {
        sectionServices.emitVmt(t);
        // What the tables needed of the expression arena is written out; no routine body is
        // being parsed at unit level, so nothing else lives there.
        if (decLevel <= 0) ExprReset();
    }
    if (sectionServices.alignClassSize) sectionServices.alignClassSize(t);
    TypeInfo(d);
}

TypeRecord* HelperDeclaration(Declaration& d, std::uint8_t form) {
    Scan();  // HELPER
    if (!sectionServices.helperType) return Unavailable(tIdent);
    TypeRecord* t = sectionServices.helperType(d.sym, d.member, form, d.typeParams);
    if (t != errorType) {
        SetTypeSizeAndAlignment(t, StdType(kStdPointer)->size);
        FinishClassLike(t, d);
    }
    return t;
}

void Fragment() {
    Warn(kWarnUnsupportedConstruct, "fragment");
    Scan();
}

TypeRecord* ClassDeclaration(Section& section, Declaration& d) {
    Scan();  // CLASS
    if (token.code == tOf) {
        if (d.sym->type && !d.dropped) Error(kMsgIdentRedeclared, d.sym->name);
        return ClassOfDeclaration(section, d);
    }
    if (AtWordNotField(kDirHelper)) {
        if (d.generic) {
            Error(kMsgTypeParamsNotAllowed);
        } else if (d.typeParams || MakeTypeParamListCore()) {
            // Parameters inherited from a generic type around, or in force in generic code.
            Error(kMsgHelperInGenericContext);
        }
        return HelperDeclaration(d, kFormClass);
    }
    if (AtWordNotField(kDirFragment)) Fragment();
    if (token.code == tSemicolon && !d.completing) return ForwardClass(section, d);
    int fragmentState = 0;
    if (d.fragment) {
        Error(kMsgFragmentNotMarked, d.sym->name);
        fragmentState = 2;
    }
    if (!sectionServices.objectType) return Unavailable(tClass);
    TypeRecord* t = sectionServices.objectType(d.sym, d.member, kFormClass, fragmentState, d.typeParams);
    if (t != errorType && !Incomplete(t)) {
        std::uint32_t pointerAlign = 1u << (StdType(kStdPointer)->align & 0x0F);
        std::uint32_t classAlign = 1u << ((t->align >> 4) & 0x0F);
        std::uint32_t alignment = pointerAlign > classAlign ? pointerAlign : classAlign;
        t->st.cls.instanceSize = (t->st.cls.instanceSize + alignment - 1) & ~(alignment - 1);
        FinishClassLike(t, d);
    }
    return t;
}

TypeRecord* ObjectDeclaration(Declaration& d) {
    Scan();  // OBJECT
    if (d.generic) Error(kMsgTypeParamsNotAllowed);
    if (!sectionServices.objectType) return Unavailable(tObject);
    TypeRecord* t = sectionServices.objectType(d.sym, d.member, kFormObject, 0, d.typeParams);
    if (t != errorType) {
        if (sectionServices.emitVmt) sectionServices.emitVmt(t);
        if (sectionServices.alignClassSize) sectionServices.alignClassSize(t);
        t->size = static_cast<std::int32_t>(t->st.cls.instanceSize);
        TypeInfo(d);
    }
    return t;
}

TypeRecord* RecordDeclaration(Declaration& d) {
    Scan();  // RECORD
    if (AtDirective(kDirHelper) && PrefetchNextToken()->code == tFor) {
        if (d.generic) Error(kMsgTypeParamsNotAllowed);
        if (d.packed) Error(kMsgPackedNotAllowed);
        return HelperDeclaration(d, kFormRecord);
    }
    if (AtWordNotField(kDirFragment)) Fragment();
    int fragmentState = 0;
    if (d.fragment) {
        Error(kMsgFragmentNotMarked, d.sym->name);
        fragmentState = 2;
    }
    if (!sectionServices.recordType) return Unavailable(tRecord);
    TypeRecord* t = sectionServices.recordType(d.sym, d.member, 0, fragmentState, d.typeParams);
    if (t != errorType) TypeInfo(d);
    return t;
}

// The token after "=" decides which parser reads the type.
TypeRecord* ParseDeclaredType(Section& section, Declaration& d) {
    switch (token.code) {
        case tArray: return ParseArrayType(0, d.typeParams);
        case tClass: return ClassDeclaration(section, d);
        case tInterface:
        case tDispInterface: return InterfaceDeclaration(section, d);
        case tProcedure:
        case tFunction: {
            TypeRecord* t = ProcFuncClosureType(token.code == tFunction ? 2 : 0, d.typeParams);
            if (token.code == tIdent) ParseDeclaratorAttributes(d.sym);
            return t;
        }
        case tObject: return ObjectDeclaration(d);
        case tRecord: return RecordDeclaration(d);
        case tSet:
        case tStringWord: {
            if (d.generic) Error(kMsgTypeParamsNotAllowed);
            return token.code == tSet ? ParseSetType(0) : ParseStringType();
        }
        case tType:
            Scan();
            if (token.code == tOf) return TypeOfDeclaration(section);
            return DistinctTypeDeclaration(section, d);
        case tLParen: {
            Scan();
            d.sym->type = errorType;
            int scoped = (compOptions.featureFlags & kFeatureScopedEnums) ? 1 : 0;
            TypeRecord* t = ParseEnumType(section.enclosing, d.sym, scoped, section.visibility, d.typeParams);
            d.sym->type = nullptr;
            return t;
        }
        case tCaret: return PointerDeclaration(section);
        default:
            if (AtDirective(kDirReference) && PrefetchNextToken()->code == tTo) {
                Scan();
                Scan();
                TypeRecord* t = ParseMethRefType(d.sym, d.typeParams);
                if (t != errorType) TypeInfo(d);
                return t;
            }
            return ParseNestedType(0, 0);
    }
}

// Links the type symbol into the declarations of its scope (once its type is known).
void LinkDeclared(Symbol* sym) {
    if (!InGenericParsePath() && !(sym->extraFlags & kSymExRttiPending))
        DelayedLinkTypeSymbol(sym);
    else
        LinkTypeSymbol(sym);
}

// Whether what was declared is the symbol's own type (not an alias of a type named elsewhere).
bool OwnType(const TypeRecord* t, const Symbol* sym) { return t->typeSym == sym || !t->typeSym; }

void FinishDeclaration(Section& section, Declaration& d, TypeRecord* t) {
    if (d.packed) {
        --packedNesting;
        if (d.packedLegal && t != errorType) {
            t->align &= 0xF0;
            if (t->form == kFormArray) t->arr.arrayFlags |= kArrayPacked;
        }
    }
    if (d.dropped) return;
    bool own = OwnType(t, d.sym);
    if (t != errorType && own) {
        // A type made for this declaration takes its name and its type information; an alias
        // shares the named type's record and gets none.
        t->typeSym = d.sym;
        // The request reaches the type through its symbol.
        d.sym->type = t;
        if (!d.typeInfoDone && !Incomplete(t)) TypeInfo(d);
    }
    d.sym->type = t;
    if (decLevel > 0 && symtabState.curScope) SetOuterProcSym(d.sym, symtabState.curScope->owner);
    if (section.enclosing) {
        if (own && t != errorType && t->typeSym == d.sym) t->outerType = section.enclosing;
        if (d.member) d.member->type = t;
    }
    // A declaration that failed leaves its name free for a later one of the same section to
    // complete (as one without "=" does), so its symbol is linked only by the declaration that
    // gives it a type: linked by both, it would follow itself in the list.
    if (!d.fragment && t != errorType && (!Incomplete(t) || !own)) LinkDeclared(d.sym);
    VerifySectionAttributes(d.sym);
    if ((t->form == kFormClass || t->form == kFormObject) && !Incomplete(t) && sectionServices.genAbstractStubs)
        sectionServices.genAbstractStubs(t);
}

// The name of one declaration and its symbol; false when the section ends here.
bool ReadName(Section& section, Declaration& d) {
    if (token.code == tLBracket) {
        SectionAttributes();
        if (token.code != tIdent) {
            ExpectedIdentifier();
            return false;
        }
    }
    if (section.enclosing && AtVisibilityWord()) return false;
    d.name = token.text;
    d.line = scannerState.line;
    Scan();
    if (token.code == tLess) {
        if (decLevel > 0) Error(kMsgLocalGenericType);
        d.generic = true;
        std::int32_t count;
        if (sectionServices.parseTypeParams) {
            Scan();  // "<"
            d.typeParams = sectionServices.parseTypeParams(HashName(d.name.c_str()), d.name.c_str(), 1);
            count = CountGenericParamList(d.typeParams);
            if (token.code == tGreater)
                Scan();
            else
                Expected(tGreater);
        } else {
            count = SkipTypeParams();
        }
        AddArity(d, count);
    }
    if (section.enclosing)
        EnterNestedName(d, section);
    else
        EnterUnitLevelName(d);
    return true;
}

// The generic type whose parameters a declaration here inherits: the enclosing type, or inside
// a method of a generic type that type.
TypeRecord* GenericTypeAround(Section& section) {
    if (section.genericMethod && sectionServices.createPseudoGenericMethodRec) {
        if (!section.pseudo) section.pseudo = sectionServices.createPseudoGenericMethodRec(section.enclosing);
        if (section.pseudo) return section.pseudo->gen.typeParams ? section.pseudo : nullptr;
    }
    TypeRecord* t = section.enclosing;
    if (!t && symtabState.curMethod && symtabState.curMethod->type) t = symtabState.curMethod->type->outerType;
    if (!t || !possibleGenericType[t->form] || !t->gen.typeParams) return nullptr;
    return t;
}

// Inherited parameters are cloned and come first; the declared ones follow, numbered after them.
void InheritTypeParams(Section& section, Declaration& d) {
    TypeRecord* around = GenericTypeAround(section);
    if (!around) return;
    Symbol* head = nullptr;
    Symbol** tail = &head;
    std::uint16_t position = 0;
    for (Symbol* p = around->gen.typeParams; p; p = p->next) {
        Symbol* c = CloneSymbol(p);
        TypeRecord* pt = p->type && p->type->form == kFormTypeParam ? p->type : nullptr;
        c->type = NewGenericParamType(c, pt ? pt->param.owner : nullptr, pt ? pt->param.constraints : nullptr);
        c->memberNo = position++;
        c->next = nullptr;
        *tail = c;
        tail = &c->next;
    }
    for (Symbol* p = d.typeParams; p; p = p->next) p->memberNo = position++;
    *tail = d.typeParams;
    d.typeParams = head;
}

bool StartsStructuredType() {
    switch (token.code) {
        case tClass:
        case tObject:
        case tRecord:
        case tInterface:
        case tDispInterface: return true;
        default: return false;
    }
}

// Types declared in the body of a generic method: arrays, records and pointers become anonymous
// generic types of the unit over the parameters in force, and the name denotes their instance
// over those same parameters; a generic type records the current class.
TypeRecord* InGenericMethodBody(Section& section, Declaration& d, TypeRecord* t) {
    if (t == errorType || d.dropped) return t;
    if (d.generic) {
        if (symtabState.contextType) SetContainerType(d.sym, symtabState.contextType);
        if (decLevel > 0) EnterAnonymousGenericType(t);
    }
    if (!d.typeParams || !section.pseudo) return t;
    switch (t->form) {
        case kFormArray:
        case kFormDynArray:
        case kFormRecord:
        case kFormPointer: break;
        default: return t;
    }
    if (t->typeSym && t->typeSym != d.sym) return t;
    if (!t->gen.typeParams) t->gen.typeParams = d.typeParams;
    t->typeSym = nullptr;
    MakeAnonTypeSymbolInUnitScope(nullptr, t, nullptr);
    EnterAnonymousGenericType(t);
    d.typeInfoDone = true;
    return MakeGenericInstType(t, MakeGenericTypeArgsFromGenericParams(d.typeParams), 0);
}

// One declaration; false when the section ends.
bool TypeDeclaration(Section& section) {
    Declaration d;
    if (!ReadName(section, d)) return false;
    InheritTypeParams(section, d);
    ApplySectionAttributes(d.sym);

    if (token.code != tEqual) {
        std::uint32_t reached = Skip(tEqual, cEqual | cSemicolon | cTypeStart | cDeclStart);
        if (reached & cEqual) {
            Scan();
        } else if (reached & cSemicolon) {
            if (d.sym->kind == kSymType && !d.sym->type) d.sym->type = errorType;
            Scan();
            return true;
        } else if (!(reached & cTypeStart)) {
            return true;
        }
    } else {
        Scan();
    }

    if (d.sym->kind != kSymType || (d.sym->type && d.sym->type != errorType)) {
        if (d.sym->kind == kSymType && CompletesExisting(d)) {
            d.completing = true;
            d.fragment = (d.sym->type->st.typeFlags & kTypeIsFragment) != 0;
        } else {
            if (d.generic)
                RedeclaredGenericIdentError(d.name.c_str());
            else
                Error(kMsgIdentRedeclared, d.name.c_str());
            // Parsed for nothing under a symbol of its own.
            d.sym = NewSymbol(kSymType, nullptr, d.name.c_str());
            d.member = nullptr;
            d.dropped = true;
        }
    }

    if (token.code == tPacked) {
        d.packed = true;
        ++packedNesting;
        Scan();
        d.packedLegal = CheckPackedLegal() != 0;
    }
    TypeRecord* t;
    {
        GenericModeScope mode(section.pseudo && StartsStructuredType());
        // A generic declaration's parameters name types in what it declares: an array's elements,
        // a procedural type's parameters (structured types put them in force themselves). In a
        // generic method's body the method's own parameters stay in force.
        Symbol* savedParams = symtabState.typeParams;
        if (d.generic && d.typeParams && !section.genericMethod) symtabState.typeParams = d.typeParams;
        t = ParseDeclaredType(section, d);
        symtabState.typeParams = savedParams;
    }
    if (!t) t = errorType;
    if (section.genericMethod) t = InGenericMethodBody(section, d, t);
    FinishDeclaration(section, d, t);

    if (token.code == tSemicolon)
        Scan();
    else if (Skip(tSemicolon, cSemicolon | cDeclStart) & cSemicolon)
        Scan();
    return true;
}

void ResolveName(ForwardTypeEntry* e) {
    Symbol* s = TrySymLookupEx(e->hash, e->name, nullptr);
    if (!s || s->kind != kSymType || !s->type) {
        if (!s || s->type != errorType) Error(kMsgNotTypeIdent, e->name);
        return;
    }
    TypeRecord* target = s->type;
    TypeRecord* t = e->type;
    if (target == errorType) return;
    if (t->form == kFormPointer) {
        if (target == t)
            Error(kMsgTypeIncomplete, s->name);
        else
            t->ptr.baseType = target;
        return;
    }
    if (t->form != kFormClassRef) return;
    if (t->ref.word & kClassRefTypeOf) {
        if (target->form == kFormClassRef)
            Error(kMsgTypeExpected);
        else
            t->ref.classType = target;
    } else if (!IsClassForm(target)) {
        Error(kMsgClassTypeRequired);
    } else {
        t->ref.classType = target;
    }
}

void ResolveForwards(Section& section) {
    std::int32_t savedLine = scannerState.line;
    for (ForwardTypeEntry* e = section.forwards; e; e = e->next) {
        scannerState.line = e->line;
        if (e->kind & kForwardName) {
            // A name met in the generic-declaration mode is looked up in that mode again.
            GenericModeScope mode(e->scope != nullptr);
            ResolveName(e);
        }
        if ((e->kind & kForwardDeclaration) && Incomplete(e->type)) {
            Error(kMsgTypeIncomplete, e->type->typeSym ? e->type->typeSym->name : "");
            e->type->st.typeFlags &= static_cast<std::uint16_t>(~kTypeIncomplete);
        }
    }
    scannerState.line = savedLine;
}

void EndOfSection() {
    EndTypeSection();
    UpdateGenericTypesInTypeSection(0);
    if (sectionServices.flushPendingGenInstTypes) sectionServices.flushPendingGenInstTypes();
    UpdateGenericTypesInTypeSection(1);
    FinalizeAggregateTypeDeclInTypeSection();
    FinalizeTypeSectionItems();
    if (decLevel == 0) FlushPendingGenSym();
}

}  // namespace

std::uint16_t AnsiStringCodePage(const TypeRecord* type) {
    return type && type->form == kFormAnsiString ? type->arr.arrayFlags : 0;
}

void TypeSection(TypeRecord* enclosing, std::uint8_t visibility) {
    if (token.code != tIdent && token.code != tLBracket) SkipTo(cIdent, cDeclStart);

    bool outermost = !enclosing;
    std::int32_t heapMark = 0;
    std::int32_t savedState = symtabState.typeSectionState;
    if (outermost) {
        BeginTypeSection();
        heapMark = HZSize(heapZone);
        symtabState.typeSectionState = 1;
        packedFlag = 0;
        inVariantRecordFlag = 0;
    }
    Symbol* savedMethod = symtabState.curMethod;
    TypeRecord* savedContext = symtabState.contextType;
    Scope* savedScope = symtabState.curScope;
    ScopeTable* savedTables = symtabState.scopeTables;

    Section section{enclosing, visibility};
    section.genericMethod = InGenericMethod();
    while (token.code == tIdent || token.code == tLBracket) {
        if (!TypeDeclaration(section)) break;
    }
    ResolveForwards(section);

    symtabState.curMethod = savedMethod;
    symtabState.contextType = savedContext;
    symtabState.curScope = savedScope;
    symtabState.scopeTables = savedTables;
    if (outermost) {
        EndOfSection();
        symtabState.typeSectionState = savedState;
        HZShrink(heapZone, heapMark);
    }
}
