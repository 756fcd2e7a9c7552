// Recording stand-ins for the neighbours of declaration blocks and routine bodies.

#include "block_fixture.h"

#include "block_services.h"
#include "declaration_blocks.h"
#include "directive_words.h"
#include "formal_parameters.h"
#include "forward_lists.h"
#include "members.h"
#include "memory.h"
#include "name_hash.h"
#include "options.h"
#include "overload_sets.h"
#include "routine_flags.h"
#include "routine_blocks.h"
#include "routine_bodies.h"
#include "scanner.h"
#include "self_and_result.h"
#include "symbol_lookup.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit.h"

BlockTest* BlockTest::active = nullptr;

namespace {

// Statements: an empty statement for each body, its text skipped (also past an insight point).
Node* RecordBody() {
    // The line is taken before anything is skipped, so it is the line of the token at which the
    // body was handed over.
    BlockTest::active->bodyLines.push_back(scannerState.line);
    for (;;) {
        SkipStatements();
        if (token.code != tTamblorPoint) break;
        Scan();
    }
    return EmptyStatement();
}

void Call(const char* what) { BlockTest::active->calls.push_back(what); }

// Leaves the stopping token unread for the block parser. If the current token already starts a
// declaration or always stops, nothing is scanned.
void SkipToDeclarationStart() {
    while (!(classTab[token.code] & (cDeclStart | cAlwaysStop))) Scan();
}

}  // namespace

void BlockTest::SetUp() {
    DeclarationTest::SetUp();
    InitDecl();
    active = this;
    rootBlock = currBlock = nullptr;
    tempVarCounter = 0;
    blockServices = {};
    blockServices.body = RecordBody;
    blockServices.genBody = [](Node* tree, Symbol* routine, std::uint8_t kind) {
        active->generated.push_back({routine->name, kind, tree});
    };
    // The records are freed once handed over: keep what the tests look at.
    blockServices.flushProcBlockTree = [](ProcBlock* root) {
        // A null root is recorded too, with empty fields, so the number of entries equals the
        // number of calls.
        FlushedTree t{};
        if (root) {
            t.routine = root->routine;
            t.kind = root->kind;
            t.flags = root->flags;
            t.tree = root->tree;
            for (ProcBlock* c = root->firstChild; c; c = c->next) t.children.push_back(c->routine);
            t.sequence = root->sequence;
        }
        // Measured during the call, because the test can look at the heap zone only after the
        // parser has gone on.
        t.heapSize = HZSize(heapZone);
        active->flushedTrees.push_back(t);
    };
    blockServices.constSection = [] { Call("const"), SkipToDeclarationStart(); };
    blockServices.typeSection = [] { Call("type"), SkipToDeclarationStart(); };
    blockServices.resStringSection = [] { Call("resourcestring"), SkipToDeclarationStart(); };
    blockServices.exportSection = [] { Call("exports"), SkipToDeclarationStart(); };
    blockServices.makeRuntimeInitTables = [] { Call("init tables"); };
}

void BlockTest::TearDown() {
    blockServices = {};
    rootBlock = currBlock = nullptr;
    active = nullptr;
    DeclarationTest::TearDown();
}

void BlockTest::Unit(const std::string& text, bool inInterface) {
    // Opening and parsing both run under Protected, so a trap in either shows up as a nonzero
    // result and a failed expectation. Ordinary messages stay in host for the test to check.
    EXPECT_EQ(Protected([&] {
                  Open(text);
                  Block(main->unitSym, main, kSymUnit, inInterface ? 1 : 0);
              }),
              0);
}

Symbol* BlockTest::DeclareMethod(TypeRecord* type, const char* name, const std::string& heading, std::uint8_t kind,
                                 std::uint32_t flags) {
    // Kind and visibility are set before the heading is parsed, since FormalParList receives the
    // symbol. The heading has to parse, because the steps below complete the routine type it
    // yields: owner, method flag and Self come first, then the method is entered in the type and
    // gets its forward routine.
    Symbol* m = MakeFieldOrMethodEx(HashName(name), name, 0);
    m->kind = kind;
    m->memberFlags = kVisPublic;
    EXPECT_EQ(Protected([&] {
                  Open(heading);
                  m->type = FormalParList(flags, m);
              }),
              0);
    m->type->outerType = type;
    m->type->proc.routineFlags |= kProcFlagMethod;
    // Class operators take no Self.
    if (name[0] != '&') MakeSelf(type, m->type);
    EnterMethod(type, m, 1);
    CreateForwMethodSym(m, type->typeSym, 1);
    return m;
}

Symbol* BlockTest::Find(const char* name) { return SymLookupLevel(HashName(name), name); }

std::vector<int> BlockTest::ErrorLines() const {
    std::vector<int> lines;
    for (const HostMessage& m : host.messages) lines.push_back(m.line);
    return lines;
}

void BlockTest::NextCase() {
    // Everything recorded is cleared before the new unit is opened, so whatever is reported from
    // then on belongs to the next case. The new Main then gets its own use of sys.
    host.messages.clear();
    errCnt = 0;
    generated.clear();
    flushedTrees.clear();
    calls.clear();
    bodyLines.clear();
    main = OpenUnit("Main");
    Uses(sys);
}
