// Jobs that compile several units: a correct unit compiled inside a job that has errors elsewhere is
// judged by its own messages (compiled, written and used), and every message stands where its
// fault is, also after the uses clause that brought other units in.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "started_library_fixture.h"

namespace {

class JobsOfSeveralUnitsTest : public StartedLibraryTest {};

constexpr char kCorrectU[] = "unit U;\ninterface\nprocedure G;\nimplementation\nprocedure G;\nbegin\nend;\nend.\n";

TEST_F(JobsOfSeveralUnitsTest, ACorrectUnitIsCompiledWrittenAndUsedWhateverFailsBesideIt) {
    struct Case {
        const char* what;
        const char* program;
        const char* v;  // unit V, when the case has one
        std::vector<std::string> messages;
    } cases[] = {
        {"an error before the program's uses clause",
         "program P;\n{$UNKNOWNDIRECTIVE}\nuses U;\nbegin\n  G;\nend.\n",
         nullptr,
         {"P.pas 2:1 E1030 Invalid compiler directive: 'UNKNOWNDIRECTIVE'"}},
        {"an error after it",
         "program P;\nuses U;\nbegin\n  G;\n  X := 1;\nend.\n",
         nullptr,
         {"P.pas 5:3 E2003 Undeclared identifier: 'X'"}},
        {"an error in a used unit before it uses U",
         "program P;\nuses V;\nbegin\nend.\n",
         "unit V;\ninterface\n{$UNKNOWNDIRECTIVE}\nuses U;\nimplementation\nend.\n",
         {"V.pas 3:1 E1030 Invalid compiler directive: 'UNKNOWNDIRECTIVE'",
          "P.pas 2:6 F2063 Could not compile used unit 'V.pas'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UnitFile("U", kCorrectU);
        if (c.v) UnitFile("V", c.v);
        Source("P", c.program);
        EXPECT_EQ(CompileP(), c.messages);
        EXPECT_TRUE(Progress(3, "U.pas")) << "U compiled to its end";
        EXPECT_TRUE(HasUnitFile("U")) << "U written";

        // The program mended: U is used from its file, not compiled again.
        Source("P", "program P;\nuses U;\nbegin\n  G;\nend.\n");
        Restart();
        EXPECT_EQ(CompileP(), std::vector<std::string>{});
        EXPECT_TRUE(Opened("C:\\src\\U.xqu"));
        EXPECT_FALSE(Progress(1, "U.pas"));
        Restart();
    }
}

// Messages after a uses clause carry their own line and column; a unit's hint stands at its name in
// the clause.
TEST_F(JobsOfSeveralUnitsTest, MessagesAfterAUsesClauseStandWhereTheirFaultIs) {
    UnitFile("U", kCorrectU);
    UnitFile("W", "unit W deprecated;\ninterface\nimplementation\nend.\n");
    UnitFile("V",
             "unit V;\ninterface\nuses\n  W;\nprocedure H;\nimplementation\nprocedure H;\nbegin\n  Y := 2;\nend;\n"
             "end.\n");
    Source("P", "program P;\nuses U,\n  W;\nvar I: Integer;\nbegin\n  G;\n  I := Undeclared;\n  I := 'text';\nend.\n");
    EXPECT_EQ(CompileP(), (std::vector<std::string>{"P.pas 3:3 W1006 Unit 'W' is deprecated",
                                                    "P.pas 7:8 E2003 Undeclared identifier: 'Undeclared'",
                                                    "P.pas 8:14 E2010 Incompatible types: 'Integer' and 'string'"}));
    Source("P", "program P;\nuses V;\nbegin\n  H;\n  H(1);\nend.\n");
    EXPECT_EQ(CompileP(), (std::vector<std::string>{"V.pas 4:3 W1006 Unit 'W' is deprecated",
                                                    "V.pas 9:3 E2003 Undeclared identifier: 'Y'",
                                                    "P.pas 2:6 F2063 Could not compile used unit 'V.pas'"}));
}

}  // namespace
