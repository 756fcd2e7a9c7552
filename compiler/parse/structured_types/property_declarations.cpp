// Property declarations: the index parameters, the value type or the inherited property taken
// over, the specifiers in their fixed order, the default indexer, published properties and the
// default values.

#include "property_declarations.h"
#include "custom_attributes.h"
#include "automation_entries.h"

#include <cstring>

#include "attributes.h"
#include "constant_expressions.h"
#include "declaration_messages.h"
#include "diagnostics.h"
#include "directive_words.h"
#include "error_recovery.h"
#include "external_routines.h"
#include "formal_parameters.h"
#include "implements_clauses.h"
#include "managed_types.h"
#include "members.h"
#include "memory.h"
#include "method_lists.h"
#include "name_hash.h"
#include "overload_sets.h"
#include "property_descriptor.h"
#include "property_internals.h"
#include "routine_flags.h"
#include "scanner.h"
#include "scanner_state.h"
#include "symbol.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "tree_nodes.h"
#include "type_identifiers.h"
#include "type_records.h"
#include "message_ids.h"

// Hooks into other parts of the compiler. An entry may be unset, so each caller tests it for null
// first and skips the step or falls back.
PropertyServices propertyServices;

namespace {

constexpr std::int32_t kMsgClauseExpected = ErrId(210);          // E2128
constexpr std::int32_t kMsgDefaultPropertyExists = ErrId(213);   // E2131
constexpr std::int32_t kMsgDefaultMustBeArray = ErrId(214);      // E2132
constexpr std::int32_t kMsgBadDefaultValue = ErrId(228);         // E2146
constexpr std::int32_t kMsgNoPropertyInBase = ErrId(229);        // E2147
constexpr std::int32_t kMsgNotAProperty = ErrId(256);            // E2174
constexpr std::int32_t kMsgAutoRedeclaration = ErrId(263);       // E2181
constexpr std::int32_t kMsgAutoClause = ErrId(264);              // E2182
constexpr std::int32_t kMsgDispIdOnlyAutomated = ErrId(265);     // E2183
constexpr std::int32_t kMsgPublishedReal = ErrId(268);           // E2186
constexpr std::int32_t kMsgPublishedSet = ErrId(269);            // E2187
constexpr std::int32_t kMsgPublishedType = ErrId(270);           // E2188
constexpr std::int32_t kMsgInterfaceOverride = ErrId(288);       // E2206
constexpr std::int32_t kMsgInterfaceClause = ErrId(289);         // E2207
constexpr std::int32_t kMsgDispPropertyDirective = ErrId(313);   // E2231
constexpr std::int32_t kMsgPublishedConvention = ErrId(352);     // E2270
constexpr std::int32_t kMsgRecordDirective = ErrId(545);         // E2463
constexpr std::int32_t kMsgPublishedClassProperty = ErrId(627);  // E2545
constexpr std::int32_t kTextIndexReadOrWrite = MsgId(0, 55);
constexpr std::int32_t kTextReadOrWrite = MsgId(0, 56);
constexpr int kWarnHidingMember = 9;

// Gives 0 for any token but an identifier, so a test for a particular directive simply fails
// there.
int DirectiveAt() { return token.code == tIdent ? GetCurrentDirective() : 0; }

bool InterfaceForm(const TypeRecord* t) { return t->form == kFormInterface; }

// Skips to the semicolon after the message, so that Run finds the end of the declaration and does
// not report a second error.
void ExpectedClause(std::int32_t text) {
    char found[kTokStrSize];
    Error(kMsgClauseExpected, MsgText(text), CurTokStr(found));
    SkipTo(0, cSemicolon);
}

TypeRecord* NewIndexedPropertyType() {
    TypeRecord* t = NewProcedureType();
    // The zero size is what IsIndexedProperty recognises. The result type stays null until
    // SetValueType fills it in.
    t->size = 0;
    t->proc.resultType = nullptr;
    t->proc.routineFlags = 0;
    return t;
}

// The place a specifier is refused in, or 0 when it is allowed: interfaces, automated sections,
// records and record helpers.
bool RefusedLikeStored(TypeRecord* type, bool automated, const char* word) {
    if (automated) {
        Error(kMsgAutoClause, word);
        return true;
    }
    if (InterfaceForm(type)) {
        Error(kMsgInterfaceClause, word);
        return true;
    }
    if (type->form == kFormRecord) {
        Error(kMsgRecordDirective, word);
        return true;
    }
    if (IsRecordHelperType(type)) {
        Error(kMsgRecordHelperDirective, word);
        return true;
    }
    return false;
}

class PropertyDeclaration {
public:
    PropertyDeclaration(Symbol* property, TypeRecord* type, std::int32_t line)
        : prop_(property), type_(type), line_(line) {
        dispinterface_ = InterfaceForm(type) && (type->st.intf.intfFlags & kIntfDispinterface);
        automated_ = (property->memberFlags & 0x0F) == kVisAutomated;
    }

    // Returns 1 for a redeclaration or a further overload of the default indexer, and 0 for a new
    // property or a parse that ended early. The order matters: the value type has to be known
    // before the specifiers are checked against it, and the property entered before its accessors
    // are finalized.
    int Run() {
        if (token.code == tLBracket) IndexParameters();
        // In a dispinterface the property's value finally holds the dispatch id, so the descriptor
        // serves only this parse and comes from expression memory. Its starting fields have to
        // match those NewPropDesc sets.
        desc_ = dispinterface_ ? static_cast<PropDesc*>(NewExprAlloc(sizeof(PropDesc))) : nullptr;
        if (desc_) {
            *desc_ = {};
            desc_->index = kPropNone;
            desc_->defaultValue = kPropNone;
            desc_->declaringType = type_;
        } else {
            desc_ = NewPropDesc(type_);
        }
        // Set before any specifier is read, because PropertySlot reaches the descriptor through
        // the property.
        prop_->value = reinterpret_cast<std::uintptr_t>(desc_);
        inherited_ = type_->st.ancestor
                         ? ObjFldLookupEx(type_->st.ancestor, prop_->hash, prop_->name, symtabState.curUnit, 0)
                         : nullptr;
        // A slot of -1 means no published number yet. An overriding property takes over its
        // ancestor's slot, and PublishedNumber then leaves it alone.
        prop_->slot = -1;
        if (inherited_ && inherited_->kind == kSymProperty) prop_->slot = inherited_->slot;
        if (token.code == tColon) {
            if (inherited_ && inherited_->kind != kSymProperty) Warn(kWarnHidingMember, prop_->name);
            Scan();
            ValueType();
        } else if (!Redeclaration()) {
            // Redeclaration has already entered the property and read the semicolon, so nothing
            // below may run again.
            return 0;
        }
        // Comes before the specifiers, so that a written default or nodefault replaces the
        // implicit value.
        if (!redeclaration_ && !inherited_) desc_->defaultValue = ImplicitDefaultVal(valueType_);
        PublishedNumber();
        Specifiers();
        EnterField(type_, prop_, line_, 0);
        // The detour through a signed 64-bit value keeps a negative id negative: -1 is stored with
        // all 64 bits set.
        if (dispinterface_) prop_->value = static_cast<std::uint64_t>(static_cast<std::int64_t>(dispId_));
        if (token.code == tSemicolon)
            Scan();
        else
            Expected(tSemicolon);
        // This is the directive after the semicolon, as in "read GetItem; default;". A default
        // with a value stands before the semicolon and has been read by Specifiers.
        if (DirectiveAt() == kDirDefault) DefaultIndexer();
        // Another overload of the default indexer reuses its name on purpose.
        if (overload_) return 1;
        // It links copied accessors behind the property in the member chain and changes the
        // property's number, so EnterField has to come first.
        FinalizePropSlots(type_, prop_, desc_, inherited_, redeclaration_);
        if (propertyServices.checkAttributes) propertyServices.checkAttributes(prop_);
        return redeclaration_ ? 1 : 0;
    }

private:
    void IndexParameters() {
        Scan();
        indexType_ = NewIndexedPropertyType();
        FormalArgs(indexType_, automated_ ? kFormalIndexParams | kFormalAutomated : std::uint32_t{kFormalIndexParams},
                   prop_);
        if (token.code == tRBracket)
            Scan();
        else
            Expected(tRBracket);
        prop_->type = indexType_;
    }

    // An indexed property already has its procedure type, so the value type becomes that type's
    // result; otherwise it is the property's type itself.
    void SetValueType(TypeRecord* t) {
        valueType_ = t;
        if (indexType_)
            indexType_->proc.resultType = t;
        else
            prop_->type = t;
    }

    void ValueType() {
        SetValueType(TypeIdStringFile(0));
        if (automated_ && propertyServices.checkAutoType) propertyServices.checkAutoType(valueType_);
        // VerifyPublished reads the property's type, so that has to be set already. It may lower
        // the visibility to public, and PublishedNumber then gives no number.
        if ((prop_->memberFlags & 0x0F) == kVisPublished) VerifyPublished(prop_);
    }

    // Without ":": false when the parse has ended (the property entered).
    bool Redeclaration() {
        if (indexType_) {
            Expected(tColon);
            SetValueType(errorType);
            return true;
        }
        if (!inherited_) {
            Error(kMsgNoPropertyInBase, prop_->name);
            SetValueType(errorType);
            if (token.code == tSemicolon) {
                EnterField(type_, prop_, line_, 0);
                Scan();
                return false;
            }
            return true;
        }
        if (automated_) {
            Error(kMsgAutoRedeclaration);
            SetValueType(errorType);
            return true;
        }
        if (inherited_->kind != kSymProperty) {
            Error(kMsgNotAProperty, prop_->name);
            SetValueType(errorType);
            return true;
        }
        if (InterfaceForm(type_)) {
            Error(kMsgInterfaceOverride);
            SetValueType(errorType);
            return true;
        }
        Symbol* places[kPropAccessorPlaces] = {};
        TypeRecord* owner = GetContainerType(inherited_);
        // The value type is kept in valueType_ alone and not passed to SetValueType, because a
        // redeclared property has no type of its own. That is why PropertySlot receives the value
        // type as an argument.
        valueType_ = ConsolidateProperty(owner ? owner : type_->st.ancestor, inherited_, places);
        if (!dispinterface_) FillInPropSlots(places, desc_->accessors);
        // Index and default value start as the inherited ones; specifiers written here replace
        // them later.
        if (PropDesc* from = PropDescOf(inherited_)) {
            desc_->index = from->index;
            desc_->defaultValue = from->defaultValue;
        }
        prop_->type = nullptr;
        redeclaration_ = true;
        if ((prop_->memberFlags & 0x0F) == kVisPublished && valueType_) {
            // The value type is lent to the property for the check alone, since VerifyPublished
            // looks at the property's type, and removed again afterwards.
            prop_->type = valueType_;
            VerifyPublished(prop_);
            prop_->type = nullptr;
            VerifyPublishedSlots(desc_->accessors[kPropRead], desc_->accessors[kPropWrite]);
        }
        return true;
    }

    void PublishedNumber() {
        if ((prop_->memberFlags & 0x0F) != kVisPublished || prop_->slot != -1) return;
        // The value type needs run-time type information to get a number. For a new property the
        // declaring type itself also counts, whatever its flag says. With nextPublished at 3, the
        // property gets slot 3 and the next one 4.
        bool numbered = redeclaration_ ? (valueType_ && valueType_->rttiFlag)
                                       : (valueType_ == type_ || (valueType_ && valueType_->rttiFlag));
        if (numbered) prop_->slot = static_cast<std::int16_t>(type_->st.nextPublished++);
    }

    // Asked before and after the index specifier. When it returns false the tokens have been
    // skipped to the semicolon, and the caller has to stop reading specifiers.
    bool ClauseCheck() {
        // The ";" that ends the declaration is not a stray token: a missing accessor is
        // reported after the index specifier.
        if (redeclaration_ || dispinterface_ || token.code == tIdent || token.code == tSemicolon) return true;
        ExpectedClause(kTextIndexReadOrWrite);
        return false;
    }

    // Each specifier is looked for once, in a fixed order, and one out of turn is left unread. In
    // "write SetX read GetX" the read test fails, write is taken, and Run then reports that a
    // semicolon was expected at read.
    void Specifiers() {
        if (!ClauseCheck()) return;
        if (DirectiveAt() == kDirIndex) Index();
        if (!ClauseCheck()) return;
        bool accessors = false;
        for (int which : {kPropRead, kPropWrite}) {
            if (DirectiveAt() != (which == kPropRead ? kDirRead : kDirWrite)) continue;
            if (dispinterface_) Error(kMsgDispPropertyDirective, which == kPropRead ? "read" : "write");
            Scan();
            PropertySlot(prop_, valueType_, type_, which);
            // The hook gets the address of the place, not the symbol, so it can change which
            // accessor is recorded.
            if (automated_ && propertyServices.checkAutoPropertySlot)
                propertyServices.checkAutoPropertySlot(&desc_->accessors[which]);
            accessors = true;
        }
        if (dispinterface_) {
            // In a dispinterface the slot holds the access mode and not a published number.
            prop_->slot = kDispReadWrite;
            if (DirectiveAt() == kDirReadOnly) {
                prop_->slot = kDispReadOnly;
                Scan();
            } else if (DirectiveAt() == kDirWriteOnly) {
                prop_->slot = kDispWriteOnly;
                Scan();
            }
        }
        // A new property needs a read or a write. The flag is set even if PropertySlot found no
        // valid accessor, so a bad name is not reported a second time as a missing clause.
        if (!accessors && !redeclaration_ && !dispinterface_) {
            ExpectedClause(kTextReadOrWrite);
            return;
        }
        if (DirectiveAt() == kDirStored) Stored();
        // Checked again for a redeclaration too, as the accessors just read may have replaced the
        // inherited ones.
        if ((prop_->memberFlags & 0x0F) == kVisPublished)
            VerifyPublishedSlots(desc_->accessors[kPropRead], desc_->accessors[kPropWrite]);
        if (DirectiveAt() == kDirDefault) {
            bool refused = RefusedLikeStored(type_, automated_, "default");
            Scan();
            // DefaultExpr reads the form of its argument, so a missing value type is replaced by
            // errorType.
            std::int32_t v = DefaultExpr(valueType_ ? valueType_ : errorType);
            if (!refused) desc_->defaultValue = v;
        } else if (DirectiveAt() == kDirNoDefault) {
            bool refused = RefusedLikeStored(type_, automated_, "nodefault");
            Scan();
            if (!refused) desc_->defaultValue = kPropNone;
        }
        DispId();
        if (DirectiveAt() == kDirImplements) {
            if (prop_->memberFlags & kMemberClass) Error(kMsgInvalidDirective, "implements");
            Scan();
            ParseImplementsClause(prop_, type_);
        }
    }

    void Index() {
        if (InterfaceForm(type_))
            Error(dispinterface_ ? kMsgDispPropertyDirective : kMsgInterfaceClause, "index");
        else if (automated_)
            Error(kMsgAutoClause, "index");
        Scan();
        desc_->index = ConstIntEnumExpr();
    }

    void Stored() {
        bool refused = RefusedLikeStored(type_, automated_, "stored");
        if (!refused && (prop_->memberFlags & kMemberClass)) Error(kMsgInvalidDirective, "stored");
        Scan();
        // The stored accessor is checked against Boolean, not against the property's value type.
        PropertySlot(prop_, SystemBoolean(), type_, kPropStored);
    }

    void DispId() {
        bool given = false;
        if (DirectiveAt() == kDirDispId) {
            Scan();
            dispId_ = ConstIntExpr();
            given = true;
            if (!dispinterface_ && !automated_) Error(kMsgDispIdOnlyAutomated);
        }
        // A member without a number of its own still needs one here, and the counter supplies it;
        // an explicit dispid does not call the counter. Without the hook the id is 0.
        if (!given && (dispinterface_ || automated_))
            dispId_ = propertyServices.nextDispId ? propertyServices.nextDispId() : 0;
        if (automated_ && propertyServices.autoProperty) propertyServices.autoProperty(type_, prop_, dispId_);
    }

    // The first indexed property marked default becomes the type's default. Another one is
    // accepted only as an overload, which means it is indexed and has the same name; any other
    // second default is an error.
    void DefaultIndexer() {
        if (IsRecordHelperType(type_) && !IsClassLikeHelped(type_)) Error(kMsgRecordHelperDirective, "default");
        Symbol* existing = type_->st.defaultProp;
        bool array = IsIndexedProperty(prop_);
        if (existing && existing != prop_) {
            if (array && IsIndexedProperty(existing) && NameCmp(existing->name, prop_->name) == 0) {
                AddIndexerOverload(type_, prop_);
                overload_ = true;
            } else
                Error(kMsgDefaultPropertyExists);
        } else if (!array) {
            Error(kMsgDefaultMustBeArray);
        } else {
            type_->st.defaultProp = prop_;
        }
        prop_->flags |= kPropFlagDefaultIndexer;
        Scan();
        if (token.code == tSemicolon)
            Scan();
        else
            Expected(tSemicolon);
        // A redeclaration has no parameter list of its own to count.
        if (!redeclaration_ && array) CountParameters(prop_->type);
    }

    Symbol* prop_;
    TypeRecord* type_;
    std::int32_t line_;
    bool dispinterface_ = false;
    bool automated_ = false;
    bool redeclaration_ = false;
    bool overload_ = false;
    TypeRecord* indexType_ = nullptr;
    TypeRecord* valueType_ = nullptr;
    PropDesc* desc_ = nullptr;
    Symbol* inherited_ = nullptr;
    std::int32_t dispId_ = 0;
};

int ParseProperty(Symbol* property, TypeRecord* type, std::int32_t line) {
    return PropertyDeclaration(property, type, line).Run();
}

}  // namespace

int Property(Symbol* property, TypeRecord* type, std::int32_t line) { return ParseProperty(property, type, line); }

PropDesc* NewPropDesc(TypeRecord* type) {
    auto* d = static_cast<PropDesc*>(NewAlloc(sizeof(PropDesc)));
    *d = {};
    // Zeroing is not enough, because 0 is a valid index and a valid default; kPropNone is what
    // says that neither was given.
    d->index = kPropNone;
    d->defaultValue = kPropNone;
    d->declaringType = type;
    return d;
}

// Real, string and variant properties start with a default of 0. For all other forms, and for a
// null type, there is no default unless one is written.
std::int32_t ImplicitDefaultVal(TypeRecord* valueType) {
    if (!valueType) return kPropNone;
    switch (valueType->form) {
        case kFormReal:
        case kFormShortString:
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString:
        case kFormVariant: return 0;
        default: return kPropNone;
    }
}

// Reduces the constant to the 32 bits a descriptor holds. A constant that is missing or of another
// form than the value type gives 0 at once, while one that cannot be held in 32 bits is reported
// and also gives 0.
std::int32_t DefaultExpr(TypeRecord* valueType) {
    Node* c = ConstExprOfType(valueType);
    if (!c || !c->type || c->type->form != valueType->form) return 0;
    TypeRecord* t = c->type;
    std::int32_t size = t->size;
    bool ofObject = t->form == kFormProcedure && (t->proc.routineFlags & kProcFlagOfObject);
    // Relies on the order of the form numbers: the forms up to kFormSet are handled here, except
    // untyped and real, and later ones are reported.
    if (t->form != kFormUntyped && t->form <= kFormSet && t->form != kFormReal) {
        if (t->form == kFormSet) {
            // A set constant points at its stored bytes; the default is those bytes as a number.
            if (size == 1 || size == 2 || size == 4) {
                // The bytes are copied into a zeroed number, so a smaller set leaves the upper
                // bits clear. A one-byte set holding elements 0 and 2 has the byte 5 and gives 5.
                // A set of 3 bytes, or of more than 4, is reported.
                std::uint32_t bits = 0;
                if (c->value) std::memcpy(&bits, c->value, static_cast<std::size_t>(size));
                return static_cast<std::int32_t>(bits);
            }
        } else if (size <= 4 || (ofObject && size <= 8)) {
            return static_cast<std::int32_t>(t->form == kFormInt64 ? GetInt64Value(c) : c->ivalue);
        } else if (size == 8) {
            std::int64_t v = 0;
            if (t->form == kFormInt64)
                v = GetInt64Value(c);
            else if (c->value)
                std::memcpy(&v, c->value, sizeof v);
            if (!c->value && t->form != kFormInt64) return 0;
            // An 8-byte constant is kept only if it fits: 100 is returned as 100, while 5000000000
            // goes on to the error below. The lower bound is -2147483647, so -2147483648 is
            // refused as well.
            if (v >= -2147483647 && v <= 2147483647) return static_cast<std::int32_t>(v);
        }
    }
    Error(kMsgBadDefaultValue);
    return 0;
}

// Reports at most one reason why the property cannot be published and then lowers it to public.
// The flag starts as true and is cleared by each form that is allowed, so a new case with no
// message of its own has to clear it.
void VerifyPublished(Symbol* property) {
    TypeRecord* t = property->type;
    if (!t) return;
    bool reported = true;
    switch (t->form) {
        case kFormPointer: Error(kMsgPublishedType, property->name, "POINTER"); break;
        case kFormProcedure:
            // Size 0 means an indexed property, as in IsIndexedProperty. Of the real procedure
            // types only method pointers may be published.
            if (t->size == 0)
                Error(kMsgPublishedType, property->name, "ARRAY");
            else if (!(t->proc.routineFlags & kProcFlagOfObject))
                Error(kMsgPublishedType, property->name, "PROCEDURE");
            else
                reported = false;
            break;
        case kFormArray: Error(kMsgPublishedType, property->name, "ARRAY"); break;
        case kFormObject: Error(kMsgPublishedType, property->name, "OBJECT"); break;
        case kFormReal:
            if (t->real.subtype == kReal48)
                Error(kMsgPublishedReal, property->name);
            else
                reported = false;
            break;
        case kFormSet:
            if (t->size > 4)
                Error(kMsgPublishedSet, property->name);
            else
                reported = false;
            break;
        default: reported = false; break;
    }
    if (!reported && (property->memberFlags & kMemberClass)) {
        Error(kMsgPublishedClassProperty, property->name);
        reported = true;
    }
    // Only the visibility bits are replaced; the upper four, with the class mark, stay as they
    // are.
    if (reported) property->memberFlags = static_cast<std::uint8_t>((property->memberFlags & 0xF0) | kVisPublic);
}

// Looks only at accessors that are routines. Empty places and fields of other types are passed
// over, and a calling convention other than 0, which the message calls REGISTER, is an error.
void VerifyPublishedSlots(Symbol* read, Symbol* write) {
    for (Symbol* a : {read, write}) {
        if (!a || !a->type || a->type->form != kFormProcedure) continue;
        if (a->kind != kSymProc && a->kind != kSymForwardProc && a->kind != kSymExternalProc && a->kind != kSymMethod)
            continue;
        if (a->type->proc.callConv != 0) Error(kMsgPublishedConvention, "REGISTER");
    }
}

// Has to run before the first property is parsed: the method lists reach ParseProperty through
// this table, and a hook still unset is passed over without a message.
void InstallPropertyDeclarations() {
    methodListServices.property = ParseProperty;
    propertyServices.checkAutoType = CheckAutoType;
    propertyServices.checkAutoPropertySlot = CheckAutoPropertySlot;
    propertyServices.autoProperty = AutoProperty;
    // Properties, automated methods and dispinterface members count on one dispatch-id counter.
    propertyServices.nextDispId = [] { return ++maxDispId; };
    propertyServices.checkAttributes = VerifyAttributes;
}
