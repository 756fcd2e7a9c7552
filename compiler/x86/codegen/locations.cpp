// The location tables and the code generator's fields of nodes and leaves.

#include "locations.h"

#include <unordered_map>

#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

constexpr std::array<int, 8> kHardware = {0, 2, 1, 3, 6, 7, 5, 4};

constexpr std::array<std::int8_t, kLocCount> MakeBaseRegs() {
    std::array<std::int8_t, kLocCount> t{};
    for (int c = 0; c < kLocCount; ++c) {
        if (c < 24)
            t[c] = static_cast<std::int8_t>(c & 7);
        else if (c >= 40 && c < 104)
            t[c] = static_cast<std::int8_t>((c - 40) % 8);
        else if (IsPairLoc(c))
            t[c] = static_cast<std::int8_t>(c);
        else
            t[c] = -1;
    }
    return t;
}

constexpr std::uint32_t PairMask(int c) { return c == 111 ? 0x03u : (c == 112 ? 0x0Cu : 0x30u); }

constexpr std::array<std::uint32_t, kLocCount> MakeRegMasks() {
    std::array<std::uint32_t, kLocCount> t{};
    for (int c = 0; c < kLocCount; ++c) {
        if (c < 40)
            t[c] = 1u << (c & 7);
        else if (c < 104)
            t[c] = (1u << ((c - 40) % 8)) | (1u << ((c - 40) / 8));
        else if (IsPairLoc(c))
            t[c] = PairMask(c);
        else
            t[c] = 0;
    }
    return t;
}

constexpr std::array<std::uint32_t, kLocCount> MakeValueMasks() {
    std::array<std::uint32_t, kLocCount> t{};
    for (int c = 0; c < kLocCount; ++c) t[c] = c < 8 ? 1u << c : (IsPairLoc(c) ? PairMask(c) : 0);
    return t;
}

struct LeafFields {
    std::uint8_t loc = 0;
    std::uint8_t varIndex = 0x80;
    std::int16_t scale = 0;
    std::int32_t poolOffset = 0;
};
std::unordered_map<const Symbol*, LeafFields>& Leaves() {
    static std::unordered_map<const Symbol*, LeafFields> leaves;
    return leaves;
}
LeafFields& Leaf(const Node* n) { return Leaves()[reinterpret_cast<const Symbol*>(n)]; }

std::uintptr_t WorkWord(const Node* n) { return reinterpret_cast<std::uintptr_t>(n->work[0]); }
void SetWorkWord(Node* n, std::uintptr_t w) { n->work[0] = reinterpret_cast<void*>(w); }

}  // namespace

const std::array<std::int8_t, kLocCount> locBaseReg = MakeBaseRegs();
const std::array<std::uint32_t, kLocCount> locRegMask = MakeRegMasks();
const std::array<std::uint32_t, kLocCount> locValueRegMask = MakeValueMasks();

int HardwareReg(int r) { return kHardware[static_cast<std::size_t>(r & 7)]; }
int PairLow(int pair) { return pair == kLocPairEdxEax ? kEAX : (pair == kLocPairEcxEbx ? kEBX : kEDI); }
int PairHigh(int pair) { return pair == kLocPairEdxEax ? kEDX : (pair == kLocPairEcxEbx ? kECX : kESI); }

std::uint8_t LocOf(const Node* n) { return IsSymbolLeaf(n) ? Leaf(n).loc : n->spare; }
void SetLoc(Node* n, int loc) {
    if (IsSymbolLeaf(n))
        Leaf(n).loc = static_cast<std::uint8_t>(loc);
    else
        n->spare = static_cast<std::uint8_t>(loc);
}

std::uint16_t NeedOf(const Node* n) {
    if (IsSymbolLeaf(n) || IsConstNode(n)) return 0;
    return static_cast<std::uint16_t>(WorkWord(n) & 0xFFFF);
}
void SetNeed(Node* n, std::uint16_t need) {
    if (!IsSymbolLeaf(n)) SetWorkWord(n, (WorkWord(n) & ~std::uintptr_t{0xFFFF}) | need);
}

int ScaleOf(const Node* n) {
    if (IsSymbolLeaf(n)) return Leaf(n).scale;
    return static_cast<std::int16_t>((WorkWord(n) >> 16) & 0xFFFF);
}
void SetScale(Node* n, int scale) {
    if (IsSymbolLeaf(n)) {
        Leaf(n).scale = static_cast<std::int16_t>(scale);
        return;
    }
    std::uintptr_t s = static_cast<std::uint16_t>(scale);
    SetWorkWord(n, (WorkWord(n) & 0xFFFF) | (s << 16));
}

std::int32_t DispOf(const Node* n) {
    if (IsSymbolLeaf(n)) return static_cast<std::int32_t>(reinterpret_cast<const Symbol*>(n)->value);
    return static_cast<std::int32_t>(n->ivalue);
}
void SetDisp(Node* n, std::int32_t disp) {
    if (IsSymbolLeaf(n))
        NodeSym(n)->value = static_cast<std::uint64_t>(static_cast<std::int64_t>(disp));
    else
        n->ivalue = disp;
}

std::int32_t PoolOffsetOf(const Node* n) {
    if (IsSymbolLeaf(n)) return Leaf(n).poolOffset;
    return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(n->work[1]));
}
void SetPoolOffset(Node* n, std::int32_t offset) {
    if (IsSymbolLeaf(n))
        Leaf(n).poolOffset = offset;
    else
        n->work[1] = reinterpret_cast<void*>(static_cast<std::intptr_t>(offset));
}

std::uint8_t VarIndexOf(const Symbol* s) { return Leaf(reinterpret_cast<const Node*>(s)).varIndex; }
void SetVarIndex(Symbol* s, std::uint8_t index) { Leaf(reinterpret_cast<const Node*>(s)).varIndex = index; }

bool IsConstNode(const Node* n) { return !IsSymbolLeaf(n) && (n->valueFlags & kValConstant) != 0; }

void ResetLeafFields() { Leaves().clear(); }

std::int32_t NodeSize(const Node* n) {
    const TypeRecord* t = IsSymbolLeaf(n) ? reinterpret_cast<const Symbol*>(n)->type : n->type;
    return t ? t->size : 0;
}
