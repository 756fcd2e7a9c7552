// Method resolution clauses read from member lists of classes built in code, in plain and
// generic form, and implements clauses read after a property built in code.

#include <gmock/gmock.h>

#include <cstdint>
#include <string>
#include <vector>

#include "attributes.h"
#include "generic_instances.h"
#include "lookup_services.h"
#include "options.h"
#include "implements_clauses.h"
#include "interface_entries.h"
#include "members.h"
#include "memory.h"
#include "method_lists.h"
#include "method_resolution_clauses.h"
#include "method_resolutions.h"
#include "name_hash.h"
#include "property_descriptor.h"
#include "record_fixture.h"
#include "routine_flags.h"
#include "scanner.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "type_replace_lists.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Builds interfaces, classes and entries by hand, feeds short pieces of source text to the parser
// and checks what lands on the interface entries of the class. Member lists go through MethodList,
// which leaves method resolutions on an entry; interface lists after a property go through
// ParseImplementsClause, which leaves the property there. The derived fixture adds a class that
// already lists three interfaces, so both kinds of clause work on the same entry structure.
// Entries have to be in the class before text is parsed, because a clause attaches to an entry and
// does not create one. Messages pile up in the inherited fixture and are compared through
// Errors().
class InterfaceClauseTest : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        // The service table is emptied before the installers run and again in TearDown, so hooks
        // set for one test do not reach the next.
        methodListServices = {};
        InstallMethodLists();
        InstallMethodResolutionClauses();
        integer = Find("Integer")->type;
        // IBase = interface procedure Base; end; IFoo = interface(IBase) procedure Bar;
        // function Get: Integer; end; IBar = interface procedure Other; end;
        base = Interface("IBase");
        Method(base, "Base", false);
        foo = Interface("IFoo", base);
        Method(foo, "Bar", false);
        Method(foo, "Get", true);
        bar = Interface("IBar");
        Method(bar, "Other", false);
        // IList<T> = interface procedure Add(X: T); end;
        param = NewSymbol(kSymType, nullptr, "T");
        param->hash = HashName("T");
        list = Interface("IList`1");
        param->type = NewGenericParamType(param, list, nullptr);
        list->gen.typeParams = param;
        Method(list, "Add", false);
    }
    void TearDown() override {
        methodListServices = {};
        // One test points this at param to stand inside a generic declaration; it is cleared so
        // that the pointer does not outlive the test's symbols.
        symtabState.typeParams = nullptr;
        RecordTest::TearDown();
    }

    TypeRecord* Interface(const char* name, TypeRecord* ancestor = nullptr) {
        TypeRecord* t = NewInterfaceType(nullptr);
        DeclareType(name, t);
        t->st.ancestor = ancestor;
        return t;
    }
    // The function flag and the Integer result are set together. The flag matters to the clauses:
    // one that says "procedure" for a method built with function = true, or the reverse, is
    // reported as E2211.
    Symbol* Method(TypeRecord* type, const char* name, bool function) {
        Symbol* m = Member(type, kSymMethod, name);
        m->type->proc.routineFlags = kProcFlagMethod;
        if (function) m->type->proc.routineFlags |= kProcFlagFunction;
        if (function) m->type->proc.resultType = integer;
        m->type->outerType = type;
        return m;
    }
    // The class's entry for an interface, put at the head of its list as the class parser does.
    InterfaceEntry* Implement(TypeRecord* cls, TypeRecord* intf, Symbol* namedAs = nullptr) {
        // Entries are pushed at the head, so the list runs in reverse order of the calls. By
        // default namedAs is the symbol the interface has at this moment, so a type must be
        // declared before it is passed here. For an instance written as IList<...>, the caller
        // passes the generic's symbol instead.
        InterfaceEntry* e = NewInterface(intf);
        e->namedAs = namedAs ? namedAs : intf->typeSym;
        e->next = cls->st.interfaces;
        cls->st.interfaces = e;
        return e;
    }
    TypeRecord* Instance(TypeRecord* generic, TypeRecord* argument) {
        return MakeGenericInstType(generic, NewTypeList(argument), 0);
    }
    // Reads members into the class; the list must end at the "end" after them.
    void Members(TypeRecord* cls, const std::string& text) {
        // Protected returns 0 when parsing runs to its end, so only an abort fails here; ordinary
        // messages do not, and the test has to check Errors() itself. The token check shows that
        // the parser neither stopped early nor consumed the closing "end".
        EXPECT_EQ(Protected([&] {
                      Open(text + " end");
                      MethodList(cls, kVisPublic);
                      EXPECT_EQ(::token.code, tEnd) << text;
                  }),
                  0)
            << text;
    }
    static std::vector<std::string> Targets(const InterfaceEntry* e) {
        std::vector<std::string> names;
        // Gives the names to the right of "=", newest clause first, since a new resolution goes to
        // the head of the entry's list. Clauses naming DoBar, DoGet and DoBase in that order come
        // back as DoBase, DoGet, DoBar.
        for (MethodResolution* r = MethodResolutionsOf(e); r; r = r->next) names.push_back(r->name);
        return names;
    }

    TypeRecord* integer = nullptr;
    TypeRecord* base = nullptr;
    TypeRecord* foo = nullptr;
    TypeRecord* bar = nullptr;
    TypeRecord* list = nullptr;
    Symbol* param = nullptr;
};

TEST_F(InterfaceClauseTest, APlainClauseRecordsTheResolutionOnItsEntry) {
    TypeRecord* cls = Class("TFoo");
    InterfaceEntry* forBar = Implement(cls, bar);
    InterfaceEntry* forFoo = Implement(cls, foo);
    // The lower-case "ifoo" must reach the same entry as "IFoo". The closing DoBar declaration
    // shows that ordinary members are still read after clauses.
    Members(cls,
            "procedure IFoo.Bar = DoBar; function ifoo.Get = DoGet; procedure IFoo.Base = DoBase; procedure DoBar;");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_THAT(Targets(forFoo), ElementsAre("DoBase", "DoGet", "DoBar"));
    EXPECT_THAT(Targets(forBar), IsEmpty());
    MethodResolution* r = MethodResolutionsOf(forFoo);
    // A method of the interface's ancestor is found through it.
    EXPECT_EQ(r->interfaceMethod, MemberOf(base, "Base"));
    EXPECT_EQ(r->next->interfaceMethod, MemberOf(foo, "Get"));
    // Two steps from the head is the clause read first, IFoo.Bar = DoBar.
    MethodResolution* first = r->next->next;
    EXPECT_EQ(first->interfaceMethod, MemberOf(foo, "Bar"));
    // Only the name and its hash are recorded at this stage. The implementing method stays null
    // even though DoBar is declared later in the same list, so code using a resolution this early
    // cannot rely on the pointer.
    EXPECT_EQ(first->implementingMethod, nullptr);
    EXPECT_EQ(first->hash, HashName("DoBar"));
    EXPECT_EQ(first->replaceList, nullptr);
    // The clauses declare nothing in the class; the method after them is declared.
    EXPECT_EQ(MemberOf(cls, "IFoo"), nullptr);
    EXPECT_EQ(MemberOf(cls, "Bar"), nullptr);
    EXPECT_NE(MemberOf(cls, "DoBar"), nullptr);
}

// The hook below is a lambda without captures, so it reaches the test's local vector through this
// pointer. It is set before parsing and nulled right after, before the vector goes out of scope.
std::vector<std::string>* references = nullptr;

TEST_F(InterfaceClauseTest, AnOverloadedInterfaceMethodIsReferencedAndItsAccessChecked) {
    // The member lookup passes overloaded methods over for both.
    Symbol* put = Method(foo, "Put", false);
    put->type->proc.routineFlags |= kProcFlagOverload;
    SetSymFlagsEx(put, kSymExDeprecated);
    std::vector<std::string> seen;
    references = &seen;
    lookupServices.genRefEntry = [](Symbol* sym, std::uint32_t memberNo, std::int32_t) {
        references->push_back(std::string(sym->name) + "/" + std::to_string(memberNo));
    };
    // Switches are indexed by letter, so Y is slot 24.
    compOptions.switches['Y' - 'A'] = 2;
    TypeRecord* cls = Class("TFoo");
    InterfaceEntry* entry = Implement(cls, foo);
    Members(cls, "procedure IFoo.Put = DoPut;");
    references = nullptr;
    EXPECT_THAT(Errors(), ElementsAre("W1000 Symbol 'Put' is deprecated"));
    // Exactly one reference is expected, made of the interface's name and the member number of the
    // method; the target name DoPut adds none.
    EXPECT_THAT(seen, ElementsAre("IFoo/" + std::to_string(put->memberNo)));
    EXPECT_THAT(Targets(entry), ElementsAre("DoPut"));
}

TEST_F(InterfaceClauseTest, FaultsOfAClauseAreReportedAndTheListGoesOn) {
    struct Case {
        const char* members;
        std::vector<std::string> errors;
        // How many resolutions the entry holds afterwards. A clause is kept despite an error once
        // its interface and method are both found: a repeated one gives 2, a wrong routine kind or
        // a missing "=" gives 1. When the interface, the "." or the method is missing, nothing is
        // recorded.
        int recorded;
    } cases[] = {
        {"procedure IFoo.Bar = DoBar; procedure IFoo.Bar = Again;", {"E2004 Identifier redeclared: 'Bar'"}, 2},
        {"function IFoo.Bar = DoBar;", {"E2211 Declaration of 'Bar' differs from declaration in interface 'IFoo'"}, 1},
        {"procedure IFoo.Get = DoGet;", {"E2211 Declaration of 'Get' differs from declaration in interface 'IFoo'"}, 1},
        {"constructor IFoo.Bar = Make;",
         {"E2211 Declaration of 'Bar' differs from declaration in interface 'IFoo'"},
         1},
        {"procedure IFoo.Missing = DoIt;", {"E2003 Undeclared identifier: 'Missing'"}, 0},
        {"procedure IFoo.Bar DoBar;", {"E2029 '=' expected but identifier 'DoBar' found"}, 1},
        {"procedure IFoo = DoBar;", {"E2029 '.' expected but '=' found"}, 0},
        // Only the interfaces the class lists name clauses: another name is a method's.
        {"procedure IBase.Base = DoBase;", {"E2003 Undeclared identifier: 'IBase'"}, 0},
    };
    for (const Case& c : cases) {
        // Errors() is compared as a whole and TFoo is declared again for each case, so the state
        // left by the previous case has to go first.
        Restart();
        TypeRecord* cls = Class("TFoo");
        InterfaceEntry* entry = Implement(cls, foo);
        // The trailing declaration proves recovery: After is declared only if the parser picks up
        // again at the next member.
        Members(cls, std::string(c.members) + " procedure After;");
        EXPECT_EQ(Errors(), c.errors) << c.members;
        EXPECT_EQ(Targets(entry).size(), static_cast<std::size_t>(c.recorded)) << c.members;
        EXPECT_NE(MemberOf(cls, "After"), nullptr) << c.members;
    }
}

TEST_F(InterfaceClauseTest, GenericClausesPickTheEntryByItsArguments) {
    TypeRecord* ints = Instance(list, integer);
    TypeRecord* bytes = Instance(list, Find("Byte")->type);
    TypeRecord* cls = Class("TFoo");
    // Both entries are named by the same generic symbol, so the arguments alone tell them apart.
    InterfaceEntry* forInts = Implement(cls, ints, list->typeSym);
    InterfaceEntry* forBytes = Implement(cls, bytes, list->typeSym);
    Members(cls, "procedure IList<Integer>.Add = AddInt; procedure ilist<Byte>.Add = AddByte;");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_THAT(Targets(forInts), ElementsAre("AddInt"));
    EXPECT_THAT(Targets(forBytes), ElementsAre("AddByte"));
    MethodResolution* r = MethodResolutionsOf(forInts);
    // The resolution points at the method of the generic interface, not at one belonging to the
    // instance; the argument is carried separately in the replace list.
    EXPECT_EQ(r->interfaceMethod, MemberOf(list, "Add"));
    // The instance's arguments stand for the interface's parameters, a named type as the type its
    // symbol records (this unit's copy of Integer stands for the one System declares).
    EXPECT_EQ(TypeReplacement(r->replaceList, param->type), CanonicalReplaceType(integer));

    // No entry with these arguments: the clause is read all the same.
    Members(cls, "procedure IList<Word>.Add = AddWord; procedure After;");
    EXPECT_THAT(Errors(), ElementsAre("E2563 Specified interface type is not declared"));
    EXPECT_THAT(Targets(forInts), ElementsAre("AddInt"));
    EXPECT_NE(MemberOf(cls, "After"), nullptr);
}

TEST_F(InterfaceClauseTest, AGenericInterfaceOverItsOwnParametersIsNamedByThem) {
    // Inside the generic declaration the entry is the generic interface itself.
    symtabState.typeParams = param;
    TypeRecord* cls = Class("TFoo");
    InterfaceEntry* entry = Implement(cls, list);
    Members(cls, "procedure IList<T>.Add = AddT;");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_THAT(Targets(entry), ElementsAre("AddT"));
}

TEST_F(InterfaceClauseTest, WhenNoClauseFollowsTheGenericNameIsAMethodsName) {
    TypeRecord* cls = Class("TFoo");
    InterfaceEntry* entry = Implement(cls, Instance(list, integer), list->typeSym);
    // No "." follows the closing ">", so this is a generic method named IList whose own parameter
    // is X. X is not a declared type, and the expected empty error list means that trying the text
    // as a clause must not leave a message behind.
    Members(cls, "procedure IList<X>(A: X); procedure Next;");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_THAT(Targets(entry), IsEmpty());
    Symbol* method = MemberOf(cls, "IList");
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(method->type->proc.paramCount, 1);
    EXPECT_NE(MemberOf(cls, "Next"), nullptr);
}

TEST_F(InterfaceClauseTest, InstancesAreNamedInPlainFormOnlyByTheirOwnName) {
    TypeRecord* ints = Instance(list, integer);
    // Declaring the alias comes before Implement, which takes the entry's name from the instance's
    // symbol.
    DeclareType("IIntList", ints);
    TypeRecord* cls = Class("TFoo");
    InterfaceEntry* entry = Implement(cls, ints);
    Members(cls, "procedure IIntList.Add = AddInt;");
    EXPECT_THAT(Errors(), IsEmpty());
    ASSERT_THAT(Targets(entry), ElementsAre("AddInt"));
    EXPECT_EQ(TypeReplacement(MethodResolutionsOf(entry)->replaceList, param->type), CanonicalReplaceType(integer));
    // The generic name without arguments denotes no entry.
    Members(cls, "procedure IList.Add = AddAny;");
    EXPECT_THAT(Errors(), ElementsAre("E2003 Undeclared identifier: 'IList'"));
    EXPECT_THAT(Targets(entry), ElementsAre("AddInt"));
}

class ImplementsClauseTest : public InterfaceClauseTest {
protected:
    void SetUp() override {
        InterfaceClauseTest::SetUp();
        // Declared but left out of TFoo's list, which is what the E2265 case needs. It is referred
        // to only by name, so no pointer is kept.
        Interface("IOther");
        impl = Class("TImpl");
        cls = Class("TFoo");
        forBase = Implement(cls, base);
        forBar = Implement(cls, bar);
        forFoo = Implement(cls, foo);
    }
    // A property of the class with its read accessor (none when null) and no index.
    Symbol* Property(const char* name, TypeRecord* type, Symbol* getter, TypeRecord* owner = nullptr) {
        if (!owner) owner = cls;
        Symbol* p = Member(owner, kSymProperty, name);
        p->type = type;
        // The descriptor is stored in the symbol's value as an integer and is reached again
        // through PropDescOf, which lets a test alter single fields after the property is built.
        // INT32_MIN in index means no index; the indexed case replaces it with 3.
        auto* d = static_cast<PropDesc*>(NewAlloc(sizeof(PropDesc)));
        d->index = INT32_MIN;
        d->declaringType = owner;
        d->accessors[kPropRead] = getter;
        d->defaultValue = INT32_MIN;
        p->value = reinterpret_cast<std::uintptr_t>(d);
        return p;
    }
    Symbol* Field(const char* name, TypeRecord* type) {
        Symbol* f = Member(cls, kSymField, name);
        f->type = type;
        return f;
    }
    Symbol* Getter(const char* name, TypeRecord* result) {
        Symbol* m = Member(cls, kSymMethod, name);
        m->type->proc.routineFlags = kProcFlagMethod | kProcFlagFunction;
        m->type->proc.resultType = result;
        return m;
    }
    // Reads the interface list after IMPLEMENTS; it must stop at the ";" after it.
    void Implements(Symbol* property, const std::string& text, TypeRecord* owner = nullptr) {
        // The text starts right after the IMPLEMENTS word, with the first interface name as its
        // first token. The ";" is left for the caller to consume.
        EXPECT_EQ(Protected([&] {
                      Open(text);
                      ParseImplementsClause(property, owner ? owner : cls);
                      EXPECT_EQ(::token.code, tSemicolon) << text;
                  }),
                  0)
            << text;
    }

    TypeRecord* impl = nullptr;
    TypeRecord* cls = nullptr;
    InterfaceEntry* forBase = nullptr;
    InterfaceEntry* forBar = nullptr;
    InterfaceEntry* forFoo = nullptr;
};

TEST_F(ImplementsClauseTest, ThePropertyIsAttachedToEachNamedEntry) {
    Symbol* p = Property("P", impl, Field("FImpl", impl));
    Implements(p, "IFoo, ibar;");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(ImplementsPropertyOf(forFoo), p);
    EXPECT_EQ(ImplementsPropertyOf(forBar), p);
    EXPECT_EQ(ImplementsPropertyOf(forBase), nullptr);
    EXPECT_GE(p->level, 1);
    // An interface property implements the interfaces it derives from.
    Symbol* q = Property("Q", foo, Getter("GetFoo", foo));
    Implements(q, "IBase;");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(ImplementsPropertyOf(forBase), q);
}

TEST_F(ImplementsClauseTest, FaultsOfThePropertyAreReported) {
    enum Variant { kIndexed, kUnreadable, kCdeclGetter, kDynamicGetter, kMessageGetter, kIntegerType, kErrorType };
    struct Case {
        Variant variant;
        std::vector<std::string> errors;
        // A fault does not by itself keep the property off the entry. With an index, a cdecl
        // getter or a dynamic or message getter it is reported and still attached; an unreadable
        // property or one of an unsuitable type is not. A property of the error type is passed
        // over without any message.
        bool attached;
    } cases[] = {
        {kIndexed, {"E2260 Implements clause not allowed together with index clause"}, true},
        {kUnreadable, {"E2261 Implements clause only allowed for readable property"}, false},
        {kCdeclGetter, {"E2262 Implements getter must be REGISTER calling convention"}, true},
        {kDynamicGetter, {"E2263 Implements getter cannot be dynamic or message method"}, true},
        {kMessageGetter, {"E2263 Implements getter cannot be dynamic or message method"}, true},
        {kIntegerType, {"E2259 Implements clause only allowed for properties of class or interface type"}, false},
        {kErrorType, {}, false},
    };
    for (const Case& c : cases) {
        // The unreadable case expects a null property right after the indexed case attached one,
        // so the entries must start afresh each time.
        Restart();
        Symbol* getter = Getter("GetImpl", impl);
        Symbol* p = Property("P", impl, getter);
        PropDesc* d = PropDescOf(p);
        // Each variant spoils one thing in an otherwise valid property, so the expected message
        // can come only from that change.
        switch (c.variant) {
            case kIndexed: d->index = 3; break;
            case kUnreadable: d->accessors[kPropRead] = nullptr; break;
            case kCdeclGetter: getter->type->proc.callConv = kCallCdecl; break;
            case kDynamicGetter: getter->flags = 0x80; break;
            case kMessageGetter: getter->flags = 0xC0; break;
            case kIntegerType: p->type = integer; break;
            case kErrorType: p->type = errorType; break;
        }
        Implements(p, "IFoo;");
        EXPECT_EQ(Errors(), c.errors) << c.variant;
        // The entry is taken either way; it names the property only when the property can serve.
        EXPECT_EQ(ImplementsPropertyOf(forFoo), c.attached ? p : nullptr) << c.variant;
    }
}

TEST_F(ImplementsClauseTest, FaultsOfTheInterfaceList) {
    struct Case {
        const char* text;
        std::vector<std::string> errors;
        bool fooAttached;
        bool barAttached;
    } cases[] = {
        {"TImpl, IFoo;", {"E2205 Interface type required"}, true, false},
        {"IBar, Nothing;", {"E2003 Undeclared identifier: 'Nothing'"}, false, true},
        {"IOther;", {"E2265 Interface 'IOther' not mentioned in interface list"}, false, false},
        {"IFoo IBar;", {"E2029 ',' or ';' expected but identifier 'IBar' found"}, true, true},
    };
    for (const Case& c : cases) {
        Restart();
        Symbol* p = Property("P", impl, Field("FImpl", impl));
        Implements(p, c.text);
        EXPECT_EQ(Errors(), c.errors) << c.text;
        EXPECT_EQ(ImplementsPropertyOf(forFoo), c.fooAttached ? p : nullptr) << c.text;
        EXPECT_EQ(ImplementsPropertyOf(forBar), c.barAttached ? p : nullptr) << c.text;
    }
}

TEST_F(ImplementsClauseTest, ASecondClauseForAnInterfaceTakesItsEntry) {
    Symbol* p = Property("P", impl, Field("FImpl", impl));
    Symbol* q = Property("Q", impl, Field("FOther", impl));
    Implements(p, "IFoo;");
    Implements(q, "IFoo;");
    EXPECT_THAT(Errors(), ElementsAre("E2257 Duplicate implements clause for interface 'IFoo'"));
    // The later property wins: the duplicate is reported, yet Q replaces P on the entry.
    EXPECT_EQ(ImplementsPropertyOf(forFoo), q);
}

TEST_F(ImplementsClauseTest, AnInterfacePropertyOfAnotherInterfaceLeavesTheEntryAlone) {
    // IBar does not derive from IFoo, so the types conflict. This check concerns interface-typed
    // properties; TImpl lists no interfaces at all and is still accepted for IFoo in the tests
    // above.
    Symbol* p = Property("P", bar, Field("FBar", bar));
    Implements(p, "IFoo;");
    EXPECT_THAT(Errors(), ElementsAre("E2010 Incompatible types: 'IFoo' and 'IBar'"));
    EXPECT_EQ(ImplementsPropertyOf(forFoo), nullptr);
}

TEST_F(ImplementsClauseTest, OutsideAClassTheInterfacesAreStillChecked) {
    TypeRecord* rec = Record("TRec");
    // Property and clause both belong to the record, while the entries belong to TFoo. The
    // complaint about the owner comes once and first, then the list is still read: IFoo passes
    // without a message of its own and TImpl is rejected as not being an interface.
    Symbol* p = Property("P", impl, Field("FImpl", impl), rec);
    Implements(p, "IFoo, TImpl;", rec);
    EXPECT_THAT(Errors(), ElementsAre("E2258 Implements clause only allowed within class types",
                                      "E2205 Interface type required"));
    EXPECT_EQ(ImplementsPropertyOf(forFoo), nullptr);
}

}  // namespace
