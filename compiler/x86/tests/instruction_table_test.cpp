// The mnemonic table: every mnemonic once, each with its own identifier, found without regard to
// case.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "instruction_table.h"
#include "symbol_tables.h"

namespace {

TEST(X86MnemonicTable, HoldsEachOf686MnemonicsOnceWithItsOwnIdentifier) {
    CHASM::initialize();
    std::set<std::string> names;
    std::set<std::int32_t> ids;
    int entries = 0;
    for (unsigned b = 0; b < 256; ++b) {
        for (const CHASM::Operator* op = CHASM::mnemonics.bucket(b); op;
             op = static_cast<const CHASM::Operator*>(op->next)) {
            ++entries;
            std::string upper = op->name;
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            names.insert(upper);
            ids.insert(op->id);
            EXPECT_EQ(op->hash, CHASM::HashName(op->name)) << op->name;
        }
    }
    EXPECT_EQ(entries, 686);
    EXPECT_EQ(names.size(), 686u);
    ASSERT_EQ(ids.size(), 686u);
    EXPECT_EQ(*ids.begin(), 1);
    EXPECT_EQ(*ids.rbegin(), 686);
    const CHASM::Operator* lower = CHASM::mnemonics.find("cmpnlesd", CHASM::HashName("cmpnlesd"));
    ASSERT_NE(lower, nullptr);
    EXPECT_STREQ(lower->name, "CMPNLESD");
}

}  // namespace
