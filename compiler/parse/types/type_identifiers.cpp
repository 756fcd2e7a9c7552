// Type identifiers: from a possibly qualified, generic or nested name to its type record, with
// the error type and one report for every failure.

#include "type_identifiers.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "declaration_messages.h"
#include "display_names.h"
#include "error_recovery.h"
#include "generic_instances.h"
#include "generic_type_args.h"
#include "lookup_services.h"
#include "members.h"
#include "name_hash.h"
#include "options.h"
#include "scanner.h"
#include "scanner_messages.h"
#include "symbol_lookup.h"
#include "symbol_names.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "type_declarations.h"
#include "type_insight.h"
#include "type_queries.h"
#include "type_records.h"
#include "type_replace_lists.h"
#include "type_replace_application.h"
#include "type_section_items.h"
#include "unit.h"
#include "unit_symbols.h"
#include "message_ids.h"

namespace {

// Resolves names from the token stream to type symbols and type records. ReadTypeName does the
// central work: it takes an identifier, walks unit and namespace qualifiers, reads type arguments
// after "<", adapts the result to the generic parameters in force and hands further dots to
// NestedTypeID. TypeIdentifierEx turns its null answer into errorType for callers that want a type
// record. Type arguments are parsed by ParseTypeArgs through the general type parser, which can
// come back here for each argument, so these functions are re-entered while an outer name is still
// being read.
constexpr std::uint32_t kFeatureRealCompatibility = 0x4;
constexpr std::uint32_t kFeatureExtendedCompatibility = 0x100000;

// A name taken from the token. Its bytes are kept off the stack: type names nest through their
// generic arguments, and a token's worth of bytes on every level would exhaust a small stack.
struct Name {
    std::string storage;
    const char* text = "";
    std::uint8_t hash = 0;
    Name() = default;
    // text points into storage, so a copied Name would still point at the first object's bytes;
    // copying is therefore deleted.
    Name(const Name&) = delete;
    Name& operator=(const Name&) = delete;
    // Must run while the identifier is still the current token, because the next Scan replaces the
    // token's text and hash. Calling it again overwrites the former name, as ReadTypeName does for
    // each part after a dot.
    void Take() {
        storage.assign(token.text);
        text = storage.c_str();
        hash = token.hash;
    }
};

// Out of line: its buffer stays off the frames of the type parsers, which nest.
[[gnu::noinline]] void ExpectedText(const char* expected) {
    char found[kTokStrSize];
    Error(kMsgExpectedFound, expected, CurTokStr(found));
}

void ExpectedIdentifier() { ExpectedText(MsgText(kTextIdentifier)); }

// A failed lookup can show itself in three ways: as null, as the shared errorSymbol, or as a
// symbol whose type is errorType.
bool IsPlaceholder(const Symbol* s) { return !s || s == &errorSymbol || s->type == errorType; }

UnitRecord* UnitOfQualifier(Symbol* qualifier) {
    // A namespace symbol keeps a symbol pointer in its value field; a zero value means no unit
    // stands behind the namespace, and the answer is null.
    if (qualifier->kind == kSymNamespace)
        qualifier = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(qualifier->value));
    if (!qualifier) return nullptr;
    UnitRecord* unit = UnitOfUnitSym(qualifier);
    UnitRecord* cur = symtabState.curUnit;
    // The unit being compiled is matched by its own symbol when UnitOfUnitSym has no record for
    // it, so a unit can qualify names with itself.
    if (!unit && cur && qualifier == cur->unitSym) unit = cur;
    return unit;
}

Symbol* ImportQualified(Symbol* s, UnitRecord* unit) {
    // A symbol of the current unit is used directly; only one found in another unit goes through
    // the import.
    if (!s || !unit || unit == symtabState.curUnit) return s;
    return ImportSymbolFromUnit(s, unit);
}

// The name with its arity suffix.
std::string GenericName(const char* name, std::int32_t count) {
    // The name TMap with a count of 2 gives TMap`2, the form under which generic types are looked
    // up.
    return std::string(name) + '`' + std::to_string(count);
}

bool HoldsNestedNames(const TypeRecord* t) {
    // An instance is judged by the form of its generic type, since its own form says only that it
    // is an instance.
    if (t->form == kFormInstantiated && t->gen.genericType) t = t->gen.genericType;
    switch (t->form) {
        case kFormEnum:
        case kFormClass:
        case kFormInterface:
        case kFormRecord:
        case kFormObject:
        case kFormHelper: return true;
        default: return false;
    }
}

// The instance of a generic type symbol over arguments read here, with the arguments of the
// generic types around it in front (those of the container it was named through, else those in
// force); null when the constraints refuse them.
Symbol* InstanceTypeSymbol(Symbol* genericSym, TypeList* args, TypeRecord* container, TypeRecord* context) {
    TypeRecord* generic = genericSym->type;
    // For TOuter<Integer>.TInner<Byte> the full list is Integer, Byte. A null answer means the
    // list read from the source is used alone. The constraints are then checked on the chosen list
    // before an instance is made.
    if (TypeList* full = MakeFullTypeArgs(container, context, generic, args)) args = full;
    if (!DeclVerifyGenericConstraint(genericSym, args)) return nullptr;
    TypeRecord* instance = MakeGenericInstance(generic, args);
    // Outside a type section (whose end lays its items out) a closed instance gets its size now.
    if (!symtabState.typeSectionState && !symtabState.instantiating && !instance->inst.resolved &&
        !IsOpenGenericInstType(instance))
        InstantiateGenericType(instance);
    return FakeGenInstTypeSymbol(instance);
}

// Inside generic code a type of a generic declaration names the parameters in force there: its
// own parameters, or those of the generic type around it, are replaced by them by position.
Symbol* InGenericContext(Symbol* s, const char* name) {
    Symbol* inForce = symtabState.typeParams;
    if (!inForce || !s->type) return s;
    TypeReplaceList* list = BuildParamsInForceReplaceList(inForce, s->type);
    TypeRecord* t = ApplyTypeReplaceInType(&list, s->type);
    // An unchanged pointer means nothing was replaced, so the original symbol still fits.
    // Otherwise the new type's own symbol is preferred, and one is made under the written name
    // only if the type has none.
    if (t == s->type) return s;
    if (t->typeSym) return t->typeSym;
    Symbol* named = NewSymbol(kSymType, t, name);
    named->hash = HashName(name);
    return named;
}

// An instance named without arguments belongs to the unit that names it, under a symbol of its
// own, unless it comes from another unit already resolved to a type other units see; a generic
// type that carries arguments stands for its instance.
Symbol* InstanceWithoutArguments(Symbol* s) {
    TypeRecord* t = s->type;
    if (!t || !possibleGenericType[t->form]) return s;
    if (t->form != kFormInstantiated) {
        // A type that is not itself an instance counts as one only if it has both arguments and
        // the generic type they belong to; without either it is returned as it stands.
        if (!t->gen.typeArgs || !t->gen.genericType) return s;
    }
    TypeRecord* resolved = t->form == kFormInstantiated ? t->inst.resolved : t;
    if (s->level < 0 && resolved && resolved->typeSym && (resolved->typeSym->flags & kSymFlagInterface)) return s;
    TypeRecord* instance = t->form == kFormInstantiated ? ImportGenericInstType(t, 0)
                                                        : MakeGenericInstance(t->gen.genericType, t->gen.typeArgs);
    return FakeGenInstTypeSymbol(instance);
}

// A nested type reached through an instance: the generic type's member with the instance's
// arguments in place of the parameters.
Symbol* MemberOfInstance(TypeRecord* instance, Symbol* member) {
    TypeReplaceList* list = nullptr;
    EnterGenInstToTypeReplaceList(&list, instance);
    TypeRecord* t = ApplyTypeReplaceInType(&list, member->type);
    // The same pointer back means that the nested type does not depend on the instance's
    // arguments, so the member itself serves, imported if it is external.
    if (t == member->type) return ImportSymbolIfExternal(member);
    if (t->form == kFormInstantiated) return FakeGenInstTypeSymbol(t);
    if (!t->typeSym) InternalError("D", kDNestedInstance);
    return t->typeSym;
}

// A generic name whose "<" is the current token: the instance over the arguments, or null after
// a reported failure. The closing ">" is consumed.
Symbol* GenericInstanceName(const Name& name, UnitRecord* unit) {
    // The arguments are read before the lookup because their number is part of the name:
    // TMap<Integer, Byte> has two and is looked up as TMap`2.
    TypeList* args = ParseTypeArgs();
    // Consumed even when the arguments failed, so that the caller goes on after the list and not
    // inside it.
    if (token.code == tGreater) Scan();
    if (!args) return nullptr;
    std::int32_t count = CountTypeList(args);
    std::string genericName = GenericName(name.text, count);
    const char* generic = genericName.c_str();
    std::uint8_t hash = HashName(generic);
    Symbol* s = nullptr;
    // After a qualifier the search is confined to that unit; without one it follows the ordinary
    // scopes.
    if (unit) {
        Symbol* unitSym = nullptr;
        s = ImportQualified(SymLookupAggregate(unit, hash, generic, &unitSym), unit);
    } else {
        s = TrySymLookupEx(hash, generic, nullptr);
    }
    if (!s) {
        UndeclaredGenericIdentError(name.text, count);
        return nullptr;
    }
    if (s->kind != kSymType) {
        Error(kMsgNotTypeIdent, generic);
        return nullptr;
    }
    if (!s->type) {
        Error(kMsgTypeIncomplete, generic);
        return nullptr;
    }
    return InstanceTypeSymbol(s, args, nullptr, symtabState.contextType);
}

// The predeclared type of System standing for Real or Extended under the compatibility switches.
Symbol* CompatibilityRename(Symbol* s) {
    std::uint32_t features = compOptions.featureFlags;
    const char* replacement = nullptr;
    if ((features & kFeatureRealCompatibility) && NameCmp(s->name, "Real") == 0)
        replacement = "Real48";
    else if ((features & kFeatureExtendedCompatibility) && NameCmp(s->name, "Extended") == 0)
        replacement = "Extended80";
    // The rename applies only to the types of unit System. A program's own type called Real keeps
    // its meaning under the switch.
    if (!replacement || !IsSymbolImportedFromSystem(s)) return s;
    Symbol* r = TrySymLookupEx(HashName(replacement), replacement, nullptr);
    if (!r || r->kind != kSymType) InternalError("D", kDCompatibilityTypeMissing);
    return r;
}

}  // namespace

TypeRecord* MakeGenericInstance(TypeRecord* genericType, TypeList* args) {
    TypeRecord* instance = MakeGenericInstType(genericType, args, 0);
    EnterTypeSectionItem(instance, nullptr, scannerState.line, 0);
    return instance;
}

// Returns null after a failure. On success the token stands behind the whole name. With
// constantsAllowed the result may be a constant or standard routine instead of a type, so such a
// caller must test the kind before it uses the type. Bits 8 and up of options carry the insight
// filter.
Symbol* ReadTypeName(std::uint32_t options, bool constantsAllowed, Symbol** errorSym) {
    if (errorSym) *errorSym = nullptr;
    if (token.code != tIdent) {
        ExpectedIdentifier();
        SkipTo(0, cIdent | cSemicolon | cDeclStart);
        return nullptr;
    }
    Name name;
    name.Take();
    Scan();
    if (token.code == tTamblorPoint) {
        // A constant may stand only where a type definition begins (it starts a subrange);
        // elsewhere a type identifier is expected, of the kinds the caller names.
        int filter = static_cast<int>(options >> 8);
        if (filter == 0) filter = constantsAllowed ? 0 : kTamblorTypeIdentifier;
        TamblorTypeIdent(filter, name.text);
    }

    Symbol* s = nullptr;
    // Decided before any lookup, because a name followed by "<" is searched with its arity suffix
    // and the bare name need not exist.
    bool withArguments = token.code == tLess;
    if (withArguments) {
        s = GenericInstanceName(name, nullptr);
        if (!s) return nullptr;
    } else {
        s = SymLookupEx(name.hash, name.text, nullptr);
        if (IsPlaceholder(s)) return nullptr;  // reported by the lookup
        UnitRecord* unit = nullptr;
        // Only a namespace followed by a deeper one repeats the loop. In A.B.TItem, with A and B
        // namespaces, the first round moves from A to B and the second looks for TItem in the unit
        // behind B.
        while (s->kind == kSymUnit || s->kind == kSymNamespace) {
            if (token.code != tDot) {
                Expected(tDot);
                return nullptr;
            }
            ScanQIdent();
            if (token.code != tIdent) {
                ExpectedIdentifier();
                return nullptr;
            }
            name.Take();
            Scan();
            if (s->kind == kSymNamespace) {
                Symbol* child = LookupSubNsSym(NsChildrenOf(s), name.text, -1);
                // A child namespace is followed only if another dot comes after it; as the last
                // part, the name is looked up in the unit, since a type is wanted here.
                if (child && token.code == tDot) {
                    s = child;
                    continue;
                }
            }
            unit = UnitOfQualifier(s);
            if (token.code == tLess) {
                withArguments = true;
                s = GenericInstanceName(name, unit);
                if (!s) return nullptr;
                break;
            }
            Symbol* unitSym = nullptr;
            Symbol* found = unit ? SymLookupAggregate(unit, name.hash, name.text, &unitSym) : nullptr;
            if (!found) {
                Error(kMsgUndeclaredIdent, name.text);
                return nullptr;
            }
            s = ImportQualified(found, unit);
            break;
        }
    }

    // An instance built from written arguments is already complete. For a bare name the parameters
    // in force are put in first, because the result may be an instance that the next step has to
    // import.
    if (s->kind == kSymType && s->type && !withArguments) {
        s = InGenericContext(s, name.text);
        s = InstanceWithoutArguments(s);
    }
    if (s->kind != kSymType) {
        if (constantsAllowed && (s->kind == kSymConst || s->kind == kSymStdProc)) return s;
        if (constantsAllowed) {
            Error(kMsgConstOrTypeExpected);
        } else {
            Error(kMsgNotTypeIdent, name.text);
        }
        return nullptr;
    }
    if (!s->type) {
        Error(kMsgTypeIncomplete, s->name);
        // The nested parts cannot be resolved without a type, so they are passed over unreported
        // and leave a single message for the whole name.
        if (token.code == tDot) SkipNestedTypeID();
        return nullptr;
    }
    if (token.code == tDot && HoldsNestedNames(s->type)) {
        s = NestedTypeID(s);
        // NestedTypeID has already reported the failure; its error symbol is handed out so that
        // the caller can keep the name as written.
        if (s->type == errorType) {
            if (errorSym) *errorSym = s;
            return nullptr;
        }
        if (s->kind != kSymType) {
            // A constant reached through a type's name can begin a subrange just as a plain one
            // can.
            if (constantsAllowed && s->kind == kSymConst) return s;
            Error(kMsgNotTypeIdent, s->name);
            return nullptr;
        }
        if (!s->type) {
            Error(kMsgTypeIncomplete, s->name);
            return nullptr;
        }
    }
    if (s->type->size < 0 && !(options & kTypeIdOpenAllowed)) {
        Error(kMsgNotTypeIdent, s->name);
        return constantsAllowed ? s : nullptr;
    }
    return CompatibilityRename(s);
}

TypeRecord* TypeIdentifierEx(Symbol** typeSym, std::uint32_t options) {
    Symbol* errorSym = nullptr;
    Symbol* s = ReadTypeName(options, false, &errorSym);
    // The caller's symbol is set on failure too: to the error symbol of a nested name if there is
    // one, else to the shared errTypSym.
    if (typeSym) *typeSym = s ? s : (errorSym ? errorSym : &errTypSym);
    return s ? s->type : errorType;
}

TypeRecord* TypeIdentifier(Symbol** typeSym) { return TypeIdentifierEx(typeSym, 0); }

Symbol* StringTypeSym() {
    auto import = [](const char* name) { return ImportFromSystem(HashName(name), name); };
    import("String");
    if (!(compOptions.featureFlags & kFeatureAnsiMode)) return import("UnicodeString");
    // The switches are indexed by letter, so H is entry 7. In ANSI mode it chooses between
    // AnsiString when on and ShortString when off; outside that mode it has no influence on the
    // type.
    return compOptions.switches['H' - 'A'] ? import("AnsiString") : import("ShortString");
}

TypeRecord* TypeIdStringFile(int openAllowed, int insightFilter) {
    for (;;) {
        switch (token.code) {
            case tIdent: {
                Symbol* sym = nullptr;
                std::uint32_t options =
                    openAllowed ? kTypeIdOpenAllowed | kTypeIdIncompleteAllowed : kTypeIdIncompleteAllowed;
                return TypeIdentifierEx(&sym, options | TypeIdInsightFilter(insightFilter));
            }
            case tFile: {
                Scan();
                return ImportFromSystem(HashName("File"), "File")->type;
            }
            case tStringWord: {
                Scan();
                return StringTypeSym()->type;
            }
            case tTamblorPoint: TamblorType(insightFilter); return errorType;
            default:
                ExpectedIdentifier();
                // The loop repeats only if skipping stopped at an identifier; a semicolon or the
                // start of a declaration is left for the caller.
                if (!SkipTo(0, cIdent | cSemicolon | cDeclStart) || token.code != tIdent) return errorType;
        }
    }
}

// Each failure returns the qualifier that was passed in, not the namespace reached so far, and
// still scans one token so that the caller makes progress. A quiet scanner suppresses the messages
// but not these steps. The lookup parameter decides how the last name is searched in its unit.
Symbol* QualIdEx(Symbol* qualifier, int insightKind, QualLookup lookup) {
    bool quiet = ScannerQuiet();
    Symbol* s = qualifier;
    for (;;) {
        if (token.code != tDot) {
            if (!quiet) Expected(tDot);
            Scan();
            return qualifier;
        }
        ScanQIdent();
        if (token.code == tTamblorPoint) TamblorScopedTypeIdent(insightKind, "", s);
        if (token.code != tIdent) {
            if (!quiet) ExpectedIdentifier();
            Scan();
            return qualifier;
        }
        if (s->kind == kSymNamespace) {
            // Child namespaces are tried before the unit, so a name that is both resolves to the
            // namespace.
            Symbol* child = LookupSubNsSym(NsChildrenOf(s), token.text, -1);
            if (child) {
                Scan();
                if (token.code == tDot) {
                    s = child;
                    continue;
                }
                // A namespace that is also the last name: the qualification ends at it.
                return child;
            }
        }
        UnitRecord* unit = UnitOfQualifier(s);
        Symbol* unitSym = nullptr;
        Symbol* found = unit ? lookup(unit, token.hash, token.text, &unitSym) : nullptr;
        if (!found) {
            if (!quiet) Error(kMsgUndeclaredIdent, token.text);
            Scan();
            return qualifier;
        }
        Scan();
        // Records which unit or namespace qualified the symbol. It is set only when the symbol was
        // found in a unit, and QualTypeId clears it again.
        symtabState.qualUnit = s;
        return ImportQualified(found, unit);
    }
}

Symbol* QualId(Symbol* qualifier) { return QualIdEx(qualifier, 0, SymLookupAggregate); }

TypeRecord* QualTypeId(Symbol* qualifier, int openAllowed) {
    Symbol* s = QualId(qualifier);
    // The qualifier left behind by QualId is dropped here, so that it does not outlast this type
    // name.
    symtabState.qualUnit = nullptr;
    if (s->kind == kSymType && s->type && token.code == tDot && HoldsNestedNames(s->type)) s = NestedTypeID(s);
    if (s->kind == kSymType && s->type && (s->type->size >= 0 || openAllowed)) return s->type;
    // A symbol that already carries errorType gets no further message.
    if (s->type != errorType) Error(kMsgNotTypeIdent, s->name);
    return errorType;
}

TypeRecord* GetTypeIdentifier(std::uint8_t hash, const char* name) {
    Symbol* s = SymLookupEx(hash, name, nullptr);
    if (s->kind == kSymType) {
        if (!s->type) {
            Error(kMsgTypeIncomplete, s->name);
            return errorType;
        }
        if (s->type->size < 0) Error(kMsgNotTypeIdent, s->name);
        return s->type;
    }
    // The caller has consumed the namespace's name, so the token must be the dot at which
    // QualTypeId continues.
    if (s->kind == kSymNamespace) return QualTypeId(s, 0);
    if (!IsPlaceholder(s)) Error(kMsgNotTypeIdent, name);
    return errorType;
}

// Null means that nothing was recognised and no token was consumed, so the caller can try another
// reading. An identifier is taken only if it names a namespace; the words string and file only if
// stringAllowed is set.
TypeRecord* IncompleteTypeId(int stringAllowed) {
    if (token.code == tIdent) {
        Symbol* s = TrySymLookupEx(token.hash, token.text, nullptr);
        if (s && s->kind == kSymNamespace) {
            Scan();
            return QualTypeId(s, 0);
        }
        return nullptr;
    }
    if (stringAllowed && (token.code == tStringWord || token.code == tFile)) return TypeIdStringFile(0);
    return nullptr;
}

Symbol* NestedTypeID(Symbol* s) {
    while (s->kind == kSymType && s->type && token.code == tDot) {
        TypeRecord* t = s->type;
        // Members are declared in the generic type, so lookups use base, while t keeps the
        // instance whose arguments must be put into the member found.
        TypeRecord* base = t->form == kFormInstantiated && t->gen.genericType ? t->gen.genericType : t;
        if (!HoldsNestedNames(base)) break;
        ScanQIdent();
        if (token.code != tIdent) {
            ExpectedIdentifier();
            return ErrorTypeSymbol(0, "");
        }
        Name name;
        name.Take();
        Scan();
        Symbol* m = nullptr;
        if (token.code == tLess) {
            TypeList* args = ParseTypeArgs();
            if (token.code == tGreater) Scan();
            if (!args) return ErrorTypeSymbol(name.hash, name.text);
            std::int32_t count = CountTypeList(args);
            std::string genericName = GenericName(name.text, count);
            const char* generic = genericName.c_str();
            // An enumeration has no generic members, so it is not searched and the name is
            // reported as undeclared.
            m = IsStructuredType(base) ? FldLookup(base, HashName(generic), generic) : nullptr;
            if (!m || m->kind != kSymType || !m->type) {
                UndeclaredGenericIdentError(name.text, count);
                return ErrorTypeSymbol(name.hash, name.text);
            }
            // Passing t as the container puts its arguments in front of those just read. The loop
            // then goes on from the new instance, so a further dot is resolved inside it.
            s = InstanceTypeSymbol(m, args, t, symtabState.contextType);
            if (!s) return ErrorTypeSymbol(name.hash, name.text);
            continue;
        }
        if (base->form == kFormEnum)
            m = FindEnumLiteral(base, name.hash, name.text);
        else
            m = FldLookup(base, name.hash, name.text);
        if (!m) {
            Error(kMsgUndeclaredIdent, name.text);
            return ErrorTypeSymbol(name.hash, name.text);
        }
        // Something other than a type, such as an enumeration literal, ends the chain; the caller
        // checks its kind, and any further dot is left unread.
        if (m->kind != kSymType) return m;
        s = t->form == kFormInstantiated ? MemberOfInstance(t, m) : ImportSymbolIfExternal(m);
    }
    return s;
}

// Starts on "<" and normally stops on the matching ">", which the caller consumes. For <A, B<C>>
// the inner call stops at the first ">", this level consumes it, and the loop ends at the second.
// Any token that cannot belong to the list also stops it, without a report.
void SkipTypeArgs() {
    Scan();  // the "<"
    while (token.code == tIdent || token.code == tComma || token.code == tDot || token.code == tLess) {
        if (token.code == tLess) {
            SkipTypeArgs();
            if (token.code == tGreater) Scan();
            continue;
        }
        Scan();
    }
}

// Reports nothing, since its caller has already reported the name. It stops at the first token
// that does not continue a dotted name.
void SkipNestedTypeID() {
    while (token.code == tDot) {
        ScanQIdent();
        if (token.code != tIdent) return;
        Scan();
        if (token.code == tLess) {
            SkipTypeArgs();
            if (token.code == tGreater) Scan();
        }
    }
}

// Enters with "<" as the current token and, on success, leaves ">" current for the caller to
// consume. Null means that at least one argument failed or the list was broken off.
TypeList* ParseTypeArgs() {
    TypeList* head = nullptr;
    TypeList** tail = &head;
    bool failed = false;
    for (;;) {
        Scan();  // the "<" or ","
        TypeRecord* t = ParseNestedType(0, 0);
        // A bad argument is only remembered, so the rest of the list is still read and the token
        // ends up at ">" instead of in the middle.
        if (t == errorType) failed = true;
        *tail = NewTypeList(t);
        // Appending at the tail keeps the written order, which matters because arguments are
        // matched to parameters by position.
        tail = &(*tail)->next;
        if (token.code == tComma) continue;
        if (token.code == tGreater) break;
        ExpectedText("',' or '>'");
        SkipTo(0, cComma | cGreater | cSemicolon);
        // After a wrong separator only a comma lets the list go on. If skipping stopped at ">",
        // the list is still refused, and the callers consume that token.
        if (token.code == tComma) continue;
        return nullptr;
    }
    return failed ? nullptr : head;
}

Symbol* ErrorTypeSymbol(std::uint8_t hash, const char* name) {
    // The symbol is entered in the symbol table with errorType, so a later lookup that finds it
    // yields a placeholder in the sense of IsPlaceholder.
    Symbol* s = SymEnterEx(hash, name, 0);
    s->kind = kSymType;
    s->type = errorType;
    return s;
}

Symbol* FakeGenInstTypeSymbol(TypeRecord* type) {
    // The name comes from the type, with its arguments, and not from the source text. The symbol
    // is created without being entered in the symbol table here, and the type's own typeSym is
    // left as it was.
    Symbol* s = NewSymbol(kSymType, type, GetTypeName(type));
    s->hash = HashName(s->name);
    return s;
}
