// Interface method resolution as whole compiles report it: each case declares an interface and a
// class that should implement it, and names the message the class gets, or none.

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "type_info_fixture.h"

namespace {

// Compiles small units and checks which message, if any, a class gets for the interface methods it
// has to implement. A case carries the type declarations, the method bodies and the expected text;
// the loop hands the first two to CompileTypes and then reads the unit pointer and the collected
// messages. A null unit stands for a failed compile, so both results are checked together. A
// second test pins the exact message list for a generic class with two instances.
struct ResolutionCase {
    const char* name;
    std::string types;
    std::string implementation;
    const char* message;  // a text the messages hold; null: the unit compiles without error
};

class InterfaceMethodChecks : public TypeInfoCompileTest {};

// Ends with a line break so that a case can append its class declaration directly. The interface
// has a single method, so a missing or differing Bar is the one thing a case built on it alone can
// report.
const char kIFoo[] = "IFoo = interface\n  procedure Bar(A: Integer);\nend;\n";
// The generic counterpart of kIFoo. A class naming IGen<Integer> must match Bar with T replaced by
// Integer: a Bar taking an Integer is accepted, one taking a string gets the mismatch report.
const char kIGen[] = "IGen<T> = interface\n  procedure Bar(A: T);\nend;\n";

// The cases separate two failures: a method of the right name with other parameters gives E2211,
// while no method of that name gives E2291. The text expected for the generic mismatch stops
// before the interface's name, so it holds however the instance is spelled.
TEST_F(InterfaceMethodChecks, EveryInterfaceMethodNeedsAMatchingImplementation) {
    const std::vector<ResolutionCase> cases = {
        {"implemented", std::string(kIFoo) + "TC = class(TObject, IFoo)\n  procedure Bar(A: Integer);\nend;",
         "procedure TC.Bar(A: Integer); begin end;", nullptr},
        {"another parameter list gives the mismatch report",
         std::string(kIFoo) + "TC = class(TObject, IFoo)\n  procedure Bar(const S: string);\nend;",
         "procedure TC.Bar(const S: string); begin end;",
         "E2211 Declaration of 'Bar' differs from declaration in interface 'IFoo'"},
        {"no method at all", std::string(kIFoo) + "TC = class(TObject, IFoo)\nend;", "",
         "E2291 Missing implementation of interface method IFoo.Bar"},
        {"a resolution clause naming a missing method",
         std::string(kIFoo) + "TC = class(TObject, IFoo)\n  procedure IFoo.Bar = Foo;\nend;", "",
         "E2003 Undeclared identifier: 'Foo'"},
        {"a resolution clause naming a method",
         std::string(kIFoo) +
             "TC = class(TObject, IFoo)\n  procedure IFoo.Bar = Baz;\n  procedure Baz(A: Integer);\nend;",
         "procedure TC.Baz(A: Integer); begin end;", nullptr},
        {"an ancestor's method implements it",
         std::string(kIFoo) + "TBase = class\n  procedure Bar(A: Integer);\nend;\nTC = class(TBase, IFoo)\nend;",
         "procedure TBase.Bar(A: Integer); begin end;", nullptr},
        {"an ancestor's resolution clause supplies it",
         std::string(kIFoo) +
             "TBase = class(TObject, IFoo)\n  procedure IFoo.Bar = Baz;\n  procedure Baz(A: Integer);\nend;\n"
             "TC = class(TBase, IFoo)\nend;",
         "procedure TBase.Baz(A: Integer); begin end;", nullptr},
        {"an inherited interface's methods are needed too",
         std::string(kIFoo) + "IFoo2 = interface(IFoo)\n  procedure Qux;\nend;\n"
                              "TC = class(TObject, IFoo2)\n  procedure Qux;\nend;",
         "procedure TC.Qux; begin end;", "E2291 Missing implementation of interface method IFoo.Bar"},
        {"a message method does not implement it",
         "IMsg = interface\n  procedure Handle(var M);\nend;\n"
         "TC = class(TObject, IMsg)\n  procedure Handle(var M); message 5;\nend;",
         "procedure TC.Handle(var M); begin end;",
         "E2211 Declaration of 'Handle' differs from declaration in interface 'IMsg'"},
        {"an interface delegated to a property of interface type is not checked method by method",
         std::string(kIFoo) +
             "TC = class(TObject, IFoo)\n  FFoo: IFoo;\n  property Foo: IFoo read FFoo implements IFoo;\nend;",
         "", nullptr},
        {"a class-typed implements property supplies the method",
         std::string(kIFoo) +
             "TImpl = class\n  procedure Bar(A: Integer);\nend;\n"
             "TC = class(TObject, IFoo)\n  FImpl: TImpl;\n  property Impl: TImpl read FImpl implements IFoo;\nend;",
         "procedure TImpl.Bar(A: Integer); begin end;", nullptr},
        {"a class implements an instance of a generic interface",
         std::string(kIGen) + "TC = class(TObject, IGen<Integer>)\n  procedure Bar(A: Integer);\nend;",
         "procedure TC.Bar(A: Integer); begin end;", nullptr},
        {"an instance of a generic interface needs its own parameter list",
         std::string(kIGen) + "TC = class(TObject, IGen<Integer>)\n  procedure Bar(A: string);\nend;",
         "procedure TC.Bar(A: string); begin end;", "E2211 Declaration of 'Bar' differs from declaration in interface"},
        {"a generic class and its instance implement an instance of a generic interface",
         std::string(kIGen) +
             "TGen<T> = class(TObject, IGen<Integer>)\n  procedure Bar(A: Integer);\n  procedure Baz(A: T);\nend;\n"
             "TByte = TGen<Byte>;",
         "procedure TGen<T>.Bar(A: Integer); begin end;\nprocedure TGen<T>.Baz(A: T); begin end;", nullptr},
    };
    for (const ResolutionCase& c : cases) {
        // Adds the case's name to a failure inside the loop, as all cases share the same
        // expectations.
        SCOPED_TRACE(c.name);
        UnitRecord* unit = CompileTypes(c.types, c.implementation);
        // Turned into one string so that it can be searched and also printed when an expectation
        // fails.
        std::string messages = testing::PrintToString(Messages());
        if (!c.message) {
            EXPECT_NE(unit, nullptr) << messages;
            EXPECT_EQ(messages.find(" E2"), std::string::npos) << messages;
        } else {
            // The message alone would not prove the class was refused, so the compile must also
            // have produced no unit.
            EXPECT_EQ(unit, nullptr) << messages;
            EXPECT_THAT(messages, testing::HasSubstr(c.message));
        }
    }
}

// A generic class is checked where it is declared, for every instance at once: a method taking
// the type parameter does not implement one taking Integer, and its instances, even the one with
// Integer, are not checked again.
TEST_F(InterfaceMethodChecks, AGenericClassIsCheckedOnceAtItsDeclaration) {
    // TInt would match IFoo if it were checked with T replaced by Integer, and TStr would not.
    // Both are declared so that a check per instance would change the outcome.
    UnitRecord* unit = CompileTypes(std::string(kIFoo) +
                                        "TGen<T> = class(TObject, IFoo)\n  procedure Bar(A: T);\nend;\n"
                                        "TInt = TGen<Integer>;\nTStr = TGen<string>;",
                                    "procedure TGen<T>.Bar(A: T); begin end;");
    EXPECT_EQ(unit, nullptr);
    // The list must match exactly: one error and the note about the related member. A repeated
    // check of TInt or TStr would add messages and fail here.
    EXPECT_THAT(Messages(),
                testing::ElementsAre("E2211 Declaration of 'Bar' differs from declaration in interface 'IFoo'",
                                     testing::HasSubstr("Related member")));
}

}  // namespace
