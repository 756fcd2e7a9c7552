// Run-time helpers called in the debuggee, found by name in a table of the test's own: the call's
// registers, temporaries finalized by form and nested array counts, and the answers of the "is"
// test, the interface-to-class cast and heap blocks, also when the helper is missing.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "compile_fixture.h"
#include "debug_symbol_services.h"
#include "debuggee_temporaries.h"
#include "debuggee_values_read.h"
#include "diagnostics.h"
#include "evaluator_operations.h"
#include "evaluator_services.h"
#include "expression_values.h"
#include "fake_kernel.h"
#include "host_callbacks.h"
#include "memory.h"
#include "process_state.h"
#include "runtime_helper_calls.h"
#include "symbol.h"
#include "type_records.h"

#ifndef QX_TARGET_X86

namespace {

constexpr std::uint64_t kHelperReturn = 0x400FF0;
constexpr std::uint64_t kHelperTypeInfoCell = 0x18000;  // where the type-information symbol lies
constexpr std::uint64_t kHelperTypeInfo = 0x7A0000;

std::map<std::string, Symbol*> helpers;
Symbol* typeInfoSym = nullptr;

class RuntimeHelperCallsTest : public CompileTest {
protected:
    FakeKernel kernel;
    std::map<std::uint64_t, std::string> helperAt;

    void SetUp() override {
        CompileTest::SetUp();
        evalClientOps = &kernel;
        kernel.funcCallReturn = kHelperReturn;
        kernel.nextStack = 0x1F000;
        processState.apiDepth = 1;
        processState.temporaries = nullptr;
        helpers.clear();
        std::uint64_t code = 0x401000;
        for (const char* name : {"@UStrClr", "@UStrArrayClr", "@LStrClr", "@LStrArrayClr", "@WStrClr", "@WStrArrayClr",
                                 "@DynArrayClear", "@FinalizeArray", "@FinalizeRecord", "@IntfClear", "@VarClr",
                                 "@IsClass", "@SafeIntfAsClass", "@GetMem"}) {
            helpers[name] = Sym(10, code);
            helperAt[code] = name;
            code += 0x100;
        }
        typeInfoSym = nullptr;
        kernel.Put(kHelperTypeInfoCell, kHelperTypeInfo);
        debugSymbolServices.blockOfSymbol = [](Symbol*) { return 0; };
        debugSymbolServices.blockLoadBase = [](std::int32_t) -> std::uint64_t { return 0; };
        debugSymbolServices.findCompilerHelper = [](const char* name) -> Symbol* {
            auto it = helpers.find(name);
            return it == helpers.end() ? nullptr : it->second;
        };
        debugSymbolServices.typeInfoSymbol = [](TypeRecord*) { return typeInfoSym; };
    }
    void TearDown() override {
        debugSymbolServices = {};
        processState.apiDepth = 0;
        processState.temporaries = nullptr;
        evalClientOps = nullptr;
        CompileTest::TearDown();
    }
    static Symbol* Sym(std::uint8_t kind, std::uint64_t value) {
        auto* s = static_cast<Symbol*>(ExprAllocZ(kSymFixedSize + 2));
        s->kind = kind;
        s->value = value;
        return s;
    }
    static TypeRecord* Type(std::uint8_t form, std::int32_t size) {
        auto* t = static_cast<TypeRecord*>(ExprAllocZ(sizeof(TypeRecord)));
        t->form = form;
        t->size = size;
        return t;
    }
    static TypeRecord* ArrayOf(TypeRecord* element, std::int64_t low, std::int64_t high) {
        TypeRecord* index = Type(kFormInteger, 4);
        index->ord.low = low;
        index->ord.high = high;
        TypeRecord* t = Type(kFormArray, element->size * static_cast<std::int32_t>(high - low + 1));
        t->arr.indexType = index;
        t->arr.elementType = element;
        return t;
    }
    // The helpers called, in order, with the registers each ran with.
    std::vector<std::string> Called() {
        std::vector<std::string> names;
        for (const auto& r : kernel.calls) names.push_back(helperAt.count(r.r64.rip) ? helperAt[r.r64.rip] : "?");
        return names;
    }
};

TEST_F(RuntimeHelperCallsTest, AHelperRunsWithTheCallersArgumentsAndTheKernelsReturnAddress) {
    kernel.regs.r64.rbx = 0x5555;
    kernel.regs.r64.rdi = 0x6666;
    kernel.regs.r64.rax = 0x77;
    dbeval32::REGISTERS regs{};
    regs.r64.rcx = 1;
    regs.r64.rdx = 2;
    regs.r64.r8 = 3;
    regs.r64.r9 = 4;
    ASSERT_EQ(CallCompilerHelper("@GetMem", 0, 0, &regs), 0);
    ASSERT_EQ(kernel.calls.size(), 1u);
    const auto& set = kernel.calls[0].r64;
    EXPECT_EQ(Called(), std::vector<std::string>{"@GetMem"});
    EXPECT_EQ(set.rcx, 1u);
    EXPECT_EQ(set.rdx, 2u);
    EXPECT_EQ(set.r8, 3u);
    EXPECT_EQ(set.r9, 4u);
    EXPECT_EQ(set.rbx, 0u);
    EXPECT_EQ(set.rdi, 0u);
    EXPECT_EQ(set.rbp, kHelperReturn);
    EXPECT_EQ(regs.r64.rax, 0x77u) << "the registers after the call come back";
    EXPECT_EQ(kernel.Count("doneFuncCall"), 1);
    EXPECT_EQ(kernel.nextStack, 0x1F000u) << "the stack is back at its mark";
}

TEST_F(RuntimeHelperCallsTest, HelperCallsThatCannotRunReportFailure) {
    dbeval32::REGISTERS regs{};
    EXPECT_NE(CallCompilerHelper("@Missing", 0, 0, &regs), 0);
    EXPECT_EQ(kernel.Count("startFuncCall"), 0);
    kernel.funcCallReturn = 0;
    EXPECT_NE(CallCompilerHelper("@GetMem", 0, 0, &regs), 0);
    EXPECT_EQ(kernel.Count("doneFuncCall"), 0) << "a call that did not start is not ended";
    kernel.funcCallReturn = kHelperReturn;
    kernel.callAnswer = 0;
    EXPECT_NE(CallCompilerHelper("@GetMem", 0, 0, &regs), 0);
    EXPECT_EQ(kernel.Count("doneFuncCall"), 1);
    EXPECT_TRUE(kernel.calls.size() == 1u);
}

TEST_F(RuntimeHelperCallsTest, DestroyChoosesTheHelperByElementAndCountsNestedArrays) {
    typeInfoSym = Sym(kSymVar, 0);
    evaluatorServices.symbolAddr = [](Symbol*, ExprValue* out) {
        out->location.kind = kLocDebuggee;
        out->location.address = kHelperTypeInfoCell;
    };
    TypeRecord* ustr = Type(kFormUnicodeString, 8);
    TypeRecord* record = Type(kFormRecord, 24);
    struct Case {
        const char* what;
        TypeRecord* type;
        const char* helper;
        std::uint64_t rdx;
        std::uint64_t r8;
    };
    const Case cases[] = {
        {"UnicodeString", ustr, "@UStrClr", 0, 0},
        {"array[1..3] of UnicodeString", ArrayOf(ustr, 1, 3), "@UStrArrayClr", 3, 0},
        {"array[0..1, -1..1] of AnsiString", ArrayOf(ArrayOf(Type(kFormAnsiString, 8), -1, 1), 0, 1), "@LStrArrayClr",
         6, 0},
        {"WideString", Type(kFormWideString, 8), "@WStrClr", 0, 0},
        {"dynamic array", Type(kFormDynArray, 8), "@DynArrayClear", kHelperTypeInfo, 0},
        {"record", record, "@FinalizeRecord", kHelperTypeInfo, 0},
        {"array[0..1] of record", ArrayOf(record, 0, 1), "@FinalizeArray", kHelperTypeInfo, 2},
        {"interface", Type(kFormInterface, 8), "@IntfClear", 0, 0},
        {"array[5..6] of interface", ArrayOf(Type(kFormInterface, 8), 5, 6), "@FinalizeArray", kHelperTypeInfo, 2},
        {"Variant", Type(kFormVariant, 16), "@VarClr", 0, 0},
    };
    for (const Case& c : cases) {
        kernel.calls.clear();
        EXPECT_EQ(Destroy(0x12000, c.type), 0) << c.what;
        ASSERT_EQ(kernel.calls.size(), 1u) << c.what;
        EXPECT_EQ(Called()[0], c.helper) << c.what;
        EXPECT_EQ(kernel.calls[0].r64.rcx, 0x12000u) << c.what;
        if (c.rdx) {
            EXPECT_EQ(kernel.calls[0].r64.rdx, c.rdx) << c.what;
        }
        if (c.r8) {
            EXPECT_EQ(kernel.calls[0].r64.r8, c.r8) << c.what;
        }
    }
    evaluatorServices = {};
}

TEST_F(RuntimeHelperCallsTest, AManagedTypeWithoutTypeInformationIsLeftAlone) {
    EXPECT_EQ(Destroy(0x12000, Type(kFormRecord, 24)), 0);
    EXPECT_TRUE(kernel.calls.empty());
}

TEST_F(RuntimeHelperCallsTest, TheRequestsTemporariesAreFinalizedOnceEach) {
    InstallDebuggeeTemporaryServices();
    ExprValue first{}, second{}, plain{}, arrayTemp{};
    first.type = second.type = Type(kFormUnicodeString, 8);
    plain.type = Type(kFormInteger, 4);
    arrayTemp.type = ArrayOf(first.type, 0, 2);
    for (ExprValue* v : {&first, &plain, &second, &arrayTemp}) ASSERT_EQ(ReserveTemp(v), 0);
    helpers.erase("@UStrArrayClr");  // a failed finalization does not stop the others
    CleanupTemps();
    EXPECT_EQ(Called(), (std::vector<std::string>{"@UStrClr", "@UStrClr"}));
    ASSERT_EQ(kernel.calls.size(), 2u);
    EXPECT_EQ(kernel.calls[0].r64.rcx, second.location.address);
    EXPECT_EQ(kernel.calls[1].r64.rcx, first.location.address);
    EXPECT_EQ(processState.temporaries, nullptr);
    CleanupTemps();
    EXPECT_EQ(kernel.calls.size(), 2u) << "nothing is finalized twice";
    evaluatorOperationServices = {};
    evaluatorServices = {};
}

TEST_F(RuntimeHelperCallsTest, AnswersOfTheSingleHelperOperations) {
    ExprValue nilObject{}, cls{}, result{};
    VDSetValue64(&nilObject, 0);
    VDSetValue64(&cls, 0x30000);
    kernel.regs.r64.rax = 0xDEADBE00;  // False in AL, the rest left over
    result.error = 7;
    EvaluateIs(&nilObject, &cls, &result);
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(result.value, 0u);
    EXPECT_EQ(result.location.kind, kLocNowhere);
    EXPECT_EQ(kernel.calls.back().r64.rcx, 0u);
    EXPECT_EQ(kernel.calls.back().r64.rdx, 0x30000u);
    kernel.regs.r64.rax = 0x101;
    EvaluateIs(&cls, &cls, &result);
    EXPECT_EQ(result.value, 1u);

    ExprValue intf{};
    VDSetValue64(&intf, 0x31000);
    kernel.regs.r64.rax = 0x32000;
    EvaluateCast2(&cls, &intf, &result);
    EXPECT_EQ(Called().back(), "@SafeIntfAsClass");
    EXPECT_EQ(kernel.calls.back().r64.rcx, 0x31000u);
    EXPECT_EQ(kernel.calls.back().r64.rdx, 0x30000u);
    EXPECT_EQ(VDGetValue64(result), 0x32000u);

    kernel.regs.r64.rax = 0x33000;
    EXPECT_EQ(GetUserMem(40), 0x33000u);
    EXPECT_EQ(kernel.calls.back().r64.rcx, 40u);
    EXPECT_EQ(errStatus, 0);

    // Failed calls give the documented fallbacks.
    kernel.callAnswer = 0;
    kernel.regs.r64.rax = 1;
    EvaluateIs(&cls, &cls, &result);
    EXPECT_EQ(result.value, 0u);
    EvaluateCast2(&cls, &intf, &result);
    EXPECT_EQ(VDGetValue64(result), 0u);
    EXPECT_EQ(GetUserMem(40), 0u);
    EXPECT_NE(errStatus, 0);
    errStatus = 0;
}

}  // namespace

#endif
