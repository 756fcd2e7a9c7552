// Field lists and variant parts: names grouped under one type, checked against the ancestor, the
// group and every fragment of the type, placed at the running offset under the alignment in
// force, and the case branches of records that overlay one another.

#include "field_lists.h"

#include <cstring>
#include <string>
#include <vector>

#include "attributes.h"
#include "constant_expressions.h"
#include "declaration_messages.h"
#include "declaration_types.h"
#include "diagnostics.h"
#include "directive_words.h"
#include "display_names.h"
#include "error_recovery.h"
#include "expression_services.h"
#include "forward_lists.h"
#include "generic_instances.h"
#include "hint_directives.h"
#include "managed_types.h"
#include "members.h"
#include "method_lists.h"
#include "name_hash.h"
#include "options.h"
#include "record_services.h"
#include "scanner.h"
#include "scanner_messages.h"
#include "scanner_state.h"
#include "section_services.h"
#include "symbol.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_compatibility.h"
#include "type_declarations.h"
#include "type_identifiers.h"
#include "type_records.h"
#include "used_type_attributes.h"
#include "variant_parts.h"
#include "message_ids.h"

namespace {

enum : std::int32_t {
    kMsgDuplicateTag = ErrId(109),                // E2027
    kMsgNeedsFinalizationInVariant = ErrId(236),  // E2154
    kMsgFieldInAutomated = ErrId(257),            // E2175
    kMsgPublishedField = ErrId(299),              // E2217
    kMsgTypeParamInVariant = ErrId(651),          // E2569
};

// "',' or ':'" in "%s expected" reports.
constexpr std::int32_t kTextCommaOrColon = MsgId(0, 37);

constexpr std::uint8_t kVisibilityMask = 0x0F;
// Bits 0, 2 and 3 of the visibility: cleared in an automated section, leaving a private member.
constexpr std::uint8_t kAutomatedCleared = 0x0D;
constexpr std::uint32_t kRecordConstraint = 0x08;
// Internal error of the declaration parser: a managed static array that already has a symbol.
constexpr int kDManagedArrayNamed = 4406;

constexpr std::int64_t kFieldListMaxDataSize = INT32_MAX;

bool AtSectionWord() { return AtVisibilityWord() || (token.code == tIdent && GetCurrentDirective() == kDirAutomated); }

void ExpectedText(std::int32_t text) {
    char found[kTokStrSize];
    Error(kMsgExpectedFound, MsgText(text), CurTokStr(found));
}

bool HintsEnabled() { return (compOptions.buildFlags & kBuildHintsOn) != 0; }

TypeRecord* WithoutArrayLevels(TypeRecord* t) {
    while (t && t->form == kFormArray && t->arr.elementType) t = t->arr.elementType;
    return t;
}

bool IsClassOrIntfOrItsInstance(TypeRecord* t) {
    if (t && t->form == kFormInstantiated && t->gen.genericType) t = t->gen.genericType;
    return t && (t->form == kFormClass || t->form == kFormInterface);
}

// A redeclaration: a member of the ancestor (or one of its ancestors), a name of this group, or a
// member of any fragment of the type.
bool Redeclared(TypeRecord* type, TypeRecord* ancestor, const std::vector<Symbol*>& group, std::uint8_t hash,
                const char* name) {
    for (TypeRecord* a = ancestor; a && IsStructuredType(a); a = a->st.ancestor)
        if (FindFieldByNameInAllFragments(a, hash, name)) return true;
    for (Symbol* s : group)
        if (s->hash == hash && NameCmp(s->name, name) == 0) return true;
    // A later fragment searches from the first, which its symbol holds.
    TypeRecord* whole = type;
    if ((type->st.typeFlags & kTypeIsFragment) && type->typeSym && IsStructuredType(type->typeSym->type))
        whole = type->typeSym->type;
    return FindFieldByNameInAllFragments(whole, hash, name) != nullptr;
}

// The alignment of a group: its [Align] value as given, else the type's own limited by the
// maximum in force.
std::int32_t GroupAlignment(Symbol* last, TypeRecord* type) {
    std::int32_t given = RecordAlignOfSymbol(last);
    if (given > 0) return given;
    std::int32_t natural = 1 << (type->align & 0x0F);
    std::int32_t limit = GetMaxAlign(packedFlag != 0);
    return natural < limit ? natural : limit;
}

std::int32_t RaisedOffset(std::int32_t offset, std::int32_t alignment) {
    if (alignment <= 1) return offset;
    std::int64_t raised = (static_cast<std::int64_t>(offset) + alignment - 1) / alignment * alignment;
    return raised > kFieldListMaxDataSize ? offset : static_cast<std::int32_t>(raised);
}

// Places data of the type's size at *offset and returns where it lies; past 2 GB the running
// offset restarts from the size, so that no offset is ever negative.
std::int32_t Place(std::int32_t* offset, TypeRecord* type) {
    std::int32_t size = type->size > 0 ? type->size : 0;
    std::int32_t at = *offset;
    std::int64_t end = static_cast<std::int64_t>(at) + size;
    if (end > kFieldListMaxDataSize) {
        Error(kMsgTypeTooLarge);
        *offset = size;
    } else {
        *offset = static_cast<std::int32_t>(end);
    }
    return at;
}

// A static array whose elements need finalization gets a type symbol of its own, so that its
// type information exists.
void NameManagedStaticArray(TypeRecord* type) {
    if (type->form != kFormArray || type->rttiFlag || !MustDestroy(type)) return;
    // Arrays written in place are named by the type parser already.
    if (type->typeSym) return;
    Symbol* sym = MakeAnonTypeSymbol(symtabState.bodyType, type, nullptr);
    if (!sym) InternalError("D", kDManagedArrayNamed);
    if (sectionServices.genTypeInfo) sectionServices.genTypeInfo(sym);
    LinkTypeSymbol(sym);
}

// Inside a variant part only types without finalization may overlay one another.
void CheckVariantFieldType(Symbol* first, TypeRecord* type) {
    if (!inVariantRecordFlag || type == errorType || TestSymFlagsEx(first, kSymExUnsafe)) return;
    TypeRecord* base = WithoutArrayLevels(type);
    if (MustDestroy(type)) ErrorWithType(kMsgNeedsFinalizationInVariant, base);
    if (base && base->form == kFormTypeParam) {
        std::uint32_t constraints = expressionServices.constraintFlags ? expressionServices.constraintFlags(base) : 0;
        if (!(constraints & kRecordConstraint)) Error(kMsgTypeParamInVariant, base->typeSym ? base->typeSym->name : "");
    }
}

// The type after ":": incomplete types of fields are refused, closed generic instances sized.
TypeRecord* FieldType(std::uint8_t kind) {
    TypeRecord* type = ParseNestedType(0, 0);
    if (!type) type = errorType;
    if (kind == kSymField && type != errorType && IsIncompleteTypeForDecl(type)) {
        ErrorWithType(kMsgTypeIncomplete, type);
        type = errorType;
    }
    if (type->form == kFormInstantiated && !IsOpenGenericInstType(type)) RecordUpdateTypeSize(type);
    return type;
}

// The names of one group up to the ":" before its type; false when the group has no type.
bool ReadNames(TypeRecord* type, TypeRecord* ancestor, std::uint8_t memberFlags, std::uint8_t kind, std::uint8_t flags,
               std::vector<Symbol*>& group, bool& listEnds) {
    for (;;) {
        if (token.code != tIdent) {
            ExpectedText(kTextIdentifier);
            SkipTo(0, cIdent | cSemicolon | cEnd | cRParen | cDeclStart);
            // At a ";" the list goes on with the next group; anywhere else but a name it ends.
            if (token.code != tIdent) {
                listEnds = token.code != tSemicolon;
                return false;
            }
        }
        std::int32_t line = scannerState.line;
        if (Redeclared(type, ancestor, group, token.hash, token.text)) Error(kMsgIdentRedeclared, token.text);
        Symbol* sym = MakeFieldOrMethodEx(token.hash, token.text, 0x01);
        sym->kind = kind;
        sym->flags = kind == kSymField ? 0 : flags;
        sym->level = 0;
        sym->slot = -15;
        sym->memberFlags = memberFlags;
        sym->value = static_cast<std::uint64_t>(line);
        sym->type = errorType;
        std::uint8_t visibility = memberFlags & kVisibilityMask;
        if ((visibility == kVisPrivate || visibility == kVisStrictPrivate) && HintsEnabled() && symtabState.curScope &&
            !(methodListServices.extendedRttiCandidate && methodListServices.extendedRttiCandidate(sym, type)))
            EnterForw(sym, line);
        group.push_back(sym);
        Scan();
        if (token.code == tComma) {
            CopySectionAttributes(sym);
            Scan();
            continue;
        }
        if (token.code == tColon) {
            Scan();
            return true;
        }
        ExpectedText(kTextCommaOrColon);
        SkipTo(0, cColon | cSemicolon | cEnd | cRParen | cDeclStart);
        if (token.code == tColon) {
            Scan();
            return true;
        }
        return false;
    }
}

// One group from its first name to the ";" or END that follows its type.
void FieldGroup(TypeRecord* type, std::int32_t* offset, TypeRecord* ancestor, std::uint8_t memberFlags,
                std::uint8_t kind, std::uint8_t flags, bool& listEnds) {
    if ((memberFlags & kVisibilityMask) == kVisAutomated) {
        Error(kMsgFieldInAutomated);
        memberFlags = static_cast<std::uint8_t>(memberFlags & ~kAutomatedCleared);
    }
    std::vector<Symbol*> group;
    if (!ReadNames(type, ancestor, memberFlags, kind, flags, group, listEnds)) return;
    Symbol* first = group.front();
    Symbol* last = group.back();

    TypeRecord* fieldType = FieldType(kind);
    ApplySectionAttributes(last);
    CheckVariantFieldType(first, fieldType);
    NameManagedStaticArray(fieldType);
    CheckValidDeclType(&fieldType);
    std::uint32_t hints = ParseConstAttributes(first);

    if (offset && kind == kSymField && fieldType != errorType)
        *offset = RaisedOffset(*offset, GroupAlignment(last, fieldType));

    if ((memberFlags & kVisibilityMask) == kVisPublished && fieldType != errorType &&
        !IsClassOrIntfOrItsInstance(fieldType))
        for (Symbol* s : group) Error(kMsgPublishedField, s->name);

    for (Symbol* s : group) {
        auto line = static_cast<std::int32_t>(s->value);
        EnterField(type, s, line, 0);
        s->type = fieldType;
        if (s != first && (hints & kHintDeprecated)) TagObsolete(s, GetSymMessage(first), 0);
        if (hints) SetSymFlagsEx(s, s == first ? hints : hints & ~kHintDeprecated);
        if (kind == kSymField) {
            s->value = static_cast<std::uint64_t>(offset ? Place(offset, fieldType) : 0);
        } else {
            Symbol* storage = kind == kSymClassVar ? NewClassStaticVarSym(type, s->name, fieldType, memberFlags, flags)
                                                   : NewClassThreadVarSym(type, s->name, fieldType, memberFlags, flags);
            storage->value = static_cast<std::uint64_t>(line);
            s->value = reinterpret_cast<std::uintptr_t>(storage);
            s->memberFlags |= kMemberValueIsSymRef;
            std::uint32_t copied = GetSymFlagsEx(s) & (kSymExWeak | kSymExUnsafe);
            if (copied) SetSymFlagsEx(storage, copied);
        }
        VerifySectionAttributes(s);
        AttachHelperUsedAttr(s, fieldType);
        AttachFragmentUsedAttr(s, fieldType);
    }
}

// The label's value, or false when it is no usable constant of the tag type.
bool LabelValue(TypeRecord* tagType, std::int32_t* out) {
    Node* n = ConstExpr();
    if (!n || n->type == errorType || !tagType || tagType == errorType) return false;
    if (!(IsIntegerForm(tagType) && IsIntegerForm(n->type)) && !CompTypesNoError(tagType, n->type)) {
        CompTypeError(tagType, n->type);
        return false;
    }
    std::int64_t v = GetInt64Value(n);
    bool fits = v >= INT32_MIN && v <= static_cast<std::int64_t>(UINT32_MAX);
    if (fits && (typeDesc[tagType->form] & kTdOrdinal)) {
        if (tagType->ord.low >= 0)
            fits = static_cast<std::uint64_t>(v) >= static_cast<std::uint64_t>(tagType->ord.low) &&
                   static_cast<std::uint64_t>(v) <= static_cast<std::uint64_t>(tagType->ord.high);
        else
            fits = v >= tagType->ord.low && v <= tagType->ord.high;
    }
    if (!fits) Error(kMsgSubrangeBounds);
    *out = static_cast<std::int32_t>(v);
    return true;
}

}  // namespace

void FieldList(TypeRecord* type, std::int32_t* offset, TypeRecord* ancestor, std::uint8_t memberFlags,
               std::uint8_t kind, std::uint8_t flags) {
    for (;;) {
        if (token.code == tLBracket) SectionAttributes();
        if (token.code != tIdent || AtSectionWord()) break;
        bool listEnds = false;
        FieldGroup(type, offset, ancestor, memberFlags, kind, flags, listEnds);
        if (listEnds) break;
        if (token.code == tSemicolon) {
            Scan();
            continue;
        }
        if (token.code == tEnd || token.code == tRParen) break;
        if (!(Skip(tSemicolon, cSemicolon | cEnd | cRParen | cIdent | cDeclStart) & cSemicolon)) {
            if (token.code != tIdent) break;
            continue;
        }
        Scan();
    }
}

std::int32_t ParseTags(TypeRecord* record, VariantLabel** labels, VariantPart** variants, std::int32_t offset,
                       std::uint8_t visibility) {
    // The record's own alignment is known only once it is complete: its $A limit stands for it.
    std::int32_t limit = AlignLimitOfInfo(record->st.alignInfo);
    offset = RaisedOffset(offset, limit < 4 ? limit : 4);

    Symbol* tagField = nullptr;
    TypeRecord* tagType = errorType;
    if (token.code != tIdent) {
        ExpectedText(kTextIdentifier);
    } else {
        std::string name = token.text;
        std::uint8_t hash = token.hash;
        Scan();
        if (token.code == tColon) {
            Scan();
            if (FindFieldByNameInAllFragments(record, hash, name.c_str())) Error(kMsgIdentRedeclared, name.c_str());
            tagField = MakeFieldOrMethodEx(hash, name.c_str(), 0x01);
            tagField->kind = kSymField;
            tagField->flags = 0;
            tagField->slot = -15;
            tagField->memberFlags = visibility;
            std::int32_t line = scannerState.line;
            tagType = FieldType(kSymField);
            CheckValidDeclType(&tagType);
            EnterField(record, tagField, line, 0);
            tagField->type = tagType;
            if (tagType != errorType) offset = RaisedOffset(offset, GroupAlignment(tagField, tagType));
            tagField->value = static_cast<std::uint64_t>(Place(&offset, tagType));
        } else {
            tagType = GetTypeIdentifier(hash, name.c_str());
        }
    }
    if (token.code == tOf)
        Scan();
    else
        Expected(tOf);

    std::int32_t largest = offset;
    while (token.code != tEnd && token.code != tRParen && token.code != tEndOfFile) {
        VariantPart* v = ParseVariant(tagType, record, labels, tagField, offset, visibility);
        v->next = *variants;
        *variants = v;
        if (v->endOffset > largest) largest = v->endOffset;
        if (token.code == tSemicolon) {
            Scan();
            continue;
        }
        if (token.code == tEnd || token.code == tRParen) break;
        if (!(Skip(tSemicolon, cSemicolon | cEnd | cRParen | cDeclStart) & cSemicolon)) break;
        Scan();
    }
    return largest;
}

VariantPart* ParseVariant(TypeRecord* tagType, TypeRecord* record, VariantLabel** labels, Symbol* tagField,
                          std::int32_t offset, std::uint8_t visibility) {
    (void)visibility;  // branch fields are public whatever section the variant part is in
    auto* v = static_cast<VariantPart*>(NewAlloc(static_cast<std::int32_t>(sizeof(VariantPart))));
    v->endOffset = offset;

    std::int32_t count = 0;
    for (;;) {
        std::int32_t value = 0;
        if (LabelValue(tagType, &value)) {
            for (VariantLabel* l = *labels; l; l = l->next)
                if (l->value == value) {
                    Error(kMsgDuplicateTag);
                    break;
                }
            auto* label = static_cast<VariantLabel*>(NewAlloc(static_cast<std::int32_t>(sizeof(VariantLabel))));
            label->value = value;
            label->variant = v;
            label->tagField = tagField;
            label->next = *labels;
            *labels = label;
            ++count;
        }
        if (token.code != tComma) break;
        Scan();
    }
    if (token.code == tColon)
        Scan();
    else
        Expected(tColon);
    if (token.code == tLParen)
        Scan();
    else
        Expected(tLParen);

    Symbol* before = record->st.members;
    std::int32_t end = offset;
    FieldList(record, &end, nullptr, kVisPublic, kSymField, 0);
    std::int32_t fields = 0;
    for (Symbol* m = record->st.members; m && m != before; m = m->next) ++fields;
    // The labels just made are the newest count entries of the list.
    VariantLabel* l = *labels;
    for (std::int32_t i = 0; i < count && l; ++i, l = l->next) {
        l->membersBefore = before;
        l->fieldCount = fields;
    }
    v->endOffset = end;

    if (token.code == tCase) {
        Scan();
        v->endOffset = ParseTags(record, &v->nestedLabels, &v->nestedVariants, v->endOffset, kVisPublic);
    }
    if (token.code == tRParen)
        Scan();
    else
        Expected(tRParen);
    return v;
}
