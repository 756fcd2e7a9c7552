// The image record of a module without an image file.
#include <gtest/gtest.h>

#include "NullExeFile.h"

namespace {

TEST(NullExeFileTest, AnswersEverySymbolQuestionWithNothing) {
    NullExeFile image(nullptr, "RefEmit_InMemoryManifestModule", 0x1000);
    EXPECT_EQ(image.getNSyms(), 0);
    EXPECT_EQ(image.getSym(0), nullptr);
    ExeFile::Sym sym;
    sym.name = "kept";
    EXPECT_FALSE(image.getSym("Main", sym));
    EXPECT_STREQ(sym.name, "kept");
    EXPECT_EQ(image.getSymAddr("Main"), 0u);
    EXPECT_EQ(image.getSymName(0x1000), nullptr);
    EXPECT_EQ(image.getObjContents(0), nullptr);
    EXPECT_EQ(image.getAddrOfProcedure(0x1010), 0u);
    char name[8] = "xxxxxxx";
    EXPECT_EQ(image.getNearestSymName(0x1010, name, sizeof name), 0);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(image.findObj(".text"), 0);
    // The record still names the module for the link units on it.
    EXPECT_STREQ(image.path(), "RefEmit_InMemoryManifestModule");
    EXPECT_EQ(image.baseAddr(), 0x1000u);
}

}  // namespace
