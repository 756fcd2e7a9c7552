#include "debug_type_table.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "debug_info_errors.h"
#include "debug_type_slots.h"
#include "diagnostics.h"
#include "generic_instances.h"
#include "managed_types.h"
#include "routine_flags.h"
#include "symbol.h"
#include "type_records.h"

DebugTypeTable debugTypes;

const std::uint32_t kDbgBuiltinTypes[kDbgFixedSlots - 1] = {
    kDbgTypeVoid,   kDbgTypeAnsiChar, kDbgTypeWideChar, kDbgTypeInt8,  kDbgTypeUInt8,  kDbgTypeInt16,
    kDbgTypeUInt16, kDbgTypeInt32,    kDbgTypeUInt32,   kDbgTypeInt64, kDbgTypeUInt64, kDbgTypeReal32,
    kDbgTypeReal48, kDbgTypeReal64,   kDbgTypeReal80,   kDbgTypeBool8, kDbgTypeBool16, kDbgTypeBool32,
};

namespace {

std::uint32_t DbgPush(TypeRecord* type, DebugSlotRole role) {
    DebugTypeTable& t = debugTypes;
    if (t.slots.size() == t.capacity) {
        t.capacity *= 2;
        t.slots.reserve(t.capacity);
    }
    t.slots.push_back({type, role, 0});
    return kDbgTypeTableBase + static_cast<std::uint32_t>(t.slots.size() - 1);
}

void DbgReserve() { DbgPush(nullptr, kSlotReserved); }
void DbgPart(TypeRecord* owner) { DbgPush(owner, kSlotPart); }

// The type's first slot; a named type gets the empty slot in front of it first, so that the
// reference to it (a var parameter's type) is always the index before its own. A routine's own
// type is no named type, though a routine read from its unit file names its type by itself.
std::uint32_t DbgEntry(TypeRecord* type, bool reserveInFront = false) {
    const bool named = type->typeSym && (type->form != kFormProcedure || type->typeSym->kind == kSymType);
    if (named || reserveInFront) DbgReserve();
    std::uint32_t index = DbgPush(type, kSlotEntry);
    type->debugIndex = index;
    return index;
}

bool DbgIsRange(const TypeRecord* t, std::int64_t low, std::int64_t high) {
    return t->ord.low == low && t->ord.high == high;
}

// The primitive of a standard integer range, or 0.
std::uint32_t DbgStandardIntegerRange(const TypeRecord* t) {
    struct Range {
        std::int64_t low;
        std::int64_t high;
        std::uint32_t index;
    };
    static const Range ranges[] = {
        {-128, 127, kDbgTypeInt8},
        {0, 255, kDbgTypeUInt8},
        {0, 127, kDbgTypeInt8},
        {-32768, 32767, kDbgTypeInt16},
        {0, 65535, kDbgTypeUInt16},
        {0, 32767, kDbgTypeInt16},
        {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), kDbgTypeInt32},
        {0, 0xFFFFFFFFLL, kDbgTypeUInt32},
        {0, std::numeric_limits<std::int32_t>::max(), kDbgTypeInt32},
        {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), kDbgTypeInt64},
        {0, -1, kDbgTypeUInt64},
        {0, std::numeric_limits<std::int64_t>::max(), kDbgTypeInt64},
    };
    for (const Range& r : ranges)
        if (DbgIsRange(t, r.low, r.high)) return r.index;
    return 0;
}

// Whether the type has a fixed index of its own, and which.
bool DbgPrimitiveIndex(const TypeRecord* t, std::uint32_t* out) {
    switch (t->form) {
        case kFormUntyped: *out = kDbgTypeVoid; return true;
        case kFormBoolean:
            if (DbgIsRange(t, 0, 1) && (t->size == 1 || t->size == 2 || t->size == 4)) {
                *out = t->size == 1 ? kDbgTypeBool8 : t->size == 2 ? kDbgTypeBool16 : kDbgTypeBool32;
                return true;
            }
            return false;
        case kFormAnsiChar: *out = kDbgTypeAnsiChar; return DbgIsRange(t, 0, 255);
        case kFormWideChar: *out = kDbgTypeWideChar; return DbgIsRange(t, 0, 65535);
        case kFormInteger: *out = DbgStandardIntegerRange(t); return *out != 0;
        case kFormInt64: *out = t->ord.low != 0 ? kDbgTypeInt64 : kDbgTypeUInt64; return true;
        case kFormReal:
            switch (t->real.subtype) {
                case kReal48: *out = kDbgTypeReal48; break;
                case kRealSingle: *out = kDbgTypeReal32; break;
                case kRealDouble: *out = kDbgTypeReal64; break;
                case kRealExtended: *out = kDbgTypeReal80; break;
                case kRealComp: *out = t->real.scale == 1 ? kDbgTypeCurrency : kDbgTypeInt64; break;
                case kRealCurrency: *out = kDbgTypeCurrency; break;
                default: *out = kDbgTypeInt64; break;
            }
            return true;
        case kFormFile:
        case kFormText: *out = kDbgTypeNone; return true;
        default:
            if (t->form > kFormText) {
                *out = kDbgTypeNone;
                return true;
            }
            return false;
    }
}

// Step 1 of every lookup: a named type stands for its symbol's type, an instantiated type for its
// instance (null when it has none).
TypeRecord* DbgResolve(TypeRecord* t) {
    if (t->typeSym && t->typeSym->kind == kSymType && t->typeSym->type) t = t->typeSym->type;
    if (t->form == kFormInstantiated) return t->inst.resolved;
    return t;
}

// In the object form a type of another unit is named by its external index, except the standard
// ordinal types, which keep their primitives.
bool DbgExternal(TypeRecord* t, std::uint32_t* out) {
    if (!debugExternalTypeIndex) return false;
    std::uint32_t primitive = 0;
    bool standardOrdinal =
        (t->form == kFormBoolean || t->form == kFormAnsiChar || t->form == kFormWideChar || t->form == kFormInteger) &&
        DbgPrimitiveIndex(t, &primitive);
    if (standardOrdinal) return false;
    *out = debugExternalTypeIndex(t);
    return *out != 0;
}

bool DbgHoldsIndex(const TypeRecord* t) {
    std::uint32_t i = t->debugIndex;
    return i >= kDbgTypeTableBase && i - kDbgTypeTableBase < debugTypes.slots.size() &&
           debugTypes.slots[i - kDbgTypeTableBase].type == t &&
           debugTypes.slots[i - kDbgTypeTableBase].role == kSlotEntry;
}

// A plain parameterless procedure: one record stands for every such type of the block.
bool DbgIsPlainProcedure(const TypeRecord* t) {
    bool noResult = !t->proc.resultType || t->proc.resultType->form == kFormUntyped;
    return t->proc.routineFlags == kProcFlagNoParamList && noResult && t->proc.callConv == kCallRegister;
}

void DbgGenIfAny(TypeRecord* t) {
    if (t) GenType(t);
}

std::uint32_t DbgGenOrdinal(TypeRecord* t) {
    std::uint32_t index = DbgEntry(t);
    if (t->ord.baseType && t->ord.baseType != t) GenType(t->ord.baseType);
    return index;
}

std::uint32_t DbgGenProcedure(TypeRecord* t) {
    std::uint32_t flags = t->proc.routineFlags;
    bool parameterless = (flags & kProcFlagNoParamList) != 0;
    std::uint32_t index;
    if (DbgIsPlainProcedure(t)) {
        if (!debugTypes.procTypeIndex) debugTypes.procTypeIndex = DbgEntry(t);
        index = debugTypes.procTypeIndex;
    } else {
        index = DbgEntry(t);
        if (!parameterless) DbgPart(t);
        DbgGenIfAny(t->proc.resultType);
    }
    for (Symbol* p = t->proc.params; p; p = p->next)
        if ((p->kind == kSymValParam || p->kind == kSymVarParam) && p->type) GenType(p->type);
    DbgGenIfAny(DebugMethodOwner(t));
    return index;
}

std::uint32_t DbgGenStructured(TypeRecord* t) {
    std::uint32_t index = DbgEntry(t);
    bool classLike = t->form == kFormClass || t->form == kFormInterface;
    if (classLike) DbgPart(t);
    if (t->form == kFormInterface && t->st.virtualCount > 0) DbgPart(t);
    DbgPart(t);  // the field list
    std::vector<Symbol*> members = DebugTypeMembers(t);
    for (Symbol* m : members) {
        if (DebugIsMethodMember(m)) DbgPart(t);
        if (m->kind == kSymProperty) {
            DbgPart(t);
            if (DebugIsArrayProperty(m)) DbgPart(t);
        }
    }
    for (Symbol* m : members) {
        if (m->kind == kSymProperty)
            DbgGenIfAny(ConsolidateProperty(t, m, nullptr));
        else
            DbgGenIfAny(m->type);
    }
    DbgGenIfAny(t->st.ancestor);
    bool hasVmt = t->form == kFormClass ? t->st.cls.vmtSym != nullptr
                                        : t->form == kFormObject && t->st.cls.vmtOffset >= 0 && t->st.cls.vmtSym;
    if (hasVmt) DbgGenIfAny(t->st.cls.vmtSym->type);
    return index;
}

}  // namespace

bool DebugIsOpenGeneric(const TypeRecord* t) {
    if (!t) return false;
    if (t->form == kFormTypeParam) return true;
    if (t->form == kFormInstantiated) return IsOpenInstantiatedType(t) != 0;
    return t->form < kFormCount && possibleGenericType[t->form] && t->gen.typeParams;
}

bool DebugIsMethodMember(const Symbol* m) {
    return m->kind == kSymMethod || m->kind == kSymConstructor || m->kind == kSymDestructor;
}

bool DebugIsArrayProperty(const Symbol* property) {
    return property->type && property->type->form == kFormProcedure && property->type->size == 0;
}

std::vector<Symbol*> DebugTypeMembers(const TypeRecord* type) {
    std::vector<Symbol*> members;
    for (Symbol* m = type->st.members; m; m = m->next) {
        bool kept =
            m->kind == kSymField || m->kind == kSymClassVar || DebugIsMethodMember(m) || m->kind == kSymProperty;
        if (kept && !DebugIsOpenGeneric(m->type)) members.push_back(m);
    }
    std::stable_sort(members.begin(), members.end(),
                     [](const Symbol* a, const Symbol* b) { return a->memberNo < b->memberNo; });
    return members;
}

std::vector<Symbol*> DebugArguments(const TypeRecord* routineType) {
    std::vector<Symbol*> args;
    Symbol* p = routineType->proc.params;
    if (p && (routineType->proc.routineFlags & kProcFlagHasSelf)) p = p->next;
    for (; p; p = p->next)
        if (p->kind == kSymValParam || p->kind == kSymVarParam) args.push_back(p);
    return args;
}

TypeRecord* DebugMethodOwner(const TypeRecord* t) {
    if (!(t->proc.routineFlags & (kProcFlagClassMethod | kProcFlagMethod))) return nullptr;
    if (t->outerType) return t->outerType;
    Symbol* self = t->proc.params;
    if (!self || !(t->proc.routineFlags & kProcFlagHasSelf) || !self->type) return nullptr;
    TypeRecord* owner = self->type;
    if (owner->form == kFormClassRef && owner->ref.classType) owner = owner->ref.classType;
    return owner;
}

void InitTypeTab() {
    debugTypes.slots.clear();
    debugTypes.slots.shrink_to_fit();
    debugTypes.capacity = kDbgTypeTableStart;
    debugTypes.slots.reserve(debugTypes.capacity);
    debugTypes.procTypeIndex = 0;
    for (std::uint32_t i = 0; i < kDbgFixedSlots; ++i) DbgPush(nullptr, kSlotFixed);
}

void ShutdownTypeTab() {
    debugTypes.slots.clear();
    debugTypes.slots.shrink_to_fit();
    debugTypes.capacity = 0;
    debugTypes.procTypeIndex = 0;
}

std::uint32_t GenType(TypeRecord* type) {
    if (!type) InternalError(kDbgTag, kDbgNullType);
    if (debugTypes.slots.empty()) InitTypeTab();
    TypeRecord* original = type;
    type = DbgResolve(type);
    if (!type) {
        original->debugIndex = 0;
        return kDbgTypeNone;
    }
    std::uint32_t index = 0;
    if (DebugIsOpenGeneric(type)) {
        index = kDbgTypeNone;
    } else if (DbgHoldsIndex(type)) {
        index = type->debugIndex;
    } else if (DbgExternal(type, &index)) {
    } else if (DbgPrimitiveIndex(type, &index)) {
    } else {
        switch (type->form) {
            case kFormBoolean:
            case kFormAnsiChar:
            case kFormWideChar:
            case kFormInteger: index = DbgGenOrdinal(type); break;
            case kFormEnum:
                index = DbgEntry(type);
                if (!type->ord.baseType || type->ord.baseType == type)
                    DbgPart(type);
                else
                    GenType(type->ord.baseType);
                break;
            case kFormPointer:
                index = DbgEntry(type);
                DbgGenIfAny(type->ptr.baseType);
                break;
            case kFormDynArray:
                index = DbgEntry(type);
                DbgGenIfAny(type->dyn.arrayType);
                break;
            case kFormClassRef:
                index = DbgEntry(type);
                DbgPart(type);
                DbgGenIfAny(type->ref.classType);
                break;
            case kFormProcedure: index = DbgGenProcedure(type); break;
            case kFormSet:
                index = DbgEntry(type);
                DbgGenIfAny(type->set.elementType);
                break;
            case kFormShortString:
            case kFormArray:
                index = DbgEntry(type, type->size < 0);
                DbgGenIfAny(type->arr.elementType);
                DbgGenIfAny(type->arr.indexType);
                break;
            case kFormAnsiString:
            case kFormWideString:
            case kFormUnicodeString:
            case kFormVariant: index = DbgEntry(type); break;
            case kFormClass:
            case kFormInterface:
            case kFormRecord:
            case kFormObject: index = DbgGenStructured(type); break;
            default: InternalError(kDbgTag, kDbgFormInTable);
        }
    }
    if (original != type) original->debugIndex = index;
    return index;
}

std::uint32_t TypeIndexOf(TypeRecord* type) {
    if (!type) return kDbgTypeNone;
    type = DbgResolve(type);
    if (!type || DebugIsOpenGeneric(type)) return kDbgTypeNone;
    std::uint32_t index = 0;
    if (DbgHoldsIndex(type)) return type->debugIndex;
    if (std::uint32_t external = 0; DbgExternal(type, &external)) return external;
    if (type->form == kFormProcedure && debugTypes.procTypeIndex && DbgIsPlainProcedure(type))
        return debugTypes.procTypeIndex;
    if (DbgPrimitiveIndex(type, &index)) return index;
    return kDbgTypeNone;
}

std::uint32_t VarTypeOfType(std::uint32_t index) {
    if (index >= kDbgTypeTableBase) return index - 1;
    for (std::uint32_t i = 0; i < kDbgFixedSlots - 1; ++i)
        if (kDbgBuiltinTypes[i] == index) return kDbgTypeTableBase + 1 + i;
    return kDbgTypeUntypedRef;
}

std::uint8_t CallingConventionOf(std::uint8_t code) {
    switch (code) {
        case kCallRegister: return 12;
        case kCallCdecl: return 0;
        case kCallPascal: return 2;
        case kCallStdcall:
        case kCallSafecall: return 7;
        case 6: return 17;
        default: InternalError(kDbgTag, kDbgCallingConvention);
    }
}

std::uint32_t TypeCount() { return static_cast<std::uint32_t>(debugTypes.slots.size()); }
std::uint32_t TypeTableCapacity() { return debugTypes.capacity; }

TypeRecord* TypeOfIndex(std::uint32_t index) {
    if (index < kDbgTypeTableBase || index - kDbgTypeTableBase >= debugTypes.slots.size()) return nullptr;
    const DebugTypeSlot& s = debugTypes.slots[index - kDbgTypeTableBase];
    return s.role == kSlotEntry ? s.type : nullptr;
}

std::uint16_t DebugMemberAttribute(const Symbol* member) {
    if (member->memberFlags & 0x01) return 3;
    if ((member->memberFlags & 0x0F) == kVisStrictProtected) return 2;
    return 1;
}

bool DebugMethodIsVirtual(const Symbol* method) { return (method->flags >> 6) == 1; }
