// Tests of the options record, the option letters and long options, and the tokenizer.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compiler_fixture.h"
#include "dir_search.h"
#include "options.h"

namespace {

// Fixture for the tests that work on the global defOptions record. Options go in through Apply or
// ProcessOptions; results are read back as raw bytes at fixed offsets, through named fields, or
// from the messages that the recording host collects.
class OptionsTest : public CompilerTest {
protected:
    // defOptions outlives a test, so it is put back to its defaults here; otherwise a switch set
    // by one test would show up in the next.
    void SetUp() override {
        CompilerTest::SetUp();
        host.Install();
        ResetDefOptions();
    }
    RecordingHost host;

    // Reads the record as the host sees it: little-endian values at fixed offsets.
    const unsigned char* Raw() const { return reinterpret_cast<const unsigned char*>(&defOptions); }
    std::uint32_t U8(std::size_t off) const { return Raw()[off]; }
    // The value is built from single bytes, so the offset needs no alignment and the result does
    // not depend on the byte order of the machine. Bytes 0x28, 0x29 at offset 0 give 0x2928, which
    // is 10536.
    std::uint32_t U16(std::size_t off) const { return Raw()[off] | Raw()[off + 1] << 8; }
    // U16 returns an unsigned 32-bit value, so shifting the upper half left by 16 cannot overflow
    // a signed int.
    std::uint32_t U32(std::size_t off) const { return U16(off) | U16(off + 2) << 16; }
    // Reads up to the first NUL, so the offset must be the start of a terminated character field.
    std::string Str(std::size_t off) const { return reinterpret_cast<const char*>(Raw() + off); }

    // Runs one option under Protected. The tests expect 0 when the option ran to its end, even if
    // it reported a warning or a non-fatal error, and 1 when a fatal message stopped it.
    int Apply(const char* option) {
        return Protected([option] { HandleOption(option); });
    }
};

// One row of the option table: after the option is applied, the field at offset must hold value,
// or text when width is 0. The member that does not apply is 0 or nullptr.
struct Field {
    const char* option;
    std::size_t offset;
    int width;  // 1, 2, 4 bytes; 0 for a string
    std::uint32_t value;
    const char* text;
};

// The callback is a plain function pointer and cannot capture, so the vector travels through the
// context pointer. push_back makes a std::string from the token, so the result does not depend on
// how long the tokenizer's buffer lives.
std::vector<std::string> Tokens(const char* text) {
    std::vector<std::string> out;
    ProcessCommandFileContents(
        text, [](const char* t, void* ctx) { static_cast<std::vector<std::string>*>(ctx)->push_back(t); }, &out);
    return out;
}

}  // namespace

TEST_F(OptionsTest, TheDefaultRecordHasItsBytesAtTheirOffsets) {
    // The record contains pointers, so the offsets after them depend on the pointer size.
    static_assert(sizeof(void*) == 8, "the 64-bit layout: the tests are built for 64-bit targets only");
    EXPECT_EQ(sizeof(OptionsRecord), 10536u);
    // The record starts with its own size. Both bytes of 10536 (0x2928) are non-zero, which is why
    // the size counts as 2 in the tally at the end.
    EXPECT_EQ(U16(0), 10536u);
    EXPECT_EQ(U16(2), 0u);
    // One byte per switch letter, at 4 plus the letter's position: A is at 4, D at 7 and Z at 29.
    const unsigned char switches[26] = {8, 0, 1, 2, 0, 0, 1, 1, 1, 0, 0, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1};
    for (int i = 0; i < 26; ++i) EXPECT_EQ(U8(4 + static_cast<std::size_t>(i)), switches[i]) << char('A' + i);
    EXPECT_EQ(U8(30), 0x60u);
    EXPECT_EQ(U32(32), 0u);
    EXPECT_EQ(U8(36), 0u);
    EXPECT_EQ(U8(37), 0x80u);
    EXPECT_EQ(U8(38), 0u);
    EXPECT_EQ(U8(39), 0u);
    EXPECT_EQ(U8(40), 0u);
    EXPECT_EQ(U8(41), 0u);
    EXPECT_EQ(U32(44), 16384u);
    EXPECT_EQ(U32(48), 1048576u);
    EXPECT_EQ(U32(52), 1048576u);
    EXPECT_EQ(U32(56), 0x400000u);
    EXPECT_EQ(U8(60), 0u);
    EXPECT_EQ(U8(61), 0u);
#ifdef QX_TARGET_X64
    EXPECT_EQ(U8(72), 2u);
#endif
    // Three version pairs, each with the minor word first. Read as one 32-bit value, a pair is
    // major << 16 | minor, so 5.2 reads as 0x00050002.
    for (std::size_t off : {74u, 78u, 82u}) {
        EXPECT_EQ(U16(off), 2u) << off;      // minor
        EXPECT_EQ(U16(off + 2), 5u) << off;  // major
    }
    EXPECT_EQ(U8(86), 1u);
    EXPECT_EQ(U8(87), 0u);
    EXPECT_EQ(Str(5497), ".exe");
    EXPECT_EQ(U8(5496), 0u);
    EXPECT_EQ(U32(10524), 0x0FC9u);
    EXPECT_EQ(U32(10528), 0u);
    // Named warnings: all on except the unsafe family, explicit string casts, lost precision,
    // immutable strings, mobile portability, untyped pointers and implicit narrowing.
    const int off[] = {46, 47, 48, 59, 60, 66, 68, 69, 70, 71, 72};
    // The 82 states take one byte each from offset 8872. Eleven are off, which leaves the 71
    // non-zero bytes counted below.
    for (int i = 0; i < 82; ++i) {
        bool isOff = std::find(std::begin(off), std::end(off), i) != std::end(off);
        EXPECT_EQ(U8(8872 + static_cast<std::size_t>(i)), isOff ? 0u : 1u) << WIdentifiers[i];
    }
    // Everything else is zero: strings empty, pointers null, reserved bytes clear.
    std::size_t nonZero = 0;
    // Each comparison adds 0 or 1. The total must be 106, or 107 when the byte at 72 is set, so a
    // stray value in a byte that has no check of its own still fails the test. A new non-zero
    // default has to be added to the sum.
    for (std::size_t i = 0; i < sizeof(OptionsRecord); ++i) nonZero += Raw()[i] != 0;
    // size 2, switches 14, build and code flags 2, stack sizes, reserve and image base one byte
    // each, platform, versions 6, application type, ".exe" 4, warnings 71, RTTI word 2.
    EXPECT_EQ(nonZero, 2u + 14u + 2u + 4u + (U8(72) ? 1u : 0u) + 6u + 1u + 4u + 71u + 2u);
}

// SetUp must leave the initialisation count at exactly 1 for the first check to hold.
TEST_F(OptionsTest, InitialisationSnapshotsTheDefaultsOnce) {
    EXPECT_EQ(defOptionsInited, 1);
    defOptions.imageBase = 0x1234;
    // A repeated call raises the count but does not take a new snapshot. If it did, 0x1234 would
    // become the default and the reset below would bring it back instead of 0x400000.
    InitDefOptions();
    EXPECT_EQ(defOptionsInited, 2);
    EXPECT_EQ(ImmutableDefOptions.imageBase, 0x400000u);
    ResetDefOptions();
    EXPECT_EQ(defOptions.imageBase, 0x400000u);
}

// An option that sets several fields has one row per field: "-$A16,B+,Y+" is checked at 4, 5 and
// 28, the bytes of A, B and Y. Long option names match in either case, and their value may follow
// ':' or '='.
TEST_F(OptionsTest, EachOptionSetsItsField) {
    // Expected values include the default bits. Offset 30 starts as 0x60, so -B gives 0x72, -M
    // gives 0x62 and -H- leaves 0x40. -K reads hex and drops the low 16 bits, so 401000 becomes
    // 0x400000, while 0 becomes 0x10000. In "-$M16384,1024" the second number is below the first
    // and 16384 is stored for it.
    const Field fields[] = {
        {"-B", 30, 1, 0x72, nullptr},
        {"-M", 30, 1, 0x62, nullptr},
        {"-H-", 30, 1, 0x40, nullptr},
        {"-P", 30, 1, 0xE0, nullptr},
        {"-CC", 86, 1, 0, nullptr},
        {"-CG", 86, 1, 1, nullptr},
        {"-GS", 87, 1, 1, nullptr},
        {"-GP", 87, 1, 2, nullptr},
        {"-Gd", 87, 1, 3, nullptr},
        {"-F1A2B", 38, 1, 2, nullptr},
        {"-V", 39, 1, 0x02, nullptr},
        {"-VNT", 39, 1, 0x2A, nullptr},
        {"-VC", 39, 1, 0x10, nullptr},
        {"-VR", 32, 4, 0x08, nullptr},
        {"-J", 40, 1, 9, nullptr},
        {"-Jx", 40, 1, 9, nullptr},
        {"-JL", 40, 1, 0x2C, nullptr},
        {"-JPNE", 40, 1, 0x1E, nullptr},
        {"-JPH", 32, 4, 0x02, nullptr},
        {"-Z", 41, 1, 1, nullptr},
        {"-ZL", 32, 4, 0x200000, nullptr},
        {"-K401000", 56, 4, 0x400000, nullptr},
        {"-K0", 56, 4, 0x10000, nullptr},
        {"-K$1234ABCD", 56, 4, 0x12340000, nullptr},
        {"-TXdll", 5496, 1, 1, nullptr},
        {"-TX.vkp", 5497, 0, 0, ".vkp"},
        {"-TX", 5497, 0, 0, ""},
        {"-Eout\\bin", 4444, 0, 0, "out\\bin"},
        {"-NUu", 4704, 0, 0, "u"},
        {"-N0u0", 4704, 0, 0, "u0"},
        {"-Nplain", 4704, 0, 0, "plain"},
        {"-NHh", 8080, 0, 0, "h"},
        {"-N1h1", 8080, 0, 0, "h1"},
        {"-NOo", 7820, 0, 0, "o"},
        {"-N2o2", 7820, 0, 0, "o2"},
        {"-NBb", 8340, 0, 0, "b"},
        {"-N3b3", 8340, 0, 0, "b3"},
        {"-NXx", 8600, 0, 0, "x"},
        {"-LEpkg", 4964, 0, 0, "pkg"},
        {"-LNlib", 5224, 0, 0, "lib"},
        {"-DDEBUG", 348, 0, 0, "DEBUG;"},
        {"-DA;", 348, 0, 0, "A;"},
        {"-$A16,B+,Y+", 4, 1, 16, nullptr},
        {"-$A16,B+,Y+", 5, 1, 1, nullptr},
        {"-$A16,B+,Y+", 28, 1, 2, nullptr},
        {"-$A-", 4, 1, 0, nullptr},
        {"-$a4", 4, 1, 4, nullptr},
        {"-$YD", 28, 1, 1, nullptr},
        {"-$Y-", 28, 1, 0, nullptr},
        {"-$M+", 16, 1, 1, nullptr},
        {"-$Z-", 29, 1, 1, nullptr},
        {"-$Z+", 29, 1, 4, nullptr},
        {"-$Z2", 29, 1, 2, nullptr},
        {"-$D1", 7, 1, 1, nullptr},
        {"-$D-", 7, 1, 0, nullptr},
        {"-$C-,I-", 12, 1, 0, nullptr},
        {"-$X", 27, 1, 1, nullptr},
        {"-$M1024", 44, 4, 1024, nullptr},
        {"-$M16384,1024", 48, 4, 16384, nullptr},
        {"-$M20000,300000", 48, 4, 300000, nullptr},
        {"-$M2 0000", 44, 4, 20000, nullptr},
        {"--kvn", 32, 4, 0x40, nullptr},
        {"--doc", 32, 4, 0x10, nullptr},
        {"--symbol-report", 32, 4, 0x80000, nullptr},
        {"--weaklinkrtti", 32, 4, 0x20000, nullptr},
        {"--stronglinktypes", 32, 4, 0x40000, nullptr},
        {"--qrs", 32, 4, 0x20, nullptr},
        {"--legacy-ifend", 32, 4, 0x800000, nullptr},
        {"--zero-based-strings", 32, 4, 0x400000, nullptr},
        {"--zero-based-strings+", 32, 4, 0x400000, nullptr},
        {"--no-compiler-signature", 32, 4, 0x1000000, nullptr},
        {"--depends", 36, 1, 0x08, nullptr},
        {"--dynamicbase", 68, 4, 0x40, nullptr},
        {"--peflags:3", 64, 4, 3, nullptr},
        {"--peoptflags=256", 68, 4, 256, nullptr},
        {"--peosversion:6.1", 74, 4, 0x00060001, nullptr},
        {"--pesubsysversion:10", 78, 4, 0x000A0000, nullptr},
        {"--peuserversion:1.2", 82, 4, 0x00010002, nullptr},
        {"--inline:off", 61, 1, 1, nullptr},
        {"--INLINE:AUTO", 61, 1, 2, nullptr},
        {"--inline=on", 61, 1, 0, nullptr},
        {"--default-namespace:Fenn", 9979, 0, 0, "Fenn"},
        {"--lib-version:260", 8955, 0, 0, "260"},
        {"--lib-suffix:_x", 9723, 0, 0, "_x"},
        {"--description=X", 7042, 0, 0, "X"},
        {"--codepage:1252,65001", 10267, 0, 0, "1252,65001"},
        {"/B", 30, 1, 0x72, nullptr},
    };
    static_assert(sizeof(void*) == 8, "offsets of the 64-bit layout");
    for (const Field& f : fields) {
        // Options build on what is already in the record. Without the reset, "-DA;" would follow
        // "-DDEBUG" and read "DEBUG;A;" instead of "A;".
        ResetDefOptions();
        // Stops the whole table at the first option that fails, since its field would then prove
        // nothing.
        ASSERT_EQ(Apply(f.option), 0) << f.option;
        switch (f.width) {
            case 0: EXPECT_EQ(Str(f.offset), f.text) << f.option; break;
            case 1: EXPECT_EQ(U8(f.offset), f.value) << f.option; break;
            case 4: EXPECT_EQ(U32(f.offset), f.value) << f.option; break;
        }
    }
    // The messages are not cleared between rows, so this one check covers the whole table.
    EXPECT_TRUE(host.messages.empty());
}

// Unlike the table test, nothing is reset between steps, so later checks see the effect of earlier
// options.
TEST_F(OptionsTest, OptionsThatSetGlobalsListsAndAccumulate) {
    EXPECT_EQ(Apply("-DA"), 0);
    EXPECT_EQ(Apply("-DB"), 0);
    EXPECT_STREQ(defOptions.defines, "A;B;");
    // The digits are hexadecimal without a prefix.
    EXPECT_EQ(Apply("-F1A2B"), 0);
    EXPECT_EQ(errorOff, 0x1A2Bu);
    Apply("-Q");
    EXPECT_EQ(quietFlag, 1);
    Apply("-Q-");
    EXPECT_EQ(quietFlag, 0);
    Apply("-T");
    EXPECT_EQ(timeFlag, 1);
    // The sense is reversed for this letter: the minus form sets 7 and the plain form sets 0.
    Apply("-Y-");
    EXPECT_EQ(specialUnits, 7);
    Apply("-Y");
    EXPECT_EQ(specialUnits, 0);
    Apply("-Z");
    EXPECT_EQ(stdUnitFlag, 1);
    Apply("-Z-");
    EXPECT_EQ(stdUnitFlag, 0);
    Apply("-B");
    EXPECT_NE(makeAllTime, 0u);
    Apply("-Iinc1;inc2");
    Apply("-Oobj");
    Apply("-Rres");
    Apply("-Uunits");
    Apply("-NSSystem;Fenn");
    // A null cursor asks GetDir for the first entry of a list. It is set to null again before each
    // list so that no position is carried over from the one before.
    void* c = nullptr;
    EXPECT_STREQ(GetDir(3, &c), "inc1\\");
    c = nullptr;
    EXPECT_STREQ(GetDir(2, &c), "obj\\");
    c = nullptr;
    EXPECT_STREQ(GetDir(4, &c), "res\\");
    c = nullptr;
    EXPECT_STREQ(GetDir(5, &c), "units\\");
    c = nullptr;
    // The single -Uunits is seen through both list 5 and list 1.
    EXPECT_STREQ(GetDir(1, &c), "units\\");
    c = nullptr;
    // Namespace entries come back as written, while the directory entries above gain a trailing
    // backslash.
    EXPECT_STREQ(GetDir(kNamespaceList, &c), "System");
    Apply("-AWinTypes=Windows;WinProcs=Windows");
    EXPECT_STREQ(defOptions.unitAliases, "WinTypes=Windows;WinProcs=Windows");
    Apply("-LUrtl;fenn");
    // One number sets both code pages; with two, the first goes to the scanner and the second to
    // the ANSI strings.
    Apply("--codepage:932");
    EXPECT_EQ(defaultScannerCodePage, 932u);
    EXPECT_EQ(defaultAnsiStrCodePage, 932u);
    Apply("--codepage:1252,65001");
    EXPECT_EQ(defaultScannerCodePage, 1252u);
    EXPECT_EQ(defaultAnsiStrCodePage, 65001u);
    Apply("--codepage:0");
    EXPECT_EQ(defaultScannerCodePage, 0u);
    EXPECT_EQ(Apply("--no-config"), 0);
    EXPECT_EQ(Apply("--cfgbase:anything"), 0);
    // Many results of Apply above are ignored, so a rejected option would show up here as a
    // message.
    EXPECT_TRUE(host.messages.empty());
}

// Each case must stop with exactly one fatal message.
TEST_F(OptionsTest, MalformedValuesAreFatal) {
    struct Bad {
        const char* option;
        const char* message;
    };
    // Most rows quote the whole option, but a bad item in a switch list or an unknown warning name
    // is quoted alone. Some rows sit just past a limit: 1023 fails where 1024 is accepted, and
    // "--docs" fails although "--doc" exists. A code page that is not a number gives F1030, while
    // a number that is not available gives E2424.
    const Bad cases[] = {
        {"-$M1023", "F1030 Invalid compiler directive: '-$M1023'"},
        {"-$A88", "F1030 Invalid compiler directive: '-$A88'"},
        {"-$D22", "F1030 Invalid compiler directive: '-$D22'"},
        {"-$Z3", "F1030 Invalid compiler directive: '-$Z3'"},
        {"-$B+,3", "F1030 Invalid compiler directive: '3'"},
        {"-$", "F1030 Invalid compiler directive: '-$'"},
        {"-W+NOSUCH", "F1030 Invalid compiler directive: 'NOSUCH'"},
        {"-W.NOSUCH", "F1030 Invalid compiler directive: 'NOSUCH'"},
        {"-Wx", "F1030 Invalid compiler directive: '-Wx'"},
        {"-CX", "F1030 Invalid compiler directive: '-CX'"},
        {"-GX", "F1030 Invalid compiler directive: '-GX'"},
        {"-F0", "F1030 Invalid compiler directive: '-F0'"},
        {"-Fzz", "F1030 Invalid compiler directive: '-Fzz'"},
        {"-K", "F1030 Invalid compiler directive: '-K'"},
        {"-Anoalias", "F1030 Invalid compiler directive: '-Anoalias'"},
        {"-LU", "F1030 Invalid compiler directive: '-LU'"},
        {"--inline:maybe", "F1030 Invalid compiler directive: '--inline:maybe'"},
        {"--inline", "F1030 Invalid compiler directive: '--inline'"},
        {"--nosuch", "F1030 Invalid compiler directive: '--nosuch'"},
        {"--docs", "F1030 Invalid compiler directive: '--docs'"},
        {"--zero-based-strings*", "F1030 Invalid compiler directive: '--zero-based-strings*'"},
        {"--peflags:x", "F1030 Invalid compiler directive: '--peflags:x'"},
        {"--codepage:1252,", "F1030 Invalid compiler directive: '--codepage:1252,'"},
        {"--codepage:12a", "F1030 Invalid compiler directive: '--codepage:12a'"},
        {"--codepage:12345", "E2424 Codepage '12345' is not installed on this machine"},
        {"--codepage:1252,4321", "E2424 Codepage '1252,4321' is not installed on this machine"},
    };
    for (const Bad& b : cases) {
        // Each row is judged on its own message; without this the count would already be 2 on the
        // second row.
        host.messages.clear();
        ClearMultipleMessageSupressionCache();
        EXPECT_EQ(Apply(b.option), 1) << b.option;
        // An assertion, because the lines below index the first message.
        ASSERT_EQ(host.messages.size(), 1u) << b.option;
        EXPECT_EQ(host.messages[0].text, b.message) << b.option;
        EXPECT_EQ(host.messages[0].kind, kFatal) << b.option;
    }
    // The conditional symbols overflow at 4094 characters.
    host.messages.clear();
    // Each symbol is stored with a closing ';', so 4000 characters take 4001 and the next 92 take
    // 93, which makes exactly 4094. "U;" no longer fits.
    std::string many = "-D" + std::string(4000, 'S');
    EXPECT_EQ(Apply(many.c_str()), 0);
    std::string more = "-D" + std::string(92, 'T');
    EXPECT_EQ(Apply(more.c_str()), 0);
    EXPECT_EQ(std::strlen(defOptions.defines), 4094u);
    EXPECT_EQ(Apply("-DU"), 1);
    EXPECT_EQ(host.messages.back().text, "E2163 Too many conditional symbols");
}

// In contrast to the malformed values, this error does not stop the option: Apply returns 0 and
// the value is kept.
TEST_F(OptionsTest, AnImageBaseWithTheTopBitSetIsAnErrorButStillStored) {
    EXPECT_EQ(Apply("-K80010000"), 0);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "E2227 Imagebase is too high - program exceeds 2 GB limit");
    EXPECT_EQ(defOptions.imageBase, 0x80010000u);
}

// The text is the same as for a malformed value, but the prefix is W instead of F, so the rest of
// the line is still processed.
TEST_F(OptionsTest, UnknownLettersAndBareWordsOnlyWarn) {
    ProcessOptions("-X word -Zq -B");
    ASSERT_EQ(host.messages.size(), 3u);
    EXPECT_EQ(host.messages[0].text, "W1030 Invalid compiler directive: '-X'");
    EXPECT_EQ(host.messages[1].text, "W1030 Invalid compiler directive: 'word'");
    EXPECT_EQ(host.messages[2].text, "W1030 Invalid compiler directive: '-Zq'");
    EXPECT_EQ(defOptions.buildFlags & kBuildAll, kBuildAll);  // compilation of the options went on
}

// A warning's state is 0 for off, 1 for on and 2 for reported as an error. The switches must write
// to defOptions and compOptions alike; some steps look at only one of them.
TEST_F(OptionsTest, WarningSwitchesChangeBothRecords) {
    // MapWarning turns a name into an index into warnStates. Names after -W match in either case,
    // as the lower-case option below shows.
    const int unsafeCast = MapWarning("UNSAFE_CAST");
    const int unsafeType = MapWarning("UNSAFE_TYPE");
    const int garbage = MapWarning("GARBAGE");
    // Only the result of the pair is checked: warnings are on and the warnings-as-errors flag is
    // clear.
    Apply("-W^");
    Apply("-W+");
    for (OptionsRecord* r : {&defOptions, &compOptions}) {
        EXPECT_TRUE(r->buildFlags & kBuildWarnings);
        EXPECT_FALSE(r->featureFlags & kFeatureWarnAsError);
    }
    Apply("-W+unsafe_cast");
    EXPECT_EQ(defOptions.warnStates[unsafeCast], 1);
    EXPECT_EQ(compOptions.warnStates[unsafeCast], 1);
    Apply("-W-UNSAFE_CAST");
    EXPECT_EQ(defOptions.warnStates[unsafeCast], 0);
    EXPECT_EQ(compOptions.warnStates[unsafeCast], 0);
    Apply("-W^GARBAGE");
    EXPECT_EQ(compOptions.warnStates[garbage], 2);
    Apply("-W.GARBAGE");
    EXPECT_EQ(compOptions.warnStates[garbage], 1);
    // ALL with '^' also raises warnings that are off by default, and sets the feature flag.
    Apply("-W^ALL");
    EXPECT_EQ(compOptions.warnStates[unsafeType], 2);
    EXPECT_TRUE(compOptions.featureFlags & kFeatureWarnAsError);
    // The '.' form goes back to the snapshot of the defaults, not to "all on", so the states must
    // match it byte for byte.
    Apply("-W.ALL");
    EXPECT_EQ(0, std::memcmp(compOptions.warnStates, ImmutableDefOptions.warnStates, 82));
    EXPECT_FALSE(compOptions.featureFlags & kFeatureWarnAsError);
    // Clears the 82 states and also the general build flag, so the plain -W that follows starts
    // from nothing and has to restore both.
    Apply("-W-ALL");
    for (int i = 0; i < 82; ++i) EXPECT_EQ(defOptions.warnStates[i], 0);
    EXPECT_FALSE(compOptions.buildFlags & kBuildWarnings);
    Apply("-W");
    EXPECT_TRUE(compOptions.buildFlags & kBuildWarnings);
    EXPECT_EQ(compOptions.warnStates[garbage], 1);
    EXPECT_EQ(compOptions.warnStates[unsafeType], 0);  // left alone by "all warnings on"
    Apply("-W-");
    EXPECT_FALSE(defOptions.buildFlags & kBuildWarnings);
    // The reporter reads the record in force.
    Apply("-W+");
    // Written straight into compOptions, leaving defOptions alone, to show which record Warn
    // reads.
    compOptions.warnStates[garbage] = 2;
    Warn(garbage);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].kind, kError);
    // The general flag outranks the single state: with it clear, a warning at state 2 is not
    // reported and the count stays at 1. The cast brings the int result of ~ back to the width of
    // the field.
    compOptions.buildFlags &= static_cast<std::uint8_t>(~kBuildWarnings);
    Warn(garbage);
    EXPECT_EQ(host.messages.size(), 1u);
}

// The stored text is cut to 255 characters and the option still succeeds. The message quotes all
// 300 characters, and quotes them again within the option.
TEST_F(OptionsTest, LongStringValuesAreCutWithAWarning) {
    std::string option = "--description:" + std::string(300, 'd');
    EXPECT_EQ(Apply(option.c_str()), 0);
    EXPECT_EQ(std::strlen(defOptions.description), 255u);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text,
              "W1049 value '" + std::string(300, 'd') + "' for option " + option + " was truncated");
}

// ParseCodePageOption returns 0 on success, -1 for text of the wrong form and -2 for a number that
// is well formed but not accepted as a code page. It also checks the small number helpers used for
// option values.
TEST_F(OptionsTest, CodePageTexts) {
    CodePageOption cp;
    EXPECT_EQ(ParseCodePageOption("1252,65001", &cp), 0);
    EXPECT_EQ(cp.source, 1252u);
    EXPECT_EQ(cp.ansi, 65001u);
    EXPECT_EQ(ParseCodePageOption("0", &cp), 0);
    EXPECT_EQ(ParseCodePageOption("", nullptr), -1);
    EXPECT_EQ(ParseCodePageOption("1252 ", nullptr), -1);
    // Overlong digits count as bad form (-1), not as an unknown code page (-2).
    EXPECT_EQ(ParseCodePageOption(std::string(256, '1').c_str(), nullptr), -1);
    EXPECT_EQ(ParseCodePageOption("99", nullptr), -2);
    // Both start at 9 so that an output left unwritten would be noticed: "6" has no minor part,
    // and minor must become 0.
    std::uint32_t major = 9, minor = 9;
    EXPECT_NE(GetMajorMinor("6", &major, &minor), nullptr);
    EXPECT_EQ(major, 6u);
    EXPECT_EQ(minor, 0u);
    std::uint32_t v;
    EXPECT_EQ(GetUnsignedValue("x1", &v), nullptr);
    std::uint8_t bytes[8] = {};
    // Only the low two bytes are kept, so 0x12345 reads back as 0x2345.
    SetVarData(bytes, 2, 0x12345);
    EXPECT_EQ(GetVarData(bytes, 2), 0x2345u);
    // Width 3 is not supported: reading gives 0, neither the 7 just passed nor the 0x2345 still
    // expected from the call before.
    SetVarData(bytes, 3, 7);
    EXPECT_EQ(GetVarData(bytes, 3), 0u);
}

// Backslashes are special only before a double quote outside single quotes: each pair becomes one,
// and an odd one left over makes the quote literal. Elsewhere they stay, as in \\server\share.
// Inside single quotes '' stands for one quote. Quoted and bare pieces that touch form one token.
TEST(OptionTokenizer, SplitsLikeACommandLine) {
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    };
    // A ';' starts a comment only where a token could start, so "x;y" stays whole. Character 0x1A
    // ends the input, a line end closes an open quote, and empty quotes give no token. The space
    // after \x1A also keeps the C++ escape from swallowing the b.
    const Case cases[] = {
        {"a \"b c\" d", {"a", "b c", "d"}},
        {"\"C:\\Program Files\\x\"", {"C:\\Program Files\\x"}},
        {"a\\\\\"b c\"", {"a\\b c"}},
        {"a\\\"b", {"a\"b"}},
        {"a\\\\\\\"b", {"a\\\"b"}},
        {"\\\\server\\share", {"\\\\server\\share"}},
        {"'it''s here' x", {"it's here", "x"}},
        {"'a\\\"b'", {"a\\\"b"}},
        {"a\"b\"c'd'", {"abcd"}},
        {"; a comment -B\n-Q\r\n\t-U", {"-Q", "-U"}},
        {"x;y", {"x;y"}},
        {"a \x1A b", {"a"}},
        {"\"open\nnext", {"open", "next"}},
        {"\"\" ''", {}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

// A token that starts with '-' or '/' goes to the option callback with that character kept; others
// go to the argument callback.
TEST(OptionTokenizer, RoutesOptionsAndArguments) {
    struct Seen {
        std::vector<std::string> args, opts;
    } seen;
    // Both callbacks get the same context pointer. Order is kept within each list, but how the two
    // kinds were interleaved is not recorded.
    ProcessCommandFileContentsEx(
        "main.pas -B /Q other.pas", [](const char* t, void* c) { static_cast<Seen*>(c)->args.push_back(t); },
        [](const char* t, void* c) { static_cast<Seen*>(c)->opts.push_back(t); }, &seen);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(seen.args, (std::vector<std::string>{"main.pas", "other.pas"}));
    EXPECT_EQ(seen.opts, (std::vector<std::string>{"-B", "/Q"}));
    ProcessCommandFileContentsEx("x -y", nullptr, nullptr, nullptr);  // null callbacks skip
}
