// The records of the global types subsection, written slot by slot from the table the types were
// numbered into: each type's writer fills its entry slot and the parts reserved after it.

#include <cstdint>
#include <limits>
#include <vector>

#include "debug_info_errors.h"
#include "debug_names.h"
#include "debug_record_buffer.h"
#include "debug_record_bytes.h"
#include "debug_type_slots.h"
#include "debug_type_table.h"
#include "diagnostics.h"
#include "managed_types.h"
#include "property_descriptor.h"
#include "routine_flags.h"
#include "symbol.h"
#include "type_records.h"

namespace {

class DbgTypeWriter {
public:
    explicit DbgTypeWriter(std::uint32_t recordsStart, std::vector<std::uint8_t>* sink = nullptr)
        : at_(recordsStart), sink_(sink) {}

    // Index of the slot the next record fills.
    std::uint32_t NextIndex() const { return kDbgTypeTableBase + slot_; }
    std::uint32_t Slot() const { return slot_; }

    // Records written into an image are padded; those collected for an object file are not.
    void Put(DebugBytes& record) {
        if (!sink_) record.PadTo4();
        debugTypes.slots[slot_].offset = at_;
        if (sink_)
            sink_->insert(sink_->end(), record.Data().begin(), record.Data().end());
        else
            out_.Append(record.Data().data(), record.Size());
        at_ += record.Size();
        ++slot_;
        if (!sink_) out_.FlushFull();
    }
    void Finish() {
        if (!sink_) out_.Flush();
    }

private:
    DebugRecordBuffer out_;
    std::uint32_t at_;
    std::vector<std::uint8_t>* sink_;
    std::uint32_t slot_ = 0;
};

// The signed or unsigned integer primitive of a size (0 for other sizes).
std::uint32_t DbgIntegerOfSize(std::int32_t size, bool isSigned) {
    switch (size) {
        case 1: return isSigned ? kDbgTypeInt8 : kDbgTypeUInt8;
        case 2: return isSigned ? kDbgTypeInt16 : kDbgTypeUInt16;
        case 4: return isSigned ? kDbgTypeInt32 : kDbgTypeUInt32;
        default: return 0;
    }
}

std::uint32_t DbgNameOfType(const TypeRecord* t) { return GenSymName(t->typeSym); }

void DbgReference(DbgTypeWriter& w, std::uint16_t attribute, std::uint32_t target) {
    DebugBytes r;
    std::uint32_t at = r.Begin(kDbgLeafPointer);
    r.U16(attribute);
    r.Gap();
    r.U32(target);
    r.U16(0);
    r.End(at);
    w.Put(r);
}

void DbgEmptyArgList(DbgTypeWriter& w) {
    DebugBytes r;
    std::uint32_t at = r.Begin(kDbgLeafArgList);
    r.U16(0);
    r.Gap();
    r.End(at);
    w.Put(r);
}

void DbgShape(DbgTypeWriter& w, std::int32_t entries) {
    if (entries < 0) entries = 0;
    DebugBytes r;
    std::uint32_t at = r.Begin(kDbgLeafShape);
    r.U16(static_cast<std::uint16_t>(entries));
    for (std::int32_t i = 0; i < (entries + 7) / 8; ++i) r.U32(0x55555555);
    r.End(at);
    w.Put(r);
}

void DbgSubrange(DbgTypeWriter& w, TypeRecord* t) {
    // A root range, and an integer range of a standard integer type, is based on the primitive of
    // its own size, so that the base a debugger reads has the size of the values.
    bool root = !t->ord.baseType || t->ord.baseType == t;
    std::uint32_t base = root ? 0 : TypeIndexOf(t->ord.baseType);
    if (root || (t->form == kFormInteger && base < kDbgTypeTableBase)) {
        base = DbgIntegerOfSize(t->size, t->ord.low < 0);
        if (!base) InternalError(kDbgTag, kDbgSubrangeRootSize);
    }
    DebugBytes r;
    std::uint32_t at = r.Begin(kDbgLeafSubrange);
    r.U32(base);
    r.U32(DbgNameOfType(t));
    r.Numeric(t->ord.low);
    r.Numeric(t->ord.high);
    r.Numeric(t->size);
    r.End(at);
    w.Put(r);
}

void DbgEnumeration(DbgTypeWriter& w, TypeRecord* t) {
    std::vector<const Symbol*> values;
    for (const Symbol* c = t->ord.firstLiteral; c && c->kind == kSymConst && c->type == t; c = c->next)
        values.push_back(c);
    DebugBytes r;
    std::uint32_t at = r.Begin(kDbgLeafEnum);
    r.U16(static_cast<std::uint16_t>(values.size()));
    r.Gap();
    r.U32(DbgIntegerOfSize(t->size, t->ord.low < 0));
    r.U32(w.NextIndex() + 1);
    r.U32(0);
    r.U32(DbgNameOfType(t));
    r.End(at);
    w.Put(r);
    DebugBytes list;
    at = list.Begin(kDbgLeafFieldList);
    for (const Symbol* c : values) {
        list.U16(kDbgSubEnumerator);
        list.U16(0);
        list.U32(GenName(c->name));
        list.U32(0);
        list.PaddedNumeric(static_cast<std::int64_t>(c->value));
    }
    list.End(at);
    w.Put(list);
}

std::uint32_t DbgResultIndex(TypeRecord* result) { return result ? TypeIndexOf(result) : kDbgTypeVoid; }

void DbgArgList(DbgTypeWriter& w, const std::vector<Symbol*>& args) {
    DebugBytes r;
    std::uint32_t at = r.Begin(kDbgLeafArgList);
    r.U16(static_cast<std::uint16_t>(args.size()));
    r.Gap();
    for (Symbol* p : args) {
        std::uint32_t index = TypeIndexOf(p->type);
        if (p->kind == kSymVarParam) {
            if (index >= kDbgTypeTableBase && p->type && !p->type->typeSym && p->type->size >= 0)
                InternalError(kDbgTag, kDbgVarParamUnnamed);
            index = VarTypeOfType(index);
        }
        r.U32(index);
    }
    r.End(at);
    w.Put(r);
}

void DbgProcedure(DbgTypeWriter& w, TypeRecord* t) {
    std::uint32_t flags = t->proc.routineFlags;
    bool parameterless = (flags & kProcFlagNoParamList) != 0;
    std::vector<Symbol*> args = parameterless ? std::vector<Symbol*>() : DebugArguments(t);
    std::uint32_t argList = parameterless ? kDbgEmptyArgListType : w.NextIndex() + 1;
    DebugBytes r;
    std::uint32_t at;
    if (flags & (kProcFlagClassMethod | kProcFlagMethod)) {
        TypeRecord* owner = DebugMethodOwner(t);
        std::uint32_t classType = owner ? TypeIndexOf(owner) : 0;
        if (owner && classType && (owner->form == kFormClass || owner->form == kFormInterface)) ++classType;
        std::uint32_t selfType = 0;
        if ((flags & kProcFlagHasSelf) && t->proc.params) {
            selfType = classType;
            if (owner && owner->form == kFormRecord) selfType = VarTypeOfType(TypeIndexOf(t->proc.params->type));
        }
        at = r.Begin(kDbgLeafMethodType);
        r.U32(DbgResultIndex(t->proc.resultType));
        r.U32(classType);
        r.U32(selfType);
        r.U8(CallingConventionOf(t->proc.callConv));
        r.U8(0);
        r.U16(static_cast<std::uint16_t>(args.size()));
        r.U32(argList);
        r.U32(0);
    } else {
        at = r.Begin((flags & kProcFlagOfObject) ? kDbgLeafClosure : kDbgLeafProcedure);
        r.U32(DbgResultIndex(t->proc.resultType));
        r.U8(CallingConventionOf(t->proc.callConv));
        r.U8(0);
        r.U16(static_cast<std::uint16_t>(args.size()));
        r.U32(argList);
    }
    r.End(at);
    w.Put(r);
    if (!parameterless) DbgArgList(w, args);
}

void DbgArrayLike(DbgTypeWriter& w, TypeRecord* t) {
    DebugBytes r;
    std::uint32_t at = r.Begin(t->form == kFormShortString ? kDbgLeafShortString : kDbgLeafArray);
    r.U32(TypeIndexOf(t->arr.indexType));
    r.U32(TypeIndexOf(t->arr.elementType));
    r.U32(DbgNameOfType(t));
    if (t->size < 0) {
        r.Numeric(-1);
        r.Numeric(-1);
    } else {
        std::int32_t elementSize = t->arr.elementType ? t->arr.elementType->size : 0;
        r.Numeric(t->size);
        r.Numeric(elementSize > 0 ? t->size / elementSize : 0);
    }
    r.End(at);
    w.Put(r);
}

void DbgNameOnly(DbgTypeWriter& w, TypeRecord* t, std::uint16_t kind) {
    DebugBytes r;
    std::uint32_t at = r.Begin(kind);
    r.U32(DbgNameOfType(t));
    r.End(at);
    w.Put(r);
}

bool DbgHasVmt(const TypeRecord* t) {
    if (t->form == kFormClass) return t->st.cls.vmtSym != nullptr;
    return t->form == kFormObject && t->st.cls.vmtOffset >= 0 && t->st.cls.vmtSym;
}

std::uint32_t DbgAccessorValue(Symbol* accessor, std::uint16_t* flags, std::uint16_t bit) {
    if (!accessor) return 0;
    if (accessor->kind == kSymField) {
        *flags = static_cast<std::uint16_t>(*flags & ~bit);
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(accessor->value));
    }
    return GenName(accessor->name);
}

void DbgStructured(DbgTypeWriter& w, TypeRecord* t) {
    bool classLike = t->form == kFormClass || t->form == kFormInterface;
    if (classLike) DbgReference(w, kDbgReferenceAttr, w.NextIndex() + 1);
    std::uint32_t classIndex = w.NextIndex();
    bool shape = t->form == kFormInterface && t->st.virtualCount > 0;
    std::uint32_t fieldList = classIndex + 1 + (shape ? 1 : 0);
    std::vector<Symbol*> members = DebugTypeMembers(t);

    // The indices of the method lists and property records that follow the field list.
    std::vector<std::uint32_t> partOf(members.size(), 0);
    std::uint32_t next = fieldList + 1;
    for (std::size_t i = 0; i < members.size(); ++i)
        if (DebugIsMethodMember(members[i])) partOf[i] = next++;
    for (std::size_t i = 0; i < members.size(); ++i)
        if (members[i]->kind == kSymProperty) {
            partOf[i] = next++;
            if (DebugIsArrayProperty(members[i])) ++next;
        }

    std::uint16_t properties = 0;
    DebugBytes list;
    std::uint32_t listAt = list.Begin(kDbgLeafFieldList);
    if (shape) {
        list.U16(kDbgSubVfPointer);
        list.Gap();
        list.U32(classIndex + 1);
        list.Numeric(0);
    } else if (t->form != kFormInterface && DbgHasVmt(t)) {
        list.U16(kDbgSubVfPointer);
        list.Gap();
        list.U32(TypeIndexOf(t->st.cls.vmtSym->type));
        list.Numeric(t->st.cls.vmtOffset);
    }
    if (TypeRecord* ancestor = t->st.ancestor) {
        std::uint32_t index = TypeIndexOf(ancestor);
        TypeRecord* a = ancestor->typeSym && ancestor->typeSym->type ? ancestor->typeSym->type : ancestor;
        if (a->form == kFormClass || a->form == kFormInterface) ++index;
        list.U16(kDbgSubBaseClass);
        list.Gap();
        list.U32(index);
        list.U16(3);
        list.U16(0);
        list.U16(kDebugNumericPad);
    }
    std::uint16_t count = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
        Symbol* m = members[i];
        ++count;
        if (m->kind == kSymField || m->kind == kSymClassVar) {
            list.U16(m->kind == kSymField ? kDbgSubMember : kDbgSubClassVar);
            list.Gap();
            list.U32(TypeIndexOf(m->type));
            list.U16(DebugMemberAttribute(m));
            list.Gap();
            list.U32(GenName(m->name));
            list.U32(0);
            if (m->kind == kSymField) list.PaddedNumeric(static_cast<std::int32_t>(m->value));
        } else if (DebugIsMethodMember(m)) {
            if (m->kind == kSymConstructor) properties |= 0x0002;
            if (m->kind == kSymDestructor) properties |= 0x0100;
            list.U16(kDbgSubMethod);
            list.U16(1);
            list.U32(partOf[i]);
            list.U32(GenName(m->name));
        } else {
            list.U16(kDbgSubMember);
            list.Gap();
            list.U32(partOf[i]);
            list.U16(DebugMemberAttribute(m));
            list.Gap();
            list.U32(GenName(m->name));
            list.U32(0);
            list.PaddedNumeric(0);
        }
    }
    list.End(listAt);

    DebugBytes record;
    std::uint32_t at = record.Begin(t->form == kFormRecord ? kDbgLeafRecord : kDbgLeafClass);
    record.U16(count);
    record.Gap();
    record.U32(fieldList);
    record.U16(properties);
    record.Gap();
    record.U32(0);
    record.U32(0);
    record.U32(0);
    record.U32(DbgNameOfType(t));
    bool instance = t->form == kFormClass || t->form == kFormObject;
    record.Numeric(instance ? static_cast<std::int64_t>(t->st.cls.instanceSize) : t->size);
    record.End(at);
    w.Put(record);
    if (shape) DbgShape(w, t->st.virtualCount);
    w.Put(list);

    for (Symbol* m : members) {
        if (!DebugIsMethodMember(m)) continue;
        std::uint16_t attribute = DebugMemberAttribute(m);
        if (m->kind == kSymConstructor) attribute |= 0x0400;
        if (m->kind == kSymDestructor) attribute |= 0x0800;
        bool isVirtual = DebugMethodIsVirtual(m);
        if (isVirtual) attribute |= 0x0010;
        DebugBytes r;
        std::uint32_t rat = r.Begin(kDbgLeafMethodList);
        r.U16(attribute);
        r.Gap();
        r.U32(TypeIndexOf(m->type));
        r.U32(0);
        if (isVirtual) r.U32(static_cast<std::uint32_t>(m->slot) * 4);
        r.End(rat);
        w.Put(r);
    }
    for (Symbol* m : members) {
        if (m->kind != kSymProperty) continue;
        Symbol* accessors[kPropAccessorPlaces] = {};
        TypeRecord* type = ConsolidateProperty(t, m, accessors);
        bool isArray = DebugIsArrayProperty(m);
        TypeRecord* shown = type && type->form == kFormProcedure && type->size == 0 ? type->proc.resultType : type;
        std::uint16_t flags = 6;
        if (t->st.defaultProp == m) flags |= 1;
        std::uint32_t read = DbgAccessorValue(accessors[kPropRead], &flags, 2);
        std::uint32_t write = DbgAccessorValue(accessors[kPropWrite], &flags, 4);
        const PropDesc* desc = PropDescOf(m);
        std::int32_t index = desc ? desc->index : std::numeric_limits<std::int32_t>::min();
        if (index == std::numeric_limits<std::int32_t>::min()) index = 0;
        DebugBytes r;
        std::uint32_t rat = r.Begin(kDbgLeafProperty);
        r.U32(shown ? TypeIndexOf(shown) : kDbgTypeNone);
        r.U16(flags);
        r.Gap();
        r.U32(isArray ? w.NextIndex() + 1 : 0);
        r.U32(static_cast<std::uint32_t>(index));
        r.U32(read);
        r.U32(write);
        r.End(rat);
        w.Put(r);
        if (isArray) DbgArgList(w, DebugArguments(m->type));
    }
}

void DbgWriteEntry(DbgTypeWriter& w, TypeRecord* t) {
    switch (t->form) {
        case kFormBoolean:
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormInteger: DbgSubrange(w, t); break;
        case kFormEnum:
            if (!t->ord.baseType || t->ord.baseType == t)
                DbgEnumeration(w, t);
            else
                DbgSubrange(w, t);
            break;
        case kFormPointer:
            DbgReference(w, kDbgPointerAttr, t->ptr.baseType ? TypeIndexOf(t->ptr.baseType) : kDbgTypeVoid);
            break;
        case kFormDynArray:
            DbgReference(w, kDbgPointerAttr, t->dyn.arrayType ? TypeIndexOf(t->dyn.arrayType) : kDbgTypeVoid);
            break;
        case kFormClassRef: {
            DebugBytes r;
            std::uint32_t at = r.Begin(kDbgLeafClassRef);
            r.U32(TypeIndexOf(t->ref.classType));
            r.U32(w.NextIndex() + 1);
            r.End(at);
            w.Put(r);
            DbgShape(w, t->ref.classType ? t->ref.classType->st.virtualCount : 0);
            break;
        }
        case kFormProcedure: DbgProcedure(w, t); break;
        case kFormSet: {
            DebugBytes r;
            std::uint32_t at = r.Begin(kDbgLeafSet);
            r.U32(t->set.elementType ? TypeIndexOf(t->set.elementType) : kDbgTypeNone);
            r.U32(DbgNameOfType(t));
            r.U16(static_cast<std::uint16_t>(t->set.firstByte));
            r.U16(static_cast<std::uint16_t>(t->size));
            r.End(at);
            w.Put(r);
            break;
        }
        case kFormShortString:
        case kFormArray: DbgArrayLike(w, t); break;
        case kFormAnsiString: DbgNameOnly(w, t, kDbgLeafAnsiString); break;
        case kFormWideString: DbgNameOnly(w, t, kDbgLeafWideString); break;
        case kFormUnicodeString: DbgNameOnly(w, t, kDbgLeafUnicodeString); break;
        case kFormVariant: DbgNameOnly(w, t, kDbgLeafVariant); break;
        case kFormClass:
        case kFormInterface:
        case kFormRecord:
        case kFormObject: DbgStructured(w, t); break;
        default: InternalError(kDbgTag, kDbgFormInTable);
    }
}

void DbgWriteSlots(DbgTypeWriter& w) {
    while (w.Slot() < debugTypes.slots.size()) {
        std::uint32_t s = w.Slot();
        const DebugTypeSlot& slot = debugTypes.slots[s];
        switch (slot.role) {
            case kSlotFixed:
                if (slot.type) InternalError(kDbgTag, kDbgFixedSlotTaken);
                if (s == 0)
                    DbgEmptyArgList(w);
                else
                    DbgReference(w, kDbgReferenceAttr, kDbgBuiltinTypes[s - 1]);
                break;
            case kSlotReserved: DbgReference(w, kDbgReferenceAttr, w.NextIndex() + 1); break;
            case kSlotEntry: DbgWriteEntry(w, slot.type); break;
            case kSlotPart: InternalError(kDbgTag, kDbgFormInTable);
        }
    }
    w.Finish();
}

}  // namespace

std::uint32_t (*debugExternalTypeIndex)(TypeRecord* type) = nullptr;

std::vector<std::uint8_t> TypeRecordBytes() {
    if (debugTypes.slots.empty()) InitTypeTab();
    std::vector<std::uint8_t> bytes;
    DbgTypeWriter w(0, &bytes);
    DbgWriteSlots(w);
    return bytes;
}

std::uint32_t WriteTypes() {
    if (debugTypes.slots.empty()) InitTypeTab();
    auto count = static_cast<std::uint32_t>(debugTypes.slots.size());
    std::uint32_t start = CurFilePos();
    std::uint8_t head[8] = {1,
                            0,
                            0,
                            0,
                            static_cast<std::uint8_t>(count),
                            static_cast<std::uint8_t>(count >> 8),
                            static_cast<std::uint8_t>(count >> 16),
                            static_cast<std::uint8_t>(count >> 24)};
    WriteCode(head, 8);
    std::uint32_t table = 8 + count * kDebugTypeOffsetBytes;
    ZeroFill(count * kDebugTypeOffsetBytes);
    DbgTypeWriter w(table);
    DbgWriteSlots(w);
    std::uint32_t end = CurFilePos();
    std::vector<std::uint8_t> offsets(count * kDebugTypeOffsetBytes, 0);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t v = debugTypes.slots[i].offset;
        for (int b = 0; b < 4; ++b)
            offsets[i * kDebugTypeOffsetBytes + static_cast<std::uint32_t>(b)] =
                static_cast<std::uint8_t>(v >> (8 * b));
    }
    SeekTo(start + 8);
    if (!offsets.empty()) WriteCode(offsets.data(), static_cast<std::uint32_t>(offsets.size()));
    SeekTo(end);
    return end - start;
}
