// The temporaries pass's fields on nodes, symbols and statements.

#include "temp_fields.h"

#include <unordered_map>

#include "tree_nodes.h"

namespace {

// Keeps the pass's numbers, needs and variable sets. Inner nodes hold theirs in the low bits of
// their work words, while symbols and statements use two static maps keyed by address. The node
// accessors send symbol leaves to the symbol map, so callers need not tell them apart.
struct SymFields {
    std::uint8_t varNum = 0xFF;
    NeedWord temps = 0;
};

std::unordered_map<const Symbol*, SymFields>& SymTable() {
    static std::unordered_map<const Symbol*, SymFields> table;
    return table;
}

std::unordered_map<const Node*, StmtSets>& StmtTable() {
    static std::unordered_map<const Node*, StmtSets> table;
    return table;
}

std::uintptr_t Word(void* const& slot) { return reinterpret_cast<std::uintptr_t>(slot); }

}  // namespace

std::uint8_t SymVarNum(const Symbol* sym) {
    // Looking up without inserting keeps a mere read from creating an entry.
    auto found = SymTable().find(sym);
    return found == SymTable().end() ? std::uint8_t{0xFF} : found->second.varNum;
}
void SetSymVarNum(const Symbol* sym, std::uint8_t number) { SymTable()[sym].varNum = number; }
NeedWord SymTemps(const Symbol* sym) {
    auto found = SymTable().find(sym);
    return found == SymTable().end() ? NeedWord{0} : found->second.temps;
}
void SetSymTemps(const Symbol* sym, NeedWord need) { SymTable()[sym].temps = need; }

std::uint8_t NodeVarNum(const Node* node) {
    if (IsSymbolLeaf(node)) return SymVarNum(reinterpret_cast<const Symbol*>(node));
    return static_cast<std::uint8_t>(Word(node->work[1]) & 0xFF);
}
void SetNodeVarNum(Node* node, std::uint8_t number) {
    if (IsSymbolLeaf(node)) {
        SetSymVarNum(NodeSym(node), number);
        return;
    }
    // Only the low byte is replaced; the rest of the work word belongs to others and must survive.
    node->work[1] = reinterpret_cast<void*>((Word(node->work[1]) & ~std::uintptr_t{0xFF}) | number);
}
NeedWord NodeTemps(const Node* node) {
    if (IsSymbolLeaf(node)) return SymTemps(reinterpret_cast<const Symbol*>(node));
    return static_cast<NeedWord>(Word(node->work[0]) & 0xFFFF);
}
void SetNodeTemps(Node* node, NeedWord need) {
    if (IsSymbolLeaf(node)) {
        SetSymTemps(NodeSym(node), need);
        return;
    }
    node->work[0] = reinterpret_cast<void*>((Word(node->work[0]) & ~std::uintptr_t{0xFFFF}) | need);
}

// The first access creates an empty entry. References stay valid when later insertions rehash the
// map, but not after ResetStmtSets.
StmtSets& StmtSetsOf(const Node* statement) { return StmtTable()[statement]; }

void ResetStmtSets() { StmtTable().clear(); }
void ResetSymTempFields() { SymTable().clear(); }
void ClearSymTemps() {
    for (auto& entry : SymTable()) entry.second.temps = 0;
}
