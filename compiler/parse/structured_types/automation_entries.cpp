// OLE automation of classes and dispinterfaces: type codes, the automation buffer and entries of
// the class being declared, dispatch-id conflicts, automated property accessors, and the
// hand-over to the method-table emitter.

#include "automation_entries.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "class_types.h"
#include "diagnostics.h"
#include "display_names.h"
#include "lookup_services.h"
#include "memory.h"
#include "method_lists.h"
#include "name_hash.h"
#include "property_descriptor.h"
#include "routine_flags.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "message_ids.h"

// Entries refer to this buffer by position, never by pointer, because growing it may move the
// bytes.
std::uint8_t* automationBuf = nullptr;
std::int32_t automationBufLevel = 0;
std::int32_t automationBufMax = 0;
std::int32_t automationEntryCnt = 0;
AutomationEntry* automationList = nullptr;
// FinalizeAutomationList leaves this value alone; only StartAutomation sets it back to 0.
std::int32_t maxDispId = 0;

namespace {

constexpr std::int32_t kMsgMethodExpected = ErrId(178);  // E2096
constexpr std::int32_t kMsgDispIdUsed = ErrId(262);      // E2180

constexpr std::int32_t kFirstBufferSize = 1024;

// The binding bits of a member's flags: 0x40 virtual, 0x80 dynamic, 0xC0 message.
constexpr std::uint8_t kBindingMask = 0xC0;
constexpr std::uint8_t kBindingVirtual = 0x40;
constexpr std::uint8_t kBindingDynamic = 0x80;

// Replaces an instance by its generic type, so that walks over ancestors and tables read the
// generic's record. Null passes through, which ends those walks.
TypeRecord* AutoGenericOf(TypeRecord* t) {
    if (t && t->form == kFormInstantiated && t->gen.genericType) return t->gen.genericType;
    return t;
}

// System's IDispatch: the dispatch interface every automation-compatible interface descends from.
bool IsSystemIDispatch(const TypeRecord* t) {
    if (!t->typeSym || NameCmp(t->typeSym->name, "IDispatch") != 0) return false;
    // The name alone is not enough: an interface called IDispatch in another unit does not count,
    // except while System itself is compiled or no system unit is known.
    return compilingSystem || !systemUnit || t->st.declUnit == systemUnit;
}

bool DerivesFromIDispatch(TypeRecord* t) {
    // The depth cap ends the walk even if the ancestor chain loops.
    for (int depth = 0; t && depth < 1000; t = AutoGenericOf(t->st.ancestor), ++depth)
        if (IsSystemIDispatch(t)) return true;
    return false;
}

bool IsTDateTime(const TypeRecord* t) {
    if (!systemTDateTime) return false;
    return t->typeSym == systemTDateTime || t == systemTDateTime->type;
}

// The bounds must match exactly, so a subrange such as 0..100 gives -1. Signed and unsigned 32-bit
// ranges share code 3, and the last test accepts any negative low bound with high 127.
int IntegerCode(const TypeRecord* t) {
    std::int64_t low = t->ord.low;
    std::int64_t high = t->ord.high;
    if (low == -32768 && high == 32767) return 2;
    if ((low == -2147483648LL && high == 2147483647LL) || (low == 0 && high == 4294967295LL)) return 3;
    if (low == 0 && high == 255) return 17;
    if (low == 0 && high == 65535) return 18;
    if (low < 0 && high == 127) return 16;
    return -1;
}

// A double gives 7 when it is TDateTime and 5 otherwise; a comp passes only with scale 1.
int RealCode(const TypeRecord* t) {
    switch (t->real.subtype) {
        case kRealSingle: return 4;
        case kRealDouble: return IsTDateTime(t) ? 7 : 5;
        case kRealComp: return t->real.scale == 1 ? 6 : -1;
        default: return -1;
    }
}

// Doubles from the present capacity until needed fits, so 1024 becomes 2048. Pointers into the old
// buffer are invalid afterwards.
void GrowBuffer(std::int32_t needed) {
    std::int32_t capacity = automationBufMax == 0 ? kFirstBufferSize : automationBufMax * 2;
    while (capacity < needed) capacity *= 2;
    automationBuf =
        static_cast<std::uint8_t*>(automationBuf ? MemRealloc(automationBuf, capacity) : MemAlloc(capacity));
    automationBufMax = capacity;
}

bool IsMethodOrRoutineKind(std::uint8_t kind) { return kind == kSymMethod || IsDeclaredRoutineKind(kind); }

// The automated member's name of an entry: the method's, or the property's for an accessor.
std::string_view EntryName(const AutomationEntry* e) {
    // The name is a length byte followed by its characters without a terminator. The view holds
    // only until the buffer next grows or is freed.
    const std::uint8_t* at = automationBuf + e->namePos;
    return {reinterpret_cast<const char*>(at + 1), at[0]};
}

void ReportDispIdUsed(std::int32_t id, std::string_view name) {
    // The copy supplies the terminating null that the view lacks.
    std::string text(name);
    Error(kMsgDispIdUsed, static_cast<int>(id), text.c_str());
}

// A class keeps the ids of its automated members as they are declared, so that the classes
// derived from it see them. The table grows by doubling; its capacity is the next power of two.
void KeepDispId(TypeRecord* type, std::int32_t id) {
    // Other forms, dispinterfaces among them, keep no table; their ids can be compared only with
    // the entries of the current list.
    if (!type || type->form != kFormClass) return;
    AutomationTable* table = AutomationTableOf(type);
    std::int32_t count = table ? table->count : 0;
    // No capacity is stored: a count that is a power of two means the table is full. At count 4 a
    // table for 8 is made and four ids are copied; counts 5 to 7 still find room.
    if (count == 0 || (count & (count - 1)) == 0) {
        std::int32_t capacity = count == 0 ? 1 : count * 2;
        auto size = static_cast<std::int32_t>(offsetof(AutomationTable, dispIds) + sizeof(std::int32_t) * capacity);
        // The first table depends on zeroed memory, since its count and highestDispId are not set
        // explicitly.
        auto* grown = static_cast<AutomationTable*>(UnitAllocZ(size));
        if (table) std::memcpy(grown, table, offsetof(AutomationTable, dispIds) + sizeof(std::int32_t) * count);
        table = grown;
        type->st.cls.reserved = table;
    }
    table->dispIds[table->count++] = id;
    // maxDispId already includes the ancestors' ids and the one just added, as the conflict check
    // runs before this function.
    if (maxDispId > table->highestDispId) table->highestDispId = maxDispId;
}

// Methods declared in an automated section: the entry, then the explicit id or the next one.
void AutomateMethod(Symbol* method, TypeRecord* type, int hasDispId, std::int32_t dispId) {
    AutomationEntry* e = AutoMethod(method);
    e->flags |= kAutoEntryMethod;
    e->dispId = hasDispId ? dispId : maxDispId + 1;
    // The check has to come before KeepDispId, or an explicit id not above the maximum would be
    // found in the class's own table and reported against itself.
    CheckForDispIdConflicts(type, e);
    KeepDispId(type, e->dispId);
}

void StartAutomation() {
    FinalizeAutomationList();
    maxDispId = 0;
}

// Raises maxDispId to the highest id along the chain, so after an ancestor that reached 5 the next
// member without an id gets 6. It must follow StartAutomation, which zeroes the value.
void InheritDispIds(TypeRecord* ancestor) {
    for (TypeRecord* t = AutoGenericOf(ancestor); t; t = AutoGenericOf(t->st.ancestor)) {
        AutomationTable* table = AutomationTableOf(t);
        if (table && table->highestDispId > maxDispId) maxDispId = table->highestDispId;
    }
}

}  // namespace

// An instance is judged by its generic type. Null and every form or size not listed give -1, which
// CheckAutoType turns into an error.
int AutoType(TypeRecord* type) {
    TypeRecord* t = AutoGenericOf(type);
    if (!t) return -1;
    switch (t->form) {
        case kFormUntyped: return 0;
        case kFormBoolean: return t->size == 2 ? 11 : -1;
        case kFormInteger: return IntegerCode(t);
        case kFormInt64: return 20;
        case kFormReal: return RealCode(t);
        case kFormAnsiString: return 72;
        case kFormWideString: return 8;
        case kFormUnicodeString: return 74;
        case kFormVariant: return 12;
        case kFormInterface: return DerivesFromIDispatch(t) ? 9 : 13;
        default: return -1;
    }
}

void CheckAutoType(TypeRecord* type) {
    if (AutoType(type) == -1) ErrorWithType(kMsgIllegalAutoType, type);
}

void AutoByte(std::uint8_t byte) {
    if (automationBufLevel + 1 > automationBufMax) GrowBuffer(automationBufLevel + 1);
    automationBuf[automationBufLevel++] = byte;
}

std::int32_t AutoName(const char* name) {
    // Returned as a position that stays valid when AutoByte grows the buffer. "Foo" written at 10
    // fills 10 to 13 and returns 10.
    std::int32_t place = automationBufLevel;
    std::size_t len = std::strlen(name);
    // Identifiers are at most 255 bytes long.
    if (len > 255) len = 255;
    AutoByte(static_cast<std::uint8_t>(len));
    for (std::size_t i = 0; i < len; ++i) AutoByte(static_cast<std::uint8_t>(name[i]));
    return place;
}

// Writes the result code, a count byte and the parameter codes: a function returning a 32-bit
// integer and taking two of them gives 3, 2, 3, 3. A member without a procedure type gets 0, 0.
AutomationEntry* AutoEntry(Symbol* member) {
    // The entry comes from the unit temporary zone, so emptying the collection drops the list
    // without freeing entries.
    auto* e = static_cast<AutomationEntry*>(HZAllocZ(utmpZone, sizeof(AutomationEntry)));
    e->next = automationList;
    automationList = e;
    e->typePos = automationBufLevel;
    e->member = member;
    if ((member->flags & kBindingMask) == kBindingVirtual) e->flags |= kAutoEntryVirtual;
    TypeRecord* rt = member->type;
    bool routine = rt && rt->form == kFormProcedure;
    AutoByte(static_cast<std::uint8_t>(routine ? AutoType(rt->proc.resultType) : 0));
    // The count is unknown until the parameters are written, so a zero holds its place and is
    // overwritten at the end.
    std::int32_t countAt = automationBufLevel;
    AutoByte(0);
    if (routine) {
        Symbol* p = rt->proc.params;
        if (rt->proc.routineFlags & kProcFlagHasSelf) {
            // Skips everything up to and including Self, so hidden leading parameters are not
            // encoded. If no Self is found, the list is read from its head.
            Symbol* self = p;
            while (self && NameCmp(self->name, "Self") != 0) self = self->next;
            if (self) p = self->next;
        }
        for (; p; p = p->next) {
            if (p->kind != kSymValParam && p->kind != kSymVarParam) continue;
            auto code = static_cast<std::uint8_t>(AutoType(p->type));
            // A 32-bit integer passed as a non-const var parameter becomes 3 + 0x80, that is 131.
            if (p->kind == kSymVarParam && (p->flags & kParamNotConst))
                code = static_cast<std::uint8_t>(code + kAutoVarParam);
            AutoByte(code);
        }
    }
    automationBuf[countAt] = static_cast<std::uint8_t>(automationBufLevel - countAt - 1);
    ++automationEntryCnt;
    return e;
}

AutomationEntry* AutoMethod(Symbol* method) {
    // Appending the name first places it directly ahead of the entry's type bytes.
    std::int32_t namePos = AutoName(method->name);
    AutomationEntry* e = AutoEntry(method);
    e->namePos = namePos;
    return e;
}

// The name is stored once and shared by both accessors, and the id is kept once for the class,
// however many entries arise.
void AutoProperty(TypeRecord* declaringType, Symbol* property, std::int32_t dispId) {
    std::int32_t namePos = AutoName(property->name);
    PropDesc* desc = PropDescOf(property);
    if (!desc) return;
    AutomationEntry* first = nullptr;
    struct Accessor {
        int place;
        std::uint32_t flag;
    };
    for (Accessor a : {Accessor{kPropRead, kAutoEntryGetter}, Accessor{kPropWrite, kAutoEntrySetter}}) {
        Symbol* accessor = desc->accessors[a.place];
        // A property read or written through a field has no routine to call, so that side gets no
        // entry.
        if (!accessor || !IsMethodOrRoutineKind(accessor->kind)) continue;
        AutomationEntry* e = AutoEntry(accessor);
        e->dispId = dispId;
        e->namePos = namePos;
        e->flags |= a.flag;
        if (!first) first = e;
    }
    if (!first) return;
    // Only the first entry is checked. The second carries the same id by design, and checking it
    // would find the first further down the list and report a conflict.
    CheckForDispIdConflicts(declaringType, first);
    KeepDispId(declaringType, dispId);
}

void CheckForDispIdConflicts(TypeRecord* declaringType, AutomationEntry* entry) {
    std::int32_t id = entry->dispId;
    // maxDispId is at least as high as every id in use, so a larger one is new and needs no
    // search.
    if (id > maxDispId) {
        maxDispId = id;
        return;
    }
    // Starting behind the entry keeps it from matching itself. This search goes first because it
    // can name the member, while the tables below hold bare ids and can name only the class.
    for (AutomationEntry* e = entry->next; e; e = e->next) {
        if (e->dispId == id) {
            ReportDispIdUsed(id, EntryName(e));
            return;
        }
    }
    for (TypeRecord* t = AutoGenericOf(declaringType); t; t = AutoGenericOf(t->st.ancestor)) {
        AutomationTable* table = AutomationTableOf(t);
        // A table whose highest id is below this one cannot contain it, so its ids are not
        // scanned.
        if (!table || table->highestDispId < id) continue;
        for (std::int32_t i = 0; i < table->count; ++i) {
            if (table->dispIds[i] == id) {
                ReportDispIdUsed(id, t->typeSym ? t->typeSym->name : "");
                return;
            }
        }
    }
}

// The tests for calling convention and binding are independent, so one accessor can draw both
// errors. An emptied place is later passed over by AutoProperty.
void CheckAutoPropertySlot(Symbol** place) {
    Symbol* accessor = *place;
    if (!accessor) return;
    bool refused = false;
    if (!IsMethodOrRoutineKind(accessor->kind)) {
        Error(kMsgMethodExpected);
        refused = true;
    } else {
        TypeRecord* rt = accessor->type;
        if (rt && rt->form == kFormProcedure && rt->proc.callConv != kCallRegister) {
            Error(kMsgAutomatedRegister);
            refused = true;
        }
        // The 0x80 bit is also part of the message binding 0xC0, so message methods are refused
        // along with dynamic ones.
        if (accessor->flags & kBindingDynamic) {
            Error(kMsgAutomatedDynamic);
            refused = true;
        }
    }
    if (refused) *place = nullptr;
}

// The bytes are copied because FinalizeAutomationList frees the buffer; the entry list is handed
// over as it is. This must therefore be called before the collection is emptied.
void GetAutomationInfo(AutomationInfo* info) {
    info->buffer = automationBufLevel > 0
                       ? static_cast<std::uint8_t*>(HZDupMem(utmpZone, automationBuf, automationBufLevel))
                       : nullptr;
    info->length = automationBufLevel;
    info->entryCount = automationEntryCnt;
    info->entries = automationList;
    info->maxDispId = maxDispId;
}

void FinalizeAutomationList() {
    if (automationBuf) MemFree(automationBuf);
    automationBuf = nullptr;
    automationBufLevel = 0;
    automationBufMax = 0;
    automationEntryCnt = 0;
    automationList = nullptr;
}

AutomationTable* AutomationTableOf(const TypeRecord* type) {
    // The spare pointer is read as a table only for classes; callers take null as no ids kept.
    if (!type || type->form != kFormClass) return nullptr;
    return static_cast<AutomationTable*>(type->st.cls.reserved);
}

void InstallAutomation() {
    methodListServices.autoMethod = AutomateMethod;
    classTypeServices.startAutomation = StartAutomation;
    classTypeServices.inheritDispIds = InheritDispIds;
}
