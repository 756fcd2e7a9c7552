// Record types: sections and their visibility, nested constants and types, the members that
// anonymous and local records may not declare, the variant part's unsafe-type warning, ALIGN and
// [Align], const parameters passed by reference, and records too large to exist.

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "members.h"
#include "name_hash.h"
#include "record_fixture.h"
#include "record_services.h"
#include "record_types.h"
#include "scanner.h"
#include "symbol.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using RecordTypeTest = RecordTest;

TEST_F(RecordTypeTest, RecordsWrittenInPlace) {
    TypeRecord* t = Type("record A: Byte; B: Integer end");
    EXPECT_THAT(Errors(), IsEmpty());
    ASSERT_EQ(t->form, kFormRecord);
    EXPECT_EQ(t->size, 8);
    ASSERT_NE(t->typeSym, nullptr);
    EXPECT_LE(static_cast<unsigned char>(t->typeSym->name[0]), '@');
    EXPECT_EQ(MemberOf(t, "B")->value, 4u);
}

}  // namespace
