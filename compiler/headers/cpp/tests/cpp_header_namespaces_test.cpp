// The namespaces of a header around the user's lines: opened by request, closed and entered again,
// the error for a namespace opened twice, and the using blocks a request leaves out.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cpp_header_fixture.h"
#include "options.h"

namespace {

class CppHeaderNamespacesTest : public CppHeaderTest {
protected:
    // -J- takes back the header option that the tests set through HandleOption, which would
    // otherwise outlast the test. This happens before the base class tears down its own state.
    void TearDown() override {
        HandleOption("-J-");
        CppHeaderTest::TearDown();
    }
    // The header's lines from the user lines up to the forward declarations' separator.
    std::vector<std::string> Opening(const char* file) const {
        std::vector<std::string> lines = Lines(Written(file));
        auto begin = std::find(lines.begin(), lines.end(), kUserSupplied);
        auto end = std::find(lines.begin(), lines.end(),
                             "//-- forward type declarations -----------------------------------------------");
        // A missing separator gives a list that no expectation contains, so it is not mistaken for
        // an empty opening.
        if (begin == lines.end() || end == lines.end()) return {"<not found>"};
        return std::vector<std::string>(begin + 1, end);
    }
    // The lines after the declarations' separator and before the closing pack(pop). Both markers
    // are searched from the top of the file, so the first occurrence of each counts, and the
    // separator must come before the pop for the range to be valid.
    std::vector<std::string> Footer(const char* file) const {
        std::vector<std::string> lines = Lines(Written(file));
        auto begin = std::find(lines.begin(), lines.end(),
                               "//-- var, const, procedure ---------------------------------------------------");
        auto end = std::find(lines.begin(), lines.end(), "#pragma pack(pop)");
        if (begin == lines.end() || end == lines.end()) return {"<not found>"};
        return std::vector<std::string>(begin + 1, end);
    }
    static constexpr const char* kUserSupplied =
        "//-- user supplied -----------------------------------------------------------";
};

// One pair of lines for each part of the dotted name, outermost first. The closings below run the
// other way, innermost first.
const std::vector<std::string> kOpenings = {"namespace Vendor", "{", "namespace Lib", "{", "namespace Utils", "{"};
const std::vector<std::string> kClosings = {"}\t/* namespace Utils */", "}\t/* namespace Lib */",
                                            "}\t/* namespace Vendor */"};

// Concatenates the parts in the order given. Empty strings are kept, since they stand for blank
// lines of the header.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST_F(CppHeaderNamespacesTest, EmittedLinesStandOutsideTheNamespacesTheyCloseAndEnterThemAgain) {
    HandleOption("-JPN");
    ASSERT_NE(CompileWithHeader("Vendor.Lib.Utils",
                                "unit Vendor.Lib.Utils; interface\n"
                                "{$HPPEMIT OPENNAMESPACE}\n"
                                "{$HPPEMIT 'inside'}\n"
                                "{$HPPEMIT CLOSENAMESPACE}\n"
                                "{$HPPEMIT 'outside'}\n"
                                "implementation end."),
              nullptr);
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    // The first openings come from the directive, and the closings follow "inside" at once. After
    // "outside" and a blank line the header opens the same three levels again for its own
    // declarations.
    EXPECT_EQ(Opening("Vendor.Lib.Utils.hpp"), Join({kOpenings, {"inside"}, kClosings, {"outside", ""}, kOpenings}));
}

TEST_F(CppHeaderNamespacesTest, OpeningWhileTheNamespacesAreOpenIsAnErrorForEachLevel) {
    HandleOption("-JPN");
    // The directive opens the namespaces and nothing closes them, so they are still open when the
    // header comes to open its own.
    ASSERT_NE(CompileWithHeader("Vendor.Lib.Utils",
                                "unit Vendor.Lib.Utils; interface {$HPPEMIT OPENNAMESPACE} implementation end."),
              nullptr);
    const std::string e2576 = "E2576 HPPEMIT namespace already open. Please close HPPEMIT namespace";
    // Vendor, Lib and Utils are each found open, which gives the same message three times.
    EXPECT_EQ(Messages(), (std::vector<std::string>{e2576, e2576, e2576}));
    // The header is completed all the same, the namespaces opened again.
    EXPECT_EQ(Opening("Vendor.Lib.Utils.hpp"), Join({kOpenings, {""}, kOpenings}));
}

TEST_F(CppHeaderNamespacesTest, TheFooterClosesTheNamespacesWithUsingBlocksUnlessTheyAreRefused) {
    // The suffix is the upper-case form joined by underscores for the guard macro, and the name is
    // the C++ form joined by colons. Each block can be turned off by its own macro, or all of them
    // by the shared one.
    auto usingBlock = [](const std::string& suffix, const std::string& name) {
        return std::vector<std::string>{
            "#if !defined(OSTRELHEADER_NO_IMPLICIT_NAMESPACE_USE) && !defined(NO_USING_NAMESPACE_" + suffix + ")",
            "using namespace " + name + ";", "#endif"};
    };
    struct Case {
        const char* emits;
        std::vector<std::string> footer;
    };
    // The full name comes first and then each enclosing namespace, down to Vendor alone.
    const std::vector<std::string> usings =
        Join({usingBlock("VENDOR_LIB_UTILS", "Vendor::Lib::Utils"), usingBlock("VENDOR_LIB", "Vendor::Lib"),
              usingBlock("VENDOR", "Vendor")});
    // NOUSINGNAMESPACE drops the three blocks but keeps the closings. In the last row 'last' goes
    // into a second user section behind the using blocks. 'first' carries no END and belongs to
    // the section at the top, so it is absent from the footer although the source names it later.
    const Case cases[] = {
        {"", Join({kClosings, usings})},
        {"{$HPPEMIT NOUSINGNAMESPACE}", kClosings},
        {"{$HPPEMIT END 'last'} {$HPPEMIT 'first'}", Join({kClosings, usings, {"", kUserSupplied, "last", ""}})},
    };
    for (const Case& c : cases) {
        HandleOption("-JPN");
        // Each row compiles a unit of the same name, so the record of the row before has to go
        // first.
        ReleaseCompiledUnits();
        ASSERT_NE(CompileWithHeader("Vendor.Lib.Utils", std::string("unit Vendor.Lib.Utils; interface ") + c.emits +
                                                            " implementation end."),
                  nullptr);
        EXPECT_EQ(Footer("Vendor.Lib.Utils.hpp"), c.footer) << c.emits;
    }
}

TEST_F(CppHeaderNamespacesTest, WithoutTheNamespaceOptionNoNamespaceIsWrittenWhateverIsEmitted) {
    HandleOption("-JP");
    ASSERT_NE(CompileWithHeader("Vendor.Lib.Utils",
                                "unit Vendor.Lib.Utils; interface\n"
                                "{$HPPEMIT OPENNAMESPACE} {$HPPEMIT 'a'} {$HPPEMIT CLOSENAMESPACE}\n"
                                "{$HPPEMIT END CLOSENAMESPACE} {$HPPEMIT END OPENNAMESPACE}\n"
                                "implementation end."),
              nullptr);
    // The END directives close before they open, and even that order is accepted silently when no
    // namespaces are written.
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    std::string header = Written("Vendor.Lib.Utils.hpp");
    // The search is case-sensitive and covers the whole header, so it rules out using lines as
    // well as openings.
    EXPECT_EQ(header.find("namespace"), std::string::npos) << header;
    // The namespace directives leave no trace, not even an empty line. What remains is the text
    // 'a' and the blank line that ends the user section.
    EXPECT_EQ(Opening("Vendor.Lib.Utils.hpp"), (std::vector<std::string>{"a", ""}));
}

}  // namespace
