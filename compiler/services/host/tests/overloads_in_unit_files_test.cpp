// Overloads that travel through a compiled-unit file: a program compiles against a unit loaded from
// its file exactly as against the unit compiled from source, and the unit's lookups find the same
// overloads in the same order, for every kind of symbol that can be overloaded.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display_names.h"
#include "members.h"
#include "memory.h"
#include "name_hash.h"
#include "overload_sets.h"
#include "started_library_fixture.h"
#include "string_buffers.h"
#include "symbol.h"
#include "symbol_lookup.h"
#include "type_records.h"

namespace {

class OverloadsInUnitFilesTest : public StartedLibraryTest {
protected:
    static std::string Signature(Symbol* s) {
        StrBuf sb;
        StrBufInit(&sb, &MemAllocator);
        AppendFullMethodSig(&sb, s);
        std::string text = sb.data;
        StrBufFree(&sb);
        return text;
    }

    // The overloads a lookup of U finds, in chain order: a routine of U's interface, or a member of
    // one of its types ("TC.M").
    static std::vector<std::string> Lookup(const std::string& path) {
        std::vector<std::string> found;
        UnitRecord* u = UnitFindByAlias("U");
        if (!u) return {"no unit U"};
        std::size_t dot = path.find('.');
        std::string name = dot == std::string::npos ? path : path.substr(dot + 1);
        Symbol* s;
        if (dot == std::string::npos) {
            s = SymLookupScope(u->symTab, HashName(name.c_str()), name.c_str());
        } else {
            std::string typeName = path.substr(0, dot);
            Symbol* t = SymLookupScope(u->symTab, HashName(typeName.c_str()), typeName.c_str());
            if (!t || !t->type) return {"no type " + typeName};
            s = ObjFldLookup(t->type, HashName(name.c_str()), name.c_str(), u);
        }
        for (int guard = 0; s && guard < 20; ++guard, s = NextOverload(s)) found.push_back(Signature(s));
        return found;
    }
};

struct OverloadCase {
    const char* what;
    const char* unit;
    const char* program;
    std::vector<std::string> lookups;
    std::vector<std::string> messages;  // of the program, whichever way U comes
};

const OverloadCase kOverloadCases[] = {
    {"routines",
     "unit U;\ninterface\n"
     "function F(X: Integer): Integer; overload;\n"
     "function F(const S: string): string; overload;\n"
     "function F(X, Y: Integer): Integer; overload;\n"
     "procedure H(X: Integer); overload;\nprocedure H(X: Char); overload;\n"
     "implementation\n"
     "function F(X: Integer): Integer; begin Result := X; end;\n"
     "function F(const S: string): string; begin Result := S; end;\n"
     "function F(X, Y: Integer): Integer; begin Result := X + Y; end;\n"
     "procedure H(X: Integer); begin end;\nprocedure H(X: Char); begin end;\n"
     "end.\n",
     "program P;\nuses U;\nvar I: Integer; S: string;\nbegin\n"
     "  I := F(1);\n  S := F('a');\n  I := F(1, 2);\n  H(1);\n  H('c');\nend.\n",
     {"F", "H"},
     {}},
    {"routines declared the other way round",
     "unit U;\ninterface\n"
     "function F(const S: string): string; overload;\n"
     "function F(X: Integer): Integer; overload;\n"
     "implementation\n"
     "function F(X: Integer): Integer; begin Result := X; end;\n"
     "function F(const S: string): string; begin Result := S; end;\n"
     "end.\n",
     "program P;\nuses U;\nvar I: Integer; S: string;\nbegin\n  S := F('a');\n  I := F(1);\nend.\n",
     {"F"},
     {}},
    {"an overload of the implementation alone",
     "unit U;\ninterface\n"
     "function F(X: Integer): Integer; overload;\n"
     "implementation\n"
     "function F(const S: string): string; overload; begin Result := S; end;\n"
     "function F(X: Integer): Integer; begin if F('ab') = '' then Result := X else Result := 0; end;\n"
     "end.\n",
     "program P;\nuses U;\nvar I: Integer;\nbegin\n  I := F(1);\nend.\n",
     {"F"},
     {}},
    {"methods, class methods and constructors",
     "unit U;\ninterface\ntype\n"
     "  TC = class\n"
     "    procedure M(X: Integer); overload;\n"
     "    procedure M(const S: string); overload;\n"
     "    class function CM(X: Integer): Integer; overload;\n"
     "    class function CM(const S: string): string; overload;\n"
     "    constructor Create(X: Integer); overload;\n"
     "    constructor Create(const S: string); overload;\n"
     "  end;\n"
     "implementation\n"
     "procedure TC.M(X: Integer); begin end;\n"
     "procedure TC.M(const S: string); begin end;\n"
     "class function TC.CM(X: Integer): Integer; begin Result := X; end;\n"
     "class function TC.CM(const S: string): string; begin Result := S; end;\n"
     "constructor TC.Create(X: Integer); begin end;\n"
     "constructor TC.Create(const S: string); begin end;\n"
     "end.\n",
     "program P;\nuses U;\nvar C: TC; I: Integer; S: string;\nbegin\n"
     "  C := TC.Create(1);\n  C := TC.Create('d');\n  C.M(1);\n  C.M('e');\n"
     "  I := TC.CM(1);\n  S := TC.CM('f');\nend.\n",
     {"TC.M", "TC.CM", "TC.Create"},
     {}},
    {"operators of a record",
     "unit U;\ninterface\ntype\n"
     "  TR = record\n"
     "    V: Integer;\n"
     "    class operator Add(const A: TR; B: Integer): TR;\n"
     "    class operator Add(const A, B: TR): TR;\n"
     "    class operator Implicit(X: Integer): TR;\n"
     "    class operator Implicit(const A: TR): Integer;\n"
     "  end;\n"
     "implementation\n"
     "class operator TR.Add(const A: TR; B: Integer): TR; begin Result.V := A.V + B; end;\n"
     "class operator TR.Add(const A, B: TR): TR; begin Result.V := A.V + B.V; end;\n"
     "class operator TR.Implicit(X: Integer): TR; begin Result.V := X; end;\n"
     "class operator TR.Implicit(const A: TR): Integer; begin Result := A.V; end;\n"
     "end.\n",
     "program P;\nuses U;\nvar R: TR; I: Integer;\nbegin\n"
     "  R := 5;\n  R := R + 1;\n  R := R + R;\n  I := R;\nend.\n",
     {"TR.&op_Addition", "TR.&op_Implicit"},
     {}},
    {"generic methods",
     "unit U;\ninterface\ntype\n"
     "  TG = class\n"
     "    class function G<T>(X: T; Y: Integer): Integer; overload;\n"
     "    class function G(X: Integer; const S: string): string; overload;\n"
     "    function Put<T>(X: T; Y: Integer): Integer; overload;\n"
     "    function Put(X: Char): Integer; overload;\n"
     "  end;\n"
     "implementation\n"
     "class function TG.G<T>(X: T; Y: Integer): Integer; begin Result := Y; end;\n"
     "class function TG.G(X: Integer; const S: string): string; begin Result := S; end;\n"
     "function TG.Put<T>(X: T; Y: Integer): Integer; begin Result := Y; end;\n"
     "function TG.Put(X: Char): Integer; begin Result := 0; end;\n"
     "end.\n",
     "program P;\nuses U;\nvar C: TG; I: Integer; S: string;\nbegin\n"
     "  I := TG.G<Char>('a', 3);\n  S := TG.G(1, 'b');\n  I := C.Put<string>('x', 2);\n  I := C.Put('y');\nend.\n",
     {"TG.G", "TG.Put"},
     {}},
    {"constraints of generic methods",
     "unit U;\ninterface\ntype\n"
     "  TG = class\n"
     "    procedure Put<T: class>(X: T); overload;\n"
     "    procedure Put(X: Char); overload;\n"
     "    procedure Take<T: record>(X: T);\n"
     "  end;\n"
     "implementation\n"
     "procedure TG.Put<T>(X: T); begin end;\nprocedure TG.Put(X: Char); begin end;\n"
     "procedure TG.Take<T>(X: T); begin end;\n"
     "end.\n",
     "program P;\nuses U;\nvar C: TG;\nbegin\n  C.Put<TG>(C);\n  C.Put<Integer>(3);\n  C.Take<TG>(C);\nend.\n",
     {"TG.Put"},
     {"P.pas 6:17 E2511 Type parameter 'T' must be a class type",
      "P.pas 7:13 E2512 Type parameter 'T' must be a non-nullable value type"}},
};

// Compiled from source, U is written; with its source gone, U comes from that file. The program
// compiles with the same messages both times and every lookup finds the same overloads.
TEST_F(OverloadsInUnitFilesTest, EveryOverloadSurvivesTheUnitFile) {
    for (const OverloadCase& c : kOverloadCases) {
        SCOPED_TRACE(c.what);
        UnitFile("U", c.unit);
        Source("P", c.program);
        EXPECT_EQ(CompileP(), c.messages);
        ASSERT_TRUE(HasUnitFile("U"));
        std::vector<std::vector<std::string>> fromSource;
        for (const std::string& path : c.lookups) {
            fromSource.push_back(Lookup(path));
            EXPECT_GE(fromSource.back().size(), 2u) << path << ": " << ::testing::PrintToString(fromSource.back());
        }

        Restart();
        DropUnitSource("U");
        EXPECT_EQ(CompileP(), c.messages);
        EXPECT_TRUE(Opened("C:\\src\\U.xqu")) << "U is loaded from its file";
        for (std::size_t i = 0; i < c.lookups.size(); ++i)
            EXPECT_EQ(Lookup(c.lookups[i]), fromSource[i]) << c.lookups[i];
        Restart();
    }
}

}  // namespace
