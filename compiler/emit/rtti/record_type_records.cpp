// Records and objects in run-time type information.

#include "record_type_records.h"

#include <cstdint>
#include <vector>

#include "attribute_blocks.h"
#include "attributes.h"
#include "code_emitters.h"
#include "managed_types.h"
#include "routine_flags.h"
#include "routine_signatures.h"
#include "symbol.h"
#include "type_info_codes.h"
#include "type_info_output.h"
#include "type_records.h"

namespace {

// The fields extended information lists: the type's own, then each ancestor object's, each level
// under its own visibility mask.
std::vector<Symbol*> ListedRecordFields(const TypeRecord* type) {
    std::vector<Symbol*> fields;
    // A record ends after one pass, because only an object leads on to an ancestor.
    for (const TypeRecord* t = type; t; t = t->form == kFormObject ? t->st.ancestor : nullptr) {
        if (t->form != kFormRecord && t->form != kFormObject) break;
        for (Symbol* f : MembersInDeclarationOrder(t))
            if (f->kind == kSymField && IsRttiCandidate(t->st.rttiVisibility, f)) fields.push_back(f);
    }
    return fields;
}

// The kind takes the low two bits and the visibility starts at bit 2: a constructor of visibility
// class 2 gives 2 | 8 = 10. The constructor test comes first, so a constructor is kind 2 whatever
// its routine flags say; an operator is kind 3 only when it has no Self.
std::uint8_t RecordMethodFlags(const Symbol* method) {
    std::uint32_t routineFlags = method->type ? method->type->proc.routineFlags : 0;
    std::uint8_t kind;
    if (method->kind == kSymConstructor)
        kind = 2;
    else if (routineFlags & kProcFlagHasSelf)
        kind = 0;
    else if (routineFlags & kProcFlagOperator)
        kind = 3;
    else
        kind = 1;
    return static_cast<std::uint8_t>(kind | SymVisToVisClass(method->memberFlags) << 2);
}

void GenRecordMethods(const TypeRecord* type) {
    std::vector<Symbol*> methods;
    for (Symbol* m : MembersInDeclarationOrder(type))
        if ((m->kind == kSymMethod || m->kind == kSymConstructor) && m->type && m->type->form == kFormProcedure &&
            IsRttiCandidate(type->st.rttiVisibility, m))
            methods.push_back(m);
    GenWord(static_cast<std::uint16_t>(methods.size()));
    for (Symbol* m : methods) {
        GenByte(RecordMethodFlags(m));
        GenRttiCodeAddress(m);
        GenShortString(m->name);
        bool skipSelf = (m->type->proc.routineFlags & kProcFlagHasSelf) != 0;
        std::int32_t signature = CalcProcSigSize(m->type, skipSelf);
        // A size of 0 means that the routine has no signature. The byte 0xFF then stands where a
        // signature would begin with its 0 byte, so the two can be told apart.
        if (signature)
            GenProcSig(m->type, skipSelf, signature);
        else
            GenByte(0xFF);
        GenSymAttr(m);
    }
}

}  // namespace

std::vector<ManagedFieldEntry> CollectManagedFields(TypeRecord* type) {
    std::vector<ManagedFieldEntry> fields;
    TypeRecord* ancestor = type->form == kFormObject ? type->st.ancestor : nullptr;
    // The ancestor is one entry at offset 0 that stands for all its managed fields, so these are
    // not listed one by one. For forms other than objects no ancestor entry is made.
    if (ancestor && MustDestroy(ancestor)) fields.push_back({ancestor, 0});
    std::vector<ManagedFieldEntry> weak;
    for (Symbol* f : MembersInDeclarationOrder(type)) {
        if (f->kind != kSymField || !f->type || !MustDestroy(f->type)) continue;
        if (!f->name[0] && GetAttr(f, kAttrFieldSelectors)) continue;
        if (TestSymFlagsEx(f, kSymExUnsafe)) continue;
        // Taken as a signed 32-bit number, so a stored 0xFFFFFFF8 becomes -8.
        auto offset = static_cast<std::int64_t>(static_cast<std::int32_t>(f->value));
        (TestSymFlagsEx(f, kSymExWeak) ? weak : fields).push_back({f->type, offset});
    }
    // The separator is present only when there are weak fields. Managed fields A, W (weak) and B,
    // in that order, give A, B, separator, W.
    if (!weak.empty()) {
        fields.push_back({nullptr, 0});
        fields.insert(fields.end(), weak.begin(), weak.end());
    }
    return fields;
}

void GenRecordData(TypeRecord* type, const Symbol* typeSym) {
    GenLong(static_cast<std::uint32_t>(type->size));
    std::vector<ManagedFieldEntry> managed = CollectManagedFields(type);
    // The count takes in the ancestor entry and the separator, so the four entries of A, B,
    // separator, W are counted as 4.
    GenLong(static_cast<std::uint32_t>(managed.size()));
    for (const ManagedFieldEntry& f : managed) {
        if (f.type)
            GenTypeRef(f.type);
        else
            GenNilPointer();
        GenIntPtr(f.offset);
    }
    GenByte(0);
    std::vector<Symbol*> fields = ListedRecordFields(type);
    GenLong(static_cast<std::uint32_t>(fields.size()));
    // An ancestor's fields are written with their own offsets unchanged, which fits because an
    // ancestor object lies at offset 0.
    for (Symbol* f : fields) {
        GenTypeRef(f->type);
        GenIntPtr(static_cast<std::int32_t>(f->value));
        GenByte(SymVisToVisClass(f->memberFlags));
        GenShortString(f->name);
        GenSymAttr(f);
    }
    GenSymAttr(typeSym);
    // An object's data ends with the attributes; not even an empty method count is written for it.
    if (type->form == kFormRecord) GenRecordMethods(type);
}
