// The stubs byte for byte with their fixups, sizes and alignment; the missing run-time helpers;
// the code-generation context's memory and its internal errors.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "code_emitters.h"
#include "code_gen_context.h"
#include "emission_buffer.h"
#include "emission_fixture.h"
#include "fixups.h"
#include "import_stubs.h"
#include "memory.h"
#include "options.h"
#include "symbol.h"
#include "type_records.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class ImportStubsTest : public EmissionTest {
protected:
    // A routine symbol with a procedure type of its own.
    Symbol* Routine(const char* name) {
        Symbol* s = Sym(name, kSymProc);
        types.push_back(std::make_unique<TypeRecord>());
        types.back()->form = kFormProcedure;
        s->type = types.back().get();
        return s;
    }
    // The stub's block: its bytes and its fixups counted from the block's start.
    struct Block {
        Bytes bytes;
        std::vector<Fix> fixups;
    };
    Block Made(const std::function<void()>& make) {
        std::int32_t from = CodeOffset();
        std::size_t firstFix = Fixes().size();
        make();
        Block b;
        Bytes code = Code();
        b.bytes.assign(code.begin() + from, code.end());
        std::vector<Fix> all = Fixes();
        for (std::size_t i = firstFix; i < all.size(); ++i)
            if (all[i].kind != fixBlockStart) b.fixups.push_back({all[i].offset - from, all[i].kind, all[i].target});
        return b;
    }
    std::vector<std::unique_ptr<TypeRecord>> types;
};

#ifndef QX_TARGET_X86
TEST_F(ImportStubsTest, StubsByteForByte) {
    compOptions.codeAlign = 0;
    Symbol* cell = Sym("__imp_Ext");
    Symbol* descriptor = Sym("__dimp_Ext");
    Symbol* tail = Routine("__tail");
    Symbol* table = Sym("PackageInfo");
    struct Case {
        const char* what;
        Symbol* stub;
        std::function<void(Symbol*)> make;
        Bytes bytes;
        std::vector<Fix> fixups;
    };
    Symbol* a = Routine("A");
    Symbol* b = Routine("B");
    Symbol* c = Routine("C");
    Symbol* d = Routine("D");
    Symbol* e = Routine("E");
    Symbol* keep1 = Sym("K1");
    Symbol* keep2 = Sym("K2");
    keep1->next = keep2;
    keep2->next = e;
    const Case cases[] = {
        {"an import stub jumps through its cell",
         a,
         [&](Symbol* s) { GenImportStub(s, cell); },
         {0xFF, 0x25, 0, 0, 0, 0},
         {{2, fixRel32, cell}}},
        {"a delay-load stub ends in two no-ops",
         b,
         [&](Symbol* s) { GenDelayImportStub(s, cell); },
         {0xFF, 0x25, 0, 0, 0, 0, 0x90, 0x90},
         {{2, fixRel32, cell}}},
        {"a thunk entry loads its descriptor and goes to the tail",
         c,
         [&](Symbol* s) { GenDelayImportThunkEntry(s, descriptor, tail); },
         {0x52, 0x48, 0x8D, 0x15, 0, 0, 0, 0, 0xE9, 0, 0, 0, 0},
         {{4, fixRel32, descriptor}, {9, fixRel32, tail}}},
        {"the package information getter",
         d,
         [&](Symbol* s) { GenGetPackageInfoTable(s, table); },
         {0x48, 0x8D, 0x05, 0, 0, 0, 0, 0xC3},
         {{3, fixRel32, table}}},
        {"a type-initialising stub keeps the listed symbols before it",
         e,
         [&](Symbol* s) { GenTypeInitImportStub(s, cell, keep1); },
         {0xFF, 0x25, 0, 0, 0, 0},
         {{2, fixRel32, cell}, {2, fixRefOnly, keep1}, {2, fixRefOnly, keep2}}},
    };
    for (const Case& t : cases) {
        Block block = Made([&] { t.make(t.stub); });
        EXPECT_EQ(block.bytes, t.bytes) << t.what;
        EXPECT_EQ(block.fixups, t.fixups) << t.what;
        EXPECT_EQ(t.stub->type->size, static_cast<std::int32_t>(t.bytes.size())) << t.what;
        EXPECT_EQ(t.stub->type->align & 0x0F, 4) << t.what << ": alignment 0 is 16 bytes";
    }
    // Package data keeps its own size.
    Symbol* data = Routine("Data");
    data->memberFlags |= 0x80;
    data->type->size = 4;
    Made([&] { GenImportStub(data, cell); });
    EXPECT_EQ(data->type->size, 4);
}

// Without the helper the tail calls, the compile stops naming SysInit's helper; without System's
// helper the abstract stub names it.
TEST_F(ImportStubsTest, AMissingHelperEndsTheCompile) {
    EXPECT_EQ(ErrorOf([&] { GenDelayImportThunkTail(Routine("T"), Sym("M")); }),
              "E2158 SysInit unit out of date or corrupted: missing '_DelayLoadHelper2'");
    EXPECT_EQ(ErrorOf([&] { GenAbstractStub(Routine("Abs")); }),
              "E2158 System unit out of date or corrupted: missing '@AbstractError'");
}

#endif

TEST_F(ImportStubsTest, ContextMemoryIsLinkedAndChecked) {
    IRContext* context = IRNewContext(&MemAllocator);
    EXPECT_EQ(IRMemAlloc(context, 0), nullptr);
    void* a = IRMemAlloc(context, 10);
    void* b = IRMemAlloc(context, 20);
    const IRMemBlock* header = static_cast<const IRMemBlock*>(b) - 1;
    EXPECT_EQ(header->check, 0x99775533u);
    EXPECT_EQ(header->size, 20u + sizeof(IRMemBlock));
    EXPECT_EQ(context->blocks, header);
    EXPECT_EQ(header->next, static_cast<const IRMemBlock*>(a) - 1);
    IRMemFree(context, b);
    EXPECT_EQ(context->blocks, static_cast<const IRMemBlock*>(a) - 1);
    EXPECT_EQ(context->blocks->prev, nullptr);
    IRFreeContext(context);
}

std::string lastIRText;

TEST_F(ImportStubsTest, InternalErrorsOfTheCodeGenerator) {
    char text[128];
    IRFormatError(text, sizeof text, kIRUnexpectedOperation, "x");
    EXPECT_STREQ(text, "IR9004: Unexpected operation: x");
    IRFormatError(text, sizeof text, kIRFrameTooLarge);
    EXPECT_STREQ(text, "IR8003: Stack frame offset too large: exceeds 2 GB");
    IRFormatError(text, sizeof text, 11);
    EXPECT_STREQ(text, "wrong error ID");
    IRContext* context = IRNewContext(&MemAllocator);
    // With a callback the message goes there; one that returns still ends the compile.
    context->errorCallback = [](IRContext*, const char* message) { lastIRText = message; };
    EXPECT_EQ(ErrorOf([&] { IRInternalError(context, "IRN", 284, kIRAssertion); }),
              "F2084 Internal Error: IR9005: Assertion error IRN284");
    EXPECT_EQ(lastIRText, "IR9005: Assertion error");
    // Without one the host's process goes on: the compile ends with the compiler's internal error.
    context->errorCallback = nullptr;
    EXPECT_EQ(ErrorOf([&] { IRInternalError(context, "C", 7, kIRUnexpectedOperation, "x"); }),
              "F2084 Internal Error: IR9004: Unexpected operation: x C7");
    IRFreeContext(context);
}

}  // namespace
