// The browser's flag word over a small compiled unit: base values by kind, member, visibility,
// binding and access bits, and the error of a property that has no owner type.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "browser_symbol_flags.h"
#include "browser_unit_fixture.h"
#include "compile_fixture.h"
#include "memory.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"

namespace {

constexpr char kFlagsSystem[] =
    "unit System; interface type TObject = class end; IInterface = interface end; implementation end.";
constexpr char kFlagsUnit[] =
    "unit S;\ninterface\ntype\n  TShade = (Dark, Mid, Light);\n  TBase = class\n  public\n"
    "    procedure Go; virtual;\n  end;\n"
    "  TFoo = class(TBase)\n  private\n    FCount: Integer;\n  strict private\n    FHidden: Integer;\n"
    "  protected\n    procedure Grow; dynamic;\n  public\n    constructor Create;\n    destructor Done;\n"
    "    class procedure Make;\n    function Twice(X: Integer): Integer;\n    procedure Go; override;\n"
    "    procedure Shape; virtual; abstract;\n    procedure Mix(A: Integer); overload;\n"
    "    procedure Mix(A, B: Integer); overload;\n    function Item(I: Integer): Integer;\n"
    "    property Items[I: Integer]: Integer read Item;\n"
    "    procedure Put(const A: Integer; var B: Integer; out C: Integer; D: Integer);\n"
    "    property Count: Integer read FCount write FCount;\n    property Size: Integer read FCount;\n"
    "  published\n    property Pub: Integer read FCount write FCount default 3;\n  end;\n"
    "  TRec = record X: Integer; end;\n  TProc = procedure(A: Integer);\n"
    "const Limit = 5;\nvar V: TFoo;\n  R: TRec;\nthreadvar Counter: Integer;\n"
    "procedure Run(A: Integer);\nfunction Half(N: Integer): Integer;\nimplementation\n"
    "procedure TBase.Go;\nbegin\nend;\nprocedure TFoo.Grow;\nbegin\nend;\nconstructor TFoo.Create;\nbegin\nend;\n"
    "destructor TFoo.Done;\nbegin\nend;\nclass procedure TFoo.Make;\nbegin\nend;\n"
    "function TFoo.Twice(X: Integer): Integer;\nbegin\n  Result := X;\nend;\nprocedure TFoo.Go;\nbegin\nend;\n"
    "procedure TFoo.Mix(A: Integer);\nbegin\nend;\nprocedure TFoo.Mix(A, B: Integer);\nbegin\nend;\n"
    "function TFoo.Item(I: Integer): Integer;\nbegin\n  Result := I;\nend;\n"
    "procedure TFoo.Put(const A: Integer; var B: Integer; out C: Integer; D: Integer);\nbegin\nend;\n"
    "procedure Run(A: Integer);\nbegin\nend;\nfunction Half(N: Integer): Integer;\nbegin\n  Result := N;\nend;\n"
    "end.\n";

// The bits that say what a symbol is and how it is bound and reached; the visibility bits are
// checked on members only.
constexpr std::uint32_t kVisibility = kBrFlagPrivate | kBrFlagProtected | kBrFlagPublished | kBrFlagStrict;

class BrowserSymbolFlagsTest : public BrowserUnitTest {
protected:
    void SetUp() override { CompileOverSystem(kFlagsSystem, kFlagsUnit); }
    static Symbol* Param(Symbol* routine, const char* name) {
        for (Symbol* p = routine && routine->type ? routine->type->proc.params : nullptr; p; p = p->next)
            if (std::strcmp(p->name, name) == 0) return p;
        ADD_FAILURE() << name;
        return nullptr;
    }
};

TEST_F(BrowserSymbolFlagsTest, UnitLevelSymbolsByKindAndTypeForm) {
    struct Case {
        const char* name;
        std::uint32_t flags;
    };
    const Case cases[] = {
        {"Limit", 0x1},                       // constant
        {"Dark", 0x1 | kBrFlagMember},        // enumeration constant
        {"V", 0x3 | 0xE0},                    // variable of a class type
        {"R", 0x3 | 0x60},                    // variable of a record type
        {"TFoo", 0x2 | 0xE0},                 // class type
        {"TRec", 0x2 | 0x60},                 // record type
        {"TProc", 0x2 | 0x20},                // procedure type
        {"Run", 0x4 | 0x20 | kBrFlagStatic},  // procedure
        {"Half", 0x5 | 0x20 | kBrFlagStatic},
        {"Counter", 0},  // thread variables have no base value
    };
    for (const Case& c : cases) {
        Symbol* s = Named(c.name);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(BrowserGetSymbolFlags(s) & ~kVisibility, c.flags) << c.name;
    }
    // The unit's own routine is its main block; the uses entries are unit symbols.
    EXPECT_EQ(BrowserGetSymbolFlags(unit->unitSym) & ~kVisibility, 0x4006u | 0x20 | kBrFlagStatic);
    ASSERT_TRUE(unit->unitSyms && unit->unitSyms->kind == kSymUnit);
    EXPECT_EQ(BrowserGetSymbolFlags(unit->unitSyms) & ~kVisibility, 0x26u);
    EXPECT_EQ(BrowserGetSymbolFlags(nullptr), 0u);

    // Code insight's token pseudo-symbols: a spelled token, and a class of tokens.
    alignas(Symbol) unsigned char token[sizeof(Symbol) + 8] = {};
    auto* s = reinterpret_cast<Symbol*>(token);
    s->kind = kSymKindCount;
    EXPECT_EQ(BrowserGetSymbolFlags(s) & ~kVisibility, kBrFlagToken);
    s->flags = 1;
    EXPECT_EQ(BrowserGetSymbolFlags(s) & ~kVisibility, kBrFlagToken | kBrFlagTokenClass);
}

TEST_F(BrowserSymbolFlagsTest, MembersByVisibilityBindingAndAccess) {
    struct Case {
        const char* name;
        std::uint32_t flags;
    };
    constexpr std::uint32_t kMethod = 0x4 | kBrFlagMember | 0x20;
    const Case cases[] = {
        {"FCount", 0x13 | kBrFlagPrivate},
        {"FHidden", 0x13 | kBrFlagPrivate | kBrFlagStrict},
        {"Grow", kMethod | kBrFlagProtected | kBrFlagDynamic},
        {"Go", kMethod | kBrFlagVirtual},
        {"Create", kMethod | kBrFlagConstructor},
        {"Done", kMethod | kBrFlagDestructor},
        {"Make", kMethod},  // a class method with Self
        {"Twice", 0x5 | kBrFlagMember | 0x20},
        {"Count", 0x18 | kBrFlagReadWrite},
        {"Size", 0x18 | kBrFlagReadOnly},
        {"Shape", kMethod | kBrFlagVirtual | kBrFlagAbstract},
        {"Mix", kMethod | kBrFlagOverload},
        {"Items", 0x18 | kBrFlagReadOnly | kBrFlagIndexed},
        {"Pub", 0x18 | kBrFlagReadWrite | kBrFlagPublished | kBrFlagHasDefault},
    };
    for (const Case& c : cases) {
        Symbol* s = MemberOf("TFoo", c.name);
        ASSERT_NE(s, nullptr);
        std::uint32_t flags = BrowserGetSymbolFlags(s);
        EXPECT_EQ(flags, c.flags) << c.name << std::hex << " " << flags;
    }
}

TEST_F(BrowserSymbolFlagsTest, ParametersByHowTheyArePassed) {
    Symbol* put = MemberOf("TFoo", "Put");
    ASSERT_NE(put, nullptr);
    struct Case {
        const char* name;
        std::uint32_t access;
    };
    const Case cases[] = {
        {"A", kBrFlagReadOnly},
        {"B", kBrFlagReadWrite},
        {"C", kBrFlagWriteOnly},
        {"D", 0},
    };
    constexpr std::uint32_t kAccess = kBrFlagWriteOnly | kBrFlagConstRef;
    for (const Case& c : cases) {
        Symbol* p = Param(put, c.name);
        ASSERT_NE(p, nullptr);
        std::uint32_t flags = BrowserGetSymbolFlags(p);
        EXPECT_EQ(flags & 0xFF, 0x9u) << c.name;
        EXPECT_EQ(flags & kAccess, c.access) << c.name << std::hex << " " << flags;
    }
}

TEST_F(BrowserSymbolFlagsTest, APropertyWithoutAnOwnerTypeIsAnErrorAndGivesNoFlags) {
    Symbol* count = MemberOf("TFoo", "Count");
    ASSERT_NE(count, nullptr);
    ASSERT_NE(BrowserGetSymbolFlags(count), 0u);
    // The same property record, kept by the unit but declared by no type.
    auto size = static_cast<std::int32_t>(kSymFixedSize + std::strlen(count->name) + 1);
    auto* orphan = static_cast<Symbol*>(HZAllocAlignedZ(unit->zone, size));
    std::memcpy(static_cast<void*>(orphan), count, static_cast<std::size_t>(size));
    orphan->attributes = nullptr;
    host.messages.clear();
    EXPECT_EQ(BrowserGetSymbolFlags(orphan), 0u);
    std::vector<std::string> messages = Messages();
    ASSERT_EQ(messages.size(), 1u) << ::testing::PrintToString(messages);
    EXPECT_NE(messages[0].find("Internal Error: BR"), std::string::npos) << messages[0];
    // The caller's trap is in force again: a later request answers normally.
    EXPECT_NE(BrowserGetSymbolFlags(count), 0u);
}

}  // namespace
