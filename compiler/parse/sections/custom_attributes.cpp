// Custom attributes: the bracket groups before a declaration, read into the pending list of the
// current scope; each pending attribute goes to the first declared symbol it applies to (the unit
// symbol for the unit targets), the known attributes set their bits there, and what no declaration
// took is reported when its declaration list ends.

#include "custom_attributes.h"

#include <cstring>

#include "attribute_arguments.h"
#include "attributes.h"
#include "block_services.h"
#include "constant_expressions.h"
#include "constant_values.h"
#include "declaration_messages.h"
#include "diagnostics.h"
#include "guid_texts.h"
#include "error_recovery.h"
#include "host_callbacks.h"
#include "expression_services.h"
#include "lookup_services.h"
#include "members.h"
#include "name_hash.h"
#include "routine_flags.h"
#include "scanner.h"
#include "scanner_state.h"
#include "section_services.h"
#include "standard_names.h"
#include "symbol.h"
#include "symbol_lookup.h"
#include "symbol_table.h"
#include "token_snapshots.h"
#include "tree_nodes.h"
#include "type_identifiers.h"
#include "type_insight.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"
#include "message_ids.h"

namespace {

// Reads bracketed attribute groups into a list headed in the current scope and hangs the entries
// on symbols once these are declared. ParseCustomAttributes walks the groups, and
// ParseOneAttribute resolves the class, its constructor and the arguments and pushes one node.
// ApplyPendingAttributesEx then picks nodes by target code, links them to the symbol and lets
// ProcessKnownAttributes turn the known ones into flags. VerifyAttributes reads the attached list,
// so it must run after the apply step, and FlushAttributes empties what is still pending. The two
// InstallAttributeHooks functions connect these steps to the block and section parsers.
constexpr std::int32_t kMsgIncompatibleTypes = ErrId(92);        // E2010
constexpr std::int32_t kMsgUnresolvedAttribute = ErrId(371);     // E2289
constexpr std::int32_t kMsgParameterizedAttribute = ErrId(647);  // E2565
constexpr std::int32_t kMsgWeakPlacement = ErrId(666);           // E2584
constexpr std::int32_t kMsgUnsafePlacement = ErrId(667);         // E2585
constexpr std::int32_t kTextCustomAttribute = MsgId(0, 98);
constexpr std::uint32_t kStopCommaOrBracket = cComma | cRBracket;
constexpr char kAttributeSuffix[] = "Attribute";

// Pairs a standard-name index with a target code, for target words that arrive as identifiers.
// Several words may share a code, as indexes 57 and 64 both do for the assembly target.
struct TargetWord {
    int stdName;
    std::uint8_t code;
};
constexpr TargetWord kTargetWords[] = {
    {57, kAttrTargetAssembly},
    {64, kAttrTargetAssembly},
    {58, kAttrTargetDelegate},
    {59, kAttrTargetEnum},
    {60, kAttrTargetEvent},
    {61, kAttrTargetField},
    {62, kAttrTargetMethod},
    {65, kAttrTargetParameter},
    {4, kAttrTargetReturn},
    {66, kAttrTargetReturn},
    {67, kAttrTargetRecord},
    {63, kAttrTargetUnit},
    {68, kAttrTargetGenericParameter},
};

// Returns the list head itself, so that callers can assign to it. The scope is read at each call,
// so the reference belongs to the scope current at that moment. Without a scope a dummy head is
// handed out and reset each time, which makes the list read as empty and loses whatever is stored
// there.
CustomAttribute*& Pending() {
    static CustomAttribute* none = nullptr;
    Scope* scope = symtabState.curScope;
    if (!scope) {
        none = nullptr;
        return none;
    }
    return reinterpret_cast<CustomAttribute*&>(scope->pendingAttrs);
}

// The target word and its ":", or 0 when none stands first.
std::uint8_t ParseAttributeTarget() {
    std::uint8_t code = kAttrTargetAny;
    switch (token.code) {
        case tClass: code = kAttrTargetClass; break;
        case tConstructor: code = kAttrTargetConstructor; break;
        case tInterface: code = kAttrTargetInterface; break;
        case tUnit: code = kAttrTargetUnit; break;
        case tProperty: code = kAttrTargetProperty; break;
        case tRecord: code = kAttrTargetRecord; break;
        case tIdent:
            // The hash is compared first as a cheap filter, and NameCmp decides. An identifier
            // that matches no word keeps the "any" code and is left unread as the attribute's
            // name.
            for (const TargetWord& w : kTargetWords)
                if (token.hash == stdHashList[w.stdName] && NameCmp(token.text, stdNameList[w.stdName]) == 0) {
                    code = w.code;
                    break;
                }
            break;
        default: break;
    }
    if (code == kAttrTargetAny) return code;
    // From here on the word counts as a target: its code is returned even when the colon is
    // missing and has been reported.
    Scan();
    if (token.code == tColon)
        Scan();
    else
        Expected(tColon);
    if (token.code == tTamblorPoint) TamblorType(kTamblorAttributeClasses);
    return code;
}

// The name with "Attribute" appended, then the name itself.
Symbol* TwoStepLookup(std::uint8_t hash, const char* name, Symbol* (*lookup)(std::uint8_t, const char*)) {
    char longName[kTokenTextSize + sizeof kAttributeSuffix];
    std::size_t length = std::strlen(name);
    // The size of the suffix array includes its terminating zero, 10 bytes for 9 letters, so the
    // test leaves room for the terminator and the second copy writes it.
    if (length + sizeof kAttributeSuffix <= sizeof longName) {
        std::memcpy(longName, name, length);
        std::memcpy(longName + length, kAttributeSuffix, sizeof kAttributeSuffix);
        // The long name needs a hash of its own, since the one passed in belongs to the short
        // name. For "Weak" the first lookup is "WeakAttribute".
        if (Symbol* s = lookup(HashName(longName), longName)) return s;
    }
    return lookup(hash, name);
}

Symbol* PlainLookup(std::uint8_t hash, const char* name) { return TrySymLookupEx(hash, name, nullptr); }

// These three carry state past the two-argument callback of TwoStepLookup: UnitLookup takes the
// unit and the result slot from here, and ParseAttributeIdent reads back the last name tried. Each
// qualified lookup overwrites them.
char lastQualifiedName[kTokenTextSize];
UnitRecord* qualifiedUnit = nullptr;
Symbol** qualifiedUnitSym = nullptr;

Symbol* UnitLookup(std::uint8_t hash, const char* name) {
    return TrySymLookupAggregate(qualifiedUnit, hash, name, qualifiedUnitSym);
}

Symbol* QualifiedAttributeLookup(UnitRecord* unit, std::uint8_t hash, const char* name, Symbol** unitSym) {
    // At most size - 1 bytes are written, so the last byte of this static array stays zero and the
    // name is always terminated.
    std::strncpy(lastQualifiedName, name, sizeof lastQualifiedName - 1);
    qualifiedUnit = unit;
    qualifiedUnitSym = unitSym;
    return TwoStepLookup(hash, name, UnitLookup);
}

// The attribute class named at the current identifier; the token after the name is left current.
// Null when nothing of that name exists (already reported for a dotted name).
Symbol* ParseAttributeIdent(Symbol* first) {
    // Anything but a unit or namespace is a complete name. Null takes this way too, so the name is
    // consumed and the caller can go on with the arguments.
    if (!first || (first->kind != kSymNamespace && first->kind != kSymUnit)) {
        Scan();
        return first;
    }
    Scan();
    // A unit or namespace without a dot is returned as it is, and the caller refuses it because it
    // is not a type.
    if (token.code != tDot) return first;
    lastQualifiedName[0] = 0;
    // Quiet while the dotted name is resolved, also when code insight ends the parse inside it.
    struct Quiet {
        std::uint8_t saved = scannerState.scanMode;
        Quiet() { scannerState.scanMode |= kScanQuiet; }
        ~Quiet() { scannerState.scanMode = saved; }
    };
    Symbol* found;
    {
        Quiet quiet;
        found = QualIdEx(first, 0, QualifiedAttributeLookup);
    }
    // Clears the qualifier left by the dotted name, so that it does not affect later lookups.
    symtabState.qualUnit = nullptr;
    if (found && found != first && found->kind != kSymUnit && found->kind != kSymNamespace) return found;
    // An empty name means the callback never ran, so there is nothing to look up. Otherwise the
    // last part is looked up once more with the quiet mode off, so that a missing name gets its
    // message, and an error-typed result counts as not found.
    if (!lastQualifiedName[0]) return nullptr;
    Symbol* s = SymLookupEx(HashName(lastQualifiedName), lastQualifiedName, nullptr);
    return s && s->type != errorType ? s : nullptr;
}

// The interface identification in place of an attribute group.
void ReadGuid(GuidReceiver* receiver) {
    // The line is taken before the expression is parsed, because parsing moves the scanner on.
    receiver->line = scannerState.line;
    ConstGuidExpr(receiver->guid);
}

Symbol* FindConstructor(TypeRecord* type) {
    // The nearest class that has a constructor or overload set under the standard name Create
    // wins. A member of that name of another kind is passed over and the search goes on in the
    // ancestor.
    for (TypeRecord* t = type; t && t->form == kFormClass; t = t->st.ancestor) {
        Symbol* m = FindFieldByName(t, stdHashList[kStdNameCreate], stdNameList[kStdNameCreate]);
        if (m && m->kind == kSymConstructor) return m;
        if (m && m->kind == kSymOverloadSet) return m;
    }
    return nullptr;
}

// The constructor the attribute keeps, usable in the current unit. Another unit's is imported as
// its implementing routine, as a call of it is: that unit's interface table holds the routine,
// and no lookup there finds the class's member.
Symbol* ImportedConstructor(Symbol* ctor) {
    // The set arrives here when the argument call chose no overload, and it is kept as it stands.
    if (ctor->kind == kSymOverloadSet) return ctor;
    auto* routine = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(ctor->value));
    if (routine && GetUnitOf(ctor) != symtabState.curUnit) return ImportMethodOrVMT(routine);
    return ImportMethodOrVMT(ctor);
}

bool IsOverloaded(const Symbol* ctor) {
    if (ctor->kind == kSymOverloadSet) return true;
    // A single constructor marked as overload counts too, so its arguments also go through the
    // real call.
    return ctor->type && ctor->type->form == kFormProcedure && (ctor->type->proc.routineFlags & kProcFlagOverload);
}

void UnsupportedAttribute() {
    Warn(kWarnUnsupportedConstruct, MsgText(kTextCustomAttribute));
    // The arguments are skipped here so that the commas between them are not taken for separators
    // of the group.
    if (token.code == tLParen) {
        Scan();
        SkipCAExprList();
        if (token.code == tRParen) Scan();
    }
}

// Passes a refused attribute's arguments as a whole, so that a "," inside them does not end it,
// then whatever else stands before the next "," or "]".
void SkipRefusedAttribute() {
    if (token.code == tLParen) SkipCAExpr();
    SkipTo(0, kStopCommaOrBracket);
}

// One attribute of a group, after its target. False when the group ended as a GUID.
bool ParseOneAttribute(GuidReceiver* guid, std::uint8_t target) {
    // The reserved word "in" is let through as an attribute name. Any other non-identifier, such
    // as a string literal, is read as the GUID when a receiver is present.
    if (token.code != tIdent && token.code != tIn) {
        if (guid) {
            ReadGuid(guid);
            return false;
        }
        UnsupportedAttribute();
        SkipCAExpr();
        return true;
    }
    Symbol* first = TwoStepLookup(token.hash, token.text, PlainLookup);
    // An unknown name or a constant can still stand for the GUID, for example a named string
    // constant. This is decided before the name is consumed, because ReadGuid starts at the
    // current token.
    if (guid && (!first || first->kind == kSymConst)) {
        ReadGuid(guid);
        return false;
    }
    char name[kTokenTextSize];
    // Scanning past the name replaces the token text, and the message about a wrong base class
    // still needs the name.
    std::memcpy(name, token.text, sizeof name);
    Symbol* s = ParseAttributeIdent(first);
    if (!s || s->kind != kSymType) {
        UnsupportedAttribute();
        return true;
    }
    TypeRecord* type = s->type;
    // The table is asked before the type parameters are read, as only forms marked in it are
    // checked for them. Both an instance and a generic class itself are refused.
    if (type && (type->form == kFormInstantiated || (possibleGenericType[type->form] && type->gen.typeParams))) {
        Error(kMsgParameterizedAttribute);
        SkipRefusedAttribute();
        return true;
    }
    if (!type || type->form != kFormClass || !IsDerivedFromCustomAttribute(type)) {
        Error(kMsgIncompatibleTypes, name, stdNameList[kStdNameTCustomAttribute]);
        if (token.code == tLParen) SkipCAExpr();
        return true;
    }
    Symbol* ctor = FindConstructor(type);
    if (!ctor) {
        Error(kMsgUndeclaredIdent, stdNameList[kStdNameCreate]);
        SkipRefusedAttribute();
        return true;
    }
    Symbol* args = nullptr;
    if (IsOverloaded(ctor)) {
        // Overloads are told apart by a real call; the chosen one is the attribute's constructor.
        Symbol* chosen = nullptr;
        args = ParseAttributeCall(type, ctor, &chosen);
        // Without a chosen overload the constructor found by name stays in use.
        if (chosen) ctor = chosen;
    } else {
        args = ParseAttributeArguments(type);
    }
    CustomAttribute* a = NewCustomAttribute(ImportedConstructor(ctor), args);
    a->byte = target;
    Symbol* imported = ImportTypeSymbol(type);
    // The node refers to the imported type where there is one, and otherwise to the class as it
    // was found.
    a->attrType = imported && imported->type ? imported->type : type;
    CustomAttribute*& pending = Pending();
    // Pushing at the front puts the list in reverse source order: [A, B] is pending as B, A.
    // AttachTo pushes at the front as well, so the symbol ends up with A, B again.
    a->next = pending;
    pending = a;
    return true;
}

bool IsClassOrInterface(TypeRecord* t) {
    while (t && t->form == kFormInstantiated && t->gen.genericType) t = t->gen.genericType;
    if (!t) return false;
    if (t->form == kFormClass || t->form == kFormInterface) return true;
    // A type parameter qualifies through a class or interface among its constraints, or through
    // the expression service. When that service is not installed the answer is no.
    if (t->form != kFormTypeParam) return false;
    for (TypeList* c = t->param.constraints; c; c = c->next)
        if (c->type && (c->type->form == kFormClass || c->type->form == kFormInterface)) return true;
    return expressionServices.hasAnyReferenceConstraint && expressionServices.hasAnyReferenceConstraint(t);
}

bool IsDataKind(std::uint8_t kind) {
    switch (kind) {
        case kSymVar:
        case kSymValParam:
        case kSymVarParam:
        case kSymThreadVar:
        case kSymField:
        case kSymClassVar: return true;
        default: return false;
    }
}

// Relies on the order of the symbol kinds: a kind inserted inside one of the two ranges counts as
// a routine from then on.
bool IsRoutineSymbol(const Symbol* sym) {
    return (sym->kind >= kSymProc && sym->kind <= kSymExternalProc) ||
           (sym->kind >= kSymMethod && sym->kind <= kSymDestructor);
}

bool AttrAppliesToSymbol(const CustomAttribute* a, const Symbol* sym, const std::uint32_t* functionFlags) {
    switch (a->byte) {
        case kAttrTargetAny: return true;
        case kAttrTargetAssembly:
        case kAttrTargetUnit: return sym->kind == kSymUnit;
        // For these targets the test is only that the symbol is a type. The form of the type is
        // not compared with the target word.
        case kAttrTargetClass:
        case kAttrTargetDelegate:
        case kAttrTargetEnum:
        case kAttrTargetInterface:
        case kAttrTargetRecord:
        case kAttrTargetGenericParameter: return sym->kind == kSymType;
        case kAttrTargetConstructor: return sym->kind == kSymConstructor;
        case kAttrTargetEvent:
        case kAttrTargetProperty: return sym->kind == kSymProperty;
        case kAttrTargetField:
            switch (sym->kind) {
                case kSymVar:
                case kSymClassVarStorage:
                case kSymConst:
                case kSymField:
                case kSymClassVar:
                case kSymThreadVar: return true;
                // A typed constant counts as a field only when it belongs to a type.
                case kSymTypedConst: return GetContainerType(sym) != nullptr;
                default: return false;
            }
        case kAttrTargetMethod: return sym->kind == kSymMethod || sym->kind == kSymDestructor;
        case kAttrTargetParameter: return sym->kind == kSymValParam || sym->kind == kSymVarParam;
        case kAttrTargetReturn:
            // While a heading is being declared its flags may exist only in the caller's word, so
            // that word is asked before the symbol's type.
            if (functionFlags && (*functionFlags & kProcFlagFunction)) return true;
            return sym->type && sym->type->form == kFormProcedure && (sym->type->proc.routineFlags & kProcFlagFunction);
        default: InternalError("D", kDUnknownAttributeTarget);
    }
}

void AttachTo(Symbol* sym, CustomAttribute* a) {
    SymbolAttr* attr = FetchSymAttr(sym);
    // The node's link is overwritten here, so a caller walking a list must have unlinked the node
    // or saved its successor first.
    a->next = attr->customAttrs;
    SetCustomAttr(sym, a);
}

// A node has one link and can be in one list only, so attaching it to several symbols takes a copy
// for each. The constructor and the arguments are shared with the original.
CustomAttribute* CloneCustomAttribute(const CustomAttribute* a) {
    CustomAttribute* copy = NewCustomAttribute(a->ctor, a->args);
    copy->byte = a->byte;
    copy->attrType = a->attrType;
    return copy;
}

Symbol* CurrentUnitSymbol() {
    UnitRecord* unit = symtabState.curUnit;
    return unit ? unit->unitSym : nullptr;
}

bool HasKnown(CustomAttribute* list, int stdName, std::uint8_t target) {
    // The search resumes after each hit, because the same attribute may occur twice with different
    // targets. A target of 0 accepts any of them.
    for (CustomAttribute* a = FindAttributeInSystem(list, stdName); a; a = FindAttributeInSystem(a->next, stdName))
        if (!target || a->byte == target) return true;
    return false;
}

void ProcessKnownAttributes(Symbol* sym, std::uint32_t* functionFlags) {
    CustomAttribute* list = GetAttributeOfDeclSym(sym);
    if (!list) return;
    // Data symbols take the three flags whatever target was written. For routines only Unsafe
    // aimed at the return value has an effect here.
    if (IsDataKind(sym->kind)) {
        if (HasKnown(list, kStdNameVolatileAttribute, 0)) SetSymFlagsEx(sym, kSymExVolatile);
        if (HasKnown(list, kStdNameWeakAttribute, 0)) SetSymFlagsEx(sym, kSymExWeak);
        if (HasKnown(list, kStdNameUnsafeAttribute, 0)) SetSymFlagsEx(sym, kSymExUnsafe);
        return;
    }
    bool routine = IsRoutineSymbol(sym) && sym->type && sym->type->form == kFormProcedure;
    // A routine with a procedural type gets the flag in its type. In the other cases it goes to
    // the heading's flag word, if the caller gave one.
    if ((routine || functionFlags) && HasKnown(list, kStdNameUnsafeAttribute, kAttrTargetReturn)) {
        if (routine)
            sym->type->proc.routineFlags |= kProcFlagUnsafeResult;
        else
            *functionFlags |= kProcFlagUnsafeResult;
    }
}

int AlignValueOfCA(const CustomAttribute* a) {
    const Symbol* arg = a->args;
    if (!arg || arg->kind != kSymConst || !arg->type || !IsIntegerForm(arg->type)) return 0;
    // An Int64 constant holds a pointer to its 8 bytes, as SetSymToConst stores it, while other
    // integers are inline. The signed 32-bit cast keeps a negative number negative, so it fails
    // the range test.
    std::int64_t v = arg->type->form == kFormInt64 ? *reinterpret_cast<const std::int64_t*>(arg->value)
                                                   : static_cast<std::int32_t>(arg->value);
    // Accepts 1, 2, 4, 8 and 16. For 8, 8 & 7 is 0 and it passes, while for 12, 12 & 11 is 8 and
    // the result is 0, the mark of an unusable value.
    if (v < 1 || v > 16 || (v & (v - 1)) != 0) return 0;
    return static_cast<int>(v);
}

// A reserved word written right before the insight point may be the start of a type name the
// user is typing: it is offered as one before the stray word is reported.
void ReservedWordBeforeInsightPoint() {
    // The test depends on the reserved words lying between tAnd and tXor in the token order.
    if (!tamblorFlag || token.code < tAnd || token.code > tXor) return;
    if (PrefetchNextToken()->code == tTamblorPoint) TamblorTypeIdent(kTamblorAttributeClasses, token.text);
}

// The seams of declaration blocks and sections.
void* BlockParse() {
    // A null receiver means that no GUID is accepted at this place.
    ParseCustomAttributes(nullptr);
    return Pending();
}

void BlockApply(Symbol* target, void* list, std::uint32_t* flags) {
    // The block took the list out of the scope; what does not apply stays pending.
    Pending() = static_cast<CustomAttribute*>(list);
    ApplyPendingAttributesEx(target, 1, flags);
}

void SectionParse() { ParseCustomAttributes(nullptr); }
// The two flags have opposite senses: a nonzero copy becomes consume 0.
void SectionAttach(Symbol* sym, int copy) { ApplyPendingAttributesEx(sym, copy ? 0 : 1, nullptr); }
void SectionVerify(Symbol* sym) {
    VerifyAttributes(sym);
    if (sym->kind == kSymType) AttachAttributeUsageAttribute();
}

}  // namespace

int ParseCustomAttributes(GuidReceiver* guid) {
    int result = 0;
    // Groups may follow each other directly, and each turn of the outer loop handles one. The
    // inner loop handles the attributes separated by commas within it.
    while (token.code == tLBracket) {
        Scan();
        for (;;) {
            if (token.code == tTamblorPoint) TamblorType(kTamblorAttributeClasses);
            std::uint8_t target = ParseAttributeTarget();
            if (!ParseOneAttribute(guid, target)) {
                // The group held the GUID.
                result = 1;
                if (token.code == tRBracket) {
                    Scan();
                    break;
                }
                // With the bracket missing the GUID still counts as read, and the token is left
                // where it is for the caller.
                Expected(tRBracket);
                return result;
            }
            if (token.code == tRBracket) {
                Scan();
                break;
            }
            if (token.code == tComma) {
                Scan();
                continue;
            }
            ReservedWordBeforeInsightPoint();
            // Leftover tokens do not end the group: parsing resumes at the next comma or closing
            // bracket, and stops altogether if neither is reached.
            SkipTo(kStopCommaOrBracket, 0);
            if (token.code == tComma) {
                Scan();
                continue;
            }
            if (token.code != tRBracket) return 0;
            Scan();
            break;
        }
        // Only the first group can hold the GUID, so the receiver is dropped before the next one.
        guid = nullptr;
    }
    return result;
}

void ApplyPendingAttributesEx(Symbol* sym, int consume, std::uint32_t* functionFlags) {
    // The walk keeps the address of the link that leads to the current node, so a node is removed
    // in the same way at the head and in the middle.
    CustomAttribute** link = &Pending();
    Symbol* unitSym = CurrentUnitSymbol();
    while (CustomAttribute* a = *link) {
        // Unit-level attributes go to the unit symbol whichever symbol is being declared. They are
        // moved even when copies were asked for, so a declaration with several names does not
        // attach them more than once.
        if ((a->byte == kAttrTargetAssembly || a->byte == kAttrTargetUnit) && unitSym && sym != unitSym) {
            *link = a->next;
            AttachTo(unitSym, a);
            continue;
        }
        // What does not fit stays in the list and is offered to the next symbol.
        if (!AttrAppliesToSymbol(a, sym, functionFlags)) {
            link = &a->next;
            continue;
        }
        if (consume) {
            *link = a->next;
            AttachTo(sym, a);
        } else {
            // The original remains pending, so further names of the same declaration can receive
            // it too.
            AttachTo(sym, CloneCustomAttribute(a));
            link = &a->next;
        }
    }
    // Works on everything attached to the symbol, including attributes from earlier calls.
    ProcessKnownAttributes(sym, functionFlags);
}

void FlushAttributes() {
    CustomAttribute*& pending = Pending();
    // After an earlier error a leftover attribute may be only its consequence, so none is
    // reported. The count is tested once before the loop, so the first message here does not
    // silence the rest.
    if (errCnt == 0) {
        Symbol* unitSym = CurrentUnitSymbol();
        for (CustomAttribute* a = pending; a;) {
            // Saved first, because AttachTo overwrites the link.
            CustomAttribute* next = a->next;
            if ((a->byte == kAttrTargetAssembly || a->byte == kAttrTargetUnit) && unitSym) {
                AttachTo(unitSym, a);
            } else {
                const Symbol* ts = a->attrType ? a->attrType->typeSym : nullptr;
                Error(kMsgUnresolvedAttribute, ts ? ts->name : "");
            }
            a = next;
        }
    }
    // Runs in either case, so after an earlier error unit-level attributes still pending are
    // dropped as well.
    pending = nullptr;
}

// Drops the pending attributes without a message, unlike FlushAttributes.
void PurgePendingAttributes() { Pending() = nullptr; }

// Hands the list to the caller and leaves the scope's list empty. The caller must keep the result,
// since nothing else refers to the list until PopCustomAttributes puts it back.
CustomAttribute* PushCustomAttributes() {
    CustomAttribute*& pending = Pending();
    CustomAttribute* list = pending;
    pending = nullptr;
    return list;
}

// Replaces whatever is pending in the scope current now, so it has to be called in the same scope
// as the matching push.
void PopCustomAttributes(CustomAttribute* list) { Pending() = list; }

CustomAttribute* PendingAttributes() { return Pending(); }

void VerifyAttributes(Symbol* sym) {
    if (!sym) return;
    CustomAttribute* list = GetAttributeOfDeclSym(sym);
    if (!list) return;
    ValidateAlignAttributeValue(sym);
    // Parameters and thread variables can carry the Weak flag but are not checked here.
    if ((sym->kind == kSymVar || sym->kind == kSymField || sym->kind == kSymClassVar) &&
        HasKnown(list, kStdNameWeakAttribute, 0) && !IsClassOrInterface(sym->type))
        Error(kMsgWeakPlacement, sym->name);
    // A routine without a result type fails the class-or-interface test as well, so Unsafe on its
    // return value is reported.
    if (IsRoutineSymbol(sym) && sym->type && sym->type->form == kFormProcedure &&
        HasKnown(list, kStdNameUnsafeAttribute, kAttrTargetReturn) && !IsClassOrInterface(sym->type->proc.resultType))
        Error(kMsgUnsafePlacement, sym->name);
}

void AttachAttributeUsageAttribute() {}

CustomAttribute* GetAttributeOfDeclSym(Symbol* sym) {
    if (!sym) return nullptr;
    Symbol* from = sym;
    TypeRecord* container = nullptr;
    // Attributes of a member are kept on the symbol in its type. A routine finds that type through
    // its procedural type, the other kinds through their container. If no member is found there,
    // the symbol itself is used.
    if (IsRoutineSymbol(sym) && sym->type && sym->type->form == kFormProcedure)
        container = sym->type->outerType;
    else if (sym->kind == kSymThreadVar || sym->kind == kSymClassVarStorage || sym->kind == kSymType)
        container = GetContainerType(sym);
    if (container && IsStructuredType(container)) {
        if (Symbol* m = FindMember(container, sym)) from = m;
    }
    const auto* attr = static_cast<const SymbolAttr*>(GetAttr(from, kAttrSymbol));
    return attr ? attr->customAttrs : nullptr;
}

CustomAttribute* FindAttributeInSystem(CustomAttribute* list, int stdName) {
    // Before System has reached this state the name alone decides. Afterwards a class of the same
    // name from another unit is passed over.
    bool checkUnit = systemUnit && systemUnit->state >= 4;
    for (CustomAttribute* a = list; a; a = a->next) {
        const TypeRecord* t = a->attrType;
        const Symbol* ts = t ? t->typeSym : nullptr;
        if (!ts || ts->hash != stdHashList[stdName] || NameCmp(ts->name, stdNameList[stdName]) != 0) continue;
        if (checkUnit && GetTypeUnit(t) != systemUnit) continue;
        return a;
    }
    return nullptr;
}

int IsAttributePresent(Symbol* sym, int stdName, std::uint8_t target) {
    return HasKnown(GetAttributeOfDeclSym(sym), stdName, target) ? 1 : 0;
}

int HasRefAttribute(Symbol* sym) { return IsAttributePresent(sym, kStdNameRefAttribute, 0); }

int GetAlignAttributeValue(Symbol* sym) {
    CustomAttribute* a = FindAttributeInSystem(GetAttributeOfDeclSym(sym), kStdNameAlignAttribute);
    // The result 0 stands both for no Align attribute and for an unusable value, and nothing is
    // reported. ValidateAlignAttributeValue returns the same numbers but reports the unusable
    // value.
    return a ? AlignValueOfCA(a) : 0;
}

int ValidateAlignAttributeValue(Symbol* sym) {
    CustomAttribute* a = FindAttributeInSystem(GetAttributeOfDeclSym(sym), kStdNameAlignAttribute);
    if (!a) return 0;
    int v = AlignValueOfCA(a);
    if (!v) Error(kMsgIllegalAlign);
    return v;
}

CustomAttribute* FindAttributeNamedEx(Symbol* sym, std::uint8_t hash, const char* name, Symbol** classSym) {
    // Compares names only, whatever unit the class comes from. The hash passed in must belong to
    // the same name, or nothing matches.
    for (CustomAttribute* a = GetAttributeOfDeclSym(sym); a; a = a->next) {
        Symbol* ts = a->attrType ? a->attrType->typeSym : nullptr;
        if (ts && ts->hash == hash && NameCmp(ts->name, name) == 0) {
            if (classSym) *classSym = ts;
            return a;
        }
    }
    // The out parameter is set on failure too, so the caller need not clear it beforehand.
    if (classSym) *classSym = nullptr;
    return nullptr;
}

void InstallAttributeHooks(BlockServices* services) {
    services->parseCustomAttributes = BlockParse;
    services->applyCustomAttributes = BlockApply;
    // Blocks get the plain check, while sections go through SectionVerify, which has an extra step
    // for type symbols.
    services->verifyRoutineAttributes = VerifyAttributes;
}

void InstallAttributeHooks(SectionServices* services) {
    services->parseCustomAttributes = SectionParse;
    services->attachPendingAttributes = SectionAttach;
    // Only sections get the flush hook. The block services receive no counterpart here.
    services->flushPendingAttributes = FlushAttributes;
    services->verifyAttributes = SectionVerify;
}
