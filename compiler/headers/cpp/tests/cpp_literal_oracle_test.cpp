// The literals the header writes, read back by the C++ compiler of the Windows target: a program
// of the project's win64 mingw compiler, run under wine64 (16-bit wchar_t, as the target has),
// prints the bytes, units and bits of every literal, which must be the values written.

#include <gtest/gtest.h>

#ifndef _WIN32

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "command_output.h"
#include "compiler_fixture.h"
#include "cpp_header_fixture.h"
#include "cpp_literals.h"
#include "hpp_state.h"
#include "memory.h"
#include "real_literals.h"
#include "string_buffers.h"

namespace {

// Writes each byte with the given number of hexadecimal digits, zero-padded. With a width of 2 the
// result has the same form as the output of N in the generated program.
std::string Hex(const unsigned char* p, std::size_t n, int width) {
    std::string text;
    char part[8];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(part, sizeof part, "%0*x", width, p[i]);
        text += part;
    }
    return text;
}

// Four digits for each UTF-16 unit, not for each character: U+1F600 gives d83dde00. The Windows
// program prints its 16-bit wchar_t values in the same way.
std::string HexUnits(const std::u16string& units) {
    std::string text;
    char part[8];
    for (char16_t u : units) {
        std::snprintf(part, sizeof part, "%04x", static_cast<unsigned>(u));
        text += part;
    }
    return text;
}

std::string Bits(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// What the split writers put into the header, at the start of a line.
template <typename Write>
std::string Printed(Write write) {
    ScratchFile file;
    // No unit is needed for literals. The output pointer is set after this and cleared before the
    // scratch file is destroyed at the end of the function.
    hpp::Initialize(nullptr);
    hpp::out.hppF = file.get();
    write();
    hpp::out.hppF = nullptr;
    return file.Text();
}

std::string NewDirectory() {
    static std::mt19937_64 random{std::random_device{}()};
    for (;;) {
        auto dir = std::filesystem::temp_directory_path() / ("cpp_literal_oracle_" + std::to_string(random()));
        // create_directory returns false when the name already exists, and then another number is
        // drawn. The directory is therefore new to the caller, who has to remove it.
        if (std::filesystem::create_directory(dir)) return dir.string();
    }
}

// The helpers print one line for each literal. The macros take the length from sizeof, so embedded
// null characters are counted and just the terminator is left off. D prints the bits of a double,
// which avoids rounding in the output. The text stops inside main, and the test adds the
// statements and the closing brace.
constexpr char kPrelude[] =
    "#include <cstdio>\n"
    "#include <cstring>\n"
    "static void N(const char* s, unsigned n) {\n"
    "    for (unsigned i = 0; i < n; ++i) std::printf(\"%02x\", (unsigned char)s[i]);\n"
    "    std::printf(\"\\n\");\n"
    "}\n"
    "static void W(const wchar_t* s, unsigned n) {\n"
    "    for (unsigned i = 0; i < n; ++i) std::printf(\"%04x\", (unsigned)s[i]);\n"
    "    std::printf(\"\\n\");\n"
    "}\n"
    "static void I(unsigned long long v) { std::printf(\"%016llx\\n\", v); }\n"
    "static void D(double v) { unsigned long long b; std::memcpy(&b, &v, 8); I(b); }\n"
    "#define NARROW(x) N(x, sizeof(x) - 1)\n"
    "#define WIDE(x) W(x, sizeof(x) / sizeof(wchar_t) - 1)\n"
    "int main() {\n";

using CppLiteralOracleTest = CompilerTest;

TEST_F(CppLiteralOracleTest, TheWindowsCompilerReadsEveryLiteralAsTheValueWritten) {
#if !defined(CPP_LITERAL_MINGW_CXX) || !defined(CPP_LITERAL_WINE)
    SKIP_OR_FAIL_MISSING("x86_64-w64-mingw32-g++ and wine64 for the C++ literal round trip");
#else
    std::string program = kPrelude;
    std::string defines;
    // Each statement added to the program has one entry here, pushed in the same order, because
    // the lines are matched by index at the end.
    std::vector<std::string> expected;

    // A hexadecimal escape in C++ takes in every hex digit that follows it, so bytes such as 1b
    // before "abc" and 01 before "9" show whether the literal keeps them apart. That string is
    // given its length of 8 because it contains a null byte.
    std::vector<std::string> narrow = {
        "plain text",
        "\t\"quoted\"\\ and \a\b\n\v\f\r",
        std::string("\x1b"
                    "abc\x01"
                    "9\0"
                    "f",
                    8),
        "\x7f\x80\x9f\xa0\xe9\xff",
        std::string(1, '\0'),
    };
    std::string all;
    // Every byte value except 0, which has an entry of its own above.
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    narrow.push_back(all);
    for (const std::string& bytes : narrow) {
        program += "    NARROW(" + NarrowLiteral(bytes) + ");\n";
        expected.push_back(Hex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 2));
    }
    // Split over lines inside a #define, as a string constant of the header is.
    std::string longText;
    // Each third byte is an escape character, and the letters between are b, c, e and f, all of
    // them hex digits. Wherever the text is split, an escape is followed by a character it could
    // swallow.
    for (int i = 0; i < 200; ++i) longText += static_cast<char>(i % 3 == 0 ? 0x1b : 'a' + i % 6);
    defines +=
        "#define SPLIT_NARROW " +
        Printed([&] { hpp::printStringConst(longText.data(), static_cast<std::int32_t>(longText.size()), true); }) +
        "\n";
    program += "    NARROW(SPLIT_NARROW);\n";
    expected.push_back(Hex(reinterpret_cast<const unsigned char*>(longText.data()), longText.size(), 2));

    // Two characters beyond U+FFFF are included, one of them the last code point, and each must
    // come back as a surrogate pair.
    std::vector<std::u16string> wide = {
        u"plain",
        u"\t\"q\"\\\a\r",
        u"\U0001F600 and \U0010FFFF",
        u"\x00e9\x20ac\xFFFD\x0001\x007f",
    };
    for (const std::u16string& units : wide) {
        program += "    WIDE(" + WideLiteral(units) + ");\n";
        expected.push_back(HexUnits(units));
    }
    std::u16string longWide;
    // Every fifth step adds a surrogate pair and the others one Greek letter, so the 150 steps
    // give 30 * 2 + 120 = 180 units.
    for (int i = 0; i < 150; ++i)
        longWide += i % 5 == 0 ? u"\U0001F600" : std::u16string(1, static_cast<char16_t>(0x3b1 + i % 7));
    defines += "#define SPLIT_WIDE " + Printed([&] {
                   hpp::printWideStringConst("L", longWide.data(), static_cast<std::int32_t>(longWide.size()), true);
               }) +
               "\n";
    program += "    WIDE(SPLIT_WIDE);\n";
    expected.push_back(HexUnits(longWide));

    // INT64_MIN is the awkward one: C++ applies the minus sign to a positive literal, and
    // 9223372036854775808 does not fit the signed type.
    const std::int64_t integers[] = {0, 9, 10, -10, -9, 0x123456789abcdefLL, INT64_MAX, INT64_MIN, -1};
    for (std::int64_t v : integers) {
        program += "    I((unsigned long long)(" + Printed([&] { hpp::FormatInt64(v); }) + "));\n";
        expected.push_back(Bits(static_cast<std::uint64_t>(v)));
    }
    // The last two values lie above the signed range and need an unsigned literal.
    const std::uint64_t unsignedIntegers[] = {0, 9, 10, UINT64_MAX, 0x8000000000000000ULL};
    for (std::uint64_t v : unsignedIntegers) {
        program += "    I(" + Printed([&] { hpp::FormatUInt64(v); }) + ");\n";
        expected.push_back(Bits(v));
    }
    for (int c : {0, 0x41, 0x1b, 0x7f, 0x80, 0xff}) {
        // Plain char is signed on this target, so without the cast 0x80 would widen to
        // ffffffffffffff80.
        program += "    I((unsigned char)" + Printed([&] { hpp::FormatCharConst(c); }) + ");\n";
        expected.push_back(Bits(static_cast<std::uint64_t>(c)));
    }
    // Values of at most seven significant digits: the literal is the value itself.
    struct Real {
        const char* source;
        std::int16_t scale;
    };
    const Real reals[] = {{"1.5", 0},      {"15000", 1}, {"-0.000125", 0}, {"1e300", 0},
                          {"12345.67", 0}, {"0.1", 0},   {"-2.5e-300", 0}};
    for (const Real& r : reals) {
        long double value = std::strtold(r.source, nullptr);
        unsigned char bytes[16] = {};
        // RealLiteralText takes the 10 bytes of an x87 extended value, so the host's long double
        // must have that format.
        std::memcpy(bytes, &value, 10);
        program += "    D(" + hpp::RealLiteralText(bytes, r.scale) + ");\n";
        double meant = std::strtod(r.source, nullptr);
        // Each step of scale stands for a division by 10000: "15000" with scale 1 means 1.5.
        for (int i = 0; i < r.scale; ++i) meant /= 10000.0;
        std::uint64_t bits;
        std::memcpy(&bits, &meant, 8);
        expected.push_back(Bits(bits));
    }
    program += "    return 0;\n}\n";

    std::string dir = NewDirectory();
    // The defines go in front of the program, since a #define cannot share a line with the
    // statements that use it.
    std::ofstream(dir + "/literals.cpp", std::ios::binary) << defines << program;
    std::string compilerOutput;
    // -Werror turns a mere warning about a literal into a failure, and -static spares the program
    // the compiler's run-time DLLs under wine.
    int built = CommandOutput(std::string(CPP_LITERAL_MINGW_CXX) + " -std=c++17 -Werror -static -o " + dir +
                                  "/literals.exe " + dir + "/literals.cpp 2>&1",
                              &compilerOutput);
    ASSERT_EQ(built, 0) << compilerOutput << "\n" << defines << program;
    std::string output;
    // Wine's own messages go to stderr and are dropped, so they cannot mix with the printed
    // values.
    int ran = CommandOutput(std::string(CPP_LITERAL_WINE) + " " + dir + "/literals.exe 2>/dev/null", &output);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    ASSERT_EQ(ran, 0) << output;
    std::vector<std::string> lines;
    std::istringstream stream(output);
    for (std::string line; std::getline(stream, line);) {
        // The Windows run-time library ends lines with a carriage return and a line feed, and
        // getline removes the line feed alone.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    // The counts must agree before the loop indexes both lists.
    ASSERT_EQ(lines.size(), expected.size()) << output;
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "literal " << i;
#endif
}

}  // namespace

#endif
