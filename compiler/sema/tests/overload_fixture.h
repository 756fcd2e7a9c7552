#pragma once
// Overloaded routines with headings read from source, chained as the declaration parser chains
// them, over the expression parser's fixture; and the types the headings name.

#include <map>
#include <string>

#include "directive_words.h"
#include "formal_parameters.h"
#include "overload_sets.h"
#include "expression_parser_fixture.h"
#include "routine_flags.h"
#include "symbol.h"
#include "type_records.h"

class OverloadTest : public ExprParserTest {
protected:
    void SetUp() override {
        ExprParserTest::SetUp();
        savedOverloadServices = overloadServices;
        InitDecl();
        DeclareType("TByteSet", Type("set of Byte"));
        DeclareType("TIntArray", Type("array of Integer"));
        DeclareType("TProc", Type("procedure"));
    }

    void TearDown() override {
        overloadServices = savedOverloadServices;
        ExprParserTest::TearDown();
    }

    // The routine type of a heading read from source.
    TypeRecord* Heading(const std::string& heading, std::uint32_t flags) {
        TypeRecord* t = nullptr;
        EXPECT_EQ(Protected([&] {
                      Open(heading);
                      t = FormalParList(flags, nullptr);
                  }),
                  0)
            << heading;
        return t;
    }

    // A routine of the heading, chained behind the earlier ones of the same name.
    Symbol* Routine(const char* name, const std::string& heading, std::uint32_t flags = 0) {
        TypeRecord* t = Heading(heading, flags | kProcFlagOverload);
        if (!t) return nullptr;
        if (Symbol* first = chains[name]) return AddOverloadEx(first, t, 0);
        return chains[name] = Declare(kSymProc, name, t);
    }

    std::map<std::string, Symbol*> chains;
    OverloadServices savedOverloadServices{};
};
