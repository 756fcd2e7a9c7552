#pragma once
// The x86 code generator's test unit with the run-time routines the stubs name declared, and a
// stub's block as it was emitted: its bytes and its fixups from its first byte.

#include <functional>
#include <vector>

#include "codegen_fixture.h"
#include "symbol.h"
#include "type_records.h"

class StubsTest : public CodeGenTest {
protected:
    void SetUp() override {
        CodeGenTest::SetUp();
        Resume(sys);
        for (const char* name : {"@DelayLoadHelper2", "@PackageLoad", "@PackageUnload"})
            Declare(kSymProc, name, NewProcedureType());
        Resume(mainUnit);
    }
    Symbol* Stub(const char* name) { return Declare(kSymProc, name, NewProcedureType()); }
    struct Block {
        Bytes bytes;
        std::vector<Fix> fixups;
    };
    Block Made(const std::function<void()>& make) {
        Mark();
        make();
        return {Emitted(), EmittedFixes()};
    }
};
