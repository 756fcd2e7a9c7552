// Method-reference interfaces and activation records in whole compiles: the names generated for
// anonymous methods and their records, the shape of the interfaces and record classes, the field
// layout, and the entry code that creates and links the records. A small conversion driver in the
// flush hook numbers the blocks, collects the anonymous methods and captured symbols, and builds
// the records, as the flush does before it rewrites the tree.

#include <gmock/gmock.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "activation_records.h"
#include "block_services.h"
#include "capture_analysis.h"
#include "compile_fixture.h"
#include "diagnostics.h"
#include "generic_instances.h"
#include "attributes.h"
#include "memory.h"
#include "name_hash.h"
#include "method_resolutions.h"
#include "node_references.h"
#include "routine_blocks.h"
#include "routine_flags.h"
#include "string_buffers.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

bool IsAnonConst(Node* n) {
    return !IsSymbolLeaf(n) && n->kind == kNodeConst && n->type && n->type->form == kFormProcedure &&
           (n->type->proc.routineFlags & kProcFlagAnonymous);
}

int DriverPredicate(void*, Node* n) {
    if (IsSymbolLeaf(n)) return IsCapturableSymbol(NodeSym(n)) ? kRefCollect | kRefNoTransform : 0;
    return IsAnonConst(n) ? kRefCollect | kRefNoTransform : 0;
}

void DriverCollect(void* data, NodeRefList* refs) {
    auto* block = static_cast<ProcBlock*>(data);
    Node* n = *refs->slot;
    if (IsSymbolLeaf(n)) {
        Symbol* s = NodeSym(n);
        ProcBlock* anon = FindOuterAnonMeth(block);
        bool capture = (anon && AnonMethShouldCaptureEx(anon, block, s, 1)) || IsCapturedSymbol(block, s);
        if (capture && (s->kind == kSymVar || s->kind == kSymValParam)) CaptureSymbolRefs(anon ? anon : block, refs);
        return;
    }
    auto* anon = static_cast<ProcBlock*>(n->value);
    anon->anonRefs = *refs;
    EmitAnonMethInterface(anon);
}

void DriverWalk(ProcBlock* block) {
    NodeRefList root;
    InitNodeRefList(&root, &block->tree);
    VisitNodeRefs(block, DriverPredicate, nullptr, DriverCollect, nullptr, &root);
}

// Blocks inside anonymous methods first, each tree bottom-up, as the collection does.
void NumberAndWalk(ProcBlock* block, bool inside, bool anonPass) {
    std::int32_t sibling = 0;
    std::int32_t anon = 0;
    for (ProcBlock* c = block->firstChild; c; c = c->next) {
        if (anonPass) {
            c->siblingIndex = sibling++;
            if (!c->routine) c->anonIndex = anon++;
        }
        NumberAndWalk(c, inside || (c->flags & kBlockAnonMethod), anonPass);
    }
    bool walkedInside = inside || (block->flags & kBlockAnonMethod);
    if (walkedInside == anonPass) DriverWalk(block);
}

void CreateRecords(ProcBlock* block) {
    if (block->flags & kBlockNeedsActRec) CreateActivationRecord(block);
    for (ProcBlock* c = block->firstChild; c; c = c->next) CreateRecords(c);
    if (block->flags & kBlockAnonMethod) AttachAnonMethImpl(block);
}

void EnterRecords(ProcBlock* block) {
    if (block->flags & kBlockNeedsActRec) InstantiateActivationRecord(block);
    for (ProcBlock* c = block->firstChild; c; c = c->next) EnterRecords(c);
}

std::string Dump(Node* n) {
    if (!n) return "-";
    if (IsSymbolLeaf(n)) return NodeSym(n)->name;
    std::ostringstream out;
    switch (n->kind) {
        case kNodeStmtList:
            out << "{";
            for (Node* s = n->op1; s; s = s->op4) out << (s == n->op1 ? "" : " ") << Dump(s);
            out << "}";
            return out.str();
        case kNodeConst:
            if (IsAnonConst(n)) return "anon";
            out << "#" << n->ivalue;
            return out.str();
        case kNodeCall:
            out << Dump(n->op1) << "(";
            for (Node* a = n->op2; a; a = a->op2) out << (a == n->op2 ? "" : ", ") << Dump(a->op1);
            out << ")";
            return out.str();
        case kNodeField:
        case kNodeIndir:
            out << "(" << int{n->kind} << " +" << n->ivalue << " " << Dump(n->op2) << ")";
            return out.str();
        default: break;
    }
    out << "(" << int{n->kind} << " " << Dump(n->op1) << (n->op2 ? " " + Dump(n->op2) : "") << ")";
    return out.str();
}

// The assignments the entry code put first, as "target := value" with fields named.
std::string FieldName(TypeRecord* cls, std::int64_t offset) {
    for (Symbol* m = cls ? cls->st.members : nullptr; m; m = m->next)
        if (m->kind == kSymField && static_cast<std::int64_t>(m->value) == offset) return m->name;
    return "?";
}

std::vector<std::string> MemberNames(TypeRecord* t) {
    std::vector<std::string> out;
    for (Symbol* m = t->st.members; m; m = m->next) out.push_back(m->name);
    return out;
}

std::vector<std::string> InterfaceNames(TypeRecord* t) {
    std::vector<std::string> out;
    for (InterfaceEntry* e = t->st.interfaces; e; e = e->next)
        out.push_back(e->interfaceType && e->interfaceType->typeSym ? e->interfaceType->typeSym->name : "?");
    return out;
}

Symbol* Member(TypeRecord* t, const std::string& name) {
    for (Symbol* m = t->st.members; m; m = m->next)
        if (name == m->name) return m;
    return nullptr;
}

bool FindSymbolLeaf(Node* n, Symbol* sym) {
    if (!n) return false;
    if (IsSymbolLeaf(n)) return NodeSym(n) == sym;
    if (n->kind == kNodeConst) return false;
    if (n->kind == kNodeStmtList) {
        for (Node* s = n->op1; s; s = s->op4)
            if (FindSymbolLeaf(s, sym)) return true;
        return false;
    }
    return FindSymbolLeaf(n->op1, sym) || FindSymbolLeaf(n->op2, sym);
}

ProcBlock* FindNamed(ProcBlock* b, const char* name) {
    for (; b; b = b->next) {
        if (b->routine && std::string(b->routine->name) == name) return b;
        if (ProcBlock* inner = FindNamed(b->firstChild, name)) return inner;
    }
    return nullptr;
}

std::function<void(ProcBlock*)>* arInspect = nullptr;

constexpr char kArSystem[] =
    "type TObject = class constructor Create; destructor Destroy; virtual; end; IInterface = interface end; "
    "TInterfacedObject = class(TObject, IInterface) end; "
    "TCustomAttribute = class end; AlignAttribute = class(TCustomAttribute) end; ";

class ActivationRecordsTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        arInspect = &inspect;
        blockServices.flushProcBlockTree = [](ProcBlock* root) {
            if (!root) return;
            ProcBlock* savedRoot = rootBlock;
            std::int8_t savedLevel = decLevel;
            rootBlock = root;
            decLevel = 0;
            if ((root->flags & kBlockGeneric) && root->routine && root->routine->type)
                root->rootTypeArgs = MakeGenericTypeArgsFromGenericParams(root->routine->type->gen.typeParams);
            if (root->flags & kBlockAnonConverted) {
                NumberAndWalk(root, false, true);
                NumberAndWalk(root, false, false);
                if (errCnt == 0) CreateRecords(root);
                if (errCnt == 0) EnterRecords(root);
            }
            if (*arInspect) (*arInspect)(root);
            rootBlock = savedRoot;
            decLevel = savedLevel;
        };
        Source("SysInit", "unit SysInit; interface implementation end.");
    }
    void TearDown() override {
        arInspect = nullptr;
        CompileTest::TearDown();
    }
    void CompileUnit(const std::string& text) {
        ReleaseCompiledUnits();
        host.messages.clear();
        Source("System",
               std::string("unit System; interface ") + kArSystem +
                   " implementation constructor TObject.Create; begin end; destructor TObject.Destroy; begin end; "
                   "end.");
        Source("Main", "unit Main; interface implementation " + text + " end.");
        CompileMain("Main");
    }
    std::function<void(ProcBlock*)> inspect;
};

TEST_F(ActivationRecordsTest, TwoAnonymousMethodsShareOneRecordImplementingTheirInterfaces) {
    bool seen = false;
    inspect = [&](ProcBlock* root) {
        ProcBlock* p = FindNamed(root, "P");
        if (!p) return;
        seen = true;
        ASSERT_NE(p->actRecSym, nullptr);
        TypeRecord* rec = p->actRecSym->type;
        EXPECT_STREQ(p->actRecSym->name, "P$ActRec");
        ASSERT_EQ(rec->form, kFormClass);
        EXPECT_STREQ(rec->st.ancestor->typeSym->name, "TInterfacedObject");
        EXPECT_EQ(rec->st.cls.classFlags & kClassFlagActRec, kClassFlagActRec);
        // The interfaces of the children, newest first in the class's list; the methods and the
        // captured fields in declaration order.
        EXPECT_THAT(InterfaceNames(rec), ElementsAre("P$1$Intf", "P$0$Intf"));
        EXPECT_THAT(MemberNames(rec), ElementsAre("$0$Body", "$1$Body", "X"));
        for (ProcBlock* anon = p->firstChild; anon; anon = anon->next) {
            ASSERT_NE(anon->methRefIntf, nullptr);
            TypeRecord* intf = anon->methRefIntf;
            EXPECT_EQ(intf->st.intf.intfFlags & kIntfFlagMethodRef, kIntfFlagMethodRef);
            EXPECT_STREQ(intf->st.ancestor->typeSym->name, "IInterface");
            // One abstract method at the slot after the ancestor's, Self of the interface first.
            Symbol* m = intf->st.members;
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->next, nullptr);
            EXPECT_EQ(m->kind, kSymMethod);
            EXPECT_EQ(m->slot, intf->st.ancestor->st.virtualCount);
            EXPECT_EQ(intf->st.virtualCount, m->slot + 1);
            EXPECT_EQ(m->type->proc.routineFlags & (kProcFlagMethod | kProcFlagAbstract),
                      kProcFlagMethod | kProcFlagAbstract);
            ASSERT_NE(m->type->proc.params, nullptr);
            EXPECT_EQ(m->type->proc.params->type, intf);
            EXPECT_EQ(m->type->outerType, intf);
            ASSERT_NE(anon->implMethod, nullptr);
            EXPECT_EQ(anon->implMethod->slot, kActRecSlotMarker);
            // Its routine is a plain routine named after the record and the method.
            ASSERT_NE(anon->routine, nullptr);
            EXPECT_EQ(anon->routine->kind, kSymProc);
            EXPECT_EQ(std::string(anon->routine->name), "P$ActRec." + std::string(anon->implMethod->name));
            // The mapping of the interface's method to the implementing one.
            InterfaceEntry* entry = rec->st.interfaces;
            while (entry && entry->interfaceType != intf) entry = entry->next;
            ASSERT_NE(entry, nullptr);
            MethodResolution* r = MethodResolutionsOf(entry);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->interfaceMethod, intf->st.members);
            EXPECT_EQ(r->implementingMethod, anon->implMethod);
            EXPECT_STREQ(r->name, anon->implMethod->name);
        }
        // The record is created on entry and kept alive as IInterface before the body.
        ASSERT_EQ(p->tree->kind, kNodeStmtList);
        Node* first = p->tree->op1;
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(Dump(first->op1), "$frame");
        ASSERT_FALSE(IsSymbolLeaf(first->op2));
        EXPECT_EQ(first->op2->kind, kNodeCall);
        EXPECT_NE(Dump(first->op2).find("Create"), std::string::npos) << Dump(first->op2);
        Node* second = first->op4;
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(Dump(second->op1), "$life");
        EXPECT_EQ(NodeTypeOf(second->op2)->typeSym->name, std::string("IInterface"));
        EXPECT_EQ(p->frameVar->type, rec);
        // The captured local left the block's symbols.
        for (Symbol* s = p->saved.scope->symList; s; s = s->next) EXPECT_STRNE(s->name, "X");
    };
    CompileUnit(
        "type TProc = reference to procedure;\n"
        "TFunc = reference to function(A: Integer): Integer;\n"
        "procedure P;\n"
        "var X: Integer; F: TProc; G: TFunc;\n"
        "begin\n"
        "  F := procedure begin X := 1 end;\n"
        "  G := function(A: Integer): Integer begin Result := A + X end;\n"
        "end;\n");
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_TRUE(seen);
}

// The names of the generated types and methods, by where the anonymous method is written.
TEST_F(ActivationRecordsTest, GeneratedNamesFollowTheBlockTree) {
    struct Seen {
        std::string intf, body, record, local;
    };
    std::vector<Seen> seen;
    std::function<void(ProcBlock*)> collect = [&](ProcBlock* b) {
        for (ProcBlock* c = b->firstChild; c; c = c->next) {
            if (c->flags & kBlockAnonMethod) {
                Seen s;
                s.intf = c->methRefIntf ? c->methRefIntf->typeSym->name : "-";
                s.body = c->implMethod ? c->implMethod->name : "-";
                s.record = b->actRecSym ? b->actRecSym->name : "-";
                const char* local = b->actRecSym ? GetLocalName(b->actRecSym) : nullptr;
                s.local = local ? local : "-";
                seen.push_back(s);
            }
            collect(c);
        }
    };
    inspect = [&](ProcBlock* root) { collect(root); };
    CompileUnit(
        "type TProc = reference to procedure;\n"
        "procedure Over(A: Integer); overload; forward;\n"
        "procedure Over(A: Byte; B: Byte); overload; forward;\n"
        "procedure Over(A: Integer); var F: TProc; begin F := procedure begin end; end;\n"
        "procedure Over(A: Byte; B: Byte); var F: TProc; begin F := procedure begin end; end;\n"
        "procedure Outer;\n"
        "  procedure Inner; var F: TProc; begin F := procedure begin end; end;\n"
        "begin end;\n"
        "procedure Nest; var V: Integer; F: TProc;\n"
        "begin F := procedure var G: TProc; begin G := procedure begin V := 1 end; end; end;\n");
    EXPECT_THAT(Messages(), IsEmpty());
    struct Expected {
        const char* intf;
        const char* body;
        const char* record;
        const char* local;
    } expected[] = {
        // An overload counts the overloads after it in its chain.
        {"Over[1]$0$Intf", "$0$Body", "Over[1]$ActRec", "Over"},
        {"Over[0]$0$Intf", "$0$Body", "Over[0]$ActRec", "Over"},
        // A nested routine is qualified by the routines around it.
        {"Outer.Inner$0$Intf", "$0$Body", "Outer.Inner$ActRec", "Inner"},
        // A method inside another: its interface is named while the outer one is unnamed; the
        // outer one's record after its implementing routine, locally after the routine around.
        {"Nest$0$Intf", "$0$Body", "Nest$ActRec", "Nest"},
        {"Nest$0$0$Intf", "$0$0$Body", "Nest$ActRec.$0$Body$ActRec", "Nest"},
    };
    ASSERT_EQ(seen.size(), std::size(expected));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].intf, expected[i].intf) << i;
        EXPECT_EQ(seen[i].body, expected[i].body) << i;
        EXPECT_EQ(seen[i].record, expected[i].record) << i;
        EXPECT_EQ(seen[i].local, expected[i].local) << i;
    }
}

// The names of blocks without routine: the local name carries the brackets and a tab, the path
// each anonymous index.
TEST_F(ActivationRecordsTest, UnnamedBlocksAreNamedAfterTheirParent) {
    std::vector<std::string> names;
    inspect = [&](ProcBlock* root) {
        ProcBlock* p = FindNamed(root, "P");
        if (!p) return;
        ProcBlock outer{};
        ProcBlock inner{};
        outer.parent = p;
        outer.anonIndex = 2;
        inner.parent = &outer;
        inner.anonIndex = 5;
        for (auto append : {AppendBlockBaseName, AppendBlockLocalName, AppendBlockPath}) {
            StrBuf sb;
            StrBufInit(&sb, &HeapAllocator);
            append(&sb, &inner);
            names.emplace_back(sb.data);
            StrBufReset(&sb);
            append(&sb, p);
            names.emplace_back(sb.data);
            StrBufFree(&sb);
        }
    };
    CompileUnit("procedure P; begin end;\n");
    EXPECT_THAT(names, ElementsAre("P$2$5", "P", "P$[[2]]\t$[[5]]\t", "P", "$2$5", ""));
}

// A nested routine links its record to its parent's, whose "$frame" it reaches; a method inside
// another links to it through Self; a captured value parameter is copied in.
TEST_F(ActivationRecordsTest, RecordsLinkToTheRecordOfTheEnclosingBlock) {
    std::vector<std::string> qEntry, pEntry, anonEntry;
    std::vector<std::string> qMembers, innerMembers;
    TypeRecord* parentFieldType = nullptr;
    TypeRecord* pRecord = nullptr;
    auto entry = [](ProcBlock* b, int count) {
        std::vector<std::string> out;
        TypeRecord* rec = b->actRecSym->type;
        Node* s = b->tree && b->tree->kind == kNodeStmtList ? b->tree->op1 : b->tree;
        for (int i = 0; s && i < count; ++i, s = s->op4) {
            Node* target = s->op1;
            std::string t =
                IsSymbolLeaf(target) ? NodeSym(target)->name : Dump(target->op2) + "." + FieldName(rec, target->ivalue);
            out.push_back(t + " := " + Dump(s->op2));
        }
        return out;
    };
    inspect = [&](ProcBlock* root) {
        ProcBlock* p = FindNamed(root, "P");
        ProcBlock* q = FindNamed(root, "Q");
        if (!p || !q) return;
        pRecord = p->actRecSym->type;
        pEntry = entry(p, 3);
        qEntry = entry(q, 4);
        qMembers = MemberNames(q->actRecSym->type);
        ProcBlock* outer = q->firstChild;
        ASSERT_NE(outer, nullptr);
        ASSERT_NE(outer->actRecSym, nullptr);
        innerMembers = MemberNames(outer->actRecSym->type);
        parentFieldType = outer->parentField ? outer->parentField->type : nullptr;
        anonEntry = entry(outer, 3);
        EXPECT_EQ(q->parentField->type, pRecord);
    };
    CompileUnit(
        "type TProc = reference to procedure;\n"
        "procedure P(A: Integer);\n"
        "  procedure Q;\n"
        "  var F: TProc;\n"
        "  begin F := procedure var G: TProc; begin G := procedure begin A := A + 1 end; end; end;\n"
        "begin Q; end;\n");
    EXPECT_THAT(Messages(), IsEmpty());
    ASSERT_NE(pRecord, nullptr);
    // The parameter is copied into the record; P's own body follows.
    ASSERT_EQ(pEntry.size(), 3u);
    EXPECT_EQ(pEntry[0].substr(0, 10), "$frame := ");
    EXPECT_EQ(pEntry[1].substr(0, 9), "$life := ");
    EXPECT_EQ(pEntry[2], "$frame.A := A");
    // Q has no anonymous method of its own to capture for, only the link.
    EXPECT_THAT(qMembers, ElementsAre("$0$Body", "___Parent", "___ParentLife"));
    ASSERT_EQ(qEntry.size(), 4u);
    EXPECT_EQ(qEntry[2], "$frame.___Parent := $frame");
    EXPECT_EQ(qEntry[3].rfind("$frame.___ParentLife := ", 0), 0u) << qEntry[3];
    // The outer anonymous method's record holds the inner one's interface and links to Q's.
    EXPECT_THAT(innerMembers, ElementsAre("$0$0$Body", "___Parent", "___ParentLife"));
    ASSERT_EQ(anonEntry.size(), 3u);
    EXPECT_EQ(anonEntry[2], "$frame.___Parent := Self");
    ASSERT_NE(parentFieldType, nullptr);
    EXPECT_STREQ(parentFieldType->typeSym->name, "P.Q$ActRec");
}

// Fields lie at their alignment, an [Align] value raising it.
TEST_F(ActivationRecordsTest, FieldsAreLaidOutAtTheirAlignment) {
    std::vector<std::pair<std::string, std::int64_t>> fields;
    inspect = [&](ProcBlock* root) {
        ProcBlock* p = FindNamed(root, "P");
        if (!p) return;
        for (Symbol* m = p->actRecSym->type->st.members; m; m = m->next) {
            if (m->kind != kSymField) continue;
            fields.emplace_back(m->name, static_cast<std::int64_t>(m->value));
            EXPECT_EQ(m->slot, kActRecSlotMarker) << m->name;
            EXPECT_EQ(m->flags, 0x02) << m->name;
        }
    };
    CompileUnit(
        "type TProc = reference to procedure;\n"
        "procedure P;\n"
        "var N: Byte; [Align(16)] W: Integer; A: Int64; B: Byte; F: TProc;\n"
        "begin F := procedure begin N := 1; W := 2; A := 3; B := 4 end; end;\n");
    // The attribute's constructor import ends this fixture's compile once the routine is flushed
    // (a routine without anonymous methods shows the same); the layout is made before that.
    for (const std::string& m : Messages()) EXPECT_EQ(m.rfind("F2051", 0), 0u) << m;
    ASSERT_EQ(fields.size(), 4u);
    std::map<std::string, std::int64_t> at(fields.begin(), fields.end());
    ASSERT_EQ(at.size(), 4u);
    EXPECT_EQ(at["W"] % 16, 0) << at["W"];
    EXPECT_EQ(at["A"] % 8, 0) << at["A"];
    // Each field starts past the one laid out before it.
    for (std::size_t i = 1; i < fields.size(); ++i)
        EXPECT_GT(fields[i].second, fields[i - 1].second) << fields[i].first;
}

std::vector<std::string>* arEmitted = nullptr;

// The records of a main block live in global data: its "$frame" and "$life" get link symbols. A
// captured local leaves the browse tables, and the debug scopes that named it name its field.
TEST_F(ActivationRecordsTest, EntryLocalsAndCapturedLocalsReachTheEmitter) {
    std::vector<std::string> emitted;
    arEmitted = &emitted;
    actRecEmissionHooks.genLinkSym = [](Symbol* s) { arEmitted->push_back(std::string("link ") + s->name); };
    actRecEmissionHooks.removeDefEntry = [](Symbol* s, std::int32_t index) {
        arEmitted->push_back(std::string("remove ") + s->name + " " + std::to_string(index));
    };
    actRecEmissionHooks.rewriteScopeSymbol = [](Symbol* from, Symbol* to) {
        arEmitted->push_back(std::string("rewrite ") + from->name + " " + std::to_string(to->kind));
    };
    CompileUnit(
        "type TProc = reference to procedure;\n"
        "var F: TProc;\n"
        "procedure P(A: Integer); var X: Integer; G: TProc; begin G := procedure begin X := A end; end;\n"
        "initialization F := procedure begin end;\n");
    actRecEmissionHooks = {};
    arEmitted = nullptr;
    EXPECT_THAT(Messages(), IsEmpty());
    // The value parameter is copied, not moved: only the local leaves.
    EXPECT_THAT(emitted,
                ElementsAre("remove X 0", "rewrite X " + std::to_string(kSymField), "link $frame", "link $life"));
}

// A static array whose elements need finalization and that has no type symbol gets one, so that
// its type information can be made; one named elsewhere is an internal error.
TEST_F(ActivationRecordsTest, AnUnnamedFinalizedArrayFieldGetsATypeSymbol) {
    Symbol* typeSym = nullptr;
    TypeRecord* plainType = nullptr;
    inspect = [&](ProcBlock* root) {
        ProcBlock* p = FindNamed(root, "P");
        if (!p) return;
        TypeRecord* index = NewIndexType(StdType(kStdInteger), 0, 1);
        TypeRecord* managed = NewArrayType(index, NewUnicodeStringType(), 2);
        TypeRecord* plain = NewArrayType(index, StdType(kStdInteger), 2);
        AddActRecField(p, HashName("M"), "M", managed, nullptr);
        AddActRecField(p, HashName("N"), "N", plain, nullptr);
        typeSym = managed->typeSym;
        plainType = plain;
        // One that was given a symbol elsewhere has no type information of the class's.
        TypeRecord* named = NewArrayType(index, NewUnicodeStringType(), 2);
        named->typeSym = typeSym;
        AddActRecField(p, HashName("O"), "O", named, nullptr);
    };
    CompileUnit(
        "type TProc = reference to procedure;\n"
        "procedure P; var F: TProc; begin F := procedure begin end; end;\n");
    EXPECT_THAT(Messages(), ElementsAre("F2084 Internal Error: D4640"));
    ASSERT_NE(typeSym, nullptr);
    EXPECT_EQ(typeSym->kind, kSymType);
    ASSERT_NE(plainType, nullptr);
    EXPECT_EQ(plainType->typeSym, nullptr);
}

// A record whose fields pass 2 GB is reported.
TEST_F(ActivationRecordsTest, FieldsPastTwoGigabytesAreReported) {
    std::vector<std::string> reports;
    inspect = [&](ProcBlock* root) {
        ProcBlock* p = FindNamed(root, "P");
        if (!p) return;
        TypeRecord* huge =
            NewArrayType(NewIndexType(StdType(kStdInteger), 0, 0x3FFFFFFF), StdType(kStdByte), 0x40000000);
        std::size_t before = host.messages.size();
        AddActRecField(p, HashName("Big1"), "Big1", huge, nullptr);
        EXPECT_EQ(host.messages.size(), before);
        AddActRecField(p, HashName("Big2"), "Big2", huge, nullptr);
        for (std::size_t i = before; i < host.messages.size(); ++i) reports.push_back(host.messages[i].text);
    };
    CompileUnit(
        "type TProc = reference to procedure;\n"
        "procedure P; var F: TProc; begin F := procedure begin end; end;\n");
    EXPECT_THAT(reports, ElementsAre("E2100 Data type too large: exceeds 2 GB"));
}

// Inside a generic routine the generated types are generic over its type parameters, named with
// the "." and "@" prefixes and the arity suffix.
TEST_F(ActivationRecordsTest, AGenericRoutineGetsGenericTypes) {
    std::string intfName, recordName, bodyName;
    int intfParams = -1, recordParams = -1;
    std::vector<std::string> recordInterfaces;
    TypeRecord* frameType = nullptr;
    TypeRecord* recordType = nullptr;
    TypeRecord* fieldOwner = nullptr;
    bool bodyUsesX = false;
    int copyTarget = -1;
    std::string copyValue;
    inspect = [&](ProcBlock* root) {
        if (!(root->flags & kBlockGeneric) || !root->actRecSym) return;
        recordType = root->actRecSym->type;
        recordName = root->actRecSym->name;
        recordParams = CountGenericParamList(recordType->gen.typeParams);
        ProcBlock* anon = root->firstChild;
        ASSERT_NE(anon, nullptr);
        ASSERT_NE(anon->methRefIntf, nullptr);
        intfName = anon->methRefIntf->typeSym->name;
        intfParams = CountGenericParamList(anon->methRefIntf->gen.typeParams);
        bodyName = anon->implMethod ? anon->implMethod->name : "-";
        for (InterfaceEntry* e = recordType->st.interfaces; e; e = e->next) {
            TypeRecord* t = e->interfaceType;
            std::string shape = t == anon->methRefIntf ? "generic" : "other";
            if (t && t != anon->methRefIntf && t->gen.genericType == anon->methRefIntf) shape = "instance";
            recordInterfaces.push_back(shape);
        }
        frameType = root->frameVar ? root->frameVar->type : nullptr;
        // The captured parameter's field is of the record's own parameter, not of the routine's.
        Symbol* field = Member(recordType, "A");
        ASSERT_NE(field, nullptr);
        ASSERT_NE(field->type, nullptr);
        fieldOwner = field->type->form == kFormTypeParam ? field->type->param.owner : nullptr;
        // The implementing method took over the parameter symbol the body uses.
        Symbol* x = anon->implMethod->type->proc.params ? anon->implMethod->type->proc.params->next : nullptr;
        ASSERT_NE(x, nullptr);
        EXPECT_STREQ(x->name, "X");
        EXPECT_EQ(anon->saved.scope->symList, anon->implMethod->type->proc.params);
        bodyUsesX = FindSymbolLeaf(anon->tree, x);
        // The parameter is copied into the record through a generic member access.
        Node* copy = root->tree && root->tree->kind == kNodeStmtList ? root->tree->op1 : nullptr;
        for (int i = 0; copy && i < 2; ++i) copy = copy->op4;
        ASSERT_NE(copy, nullptr);
        ASSERT_FALSE(IsSymbolLeaf(copy->op1));
        copyTarget = copy->op1->kind;
        copyValue = Dump(copy->op2);
    };
    CompileUnit(
        "type TProc = reference to procedure(X: Integer);\n"
        "TC = class procedure G<T>(A: T); end;\n"
        "procedure TC.G<T>(A: T); var F: TProc; begin F := procedure(X: Integer) begin A := A; X := 1 end; end;\n");
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_EQ(intfName, ".TC.G$0$Intf`1");
    EXPECT_EQ(recordName, "@TC.G$ActRec`1");
    EXPECT_EQ(bodyName, "$0$Body");
    EXPECT_EQ(intfParams, 1);
    EXPECT_EQ(recordParams, 1);
    // The record implements the interface's instance over its own parameter.
    EXPECT_THAT(recordInterfaces, ElementsAre("instance"));
    ASSERT_NE(frameType, nullptr);
    EXPECT_NE(frameType, recordType);
    EXPECT_EQ(fieldOwner, recordType);
    EXPECT_TRUE(bodyUsesX);
    EXPECT_EQ(copyTarget, kNodeGenericMember);
    EXPECT_EQ(copyValue, "A");
}

}  // namespace
