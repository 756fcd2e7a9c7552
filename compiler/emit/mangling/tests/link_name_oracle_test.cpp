// Link names against independent tools: g++ compiles C++ declarations equivalent to a unit's and
// nm lists the names it gives them, which must be the unit's link names exactly; llvm-cxxfilt must
// demangle every link name the unit's declarations and the other entities produce.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "MissingPrerequisite.h"
#include "link_names.h"
#include "mangling_fixture.h"
#include "memory.h"
#include "string_buffers.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"

namespace {

// Compiles Pascal units with this compiler and holds their link names against what outside tools
// make of them. The first test also writes a C++ source with the same declarations, lets g++
// compile it, reads the names back through nm and compares two sets. The second test gathers names
// that C++ cannot declare and asks only that llvm-cxxfilt can read them. SetUp picks a scratch
// directory once the tools are found, the helpers write their input files there, and TearDown
// removes it. The Pascal and C++ texts of an entity must be changed together, or the sets differ.
bool OracleToolMissing(const char* tool) {
    std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(command.c_str()) != 0;
}

// The command's standard output, and its exit status in *status.
std::string RunCommand(const std::string& command, int* status) {
    std::string out;
    // popen hands the command to the shell, so the quotes and redirections that callers put in it
    // take effect.
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        *status = -1;
        return out;
    }
    char buffer[4096];
    // Appends by count, so the last, partly filled block adds only the bytes read; a count of zero
    // ends the loop.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    *status = pclose(p);
    // pclose waits for the command and returns its wait status: 0 is a clean exit, while an exit
    // code of 1 reads as 256 on Linux. Callers therefore compare with 0 only.
    return out;
}

// A final newline adds no empty line, so "a\nb\n" gives two lines and an empty text gives none.
// Blank lines in between are kept, which NotDemangled needs to pair output with input by position.
std::vector<std::string> OutputLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Writes one declaration for each of T01, T02 and so on: a count of 2 with "struct " and " {}; "
// gives "struct T01 {}; struct T02 {}; ". Pascal and C++ sources both use it, so their record
// names cannot drift apart.
std::string RecordDecls(int count, const char* prefix, const char* suffix) {
    std::ostringstream out;
    for (int i = 1; i <= count; ++i) {
        char name[8];
        // The zero padding keeps names up to T99 three characters long, so that each is encoded
        // with the length 3, as in "3T01".
        std::snprintf(name, sizeof name, "T%02d", i);
        out << prefix << name << suffix;
    }
    return out.str();
}

// Routines and data of a unit Oracle, each with the C++ declaration of the same entity.
struct OracleRow {
    // Copied into the interface; a text that begins with "procedure" is copied again into the
    // implementation and given an empty body there.
    const char* pascal;
    // Has to be a definition, not just a declaration, because nm is asked for defined symbols
    // only.
    const char* cpp;
};

// An open array stands as a pointer followed by an int, and a large record such as TBig as a
// reference to const even when passed by value. The set of AnsiChar ends at (char)-1 because char
// is signed here. Limit is a plain int in C++: a const one would have internal linkage, and g++
// would not give it the same name.
const OracleRow kRows[] = {
    {"procedure Ints(A: ShortInt; B: Byte; C: SmallInt; D: Word; E: Integer; F: Cardinal; G: Int64; H: UInt64);",
     "void Ints(signed char, unsigned char, short, unsigned short, int, unsigned int, long long, "
     "unsigned long long) {}"},
    {"procedure Scalars(A: Boolean; B: ByteBool; C: WordBool; D: LongBool; E: AnsiChar; F: WideChar; G: Single; "
     "H: Double; I: TLow; J: TMid);",
     "void Scalars(bool, unsigned char, unsigned short, int, char, wchar_t, float, double, signed char, "
     "unsigned short) {}"},
    {"procedure Refs(var A: Integer; const B: PInteger; C: PInteger; var D; const E; const F: PPInt);",
     "void Refs(int&, const int*, int*, void*, const void*, int**) {}"},
    {"procedure RecordDecls(const R: TBig; var S: TSmall; T: TSmall; U: TBig; C: TColor; var V: TColor);",
     "void RecordDecls(const TBig&, TSmall&, TSmall, const TBig&, TColor, TColor&) {}"},
    {"procedure Classes(A: TFoo; B: TFoo; C: TClass; D: TFooClass; E: TBox<Integer>; F: TBox<TFoo>);",
     "void Classes(TFoo*, TFoo*, System::TMetaClass*, TFooClass, TBox__1<int>*, TBox__1<TFoo*>*) {}"},
    {"procedure Strings(const A, B: string; C: AnsiString; D: WideString; E: ShortString; const F: TName);",
     "void Strings(System::UnicodeString, System::UnicodeString, System::AnsiStringT<0>, System::WideString, "
     "System::SmallString<255>&, const System::SmallString<20>&) {}"},
    {"procedure Arrays(const A: array of Integer; B: array of Byte; C: TInts; const D: TArr3; E: TArr3);",
     "void Arrays(const int*, int, unsigned char*, int, System::DynamicArray<int>, "
     "const System::StaticArray<int, 3>&, const System::StaticArray<int, 3>&) {}"},
    {"procedure Sets(S: TChars; var B: TBytes);",
     "void Sets(const System::Set<char, (char)0, (char)-1>&, "
     "System::Set<unsigned char, (unsigned char)0, (unsigned char)255>&) {}"},
    {"procedure Routines(P: TProc; F: TFunc);", "void Routines(void (*)(int), double (*)(TSmall, int*)) {}"},
    {"procedure Values(const V: Variant; C: Currency; D: Comp; E: Real48);",
     "void Values(const System::Variant&, System::Currency, System::Comp, System::Real48) {}"},
    {"procedure Interfaces(I: IInterface; J: IInterface);",
     "void Interfaces(System::OstrelInterface<System::IInterface>, System::OstrelInterface<System::IInterface>) {}"},
    {"procedure Nothing;", "void Nothing() {}"},
    {"var Count: Integer;", "int Count;"},
    {"const Limit: Integer = 5;", "int Limit;"},
};

// TSmall (one Integer) and TBig (three Int64, 24 bytes) are there to be passed in different ways.
// The text ends inside its type section, so the numbered records can follow it directly.
constexpr char kOracleTypes[] =
    "type TSmall = record B: Integer; end; TBig = record A, B, C: Int64; end; TColor = (Red, Green);\n"
    "  TOuter = class type TInner = class end; end;\n"
    "  TFoo = class procedure M(X: Integer); procedure N(A: TFoo; B: TOuter.TInner; var C: TSmall; D: TFoo); end;\n"
    "  TInts = array of Integer; TArr3 = array[0..2] of Integer; TChars = set of AnsiChar;\n"
    "  TBytes = set of Byte; TName = String[20]; TLow = -100..100; TMid = 0..40000;\n"
    "  PInteger = ^Integer; PPInt = ^PInteger; TProc = procedure(A: Integer);\n"
    "  TFunc = function(S: TSmall; P: PInteger): Double;\n"
    "  TFooClass = class of TFoo; TBox<T> = class end;\n";

// Class bodies are empty because names depend only on scopes, identifiers and template parameters.
// The type of a template parameter does matter: the unsigned char of SmallString gives "Lh255E".
// TFoo's methods are defined outside the class, since unused inline ones would not be emitted.
// Namespace Oracle stays open here, and the test closes it after adding its own declarations.
constexpr char kCppPrelude[] =
    "namespace System {\n"
    "class UnicodeString {}; class WideString {}; class Variant {}; class Currency {}; class Comp {};\n"
    "class Real48 {}; class TMetaClass {}; class IInterface {};\n"
    "template <unsigned short CP> class AnsiStringT {};\n"
    "template <unsigned char N> class SmallString {};\n"
    "template <class T> class DynamicArray {};\n"
    "template <class T, int N> class StaticArray {};\n"
    "template <class T, T Low, T High> class Set {};\n"
    "template <class T> class OstrelInterface {};\n"
    "}\n"
    "namespace Oracle {\n"
    "struct TSmall {}; class TOuter { public: class TInner {}; };\n"
    "class TFoo { void M(int); void N(TFoo*, TOuter::TInner*, TSmall&, TFoo*); };\n"
    "void TFoo::M(int) {} void TFoo::N(TFoo*, TOuter::TInner*, TSmall&, TFoo*) {}\n"
    " struct TBig {}; enum TColor : unsigned char {}; class TFooClass {};\n"
    "template <class T> class TBox__1 {};\n";

class LinkNameOracleTest : public ManglingTest {
protected:
    void SetUp() override {
        ManglingTest::SetUp();
        // dir_ is still empty at this point, so a SetUp that ends here leaves TearDown no
        // directory to remove.
        for (const char* tool : {"g++", "nm", "llvm-cxxfilt"})
            if (OracleToolMissing(tool)) SKIP_OR_FAIL_MISSING(tool);
        // The process id keeps test processes that run at the same time out of each other's files.
        dir_ = ::testing::TempDir() + "link_name_oracle_" + std::to_string(getpid());
        std::system(("mkdir -p '" + dir_ + "'").c_str());
    }
    void TearDown() override {
        if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
        ManglingTest::TearDown();
    }

    // The names g++ gives the definitions of the source, as nm lists them.
    std::set<std::string> CppNames(const std::string& source) {
        std::string file = dir_ + "/oracle.cpp";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before g++ opens it.
        std::ofstream(file) << source;
        int status = 0;
        // Only compiles, so no main is needed. Diagnostics are merged into the output and are
        // printed if the status check fails.
        std::string out = RunCommand("g++ -c -std=c++17 -o '" + dir_ + "/oracle.o' '" + file + "' 2>&1", &status);
        // An EXPECT because ASSERT macros cannot be used in a function that returns a value.
        EXPECT_EQ(status, 0) << out;
        std::set<std::string> names;
        // -j prints bare names, one to a line. The prefix test keeps those nested in Oracle, for
        // example "_ZN6Oracle4TFoo1MEi".
        for (const std::string& line : OutputLines(RunCommand("nm --defined-only -j '" + dir_ + "/oracle.o'", &status)))
            if (line.rfind("_ZN6Oracle", 0) == 0) names.insert(line);
        return names;
    }

    // Names llvm-cxxfilt could not demangle: it writes those back unchanged.
    std::vector<std::string> NotDemangled(const std::vector<std::string>& names) {
        std::string file = dir_ + "/names.txt";
        std::ofstream out(file);
        for (const std::string& name : names) out << name << "\n";
        // Must come before the command runs, or buffered names might not be in the file yet.
        out.close();
        int status = 0;
        // The names go in through standard input, so their number and length meet no command line
        // limit. "_ZN6Oracle4TFoo1MEi" should come back as "Oracle::TFoo::M(int)".
        std::vector<std::string> plain = OutputLines(RunCommand("llvm-cxxfilt < '" + file + "'", &status));
        EXPECT_EQ(status, 0);
        EXPECT_EQ(plain.size(), names.size());
        std::vector<std::string> failed;
        // Bounded by both sizes, so a count mismatch, reported just above, cannot lead to reading
        // past the shorter list.
        for (std::size_t i = 0; i < names.size() && i < plain.size(); ++i)
            if (plain[i] == names[i]) failed.push_back(names[i]);
        return failed;
    }

    // Empty until SetUp has found the tools; afterwards it holds oracle.cpp and oracle.o, or
    // names.txt.
    std::string dir_;
};

TEST_F(LinkNameOracleTest, GxxGivesEquivalentDeclarationsTheSameNames) {
    std::string pascal =
        "unit Oracle; interface\n" + std::string(kOracleTypes) + RecordDecls(37, "  ", " = record B: Byte; end;\n");
    std::string cpp = kCppPrelude + RecordDecls(37, "struct ", " {}; ");
    // The parameters A01 .. A37 of the types T01 .. T37, then four of them again: the eleventh,
    // twelfth, thirty-seventh and thirty-eighth candidates.
    std::string many = "procedure Many(";
    std::string manyCpp = "void Many(";
    // With namespace Oracle as the first candidate, S_, type T01 is S0_ and Tn is n-1 in base 36.
    // T10 is then S9_, T11 is SA_, T36 is SZ_ and T37 is S10_, which takes the repeated parameters
    // across both changes in digit form.
    for (int i = 1; i <= 37; ++i) {
        char type[8];
        std::snprintf(type, sizeof type, "T%02d", i);
        many += std::string("A") + type + ": " + type + "; ";
        manyCpp += std::string(type) + ", ";
    }
    many += "B1: T10; B2: T11; B3: T36; B4: T37);";
    manyCpp += "T10, T11, T36, T37) {}";
    std::string implementation;
    for (const OracleRow& row : kRows) {
        pascal += std::string(row.pascal) + "\n";
        cpp += std::string(row.cpp) + "\n";
        // Only routines need a body in the implementation; the var and const rows are complete in
        // the interface.
        if (std::string(row.pascal).rfind("procedure", 0) == 0)
            implementation += std::string(row.pascal) + " begin end;\n";
    }
    pascal += many + "\nimplementation\n" + implementation + many + " begin end;\n" +
              "procedure TFoo.M(X: Integer); begin end;\n" +
              "procedure TFoo.N(A: TFoo; B: TOuter.TInner; var C: TSmall; D: TFoo); begin end;\nend.\n";
    // The brace closes the namespace Oracle that kCppPrelude opened.
    cpp += manyCpp + "\n}\n";

    UnitRecord* unit = CompileUnit("Oracle", pascal);
    ASSERT_NE(unit, nullptr);
    // Sets, because the order of the symbol table's buckets has nothing to do with the order in
    // which nm lists names.
    std::set<std::string> ours;
    // Each bucket heads a chain linked by hashNext. The methods of TFoo have to turn up in this
    // walk too, since the C++ side defines them.
    for (Symbol* bucket : unit->symTab)
        for (Symbol* s = bucket; s; s = s->hashNext) {
            // The routines the source declares: not the unit's initialization and finalization.
            bool routine = s->kind == kSymProc && s->type && s->type->form == kFormProcedure &&
                           (s->flags & kSymFlagInterface) && s != unit->unitSym &&
                           std::strcmp(s->name, "Finalization") != 0;
            bool data = (s->kind == kSymVar || s->kind == kSymTypedConst) && s->level == 0;
            if (routine || data) ours.insert(Mangled(unit, s));
        }
    std::set<std::string> theirs = CppNames(cpp);
    EXPECT_EQ(ours, theirs);
    // Two empty sets would also be equal; one name spelled out in full makes sure there was
    // something to compare.
    EXPECT_EQ(ours.count("_ZN6Oracle4ManyENS_3T01ENS_3T02ENS_3T03ENS_3T04ENS_3T05ENS_3T06ENS_3T07ENS_3T08ENS_"
                         "3T09ENS_3T10ENS_3T11ENS_3T12ENS_3T13ENS_3T14ENS_3T15ENS_3T16ENS_3T17ENS_3T18ENS_3T19ENS_"
                         "3T20ENS_3T21ENS_3T22ENS_3T23ENS_3T24ENS_3T25ENS_3T26ENS_3T27ENS_3T28ENS_3T29ENS_3T30ENS_"
                         "3T31ENS_3T32ENS_3T33ENS_3T34ENS_3T35ENS_3T36ENS_3T37ES9_SA_SZ_S10_"),
              1u);

    // Every name of the unit demangles.
    std::vector<std::string> names(ours.begin(), ours.end());
    EXPECT_EQ(NotDemangled(names), std::vector<std::string>{});
}

// The names this compiler gives entities C++ has no declaration for: they still follow the
// grammar. The two departures the names carry on purpose are put in their standard form first: the
// type information "TR" read as "TI", the explicit conversion "v18explicit" read as "cv".
TEST_F(LinkNameOracleTest, TheNamesOfEveryOtherEntityDemangle) {
    UnitRecord* unit = CompileUnit(
        "MyUnit",
        "unit MyUnit; interface\n"
        "type TFoo = class constructor Create(A: Integer); destructor Destroy; override;\n"
        "    class constructor CC; class destructor CD; class var Counter: Integer; end;\n"
        "  TRec = record X: Integer; constructor Create(A: Integer); class operator Add(A, B: TRec): TRec;\n"
        "    class operator Implicit(A: TRec): Integer; class operator Explicit(A: TRec): Byte; end;\n"
        "  TBox<T> = class end; TMeth = procedure(A: Integer) of object;\n"
        "var Box: TBox<TRec>;\n"
        "resourcestring RS = 'text';\n"
        "procedure Loc(M: TMeth; var F: TextFile);\n"
        "implementation\n"
        "constructor TFoo.Create(A: Integer); begin end; destructor TFoo.Destroy; begin end;\n"
        "class constructor TFoo.CC; begin end; class destructor TFoo.CD; begin end;\n"
        "constructor TRec.Create(A: Integer); begin end;\n"
        "class operator TRec.Add(A, B: TRec): TRec; begin end;\n"
        "class operator TRec.Implicit(A: TRec): Integer; begin end;\n"
        "class operator TRec.Explicit(A: TRec): Byte; begin end;\n"
        "procedure Loc(M: TMeth; var F: TextFile); const Z: Integer = 1;\n"
        "  procedure Inner(Q: Integer); begin end; begin Inner(Z); end;\n"
        "end.\n");
    ASSERT_NE(unit, nullptr);
    std::vector<std::string> names;
    // Names one symbol under the given kind and keeps the adjusted text. The kind is passed
    // separately because a class's table and the unit itself are asked for under kinds chosen by
    // the caller.
    auto add = [&](Symbol* sym, std::uint8_t kind) {
        StrBuf out;
        StrBufInit(&out, &MemAllocator);
        MangleNameSB(&out, sym, kind, unit, kMangleExportNames);
        // Copied before the buffer is freed, as out.data belongs to the buffer.
        std::string name(out.data);
        StrBufFree(&out);
        // "_ZTRN6Myunit4TFooE" becomes "_ZTIN6Myunit4TFooE", and "_ZN6Myunit4TRecv18explicithEv"
        // becomes "_ZN6Myunit4TReccvhEv". Only the first occurrence in a name is replaced.
        for (auto [from, to] : {std::pair<const char*, const char*>{"_ZTR", "_ZTI"}, {"v18explicit", "cv"}}) {
            std::size_t at = name.find(from);
            if (at != std::string::npos) name.replace(at, std::strlen(from), to);
        }
        names.push_back(name);
    };
    for (Symbol* bucket : unit->symTab)
        for (Symbol* s = bucket; s; s = s->hashNext) {
            if (s->level < 0 || !(s->flags & kSymFlagInterface) || s->name[0] == '.') continue;
            // Open generic code is never linked: its names hold template parameters no template
            // encloses.
            if (s->type && (s->type->form == kFormClass || s->type->form == kFormRecord) && s->type->gen.typeParams &&
                !s->type->gen.typeArgs)
                continue;
            add(s, s->kind);
            // A class gives a second name, that of its virtual method table: "_ZTV" beside the
            // "_ZTR" of its type information.
            if (s->kind == kSymType && s->type && s->type->form == kFormClass && s->type->st.cls.vmtSym)
                add(s->type->st.cls.vmtSym, kSymClassVmt);
        }
    Symbol* loc = Find(unit, "Loc");
    // Z and Inner are local to Loc and hang on the same list as its parameters M and F, which the
    // test of the kind passes over.
    for (Symbol* s = loc->type->proc.params; s; s = s->next)
        if (s->kind == kSymTypedConst || s->kind == kSymProc) add(s, s->kind);
    add(unit->unitSym, kSymUnit);
    // An empty list would demangle without a failure, so a filter above that dropped too much has
    // to be caught here.
    ASSERT_GT(names.size(), 20u);
    EXPECT_EQ(NotDemangled(names), std::vector<std::string>{});
}

}  // namespace
