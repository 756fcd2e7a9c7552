// Interface versions: the tables, the name and data hashes, the options fingerprint, and the
// versions of compiled units against an independent port of the algorithm
// (symbol_versions_oracle.py), which reads a plain dump of the records the test writes.

#include "symbol_versions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "command_output.h"
#include "attributes.h"
#include "compile_fixture.h"
#include "constant_values.h"
#include "diagnostics.h"
#include "helper_interfaces.h"
#include "interface_entries.h"
#include "lookup_services.h"
#include "options.h"
#include "property_descriptor.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"

namespace {

TEST(SymbolVersionTables, DrawnFromSeedOneWithTheSharedAndEmptyKinds) {
    InitVersionCalcGlobals();
    EXPECT_EQ(SymKindVersion(0), 1664526u);
    EXPECT_EQ(SymKindVersion(1), 391234231u);
    EXPECT_EQ(SymKindVersion(kSymForwardProc), SymKindVersion(kSymProc));
    EXPECT_EQ(SymKindVersion(kSymExternalProc), SymKindVersion(kSymProc));
    EXPECT_EQ(SymKindVersion(kSymType), 0u);
    EXPECT_NE(SymKindVersion(kSymProc), 0u);
}

TEST(SymbolVersionHashes, NamesAndBytesCountUnsigned) {
    struct Case {
        const char* name;
        std::uint32_t version;
    } cases[] = {{"", 0u}, {"a", 97u}, {"ab", 1747u}, {"\xE9", 233u}, {"a\xE9", 97u * 17u + 233u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NameVersion(c.name), c.version);
    }
    const unsigned char bytes[] = {0x00, 0xFF, 0x61};
    EXPECT_EQ(DataVersion(bytes, 3), (0u * 17u + 255u) * 17u + 97u) << "a zero byte counts in data";
    EXPECT_EQ(DataVersion(bytes, 0), 0u);
}

std::string Hex(const void* bytes, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out.empty() ? "-" : out;
}

// Writes every record the unit's interface symbols reach, as the port reads them.
class RecordDump {
public:
    explicit RecordDump(UnitRecord* unit) : unit_(unit) {}

    std::string Run() {
        bool atRule = !systemUnit || systemUnit == symtabState.curUnit;
        out_ << "A " << (atRule ? 1 : 0) << "\n";
        std::string list;
        for (Symbol* s = unit_->unitScope ? unit_->unitScope->symList : nullptr; s; s = s->next)
            list += (list.empty() ? "" : ",") + Sym(s);
        std::string copies;
        for (Symbol* e = symtabState.typeCopies; e; e = e->hashNext)
            copies += (copies.empty() ? "" : ",") + Sym(e) + ":" + Type(e->type);
        out_ << "U list=" << (list.empty() ? "-" : list) << " unit=" << Sym(unit_->unitSym)
             << " copies=" << (copies.empty() ? "-" : copies) << "\n";
        for (std::size_t s = 0, t = 0; s < syms_.size() || t < types_.size();) {
            if (s < syms_.size()) WriteSym(syms_[s++]);
            if (t < types_.size()) WriteType(types_[t++]);
        }
        return out_.str();
    }

    // The symbol each dump id stands for.
    const std::vector<Symbol*>& Symbols() const { return syms_; }

private:
    std::string Sym(const Symbol* s) {
        if (!s) return "-";
        auto [it, fresh] = symIds_.emplace(s, static_cast<int>(symIds_.size()) + 1);
        if (fresh) syms_.push_back(const_cast<Symbol*>(s));
        return std::to_string(it->second);
    }
    std::string Type(const TypeRecord* t) {
        if (!t) return "-";
        auto [it, fresh] = typeIds_.emplace(t, static_cast<int>(typeIds_.size()) + 1);
        if (fresh) types_.push_back(const_cast<TypeRecord*>(t));
        return "t" + std::to_string(it->second);
    }
    std::string Syms(const Symbol* s) {
        std::string out;
        for (; s; s = s->next) out += (out.empty() ? "" : ",") + Sym(s);
        return out.empty() ? "-" : out;
    }
    std::string Types(const TypeList* l) {
        std::string out;
        for (; l; l = l->next) out += (out.empty() ? "" : ",") + Type(l->type);
        return out.empty() ? "-" : out;
    }
    void Generic(const TypeRecord* t) {
        out_ << " gparams=" << Syms(t->gen.typeParams) << " gtype=" << Type(t->gen.genericType)
             << " gargs=" << Types(t->gen.typeArgs);
    }

    // The bytes behind a constant's value, as the constant's form keeps them.
    std::string ConstBlock(const Symbol* s) {
        const TypeRecord* t = s->type;
        if (!t || !s->value) return "-";
        std::uint8_t f = t->form;
        if (f == kFormInstantiated && t->gen.genericType) f = t->gen.genericType->form;
        const void* p = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(s->value));
        switch (f) {
            case kFormReal: return Hex(p, 10);
            case kFormAnsiString: {
                const auto* a = static_cast<const AnsiStringVal*>(p);
                return Hex(a->text, a->length);
            }
            case kFormWideString: {
                const auto* w = static_cast<const WideStringVal*>(p);
                return Hex(w->text, 2u * w->length);
            }
            case kFormUnicodeString: {
                const auto* u = static_cast<const UnicodeStringVal*>(p);
                return Hex(u->text, 2u * u->length);
            }
            default: break;
        }
        if ((f <= kFormProcedure || f == kFormInterface) && t->size <= 4) return "-";
        return Hex(p, static_cast<std::size_t>(t->size));
    }

    void WriteSym(Symbol* s) {
        bool own = GetUnitHZ(s) == unit_->zone;
        out_ << "S id=" << Sym(s) << " kind=" << int{s->kind} << " flags=" << int{s->flags}
             << " mflags=" << int{s->memberFlags} << " ex=" << GetSymFlagsEx(s)
             << " name=" << Hex(s->name, std::strlen(s->name)) << " slot=" << s->slot << " no=" << s->memberNo
             << " val=" << static_cast<std::uint32_t>(s->value) << " own=" << (own ? 1 : 0) << " ver=" << s->version;
        bool typed = s->kind != kSymUnit && s->kind != kSymNamespace && s->kind != kSymLabel;
        if (typed) out_ << " type=" << Type(s->type);
        switch (s->kind) {
            case kSymConst: out_ << " blk=" << ConstBlock(s) << " next=" << Sym(s->next); break;
            case kSymAbsolute:
                if (!(s->flags & kSymFlagNumericAddr))
                    out_ << " over=" << Sym(reinterpret_cast<const Symbol*>(static_cast<std::uintptr_t>(s->value)));
                break;
            case kSymMethod:
            case kSymConstructor:
            case kSymDestructor:
                // An interface's methods carry no implementing routine.
                if (interfaceMembers_.count(s)) break;
                out_ << " impl=" << Sym(reinterpret_cast<const Symbol*>(static_cast<std::uintptr_t>(s->value)));
                break;
            case kSymProperty:
                // A dispatch interface's properties keep their number, not a descriptor.
                if (interfaceMembers_.count(s)) break;
                if (const PropDesc* d = PropDescOf(s))
                    out_ << " read=" << Sym(d->accessors[kPropRead]) << " write=" << Sym(d->accessors[kPropWrite])
                         << " stored=" << Sym(d->accessors[kPropStored])
                         << " index=" << static_cast<std::uint32_t>(d->index)
                         << " default=" << static_cast<std::uint32_t>(d->defaultValue);
                break;
            case kSymProc:
            case kSymForwardProc:
            case kSymExternalProc: {
                bool inHash = false;
                for (const Symbol* h = unit_->symTab[s->hash]; h && !inHash; h = h->hashNext) inHash = h == s;
                out_ << " hash=" << (inHash ? 1 : 0);
                break;
            }
            default: break;
        }
        out_ << "\n";
    }

    void WriteType(TypeRecord* t) {
        out_ << "T id=" << Type(t) << " form=" << int{t->form} << " size=" << t->size << " sym=" << Sym(t->typeSym);
        switch (t->form) {
            case kFormBoolean:
            case kFormAnsiChar:
            case kFormWideChar:
            case kFormEnum:
            case kFormInteger:
            case kFormInt64:
                out_ << " base=" << Type(t->ord.baseType) << " low=" << static_cast<std::uint32_t>(t->ord.low)
                     << " high=" << static_cast<std::uint32_t>(t->ord.high);
                if (t->form == kFormEnum) out_ << " first=" << Sym(t->ord.firstLiteral);
                break;
            case kFormPointer:
                out_ << " target=" << Type(t->ptr.baseType);
                Generic(t);
                break;
            case kFormDynArray:
                out_ << " target=" << Type(t->dyn.arrayType);
                Generic(t);
                break;
            case kFormClassRef:
                out_ << " target=" << Type(t->ref.classType);
                Generic(t);
                break;
            case kFormFile:
                out_ << " target=" << Type(t->file.elementType);
                Generic(t);
                break;
            case kFormProcedure: {
                std::string defaults;
                for (const DefaultParam* d = t->proc.defaultParams; d; d = d->next)
                    defaults += (defaults.empty() ? "" : ",") + Sym(d->param) + ":" + Sym(d->constant);
                out_ << " result=" << Type(t->proc.resultType) << " cc=" << int{t->proc.callConv}
                     << " pflags=" << t->proc.routineFlags << " params=" << Syms(t->proc.params)
                     << " defaults=" << (defaults.empty() ? "-" : defaults) << " owner=" << Type(t->outerType)
                     << " nextov=" << Sym(t->proc.nextOverload);
                Generic(t);
                break;
            }
            case kFormReal: out_ << " rkind=" << int{t->real.subtype} << " scale=" << t->real.scale; break;
            case kFormSet: out_ << " elem=" << Type(t->set.elementType); break;
            case kFormArray:
                out_ << " elem=" << Type(t->arr.elementType) << " index=" << Type(t->arr.indexType);
                Generic(t);
                break;
            case kFormClass:
            case kFormInterface:
            case kFormRecord:
            case kFormObject:
            case kFormHelper: {
                std::string intfs;
                for (const InterfaceEntry* e = t->st.interfaces; e; e = e->next)
                    intfs += (intfs.empty() ? "" : ",") + Type(e->interfaceType) + ":" +
                             std::to_string(static_cast<std::uint32_t>(InterfaceSlotOffsetOf(e)));
                unsigned agg = t->form == kFormInterface ? t->st.intf.intfFlags
                               : t->form == kFormRecord  ? (t->align & 0xF0u)
                                                         : 0u;
                if (t->form == kFormInterface)
                    for (const Symbol* m = t->st.members; m; m = m->next) interfaceMembers_.insert(m);
                bool classTail = t->form == kFormClass || t->form == kFormHelper || t->form == kFormObject;
                out_ << " members=" << Syms(t->st.members) << " intfs=" << (intfs.empty() ? "-" : intfs)
                     << " anc=" << Type(t->st.ancestor) << " align=" << int{t->st.alignInfo}
                     << " rtti=" << t->st.rttiVisibility << " agg=" << agg
                     << " cls=" << (classTail ? t->st.cls.classFlags : 0u)
                     << " helped=" << (t->form == kFormHelper ? Type(t->st.cls.extendedType) : std::string("-"));
                Generic(t);
                break;
            }
            case kFormTypeParam:
                out_ << " owner=" << Type(t->param.owner) << " cflags=" << t->param.flags
                     << " constraints=" << Types(t->param.constraints);
                break;
            case kFormInstantiated: Generic(t); break;
            default: break;
        }
        out_ << "\n";
    }

    UnitRecord* unit_;
    std::ostringstream out_;
    std::map<const Symbol*, int> symIds_;
    std::map<const TypeRecord*, int> typeIds_;
    std::vector<Symbol*> syms_;
    std::vector<TypeRecord*> types_;
    std::set<const Symbol*> interfaceMembers_;
};

// The port's answers for a dump, by id; fails the test when it cannot run. The port runs with the
// host build's tests (false on Windows); the Windows builds check the rest.
bool RunPort(const std::string& dump, std::map<std::string, std::uint32_t>* answers) {
#ifdef _WIN32
    (void)dump;
    (void)answers;
    return false;
#else
    std::string path = ::testing::TempDir() + "symbol_versions_" + std::to_string(getpid()) + "_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
    std::ofstream(path) << dump;
    std::string cmd = std::string("'") + PYTHON3_EXECUTABLE + "' '" + SYMBOL_VERSIONS_ORACLE + "' '" + path + "' 2>&1";
    std::string text;
    const int rc = CommandOutput(cmd, &text);
    std::remove(path.c_str());
    if (rc != 0) {
        ADD_FAILURE() << "the port failed (python3 is required): " << text;
        return true;
    }
    std::istringstream lines(text);
    std::string id;
    std::uint32_t version;
    while (lines >> id >> version) (*answers)[id] = version;
    return true;
#endif
}

constexpr char kClassSystem[] =
    "unit System; interface type TObject = class end; IInterface = interface end; "
    "IDispatch = interface(IInterface) end; implementation end.";

// One of each kind of declaration the versions take apart.
constexpr char kFixtureUnit[] =
    "unit F; interface\n"
    "type\n"
    "  TPoint = record X, Y: Integer; Tag: Byte; end;\n"
    "  TColor = (Red, Green, Blue);\n"
    "  TNode = class;\n"
    "  TList = class First: TNode; Count: Integer; end;\n"
    "  TNode = class(TObject)\n"
    "  private FValue: Integer; FName: string;\n"
    "  public Owner: TList;\n"
    "    constructor Create;\n"
    "    procedure SetValue(V: Integer); virtual;\n"
    "    function GetValue: Integer;\n"
    "    property Value: Integer read GetValue write SetValue;\n"
    "    property Name: string read FName write FName;\n"
    "  end;\n"
    "  IDisp = dispinterface ['{00020400-0000-0000-C000-000000000046}']\n"
    "    property Count: Integer dispid 1;\n"
    "    procedure Run; dispid 2;\n"
    "  end;\n"
    "  PA = ^TA; PB = ^TB;\n"
    "  TA = record Next: PB; end;\n"
    "  TB = record Prev: PA; end;\n"
    "  TSet = set of TColor;\n"
    "  TProc = procedure(A: Integer; var B: Byte) of object;\n"
    "  IRun = interface procedure Go; end;\n"
    "  TRunner = class(TObject, IRun) procedure Go; end;\n"
    "  G<T> = record F: T; end;\n"
    "const Max = 10; Title = 'abc'; Ratio = 2.5; Big = $123456789;\n"
    "var GP: TPoint; Colors: TSet; H: array[1..4] of TColor; GB: G<Byte>;\n"
    "procedure Over(A: Integer); overload;\n"
    "procedure Over(A: Byte; B: Char); overload;\n"
    "procedure Defs(A: Integer; B: Integer = 3; C: Char = 'x');\n"
    "implementation\n"
    "constructor TNode.Create; begin end;\n"
    "procedure TNode.SetValue(V: Integer); begin FValue := V; end;\n"
    "function TNode.GetValue: Integer; begin Result := FValue; end;\n"
    "procedure TRunner.Go; begin end;\n"
    "procedure Over(A: Integer); begin end;\n"
    "procedure Over(A: Byte; B: Char); begin end;\n"
    "procedure Defs(A: Integer; B: Integer; C: Char); begin end;\n"
    "end.\n";

class SymbolVersionTest : public CompileTest {
protected:
    UnitRecord* CompileUnit(const char* name, const std::string& text) {
        Source("System", kClassSystem);
        Source("SysInit", "unit SysInit; interface implementation end.");
        Source(name, text);
        UnitRecord* unit = Compile(name);
        EXPECT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
        EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
        return unit;
    }

    // Computes the unit's versions again and compares each with the port's, over the same records.
    // Returns how many versions were compared, -1 where the port does not run.
    int ExpectPortAgrees(UnitRecord* unit) {
        symtabState.curUnit = unit;
        RecordDump dump(unit);
        std::string text = dump.Run();
        errStatus = 0;
        EXPECT_EQ(Protected([&] { CalcSymbolVersions(unit, nullptr); }), 0) << ::testing::PrintToString(Messages());
        std::map<std::string, std::uint32_t> port;
        if (!RunPort(text, &port)) return -1;
        int compared = 0;
        for (const auto& [id, version] : port) {
            std::size_t index = std::stoul(id) - 1;
            if (index >= dump.Symbols().size()) {
                ADD_FAILURE() << "the port answered for an unknown symbol " << id;
                continue;
            }
            const Symbol* s = dump.Symbols()[index];
            EXPECT_EQ(s->version, version) << s->name << " (kind " << int{s->kind} << ")";
            ++compared;
        }
        return compared;
    }

    static std::uint32_t VersionOf(UnitRecord* unit, const char* name) {
        Symbol* s = Own(unit, name);
        EXPECT_NE(s, nullptr) << name;
        return s ? s->version : 0;
    }

    // The overload set a name of the unit's declarations heads, in its chain's order.
    static std::vector<Symbol*> Overloads(UnitRecord* unit, const char* name) {
        std::vector<Symbol*> out;
        Symbol* head = Own(unit, name);
        for (Symbol* s = head; s; s = s->type->proc.nextOverload) out.push_back(s);
        return out;
    }

    // The interface symbols of the unit named, by name (overloads as name#n in declaration order).
    static std::map<std::string, std::uint32_t> Versions(UnitRecord* unit) {
        std::map<std::string, std::uint32_t> out;
        for (Symbol* s = unit->unitScope->symList; s; s = s->next) {
            if (!(s->flags & kSymFlagInterface) || s == unit->unitSym) continue;
            std::string key = s->name;
            for (int n = 2; out.count(key); ++n) key = std::string(s->name) + "#" + std::to_string(n);
            out[key] = s->version;
        }
        return out;
    }
};

TEST_F(SymbolVersionTest, AFixtureUnitsVersionsEqualThePortsAndSurviveTheirComputationAgain) {
    UnitRecord* unit = CompileUnit("F", kFixtureUnit);
    ASSERT_NE(unit, nullptr);
    std::map<std::string, std::uint32_t> compiled = Versions(unit);
    for (const char* name : {"TPoint", "TNode", "TList", "IDisp", "TA", "TB", "Max", "Title", "Ratio", "Big", "GP",
                             "GB", "TRunner", "Defs"})
        EXPECT_NE(compiled[name], 0u) << name << " has a version after its compile";
    int compared = ExpectPortAgrees(unit);
    if (compared >= 0) {
        EXPECT_GT(compared, 20) << "the port computed the unit's versions";
    }
    EXPECT_EQ(Versions(unit), compiled) << "computing again gives the compile's versions";
    // The unit's fingerprint is the options' one.
    EXPECT_EQ(unit->optionsFingerprint, CompOptionsVersion(compOptions));
}

// System hashes its own names with '@' for their first character.
TEST_F(SymbolVersionTest, SystemsOwnVersionsEqualThePorts) {
    ASSERT_NE(CompileUnit("F", kFixtureUnit), nullptr);
    UnitRecord* system = FindCompiledUnit("System");
    ASSERT_NE(system, nullptr);
    ASSERT_EQ(system, systemUnit);
    int compared = ExpectPortAgrees(system);
    if (compared >= 0) {
        EXPECT_GT(compared, 20);
    }
    // The same class hashed for another unit differs by its name's two versions alone.
    Symbol* object = Own(system, "TObject");
    ASSERT_NE(object, nullptr);
    std::uint32_t systemVersion = object->version;
    symtabState.curUnit = FindCompiledUnit("F");
    object->flags = static_cast<std::uint8_t>(object->flags & ~kSymVersionDone);
    EXPECT_EQ(TypeVersion(object->type) - systemVersion, NameVersion("TObject") - NameVersion("@Object"));
}

// Members of one cycle get their own name version plus the cycle's one total.
TEST_F(SymbolVersionTest, MutuallyRecursiveTypesDifferByTheirNameVersionsOnly) {
    UnitRecord* unit = CompileUnit("F", kFixtureUnit);
    ASSERT_NE(unit, nullptr);
    for (auto [a, b] : {std::pair{"TA", "TB"}, std::pair{"TNode", "TList"}}) {
        SCOPED_TRACE(std::string(a) + "/" + b);
        EXPECT_EQ(VersionOf(unit, a) - NameVersion(a), VersionOf(unit, b) - NameVersion(b));
    }
}

TEST_F(SymbolVersionTest, ReorderingOverloadsChangesNoVersion) {
    const char* first =
        "unit F; interface procedure Over(A: Integer); overload; procedure Over(A: Byte; B: Char); overload;\n"
        "function Over(const S: string): Integer; overload;\n"
        "implementation procedure Over(A: Integer); begin end; procedure Over(A: Byte; B: Char); begin end;\n"
        "function Over(const S: string): Integer; begin Result := 0; end; end.\n";
    const char* second =
        "unit F; interface function Over(const S: string): Integer; overload;\n"
        "procedure Over(A: Byte; B: Char); overload; procedure Over(A: Integer); overload;\n"
        "implementation procedure Over(A: Integer); begin end; procedure Over(A: Byte; B: Char); begin end;\n"
        "function Over(const S: string): Integer; begin Result := 0; end; end.\n";
    auto signatures = [](UnitRecord* unit) {
        std::map<std::string, std::uint32_t> bySignature;
        for (Symbol* s : Overloads(unit, "Over")) {
            std::string key;
            for (Symbol* p = s->type->proc.params; p; p = p->next) key += std::string(p->name) + ";";
            bySignature[key] = s->version;
        }
        return bySignature;
    };
    UnitRecord* unit = CompileUnit("F", first);
    ASSERT_NE(unit, nullptr);
    std::map<std::string, std::uint32_t> before = signatures(unit);
    ASSERT_EQ(before.size(), 3u);
    ExpectPortAgrees(unit);
    ReleaseCompiledUnits();
    unit = CompileUnit("F", second);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(signatures(unit), before);
    ExpectPortAgrees(unit);
}

// Three overloads made to hash alike end apart, and the port bumps them the same way.
TEST_F(SymbolVersionTest, OverloadsWithEqualFirstValuesEndDifferent) {
    UnitRecord* unit = CompileUnit("F",
                                   "unit F; interface procedure Over(A: Integer); overload;\n"
                                   "procedure Over(A: Byte); overload; procedure Over(A: Word); overload;\n"
                                   "implementation procedure Over(A: Integer); begin end;\n"
                                   "procedure Over(A: Byte); begin end; procedure Over(A: Word); begin end; end.\n");
    ASSERT_NE(unit, nullptr);
    std::vector<Symbol*> set = Overloads(unit, "Over");
    ASSERT_EQ(set.size(), 3u);
    for (Symbol* s : set) s->type->proc.params->type = set[0]->type->proc.params->type;
    ExpectPortAgrees(unit);
    EXPECT_NE(set[0]->version, set[1]->version);
    EXPECT_NE(set[0]->version, set[2]->version);
    EXPECT_NE(set[1]->version, set[2]->version);
    EXPECT_EQ(set[1]->version, set[0]->version + 1) << "a collision adds one";
}

TEST_F(SymbolVersionTest, AUnitWithErrorsKeepsItsOldVersions) {
    UnitRecord* unit = CompileUnit("F", kFixtureUnit);
    ASSERT_NE(unit, nullptr);
    std::map<std::string, std::uint32_t> before = Versions(unit);
    std::uint32_t fingerprint = unit->optionsFingerprint;
    // The record gains a field, under an error already reported.
    Symbol* point = Own(unit, "TPoint");
    point->type->st.members->value += 4;
    compOptions.optionsVersion ^= 1;
    symtabState.curUnit = unit;
    errStatus = 1;
    CalcSymbolVersions(unit, nullptr);
    EXPECT_EQ(Versions(unit), before);
    EXPECT_EQ(unit->optionsFingerprint, fingerprint);
    errStatus = 0;
    CalcSymbolVersions(unit, nullptr);
    EXPECT_NE(Versions(unit)["TPoint"], before["TPoint"]) << "without the error the change counts";
    EXPECT_EQ(unit->optionsFingerprint, compOptions.optionsVersion);
}

// The fingerprint reads fixed positions of the record: the switches count, the compile mode does
// not, and the port reads the same bytes.
TEST_F(SymbolVersionTest, OptionsFingerprintTakesTheSwitchesButNotTheCompileMode) {
    OptionsRecord options = defOptions;
    std::uint32_t base = CompOptionsVersion(options);
    OptionsRecord localSymbols = options;
    localSymbols.switches['L' - 'A'] ^= 1;
    OptionsRecord mode = options;
    mode.compileMode = static_cast<std::uint8_t>(mode.compileMode == 3 ? 0 : 3);
    OptionsRecord aliases = options;
    std::strcpy(aliases.unitAliases, "W=X");
    EXPECT_NE(CompOptionsVersion(localSymbols), base) << "$L";
    EXPECT_EQ(CompOptionsVersion(mode), base) << "compile mode";
    EXPECT_NE(CompOptionsVersion(aliases), base) << "unit aliases";
    std::string dump;
    const OptionsRecord* records[] = {&options, &localSymbols, &mode, &aliases};
    for (const OptionsRecord* r : records)
        dump += "O " + Hex(r, sizeof *r) + " x86=" + (sizeof(void*) == 4 ? "1" : "0") + "\n";
    std::vector<std::uint32_t> expected;
    for (const OptionsRecord* r : records) expected.push_back(CompOptionsVersion(*r));
    std::vector<std::uint32_t> answers;
#ifndef _WIN32
    std::string path = ::testing::TempDir() + "symbol_versions_options_" + std::to_string(getpid()) + ".txt";
    std::ofstream(path) << dump;
    std::string cmd = std::string("'") + PYTHON3_EXECUTABLE + "' '" + SYMBOL_VERSIONS_ORACLE + "' '" + path + "' 2>&1";
    std::string text;
    const int rc = CommandOutput(cmd, &text);
    std::remove(path.c_str());
    ASSERT_EQ(rc, 0) << "the port failed (python3 is required): " << text;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        unsigned long v = 0;
        if (std::sscanf(line.c_str(), "options %lu", &v) == 1) answers.push_back(static_cast<std::uint32_t>(v));
    }
    EXPECT_EQ(answers, expected);
#endif
}

}  // namespace
