#pragma once
// Intrinsic call nodes (kind 172) for the intrinsics' tests, built over the code generator core's
// fixture with the routine's number in the callee's place.

#include <cstdint>
#include <vector>

#include "codegen_fixture.h"
#include "intrinsics.h"
#include "locations.h"
#include "register_needs.h"
#include "tree_nodes.h"
#include "type_records.h"

class IntrinsicsTestBase : public CodeGenTest {
protected:
    Node* StdCall(std::int32_t id, TypeRecord* type, const std::vector<Node*>& args, RegNeed need) {
        Node* list = nullptr;
        for (auto a = args.rbegin(); a != args.rend(); ++a) list = MakeArgNode(*a, list);
        Node* n = MakeOp(x86::kNodeCallStd, type, reinterpret_cast<Node*>(static_cast<std::uintptr_t>(id)), list);
        SetNeed(n, need);
        return n;
    }
    Node* AddrOf(Symbol* s) {
        Node* n = MakeOp(kNodeAddressOf, Std(kStdPointer), SymNode(s), nullptr);
        SetNeed(n, 0);
        return n;
    }
};
