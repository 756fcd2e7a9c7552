// Sub-items of debuggee values. An item starts as a copy of its parent's location and no-fetch
// flag and is narrowed by the parent's form; it is fetched unless it is a routine or a property.

#include "debuggee_items.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "debuggee_access.h"
#include "debuggee_values_read.h"
#include "debugger_symbol_lookup.h"
#include "diagnostics.h"
#include "evaluator_services.h"
#include "expression_values.h"
#include "managed_types.h"
#include "members.h"
#include "symbol.h"
#include "routine_flags.h"
#include "type_records.h"

const std::uint8_t evalSymbolClass[kSymKindCount] = {
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    kEvalConstOrClassVar,  // constant
    0,
    0,
    0,
    0,
    0,
    0,
    kEvalField,            // field
    kEvalConstOrClassVar,  // class variable
    kEvalMethod,           // method
    kEvalMethod,           // constructor
    kEvalMethod,           // destructor
    kEvalProperty,         // property
    0,
    0,
    0,
    0,
    0,
    0,
    0,
};

namespace {

constexpr std::uint8_t kSymHasLinkAddress = 0x18;
constexpr std::int32_t kMsgLength = MsgId(0, 61);

void Inaccessible(ExprValue* item) {
    item->location.kind = kLocNowhere;
    item->error = kValueNotAvailable;
}

void SetName(ExprValue* item, const char* text) { std::snprintf(item->name, sizeof item->name, "%s", text); }
void SetIndexName(ExprValue* item, std::int64_t index) {
    std::snprintf(item->name, sizeof item->name, "[%lld]", static_cast<long long>(index));
}

// The item's location becomes debuggee memory at the parent's pointer value; false after a
// failed read (location kind 0, error 1).
bool LocateAtPointer(const ExprValue& parent, TypeRecord* pointerType, ExprValue* item) {
    if (parent.isReference) return true;
    std::uint64_t target = 0;
    if (parent.location.kind == kLocNowhere) {
        if (pointerType->size > 4 && ValuePtr(parent))
            target = VDGetValue64(parent);
        else
            target = ValueLow32(parent);
    } else if (FetchFromAddress(&target, &parent.location, 8) != 0) {
        Inaccessible(item);
        return false;
    }
    item->location.kind = kLocDebuggee;
    item->location.address = target;
    return true;
}

void ArrayElement(TypeRecord* array, std::int32_t index, ExprValue* item) {
    TypeRecord* element = array->arr.elementType;
    TypeRecord* e = UnderlyingType(element);
    item->type = element;
    item->location.address += static_cast<std::uint64_t>(std::int64_t{index} * (e ? e->size : 0));
    TypeRecord* indexType = UnderlyingType(array->arr.indexType);
    std::int64_t low = indexType && array->size >= 0 ? indexType->ord.low : 0;
    SetIndexName(item, index + low);
}

// Returns false when the item is complete and must not be fetched.
bool Member(TypeRecord* type, std::int32_t index, std::uint8_t mask, int ancestors, ExprValue* item) {
    Symbol* m = FindObjFld(type, index, mask, ancestors);
    if (!m) {
        Inaccessible(item);
        return true;
    }
    switch (m->kind) {
        case kSymField:
            item->type = m->type;
            item->location.address += m->value;
            item->node = m;
            return true;
        case kSymClassVar: {
            auto* storage = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(m->value));
            item->node = m;
            item->type = storage ? storage->type : nullptr;
            if (storage && (storage->flags & kSymHasLinkAddress)) {
                CvtLinkAddrToAddress(storage, storage->value, &item->location);
                item->isReference = 0;
            } else {
                item->location.kind = kLocNowhere;
                item->error = kValueNoDebugInfo;
            }
            return true;
        }
        case kSymProperty:
            item->type = ConsolidateProperty(type, m, nullptr);
            item->node = m;
            item->isReference = 1;
            return false;
        case kSymConst:
            item->node = m;
            item->type = m->type;
            item->value = m->value;
            item->location.kind = kLocNowhere;
            return true;
        default: {
            // A method: its implementation's code, never fetched.
            auto* impl = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(m->value));
            item->isReference = 1;
            if (type->form != kFormInterface && impl) {
                item->type = impl->type;
                item->node = m;
                if (!(impl->flags & kSymHasLinkAddress) || CvtLinkAddrToAddress(impl, impl->value, &item->location))
                    item->location = {kLocNowhere, 0, 0};
            } else {
                item->type = m->type;
                item->node = m;
                item->error = kValueNotAvailable;
            }
            return false;
        }
    }
}

}  // namespace

Symbol* FindObjFld(TypeRecord* type, std::int32_t n, std::uint8_t mask, int withAncestors) {
    std::vector<TypeRecord*> levels;
    for (TypeRecord* t = type; t; t = withAncestors ? t->st.ancestor : nullptr) {
        t = UnderlyingType(t);
        if (!t) return nullptr;
        levels.push_back(t);
    }
    std::int32_t seen = 0;
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
        // A type being declared keeps its members newest first, a finished one in order: their
        // numbers give the order of declaration either way.
        std::vector<Symbol*> members;
        for (Symbol* m = (*level)->st.members; m; m = m->next) members.push_back(m);
        std::stable_sort(members.begin(), members.end(),
                         [](const Symbol* a, const Symbol* b) { return a->memberNo < b->memberNo; });
        for (Symbol* s : members) {
            if (s->kind >= kSymKindCount || !(evalSymbolClass[s->kind] & mask)) continue;
            if (DbugObjFldLookup(type, s->hash, s->name, nullptr) != s) continue;
            if (seen++ == n) return s;
        }
    }
    return nullptr;
}

void ExprGetItem(ExprValue* parent, std::int32_t index, ExprValue* item, std::uint8_t mask, int withAncestors) {
    *item = {};
    item->isReference = parent->isReference;
    item->location = parent->location;
    TypeRecord* t = UnderlyingType(parent->type);
    if (!t) {
        Inaccessible(item);
        return;
    }
    bool fetch = true;
    switch (t->form) {
        case kFormPointer:
            item->type = t->ptr.baseType;
            if (!LocateAtPointer(*parent, t, item)) return;
            SetName(item, "^");
            break;
        case kFormDynArray:
            if (!LocateAtPointer(*parent, t, item)) return;
            if (TypeRecord* array = UnderlyingType(t->dyn.arrayType)) ArrayElement(array, index, item);
            break;
        case kFormArray: ArrayElement(t, index, item); break;
        case kFormShortString:
            item->location.address += static_cast<std::uint64_t>(index);
            if (index == 0) {
                char text[256];
                SetName(item, LoadStrUTF8(kMsgLength, text));
                item->type = StdType(kStdByte);
            } else {
                SetIndexName(item, index);
                item->type = StdType(kStdAnsiChar);
            }
            break;
        case kFormClass:
        case kFormInterface:
            if (!LocateAtPointer(*parent, t, item)) return;
            fetch = Member(t, index, mask, withAncestors, item);
            break;
        case kFormRecord:
        case kFormObject: fetch = Member(t, index, mask, withAncestors, item); break;
        case kFormProcedure:
            if (t->proc.routineFlags & kProcFlagOfObject) {
                item->type = StdType(kStdPointer);
                if (index == 0) {
                    SetName(item, "Code");
                } else {
                    SetName(item, "Data");
                    item->location.address += 8;
                }
                break;
            }
            [[fallthrough]];
        default: *item = *parent; return;
    }
    if (!fetch) return;
    if (item->isReference) item->location.kind = kLocNowhere;
    FetchValue(item);
}
