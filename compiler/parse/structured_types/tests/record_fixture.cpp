// The record parser installed over the type-parser fixture.

#include "record_fixture.h"

#include "directive_words.h"
#include "members.h"
#include "name_hash.h"
#include "options.h"
#include "record_services.h"
#include "record_types.h"
#include "type_layout.h"
#include "scanner.h"
#include "section_services.h"
#include "symbol_lookup.h"
#include "symbol_table.h"
#include "type_declarations.h"
#include "type_records.h"
#include "type_sections.h"

void RecordTest::SetUp() {
    DeclarationTest::SetUp();
    InitDecl();
    Resume(sys);
    Class("TObject");
    Resume(main);
    sectionServices = {};
    recordServices = {};
    typeLayoutServices = {};
    InstallRecordTypeParsers();
    SetAlign(8);
}

void RecordTest::TearDown() {
    sectionServices = {};
    recordServices = {};
    typeLayoutServices = {};
    structuredTypeParsers = {};
    SetAlign(8);
    DeclarationTest::TearDown();
}

void RecordTest::SetAlign(int value) { compOptions.switches['A' - 'A'] = static_cast<std::uint8_t>(value); }

void RecordTest::Section(const std::string& text) {
    EXPECT_EQ(Protected([&] {
                  Open(text);
                  TypeSection(nullptr, kVisPublic);
              }),
              0)
        << text;
    EXPECT_EQ(inVariantRecordFlag, 0) << text;
}

Symbol* RecordTest::Find(const char* name) { return TrySymLookupEx(HashName(name), name, nullptr); }

TypeRecord* RecordTest::TypeOf(const char* name) {
    Symbol* s = Find(name);
    EXPECT_NE(s, nullptr) << name;
    return s ? s->type : nullptr;
}

TypeRecord* RecordTest::SizedRootClass() {
    TypeRecord* root = TypeOf("TObject");
    if (!root) return nullptr;
    SetTypeSizeAndAlignment(root, StdType(kStdPointer)->size);
    root->st.cls.instanceSize = static_cast<std::uint32_t>(StdType(kStdPointer)->size);
    return root;
}

Symbol* RecordTest::MemberOf(TypeRecord* type, const char* name) {
    return type ? FindFieldByName(type, HashName(name), name) : nullptr;
}

std::int64_t RecordTest::Offset(const char* typeName, const char* field) {
    Symbol* m = MemberOf(TypeOf(typeName), field);
    EXPECT_NE(m, nullptr) << typeName << "." << field;
    return m ? static_cast<std::int64_t>(m->value) : -1;
}
