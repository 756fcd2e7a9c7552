#pragma once
// Call trees for the call handler's tests: routines of each convention, argument lists typed as the
// front end types them (each cell by its parameter), call nodes with the need of a call, and the
// run-time helpers the calls name declared in the test System.

#include <initializer_list>
#include <string>
#include <vector>

#include "calls.h"
#include "codegen_fixture.h"
#include "locations.h"
#include "register_needs.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

class CallsTest : public CodeGenTest {
protected:
    void SetUp() override {
        CodeGenTest::SetUp();
        Resume(sys);
        for (const char* h : kCallHelpers) Declare(kSymProc, h, NewProcedureType());
        OpenUnit("System.Variants");
        for (const char* h : kVariantHelpers) Declare(kSymProc, h, NewProcedureType());
        Resume(mainUnit);
    }

public:
    static constexpr const char* kCallHelpers[] = {
        "@CheckAutoResult", "@CallDynaInst", "@CallDynaClass", "@FindDynaInst", "@FindDynaClass", "@UStrCatN",
        "@UStrCat3",        "@LStrCatN",     "@LStrCat3",      "@WStrCatN",     "@UStrCat",       "@LStrCat",
        "@DynArrayCatN",    "@DynArrayCat3", "@DynArrayCat",   "@VarCopy",      "@VarNeg",        "@VarAdd",
        "@VarSub",          "@VarClr",       "@pstrcpy",       "@pstrcat",      "@pstrncat",      "@ext2real",
        "@DynArrayClear",   "@FinalizeArray"};

    static constexpr const char* kVariantHelpers[] = {"@VarCopy", "@VarNeg", "@VarAdd", "@VarSub", "@VarClr"};

    TypeRecord* RoutineType(int cc, TypeRecord* result = nullptr) {
        TypeRecord* t = NewProcedureType();
        t->proc.callConv = static_cast<std::uint8_t>(cc);
        t->proc.resultType = result;
        return t;
    }
    Symbol* Routine(const char* name, int cc, TypeRecord* result = nullptr) {
        return Declare(kSymProc, name, RoutineType(cc, result));
    }
    // Argument cells typed by their expressions (or the types given).
    Node* Args(std::initializer_list<Node*> values) {
        Node* head = nullptr;
        Node** link = &head;
        for (Node* v : values) {
            Node* cell = MakeArgNode(v, nullptr);
            cell->type = NodeTypeOf(v);
            *link = cell;
            link = &cell->op2;
        }
        return head;
    }
    Node* CallOf(Node* callee, Node* args, TypeRecord* result = nullptr) {
        Node* call = MakeOp(kNodeCall, result, callee, args);
        RegNeed need = 0;
        for (Node* a = args; a; a = a->op2) need = TrsMax(need, NeedOf(a->op1));
        SetNeed(call, TrsMarkCall(need));
        return call;
    }
    Node* Var(const char* name, TypeRecord* type) { return SymNode(Global(name, type)); }
    TypeRecord* RecordOf(std::int32_t size) {
        TypeRecord* t = Record("R");
        t->size = size;
        return t;
    }
    // The names of the routines the code calls, in order.
    std::vector<std::string> CalledNames() const {
        std::vector<std::string> names;
        Bytes code = Emitted();
        for (const Fix& f : EmittedFixes())
            if (f.kind == 5 && f.offset >= 1 && code[static_cast<std::size_t>(f.offset - 1)] == 0xE8)
                names.push_back(f.target->name);
        return names;
    }
};
