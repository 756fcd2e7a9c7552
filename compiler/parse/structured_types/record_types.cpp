// Record types: sections of fields and members, nested constants and types, the variant part,
// the record's alignment from the switches in force and its ALIGN directive, and its final size.

#include "record_types.h"

#include "attributes.h"
#include "constant_sections.h"
#include "declaration_messages.h"
#include "declaration_types.h"
#include "diagnostics.h"
#include "directive_words.h"
#include "error_recovery.h"
#include "field_lists.h"
#include "hint_directives.h"
#include "members.h"
#include "name_hash.h"
#include "record_services.h"
#include "scanner.h"
#include "scanner_state.h"
#include "section_services.h"
#include "symbol.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "type_declarations.h"
#include "type_records.h"
#include "type_section_items.h"
#include "type_sections.h"
#include "variant_parts.h"
#include "message_ids.h"

namespace {

enum : std::int32_t {
    kMsgMethodsInLocalRecord = ErrId(515),       // E2433
    kMsgPropertiesInLocalRecord = ErrId(516),    // E2434
    kMsgClassMembersInLocalRecord = ErrId(517),  // E2435
    kMsgTypesInLocalRecord = ErrId(518),         // E2436
    kMsgConstantsInLocalRecord = ErrId(519),     // E2437
};

// Named warning UNSAFE_TYPE (x1046).
constexpr int kWarnUnsafeType = 46;
// "<anonymous record>" in the general texts.
constexpr std::int32_t kTextAnonymousRecord = MsgId(0, 95);

constexpr std::uint8_t kAlignInfoExplicit = 0x10;
// Parameter flag of a parameter that may be assigned (var, out and plain value parameters).
constexpr std::uint8_t kParamAssignable = 0x02;

bool IsMethodKind(std::uint8_t kind) { return kind == kSymMethod || kind == kSymConstructor || kind == kSymDestructor; }

bool HasMemberScope(const TypeRecord* t) {
    switch (t->form) {
        case kFormClass:
        case kFormInterface:
        case kFormRecord:
        case kFormObject:
        case kFormHelper: return true;
        default: return false;
    }
}

// The size a const parameter of this type has, or -1 when it is not one of the record's kind.
std::int32_t RecordParamSize(TypeRecord* type, TypeRecord* record) {
    if (type == record) return record->size;
    if (type->form == kFormInstantiated && type->gen.genericType && type->gen.genericType->form == kFormRecord)
        return RecordTypeSize(type->gen.genericType, type->gen.typeArgs);
    if (type->form == kFormRecord && type->gen.typeArgs) return RecordTypeSize(type, type->gen.typeArgs);
    return -1;
}

// The fresh record of a declaration, or the record a fragment continues.
TypeRecord* RecordOf(Symbol* typeSym, Symbol* alias, int& fragmentState, Symbol* typeParams) {
    TypeRecord* existing = typeSym->type;
    if (fragmentState == 2 && existing && existing->form == kFormRecord) {
        if (!SameTypeParams(existing->gen.typeParams, typeParams)) Error(kMsgDeclarationDiffers, typeSym->name);
        if (RecordFragmentExtendsInPlace()) {
            // New members go after the old ones, which are put back into adding order.
            existing->st.members = ReverseSymList(existing->st.members);
            return existing;
        }
        TypeRecord* t = NewRecordType(typeSym);
        t->gen.typeParams = existing->gen.typeParams;
        TypeRecord* last = existing;
        while (last->st.nextFragment) last = last->st.nextFragment;
        last->st.nextFragment = t;
        existing->st.typeFlags |= kTypeHasFragments;
        fragmentState = 1;
        return t;
    }
    TypeRecord* t = NewRecordType(typeSym);
    t->gen.typeParams = typeParams;
    typeSym->type = t;
    if (alias) alias->type = t;
    return t;
}

// The alignment the record was declared under, and its [Align] value when it has one.
void RecordAlignment(TypeRecord* t, Symbol* typeSym, bool packed) {
    SetOrigAlignInfo(t, GetCurAlignInfo(), packed);
    std::int32_t given = RecordAlignOfSymbol(typeSym);
    if (given <= 0) return;
    std::uint8_t code = given <= 16 ? g_encodedAlignTable[given] : EncodeAlignCode_Func(given);
    t->align = static_cast<std::uint8_t>((t->align & 0xF0) | code);
    t->st.alignInfo |= kAlignInfoExplicit;
}

class RecordBody {
public:
    RecordBody(TypeRecord* t, bool restricted) : t_(t), restricted_(restricted) {}

    // Rounds of fields, members and section words up to CASE or END.
    void Sections() {
        for (;;) {
            FieldList(t_, &t_->size, nullptr, visibility_, kSymField, 0);
            Members();
            if (!SectionWord()) return;
        }
    }

    std::uint8_t visibility() const { return visibility_; }

private:
    void Members() {
        if (restricted_) {
            switch (token.code) {
                case tClass: Error(kMsgClassMembersInLocalRecord); break;
                case tConstructor:
                case tDestructor:
                case tFunction:
                case tProcedure: Error(kMsgMethodsInLocalRecord); break;
                case tProperty: Error(kMsgPropertiesInLocalRecord); break;
                default: break;
            }
        }
        RecordMethodList(t_, visibility_);
    }

    void Visibility() {
        switch (GetCurrentDirective()) {
            case kDirPrivate: visibility_ = kVisPrivate; break;
            case kDirPublic: visibility_ = kVisPublic; break;
            case kDirProtected: Error(kMsgSectionOnlyInClasses, "PROTECTED"); break;
            case kDirPublished: Error(kMsgSectionOnlyInClasses, "PUBLISHED"); break;
            case kDirStrict:
                Scan();
                if (token.code == tIdent && GetCurrentDirective() == kDirPrivate) {
                    visibility_ = kVisStrictPrivate;
                } else if (token.code == tIdent && GetCurrentDirective() == kDirProtected) {
                    Error(kMsgSectionOnlyInClasses, "PROTECTED");
                } else {
                    Error(kMsgPrivateOrProtectedExpected);
                    return;
                }
                break;
            default: break;
        }
        Scan();
    }

    // The token after fields and members: true when another round follows.
    bool SectionWord() {
        switch (token.code) {
            case tIdent: {
                int code = GetCurrentDirective();
                if (code == kDirPrivate || code == kDirPublic || code == kDirProtected || code == kDirPublished ||
                    code == kDirStrict) {
                    Visibility();
                    return true;
                }
                Error(kMsgFieldAfterMethods);
                // The field list stops at AUTOMATED without taking it: passed over here so that
                // the rounds move on.
                if (code == kDirAutomated) Scan();
                return true;
            }
            case tVar: Scan(); return true;
            case tConst:
                Scan();
                if (restricted_) Error(kMsgConstantsInLocalRecord);
                ConstSection(t_, visibility_);
                return true;
            case tType:
                Scan();
                if (restricted_) Error(kMsgTypesInLocalRecord);
                TypeSection(t_, visibility_);
                return true;
            case tCase:
            case tEnd:
            case tEndOfFile: return false;
            default: return Resynchronise();
        }
    }

    // Any other token: reported and skipped to where a member or the END can be read again.
    bool Resynchronise() {
        Expected(tEnd);
        for (;;) {
            switch (token.code) {
                case tIdent:
                case tClass:
                case tConstructor:
                case tDestructor:
                case tFunction:
                case tProcedure:
                case tProperty:
                case tEnd:
                case tCase: return true;
                case tEndOfFile: return false;
                default: Scan();
            }
        }
    }

    TypeRecord* t_;
    bool restricted_;
    std::uint8_t visibility_ = kVisPublic;
};

// The variant part from CASE, its branches laid from the record's current size.
void VariantPartOf(TypeRecord* t, Symbol* typeSym, std::uint8_t visibility) {
    ++inVariantRecordFlag;
    ShowUnsafeTypeWarningForAnonRec(typeSym);
    Scan();  // CASE
    VariantLabel* labels = RecordLabels(t);
    VariantPart* variants = RecordVariants(t);
    t->size = ParseTags(t, &labels, &variants, t->size, visibility);
    t->st.rec.variantTags = labels;
    t->st.rec.variantParts = variants;
    --inVariantRecordFlag;
}

// The general type parser calls at RECORD itself.
TypeRecord* AnonymousRecord(Symbol* sym) {
    if (token.code == tRecord) Scan();
    return ParseRecordType(sym, nullptr, 1, 0, nullptr);
}

}  // namespace

TypeRecord* ParseRecordType(Symbol* typeSym, Symbol* alias, int anonymous, int fragmentState, Symbol* typeParams) {
    bool restricted = anonymous != 0 || decLevel > 0;
    // A packed prefix belongs to this record only, not to the records nested in it.
    bool packed = packedNesting > 0;
    std::int32_t savedNesting = packedNesting;
    std::int32_t savedPacked = packedFlag;
    packedNesting = 0;
    packedFlag = packed ? 1 : 0;

    TypeRecord* t = RecordOf(typeSym, alias, fragmentState, typeParams);
    t->st.typeFlags |= kTypeIncomplete;
    if (fragmentState != 0) t->st.typeFlags |= kTypeIsFragment;
    RecordAlignment(t, typeSym, packed);

    EnterTypeSectionItem(t, typeSym->name, scannerState.line, kItemAggregate);
    TypeRecord* savedContext = symtabState.contextType;
    t->outerType = savedContext;
    symtabState.contextType = t;
    t->st.typeFlags |= kTypeOpen;

    RecordBody body(t, restricted);
    body.Sections();
    if (token.code == tCase) VariantPartOf(t, typeSym, body.visibility());

    RecordStubTypeInitializers(t);
    symtabState.contextType = savedContext;
    packedNesting = savedNesting;
    packedFlag = savedPacked;
    if (token.code == tEnd)
        Scan();
    else
        Expected(tEnd);
    ParseRecordAttributes(typeSym);
    t->st.members = ReverseSymList(t->st.members);

    std::int32_t unaligned = t->size;
    RecordAlignRecordSize(t);
    t->st.typeFlags &= static_cast<std::uint16_t>(~(kTypeIncomplete | kTypeOpen));
    PatchConstRecordParameter(t, t);
    if (t->size < 0) {
        Error(kMsgTypeTooLarge);
        // Layout, typed constants and emission never see a negative size.
        t->size = unaligned > 0 ? unaligned : 0;
    }
    return t;
}

void ShowUnsafeTypeWarningForAnonRec(Symbol* typeSym) {
    const char* name = typeSym ? typeSym->name : "";
    char text[256];
    if (static_cast<unsigned char>(name[0]) <= '@') name = LoadStrUTF8(kTextAnonymousRecord, text);
    Warn(kWarnUnsafeType, name, "", "");
}

void PatchConstRecordParameter(TypeRecord* type, TypeRecord* record) {
    if (type->gen.typeParams) return;
    for (Symbol* m = type->st.members; m; m = m->next) {
        if (IsMethodKind(m->kind)) {
            TypeRecord* routine = m->type;
            if (!routine || routine->form != kFormProcedure || routine->gen.typeParams) continue;
            for (Symbol* p = routine->proc.params; p; p = p->next) {
                if (p->kind != kSymValParam || (p->flags & kParamAssignable) || !p->type) continue;
                if (RecordParamSize(p->type, record) > 8) p->kind = kSymVarParam;
            }
        } else if (m->kind == kSymType && m->type && m->type != type && HasMemberScope(m->type) &&
                   !IsNestedAliasTypeSym(m, type)) {
            PatchConstRecordParameter(m->type, record);
        }
    }
}

void InstallRecordTypeParsers() {
    sectionServices.recordType = ParseRecordType;
    structuredTypeParsers.record = AnonymousRecord;
}
