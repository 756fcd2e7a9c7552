// Counting and fetching the items of an inspector, the item entries of the engine, ancestors and
// sub-inspectors. An item of a pointer's value is an item of its target; the index of an item is
// checked against its class's count before anything is read.

#include "inspector_items.h"

#include <cstring>
#include <string>
#include <vector>

#include "call_frames.h"
#include "debuggee_items.h"
#include "debuggee_values_read.h"
#include "diagnostics.h"
#include "evaluator_output.h"
#include "expression_evaluation.h"
#include "expression_values.h"
#include "inspectors.h"
#include "members.h"
#include "process_state.h"
#include "symbol.h"
#include "trapped_call.h"
#include "type_records.h"
#include "type_text.h"
#include "value_format.h"

namespace {

TypeRecord* ItemTypeResolved(TypeRecord* type) { return UnderlyingType(type); }

int WithInheritedItems(const InspectorBlock* insp) { return (insp->options & IDF_INHERITED) ? 1 : 0; }

std::int32_t CountItemClass(InspectorBlock* insp, std::int32_t itemClass) {
    if (IsLocalsInspector(insp)) {
        switch (itemClass) {
            case 1:
            case 2:
            case kItemMembers:
            case kItemTarget: return InspectorLocalCount(insp);
            case kItemMethods:
            case kItemProperties:
            case kItemAncestors: return 0;
            default: InternalError("IN", kInCountClass);
        }
    }
    if (insp->kind == IK_SCALAR) return 0;
    ExprValue scratch;
    bool dereferenced = false;
    ExprValue* owner = InspectorItemOwner(insp, &scratch, &dereferenced);
    std::int32_t n = ExprItemCnt(owner, static_cast<std::uint8_t>(itemClass), WithInheritedItems(insp));
    if (n < 0) {
        InspectorSetError(insp, kInspExpression);
        return kInspectorNoCount;
    }
    InspectorSetError(insp, kInspNone);
    return n;
}

// The type reached by climbing the chain from type towards its root: ancestor 0 is the root,
// the last one the type itself; a negative n gives the type.
TypeRecord* AncestorOfChain(TypeRecord* type, std::int32_t n) {
    std::vector<TypeRecord*> chain;
    for (TypeRecord* t = ItemTypeResolved(type); t;
         t = IsStructuredType(t) ? ItemTypeResolved(t->st.ancestor) : nullptr) {
        chain.push_back(t);
        if (!IsStructuredType(t)) break;
    }
    if (chain.empty()) return nullptr;
    auto length = static_cast<std::int32_t>(chain.size());
    if (n < 0 || n >= length) return chain.front();
    return chain[static_cast<std::size_t>(length - 1 - n)];
}

}  // namespace

bool InspectableType(TypeRecord* type) {
    TypeRecord* t = ItemTypeResolved(type);
    return t && t->form >= kFormBoolean && t->form <= kFormVariant;
}

ExprValue* InspectorItemOwner(InspectorBlock* insp, ExprValue* scratch, bool* dereferenced) {
    *dereferenced = false;
    TypeRecord* t = ItemTypeResolved(insp->value.type);
    if (t && t->form == kFormPointer) {
        TypeRecord* target = ItemTypeResolved(t->ptr.baseType);
        if (target && target->form != kFormUntyped && target->form != kFormArray) {
            ExprGetItem(&insp->value, 0, scratch, static_cast<std::uint8_t>(kItemTarget), 0);
            *dereferenced = true;
            return scratch;
        }
    }
    return &insp->value;
}

std::int32_t InspectorCountItems(InspectorBlock* insp, std::int32_t itemClass) {
    if (InspectorGetKind(insp) > IK_FUNC) return kInspectorNoCount;
    std::int32_t count = kInspectorNoCount;
    if (!RunTrapped([&] {
            if (itemClass >= 1 && itemClass <= kItemMembers)
                count = CountItemClass(insp, itemClass);
            else
                count = IsLocalsInspector(insp) ? 0 : CountItemClass(insp, itemClass);
        })) {
        InspectorSetBlank(insp, kInspPrecondition);
        return kInspectorNoCount;
    }
    return count;
}

bool InspectorIndexAccepted(InspectorBlock* insp, std::int32_t n, std::int32_t itemClass) {
    if (n < 0) return false;
    std::int32_t count = InspectorCountItems(insp, itemClass);
    return n < count || count == 0;
}

std::uint8_t InspectorGetItemN(InspectorBlock* insp, std::int32_t n, ExprValue* item, std::int32_t itemClass) {
    if (!item || !InspectorIndexAccepted(insp, n, itemClass)) return kInspPrecondition;
    ExprValue scratch;
    bool dereferenced = false;
    ExprValue* owner = InspectorItemOwner(insp, &scratch, &dereferenced);
    *item = {};
    ExprGetItem(owner, n, item, static_cast<std::uint8_t>(itemClass), WithInheritedItems(insp));
    TypeRecord* own = ItemTypeResolved(insp->value.type);
    // An interface's members that cannot be read are listed all the same.
    if (own && own->form == kFormInterface && item->error == kValueNotAvailable) {
        item->error = 0;
        InspectorSetError(insp, kInspNone);
    } else {
        InspectorSetError(insp, InspectorErrorOfValue(item->error));
    }
    return insp->error;
}

std::uint8_t InspectorEvaluateInFrame(InspectorBlock* insp, const char* text, char* result, std::int32_t* canModify,
                                      dbeval32::ADDRESS* addr) {
    *canModify = 0;
    CallFrame* frame = nullptr;
    if (insp->frame.stackPointer) {
        frame = InspectorFindFrame(insp);
        if (!frame) return kInspOutOfScope;
    }
    // The result lands where the text may lie.
    std::string expr = text;
    processState.currentFrame = frame;
    EvalAddress address = 0;
    std::int32_t size = 0;
    std::uint32_t failed =
        Evaluate(expr.c_str(), result, kInspectorBufferSize, canModify, 0, nullptr, "", &address, &size);
    processState.currentFrame = nullptr;
    if (addr) *addr = static_cast<dbeval32::ADDRESS>(address);
    return failed ? kInspExpression : kInspNone;
}

std::uint8_t InspectorEvaluateLocal(InspectorBlock* insp, std::int32_t n, char** name, char** type, char** value,
                                    dbeval32::ADDRESS* addr, std::uint32_t* flags) {
    Symbol* local = nullptr;
    TypeRecord* localType = nullptr;
    InspectorMakeExpression(insp, n, kItemMembers, &local, &localType);
    if (!local) return kInspExpression;
    OutBuf nameOut, typeOut, valueOut;
    InspectorOpenBuffer(insp, kBufItemName, &nameOut);
    InspectorOpenBuffer(insp, kBufItemType, &typeOut);
    InspectorOpenBuffer(insp, kBufItemValue, &valueOut);
    *name = insp->buffers[kBufItemName];
    *type = insp->buffers[kBufItemType];
    *value = insp->buffers[kBufItemValue];
    // The name as the buffer 0 expression spells it.
    OutStr(&nameOut, insp->buffers[kBufWork]);
    OutType(&typeOut, local->type);
    OutCheckOvf(&nameOut);
    OutCheckOvf(&typeOut);
    std::int32_t canModify = 0;
    std::uint8_t result =
        InspectorEvaluateInFrame(insp, insp->buffers[kBufWork], insp->buffers[kBufWork], &canModify, addr);
    if (result == kInspOutOfScope) return result;
    if (result == kInspNone && canModify) *flags |= IIF_CAN_MODIFY;
    OutStr(&valueOut, insp->buffers[kBufWork]);
    OutCheckOvf(&valueOut);
    return result;
}

// ---- engine entries ------------------------------------------------------------------------

namespace {

int CountItemsEntry(void* handle, std::int32_t itemClass) {
    InspectorBlock* insp = BoundInspector(handle);
    return insp ? InspectorCountItems(insp, itemClass) : kInspectorNoCount;
}

}  // namespace

int InspectorGetNofField(void* insp) { return CountItemsEntry(insp, kItemMembers); }
int InspectorGetNofMethod(void* insp) { return CountItemsEntry(insp, kItemMethods); }
int InspectorGetNofProperty(void* insp) { return CountItemsEntry(insp, kItemProperties); }
int InspectorGetBaseCount(void* insp) { return CountItemsEntry(insp, kItemAncestors); }

int InspectorGetItem(void* handle, unsigned index, char** name, char** type, char** value, dbeval32::ADDRESS* addr,
                     unsigned* flags) {
    InspectorBlock* insp = BoundInspector(handle);
    auto n = static_cast<std::int32_t>(index);
    if (!insp || !name || !type || !value || !addr || !flags || !InspectorIndexAccepted(insp, n, kItemMembers))
        return kInspPrecondition;
    InspectorClearStack(insp);
    if (!RunTrapped([&] {
            *flags = 0;
            if (IsLocalsInspector(insp)) {
                std::uint8_t result = InspectorEvaluateLocal(insp, n, name, type, value, addr, flags);
                InspectorSetError(insp, result);
                if (result == kInspNone) *flags |= IIF_CAN_INSPECT;
                return;
            }
            ExprValue item;
            InspectorGetItemN(insp, n, &item, kItemMembers);
            InspectorPrintValue(insp, kItemMembers, &item, name, type, value, flags, nullptr);
            if (!insp->error && !insp->value.error && !item.error && InspectableType(insp->value.type))
                *flags |= IIF_CAN_INSPECT;
        }))
        InspectorSetBlank(insp, kInspPrecondition);
    return insp->error;
}

int InspectorGetMethod(void* handle, unsigned index, char** name, char** type, char** value, dbeval32::ADDRESS*,
                       unsigned* flags) {
    InspectorBlock* insp = BoundInspector(handle);
    auto n = static_cast<std::int32_t>(index);
    if (!insp || !name || !type || !value || !flags || IsLocalsInspector(insp) ||
        !InspectorIndexAccepted(insp, n, kItemMethods))
        return kInspPrecondition;
    // Listing methods reads no temporaries: the debuggee stack stays as it is.
    if (!RunTrapped([&] {
            ExprValue item;
            InspectorGetItemN(insp, n, &item, kItemMethods);
            InspectorPrintValue(insp, kItemMethods, &item, name, type, value, flags, nullptr);
        }))
        InspectorSetBlank(insp, kInspPrecondition);
    return insp->error;
}

int InspectorGetProperty(void* handle, unsigned index, char** name, char** type, char** value, unsigned* flags) {
    InspectorBlock* insp = BoundInspector(handle);
    auto n = static_cast<std::int32_t>(index);
    if (!insp || !name || !type || !value || !flags || IsLocalsInspector(insp) ||
        !InspectorIndexAccepted(insp, n, kItemProperties))
        return kInspPrecondition;
    InspectorClearStack(insp);
    if (!RunTrapped([&] {
            // Outputs that no property fills are empty texts, never stale pointers.
            *name = *type = *value = nullptr;
            *flags = 0;
            Symbol* property = nullptr;
            TypeRecord* propertyType = nullptr;
            InspectorMakeExpression(insp, n, kItemProperties, &property, &propertyType);
            if (!property) {
                for (std::int32_t b : {kBufItemName, kBufItemType, kBufItemValue}) insp->buffers[b][0] = 0;
                *name = insp->buffers[kBufItemName];
                *type = insp->buffers[kBufItemType];
                *value = insp->buffers[kBufItemValue];
                return;
            }
            ExprValue item;
            InspectorGetItemN(insp, n, &item, kItemProperties);
            InspectorPrintValue(insp, kItemProperties, &item, name, type, value, flags, property);
        }))
        InspectorSetBlank(insp, kInspPrecondition);
    return insp->error;
}

int InspectorGetBaseInfo(void* handle, unsigned index, char** name, unsigned* memberStart, unsigned* memberCount,
                         unsigned* methodStart, unsigned* methodCount, unsigned* propertyStart,
                         unsigned* propertyCount) {
    InspectorBlock* insp = BoundInspector(handle);
    auto n = static_cast<std::int32_t>(index);
    if (!insp || !name || !memberStart || !memberCount || !methodStart || !methodCount || !propertyStart ||
        !propertyCount || IsLocalsInspector(insp) || !InspectorIndexAccepted(insp, n, kItemAncestors))
        return kInspPrecondition;
    if (!RunTrapped([&] {
            ExprValue scratch;
            bool dereferenced = false;
            TypeRecord* type = InspectorItemOwner(insp, &scratch, &dereferenced)->type;
            struct Pair {
                std::int32_t itemClass;
                unsigned* start;
                unsigned* count;
            };
            const Pair pairs[] = {{kItemMembers, memberStart, memberCount},
                                  {kItemMethods, methodStart, methodCount},
                                  {kItemProperties, propertyStart, propertyCount}};
            for (const Pair& p : pairs) {
                std::int32_t start = 0, count = 0;
                if (WithInheritedItems(insp))
                    ExprItemCountInBase(ItemTypeResolved(type), n, static_cast<std::uint8_t>(p.itemClass), &start,
                                        &count);
                *p.start = static_cast<unsigned>(start);
                *p.count = static_cast<unsigned>(count);
            }
            TypeRecord* ancestor = AncestorOfChain(type, n);
            OutBuf out;
            InspectorOpenBuffer(insp, kBufWork, &out);
            OutQualifiedSymbolName(&out, ancestor ? ancestor->typeSym : nullptr,
                                   (insp->options & IDF_QUAL_NAMES) ? 1 : 0);
            OutCheckOvf(&out);
            *name = insp->buffers[kBufWork];
        }))
        InspectorSetBlank(insp, kInspPrecondition);
    return insp->error;
}

int InspectorSubInspect(void* parentHandle, unsigned index, void* childHandle) {
    InspectorBlock* child = ValidInspector(childHandle);
    InspectorBlock* parent = BoundInspector(parentHandle);
    auto n = static_cast<std::int32_t>(index);
    if (!child || (child->flags & IF_BOUND) || !parent || !InspectorIndexAccepted(parent, n, kItemMembers))
        return kInspPrecondition;
    InspectorClearStack(parent);
    if (!RunTrapped([&] {
            child->pos = parent->pos;
            child->options = parent->options;
            child->frame = parent->frame;
            InspectorBind(child, InspectorSubExpression(parent, n), parent->pos);
            child->frame = parent->frame;
            if (IsLocalsInspector(parent)) InspectorSetFrame(child, InspectorFrameNumber(parent));
            std::uint8_t result = InspectorEval(child, IDF_CALL);
            if (result == kInspNone) InspectorPrintTexts(child);
            InspectorSetError(child, result);
            InspectorUpdatePointerValue(child);
        })) {
        InspectorSetBlank(child, kInspPrecondition);
        InspectorUpdateAddressText(child);
    }
    return child->error;
}
