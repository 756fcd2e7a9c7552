// The System unit and source handling for the type-parser tests.

#include "declaration_fixture.h"

#include "code_insight.h"
#include "constant_expressions.h"
#include "expression_state.h"
#include "generic_instances.h"
#include "lookup_services.h"
#include "scanner.h"
#include "source_reader.h"
#include "symbol_table.h"
#include "type_declarations.h"
#include "type_insight.h"
#include "type_records.h"
#include "type_section_items.h"
#include "unit.h"

void DeclarationTest::SetUp() {
    LookupTest::SetUp();
    packedNesting = 0;
    tamblorContext = nullptr;
    typeSectionServices = {};
    structuredTypeParsers = {};
    BeginTypeSection();
    ResetGenericInstances();

    sys = OpenUnit("System");
    systemUnit = sys;
    struct Std {
        const char* name;
        int slot;
    };
    for (Std s : {Std{"Boolean", kStdBoolean},
                  {"AnsiChar", kStdAnsiChar},
                  {"WideChar", kStdWideChar},
                  {"Char", kStdWideChar},
                  {"ShortInt", kStdShortInt},
                  {"Byte", kStdByte},
                  {"SmallInt", kStdSmallInt},
                  {"Word", kStdWord},
                  {"Integer", kStdInteger},
                  {"Cardinal", kStdCardinal},
                  {"Int64", kStdInt64},
                  {"Extended", kStdExtended},
                  {"Currency", kStdCurrency},
                  {"Pointer", kStdPointer}})
        DeclareType(s.name, StdType(s.slot));
    DeclareType("Real", NewRealType(kRealDouble, 8, 0));
    DeclareType("Double", NewRealType(kRealDouble, 8, 0));
    DeclareType("Single", NewRealType(kRealSingle, 4, 0));
    DeclareType("Real48", NewRealType(kReal48, 6, 0));
    DeclareType("Extended80", NewRealType(kRealExtended, 10, 0));
    TypeRecord* unicode = NewUnicodeStringType();
    DeclareType("UnicodeString", unicode);
    DeclareType("String", unicode);
    DeclareType("AnsiString", NewAnsiStringType());
    DeclareType("ShortString", NewStringType(256));
    DeclareType("File", NewFileType(nullptr));
    DeclareType("Text", NewTextType());
    TypeRecord* guid = Record("TGUID");
    SetTypeSize(guid, 16);
    Declare(kSymConst, "MaxByte", StdType(kStdInteger))->value = 255;

    main = OpenUnit("Main");
    Uses(sys);

    ResetCodeInsight();
    scannerState = {};
    ::token = {};
    InitScanner();
    // The analyser started as the compiler library starts it.
    InitExpr();
}

void DeclarationTest::TearDown() {
    EXPECT_EQ(packedNesting, 0);
    EXPECT_EQ(tamblorContext, nullptr);
    ScannerCleanup();
    DoneScanner();
    LookupTest::TearDown();
}

void DeclarationTest::Open(const std::string& text) {
    ScannerCleanup();
    // Every source starts on line 1: one error per line would hide the later cases' reports.
    ClearMultipleMessageSupressionCache();
    source = text;
    OpenString(source.data());
    Scan();
}

TypeRecord* DeclarationTest::Type(const std::string& text) {
    TypeRecord* t = nullptr;
    EXPECT_EQ(Protected([&] {
                  Open(text);
                  t = ParseTypeInternal(0, 0);
              }),
              0);
    if (t != errorType) {
        EXPECT_EQ(::token.code, tEndOfFile) << text;
    }
    return t;
}

Node* DeclarationTest::Constant(const std::string& text) {
    Node* n = nullptr;
    EXPECT_EQ(Protected([&] {
                  Open(text);
                  n = ConstExpr();
              }),
              0);
    return n;
}

Symbol* PlainTypeParams(std::uint8_t, const char*, int) {
    Symbol* head = nullptr;
    Symbol** tail = &head;
    while (::token.code == tIdent) {
        Symbol* p = NewSymbol(kSymType, nullptr, ::token.text);
        p->type = NewGenericParamType(p, nullptr, nullptr);
        *tail = p;
        tail = &p->next;
        Scan();
        if (::token.code != tComma) break;
        Scan();
    }
    return head;
}

std::vector<std::string> DeclarationTest::Names(const Symbol* first) {
    std::vector<std::string> names;
    for (const Symbol* p = first; p; p = p->next) names.push_back(p->name);
    return names;
}
