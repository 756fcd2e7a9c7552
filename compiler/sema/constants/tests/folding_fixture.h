#pragma once
// Trees for the folder's tests: constants and operator nodes made with the node makers over the
// standard types of the declaration fixture's System unit, and their values read back.

#include <cstdint>
#include <string>

#include "constant_folding.h"
#include "declaration_fixture.h"
#include "tree_nodes.h"
#include "type_records.h"

class FoldingTest : public DeclarationTest {
protected:
    static TypeRecord* Std(int slot) { return StdType(slot); }
    static Node* Int(std::int32_t v) { return MakeIntConst(StdType(kStdInteger), v); }
    static Node* Card(std::uint32_t v) { return MakeIntConst(StdType(kStdCardinal), static_cast<std::int32_t>(v)); }
    static Node* Long(std::int64_t v) { return MakeLongConst(StdType(kStdInt64), v); }
    static Node* Of(TypeRecord* t, std::int32_t v) { return MakeIntConst(t, v); }
    static Node* Op(std::uint8_t kind, TypeRecord* t, Node* a, Node* b = nullptr) { return MakeOp(kind, t, a, b); }
    // An operator node built under $Q.
    static Node* Checked(std::uint8_t kind, TypeRecord* t, Node* a, Node* b = nullptr) {
        Node* n = MakeOp(kind, t, a, b);
        n->nodeFlags |= kNodeOverflowCheck;
        return n;
    }
    static Node* Real(long double x, int slot = kStdExtended);
    static TypeRecord* RealType(std::uint8_t kind);
    // A standard-routine call node of routine number over its argument (or argument list).
    static Node* StdCall(int routine, TypeRecord* t, Node* argument);

    // The value of a tree in a mode.
    ExprValue Value(Node* n, std::uint8_t flags = 0);
    // 32-bit and 64-bit readings of a value.
    static std::int32_t Low32(const ExprValue& v) { return static_cast<std::int32_t>(v.value); }
    static std::int64_t Wide(const ExprValue& v);
    static long double Extended(const ExprValue& v);
    static std::string ShortText(const ExprValue& v);
};
