// Frame temporaries.

#include "frame_temporaries.h"

#include <array>

#include "codegen_state.h"
#include "diagnostics.h"
#include "locations.h"
#include "managed_types.h"
#include "memory.h"
#include "statement_start.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

constexpr std::int32_t kMsgTooComplicated = ErrId(238);  // E2156

struct TempState {
    TempSlot* freeList = nullptr;
    TempSlot* all = nullptr;
    std::array<TempSlot*, kTempStackSize> stack{};
    int top = 0;
};
TempState temps;

}  // namespace

std::int32_t AllocFrameSpace(std::int32_t size) {
    if (cg.frameless) {
        cg.tempCur = (cg.tempCur + 3) & ~3;
        std::int32_t start = cg.tempCur;
        cg.tempCur += size;
        if (cg.tempCur > cg.tempMax) cg.tempMax = cg.tempCur;
        return start - cg.frameLow;
    }
    cg.tempCur = (cg.tempCur + size + 3) & ~3;
    if (cg.tempCur > cg.tempMax) cg.tempMax = cg.tempCur;
    return cg.frameLow - cg.tempCur;
}

std::int32_t AllocTemp(std::int32_t size) { return AllocTempKeyed(0, size, nullptr); }

std::int32_t AllocTempKeyed(std::uint8_t kind, std::int32_t size, TypeRecord* type) {
    if ((kind & kTempManaged) && !type) CgInternal(kCgManagedTempUntyped);
    if (temps.top >= kTempStackSize) {
        MessagePlace place(CgStatementLine());
        Fatal(kMsgTooComplicated);
    }
    TempSlot* slot = nullptr;
    if (!(kind & kTempManaged)) {
        for (TempSlot** link = &temps.freeList; *link; link = &(*link)->next) {
            TempSlot* s = *link;
            if (s->kind == kind && s->size == size && s->type == type) {
                *link = s->next;
                slot = s;
                break;
            }
        }
    }
    if (!slot) {
        slot = static_cast<TempSlot*>(ExprAllocZ(static_cast<std::int32_t>((sizeof(TempSlot) + 3) & ~3u)));
        slot->kind = kind;
        slot->size = size;
        slot->type = type;
        slot->offset = AllocFrameSpace(size);
        slot->madeNext = temps.all;
        temps.all = slot;
    }
    slot->next = nullptr;
    temps.stack[static_cast<std::size_t>(temps.top++)] = slot;
    return slot->offset;
}

int TempMark() { return temps.top; }

void ReleaseTemps(int mark) {
    while (temps.top > mark) {
        TempSlot* s = temps.stack[static_cast<std::size_t>(--temps.top)];
        s->next = temps.freeList;
        temps.freeList = s;
    }
}

TempSlot* ReleaseHeldTemp() {
    for (int i = temps.top - 1; i >= 0; --i) {
        TempSlot* s = temps.stack[static_cast<std::size_t>(i)];
        if (!(s->kind & kTempHeld)) continue;
        s->kind = static_cast<std::uint8_t>(s->kind & ~kTempHeld);
        s->next = temps.freeList;
        temps.freeList = s;
        return s;
    }
    return nullptr;
}

void HoldTemp(TempSlot* slot) {
    for (TempSlot** link = &temps.freeList; *link; link = &(*link)->next)
        if (*link == slot) {
            *link = slot->next;
            break;
        }
    slot->kind = static_cast<std::uint8_t>(slot->kind | kTempHeld);
}

void ToggleHeld(std::int32_t offset) {
    for (int i = 0; i < temps.top; ++i) {
        TempSlot* s = temps.stack[static_cast<std::size_t>(i)];
        if (s->offset == offset) {
            s->kind = static_cast<std::uint8_t>(s->kind ^ kTempHeld);
            return;
        }
    }
}

TempSlot* AllTemps() { return temps.all; }

void ResetTemps() { temps = TempState{}; }

void InitTempNode(Node* node, TypeRecord* type) {
    std::int32_t size = type ? type->size : 4;
    bool managed = type && MustDestroy(type);
    std::int32_t offset = managed ? AllocTempKeyed(kTempManaged, size, type) : AllocTemp(size);
    node->kind = kNodeEmpty;
    node->type = type;
    SetDisp(node, offset);
    SetLoc(node, cg.frameless ? kLocFrameless : kLocFrame);
    SetScale(node, 0);
    SetNeed(node, 0);
}

void MakeTempNode(Node* node) { InitTempNode(node, node->type); }

Node* NewTempNode(TypeRecord* type) {
    Node* n = MakeOp(kNodeEmpty, type, nullptr, nullptr);
    InitTempNode(n, type);
    return n;
}
