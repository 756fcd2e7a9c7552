#pragma once
// Whole compiles of units with protected blocks, raise and jumps: a System that declares the
// run-time routines of exception handling beside the others, and the helpers and fixups of a
// finished body read in code order.

#include <cstring>
#include <string>
#include <vector>

#include "compiled_bodies_fixture.h"
#include "symbol.h"

namespace exception_blocks_test {

using compiled_bodies::Body;
using compiled_bodies::BodyFix;

#define QX_EXCEPTION_HELPERS(part)                                                                               \
    part(_TryFinallyExit) part(_DoneExcept) part(_HandleAnyException) part(_HandleOnException) part(_RaiseAgain) \
        part(_RaiseExcept)

class ExceptionBlocksTest : public compiled_bodies::CompiledBodiesTest {
protected:
    void SetUp() override {
        CompiledBodiesTest::SetUp();
        Source("System",
               "unit System; interface type TObject = class end; IInterface = interface end; "
               "var IsConsole: Boolean; " QX_TEST_HELPER_DECLARATIONS QX_EXCEPTION_HELPERS(
                   QX_TEST_HELPER_DECLARATION) "implementation " QX_TEST_HELPER_BODIES
                   QX_EXCEPTION_HELPERS(QX_TEST_HELPER_BODY) "end.");
    }

    // The names of the fixups' targets in code order, those of routines only ("@..." helpers).
    static std::vector<std::string> Helpers(const Body& body) {
        std::vector<std::string> names;
        for (const BodyFix& f : body.fixes)
            if (f.target && f.target->name[0] == '@') names.push_back(f.target->name);
        return names;
    }
    // The offset of the first fixup to the named target at or after from, or -1.
    static std::int32_t FixAt(const Body& body, const char* name, std::int32_t from = 0) {
        for (const BodyFix& f : body.fixes)
            if (f.offset >= from && f.target && std::strcmp(f.target->name, name) == 0) return f.offset;
        return -1;
    }
    static const BodyFix* FixOf(const Body& body, std::int32_t offset) {
        for (const BodyFix& f : body.fixes)
            if (f.offset == offset) return &f;
        return nullptr;
    }
    static std::uint32_t DwordAt(const Body& body, std::int32_t offset) {
        std::uint32_t v = 0;
        std::memcpy(&v, &body.code[static_cast<std::size_t>(offset)], 4);
        return v;
    }
};

}  // namespace exception_blocks_test
