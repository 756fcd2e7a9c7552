// Records in C++ form: the struct with its fields and, for a variant part, an anonymous union of
// one anonymous struct per arm, packed to the byte where a tag field follows a gap.

#include <cstdio>
#include <vector>

#include "declaration_status.h"
#include "diagnostics.h"
#include "hpp_attributes.h"
#include "hpp_class_members.h"
#include "hpp_hppgen_attribute.h"
#include "hpp_forward_declarations.h"
#include "hpp_signatures.h"
#include "hpp_state.h"
#include "hpp_text.h"
#include "hpp_type_declarations.h"
#include "hpp_type_names.h"
#include "cpp_names.h"
#include "members.h"
#include "symbol.h"
#include "type_records.h"
#include "variant_parts.h"

namespace hpp {

namespace {

// The packing the record's fields were laid out with.
std::int32_t PackOf(const TypeRecord* record) {
    std::uint8_t info = GetAlignInfo(record);
    if (!(info & 0x80) || (info & 0x20)) return 1;
    return 1 << (info & 0x0F);
}

std::int32_t PackInForce() { return gen.currentFieldPackSize > 0 ? gen.currentFieldPackSize : 8; }

// "#pragma pack(push,n)" when the record's packing differs from the one in force; the packing to
// go back to, 0 when nothing was pushed.
std::int32_t RecordPackPush(const TypeRecord* record) {
    std::int32_t pack = PackOf(record);
    std::int32_t saved = PackInForce();
    if (pack == saved) return 0;
    Format("#pragma pack(push,%d)", static_cast<int>(pack));
    NL();
    gen.currentFieldPackSize = pack;
    return saved;
}

void RecordPackPop(std::int32_t saved) {
    if (!saved) return;
    Format("#pragma pack(pop)");
    NL();
    gen.currentFieldPackSize = saved;
}

void printPack(std::int32_t pack) {
    Format("#pragma pack(%d)", static_cast<int>(pack));
    NL();
    gen.currentFieldPackSize = pack;
}

void printGap(std::int32_t bytes) {
    while (bytes > 0) {
        std::int32_t piece = bytes < 4 ? bytes : 4;
        Format("unsigned:%d;", static_cast<int>(8 * piece));
        NL();
        bytes -= piece;
    }
}

std::int32_t FieldEnd(const Symbol* field) {
    return static_cast<std::int32_t>(field->value) + (field->type ? field->type->size : 0);
}

bool IsGenericDefinition(const TypeRecord* type) {
    return type && type->form < kFormCount && possibleGenericType[type->form] && type->gen.typeParams;
}

void printField(Symbol* field) {
    PrintDecl("", field->type, INX_DEFINED, field);
    Format(";");
}

Symbol* FindLastField(TypeRecord* record, Symbol* stop) {
    Symbol* last = nullptr;
    for (Symbol* m = record->st.members; m && m != stop; m = m->next)
        if (m->kind == kSymField) last = m;
    return last;
}

std::int32_t FindLastFieldEndOffset(TypeRecord* record, Symbol* stop) {
    Symbol* last = FindLastField(record, stop);
    return last ? FieldEnd(last) : 0;
}

Symbol* FirstOfArm(TypeRecord* record, const VariantLabel* arm) {
    return arm->membersBefore ? arm->membersBefore->next : record->st.members;
}

// The arms in declaration order, one entry for the labels that share their fields.
std::vector<VariantLabel*> ArmsOf(VariantLabel* list) {
    std::vector<VariantLabel*> arms;
    for (VariantLabel* l = list; l; l = l->next)
        if (arms.empty() || arms.back()->membersBefore != l->membersBefore || arms.back()->variant != l->variant)
            arms.push_back(l);
    return {arms.rbegin(), arms.rend()};
}

void printVariantRecord(TypeRecord* record, VariantLabel* list, std::int32_t offset) {
    std::vector<VariantLabel*> arms = ArmsOf(list);
    if (arms.empty()) return;
    Symbol* tag = arms.front()->tagField;
    if (tag) {
        auto tagOffset = static_cast<std::int32_t>(tag->value);
        if (offset < tagOffset) {
            printPack(1);
            printGap(tagOffset - offset);
        }
        printField(tag);
        NL();
        offset = FieldEnd(tag);
    }
    Format("union");
    OpenScope();
    ++gen.doingUnion;
    bool firstArm = true;
    for (VariantLabel* arm : arms) {
        if (!firstArm) NL();
        firstArm = false;
        Format("struct ");
        OpenScope();
        std::int32_t running = offset;
        Symbol* field = FirstOfArm(record, arm);
        for (std::int32_t i = 0; i < arm->fieldCount && field; ++i, field = field->next) {
            if (field->kind != kSymField) continue;
            running = FieldEnd(field);
            if (field->type && (field->type->size != 0 || IsGenericDefinition(field->type))) {
                printField(field);
                if (i + 1 < arm->fieldCount) NL();
            }
        }
        if (arm->variant && arm->variant->nestedLabels) {
            NL();
            printVariantRecord(record, arm->variant->nestedLabels, running);
        }
        --out.level;
        NL();
        Format("};");
    }
    CloseScope();
    Format(";");
    --gen.doingUnion;
}

}  // namespace

void printRecord(const char* prefix, TypeRecord* type, Symbol* sym, std::uint32_t mode) {
    Symbol* own = type->typeSym;
    Symbol* nameSym = own;
    if (own && type->outerType)
        if (Symbol* member = FindMemberTypeSym(type)) nameSym = member;
    if (mode == INX_FWD_STRUCT || mode == INX_DEFINED) {
        PrintNamedType(prefix, type, " %s", sym);
        if (sym) {
            printAlignedAttr(sym);
            printDeprecatedAttr(sym, false);
        }
        return;
    }
    if (mode != INX_PENDING) InternalError("GH", kGhRecordMode);
    Symbol* savedClass = gen.thisClass;
    std::uint8_t savedScope = gen.thisDeclScope;
    Symbol* savedDecl = gen.thisDeclSym;
    gen.thisClass = nameSym;
    gen.thisDeclScope = 0;
    gen.thisDeclSym = nameSym;
    SetInx(type, INX_FWD_STRUCT);
    ForwardList(type->st.members);
    if (own && DefinedStat(own) == INX_DEFINED) {
        gen.supressSemi = 1;
        return;
    }
    std::int32_t savedPack = RecordPackPush(type);
    if (IsGenericDefinition(type)) {
        printParameterizedTypeComment();
        printTemplateWithGenericParams(type);
    }
    char align[256];
    GetAlignAsOfSym(align, nameSym);
    if (!align[0] && (GetAlignInfo(type) & 0x10))
        std::snprintf(align, sizeof align, " _ORECORD_ALIGNAS(%d)", 1 << (type->align & 0x0F));
    std::uint32_t hppFlags = 0;
    char friends[256];
    int hppText = HasHPPGENAttributeFlag(own, &hppFlags, friends, sizeof friends);
    Format("%sstruct %s%s %s", prefix,
           (hppFlags & kHppGenDeclspecRecord) ? "__declspec(ostrelrecord)" : "DECLSPEC_ORECORD", align,
           nameSym ? QualName(gen.thisUnit, nameSym) : "");
    if (nameSym) {
        printAlignedAttr(nameSym);
        printDeprecatedAttr(nameSym, false);
    }
    NL();
    Format("{");
    ++out.level;
    gen.thisDeclScope = 1;
    VariantLabel* arms = RecordLabels(type);
    Symbol* stop = nullptr;
    if (arms) {
        VariantLabel* first = arms;
        while (first->next) first = first->next;
        stop = first->tagField ? first->tagField : first->membersBefore ? first->membersBefore->next : type->st.members;
    }
    if (hppText == 2 && (hppFlags & kHppGenFriends)) {
        NL();
        printFriendDecls(friends);
    }
    printNestedTypeList(type);
    printDefaultPropertyOperator(type);
    printFieldList(type, type->st.members, stop);
    if (arms) {
        NL();
        printVariantRecord(type, arms, FindLastFieldEndOffset(type, stop));
    }
    CloseScope();
    gen.thisDeclScope = 2;
    if (sym)
        Format(" %s;", QualName(gen.thisUnit, sym));
    else
        Format(";");
    NL();
    gen.supressSemi = 1;
    RecordPackPop(savedPack);
    NL();
    gen.thisClass = savedClass;
    gen.thisDeclScope = savedScope;
    gen.thisDeclSym = savedDecl;
}

}  // namespace hpp
