// Options that change from unit to unit: the masked fields keep their other bits, the full level
// alone carries the image settings, and the fields stand where the host's record has them.

#include <cstddef>
#include <cstring>

#include "gtest/gtest.h"
#include "options.h"
#include "unit_compile_services.h"
#include "unit_fixture.h"
#include "unit_services.h"
#include "volatile_options.h"

namespace {

// These tests check how volatile options are saved, restored and copied between OptionsRecord
// values. The masked fields are driven through raw byte offsets, so one loop covers fields of
// different widths, while the level tests run the same steps with the full flag off and on. The
// offset test pins the record layout that the host and the library share. The last test goes
// through unitCompileServices, which InstallUnitServices must have filled first.
class VolatileOptionsTest : public UnitsTest {};

TEST_F(VolatileOptionsTest, RestoringReplacesOnlyTheMaskedBits) {
    struct Case {
        const char* what;
        // Offset and width let the lambdas below reach the field as plain bytes, so one loop
        // serves the two byte fields and the four-byte one.
        std::size_t offset;
        std::uint32_t mask;
        int bytes;
    } cases[] = {
        {"byte 37", offsetof(OptionsRecord, codeFlags), kVolatileCodeFlags, 1},
        {"byte 30", offsetof(OptionsRecord, buildFlags), kVolatileBuildFlags, 1},
        {"word 32", offsetof(OptionsRecord, featureFlags), kVolatileFeatureFlags, 4},
    };
    for (const Case& c : cases) {
        auto field = [&](OptionsRecord& o) { return reinterpret_cast<std::uint8_t*>(&o) + c.offset; };
        auto get = [&](OptionsRecord& o) {
            // Starting from zero matters for the one-byte fields: memcpy fills just the low byte,
            // and the other three must be zero for the comparisons with 0xFF and the mask.
            std::uint32_t v = 0;
            std::memcpy(&v, field(o), static_cast<std::size_t>(c.bytes));
            return v;
        };
        auto set = [&](OptionsRecord& o, std::uint32_t v) {
            std::memcpy(field(o), &v, static_cast<std::size_t>(c.bytes));
        };
        const std::uint32_t all = c.bytes == 1 ? 0xFFu : 0xFFFFFFFFu;
        OptionsRecord o{};
        set(o, c.mask);  // every saved bit on, every other bit off
        // With a mask of 0x0F, for instance, the field is saved as 0x0F, changed to 0xF0 and comes
        // back as 0xFF. A restore that wrote the whole field would give 0x0F.
        VolatileOptions snap{};
        SaveVolatileOptions(&o, &snap, false);
        set(o, all & ~c.mask);  // the reverse
        RestoreVolatileOptions(&o, &snap, false);
        EXPECT_EQ(get(o), all) << c.what << ": the other bits stay, the saved ones come back";
        set(o, all);
        // The snapshot is now taken from a field with every bit on and restored over zero. Getting
        // exactly the mask back shows that unmasked bits do not travel with the snapshot.
        SaveVolatileOptions(&o, &snap, false);
        set(o, 0);
        RestoreVolatileOptions(&o, &snap, false);
        EXPECT_EQ(get(o), c.mask) << c.what;

        OptionsRecord from{}, to{};
        set(from, c.mask);
        set(to, all & ~c.mask);
        // The destination comes first and the source second, as in memcpy.
        SetVolatileOptions(&to, &from, false);
        EXPECT_EQ(get(to), all) << c.what << " copied between records";
    }
}

TEST_F(VolatileOptionsTest, OnlyTheFullLevelCarriesTheImageSettings) {
    for (bool full : {false, true}) {
        OptionsRecord o{};
        o.imageBase = 0x400000;
        o.peUserVersion[1] = 7;
        std::strcpy(o.description, "first");
        o.switches['R' - 'A'] = 1;
        VolatileOptions snap{};
        // Every value below is changed between save and restore, so a field that keeps its second
        // value was left out at this level.
        SaveVolatileOptions(&o, &snap, full);
        o.imageBase = 0x500000;
        o.peUserVersion[1] = 9;
        std::strcpy(o.description, "second");
        o.switches['R' - 'A'] = 0;
        RestoreVolatileOptions(&o, &snap, full);
        EXPECT_EQ(o.switches['R' - 'A'], 1) << full;
        EXPECT_EQ(o.imageBase, full ? 0x400000u : 0x500000u) << full;
        EXPECT_EQ(o.peUserVersion[1], full ? 7 : 9) << full;
        EXPECT_STREQ(o.description, full ? "first" : "second") << full;

        OptionsRecord from{}, to{};
        from.imageBase = 0x10000;
        // Warning states belong to both levels, unlike the image base set above, which arrives at
        // the full level alone.
        from.warnStates[81] = 2;
        SetVolatileOptions(&to, &from, full);
        EXPECT_EQ(to.warnStates[81], 2) << full;
        EXPECT_EQ(to.imageBase, full ? 0x10000u : 0u) << full;
    }
}

// The host passes the record as is: the fields stay at their byte positions, which the x86
// library has shifted where its pointers are smaller.
TEST_F(VolatileOptionsTest, FieldsStandAtTheRecordsPositions) {
    constexpr bool kSmallPointers = sizeof(void*) == 4;
    EXPECT_EQ(offsetof(OptionsRecord, switches), 4u);
    EXPECT_EQ(offsetof(OptionsRecord, buildFlags), 30u);
    EXPECT_EQ(offsetof(OptionsRecord, featureFlags), 32u);
    EXPECT_EQ(offsetof(OptionsRecord, codeFlags), 37u);
    EXPECT_EQ(offsetof(OptionsRecord, debugInfoFlags), 39u);
    EXPECT_EQ(offsetof(OptionsRecord, packageFlags), 41u);
    EXPECT_EQ(offsetof(OptionsRecord, minStackSize), 44u);
    EXPECT_EQ(offsetof(OptionsRecord, imageBase), 56u);
    EXPECT_EQ(offsetof(OptionsRecord, varPropSetter), 60u);
    EXPECT_EQ(offsetof(OptionsRecord, peFlags), 64u);
    EXPECT_EQ(offsetof(OptionsRecord, platform), 72u);
    EXPECT_EQ(offsetof(OptionsRecord, peOSVersion), 74u);
    EXPECT_EQ(offsetof(OptionsRecord, appType), 86u);
    // Positions are written for 8-byte pointers and reduced for 4-byte ones: outputExtension
    // stands at 5497 or 5489, and warnStates at 8872 or 8856. Fields up to appType do not move.
    const std::size_t shift8 = kSmallPointers ? 8 : 0, shift16 = kSmallPointers ? 16 : 0;
    EXPECT_EQ(offsetof(OptionsRecord, outputExtension), 5497u - shift8);
    EXPECT_EQ(offsetof(OptionsRecord, description), 7042u - shift8);
    EXPECT_EQ(offsetof(OptionsRecord, reserved7298), 7298u - shift8);
    EXPECT_EQ(offsetof(OptionsRecord, warnStates), 8872u - shift16);
    EXPECT_EQ(offsetof(OptionsRecord, rttiDefaults), 10524u - shift16);
    EXPECT_EQ(offsetof(OptionsRecord, codeAlign), 10528u - shift16);
}

TEST_F(VolatileOptionsTest, TheCompileServicesCopyTheUnitLevel) {
    InstallUnitServices();
    ASSERT_NE(unitCompileServices.copyVolatileOptions, nullptr);
    OptionsRecord from{}, to{};
    from.switches['H' - 'A'] = 1;
    from.imageBase = 0x400000;
    unitCompileServices.copyVolatileOptions(&to, &from);
    EXPECT_EQ(to.switches['H' - 'A'], 1);
    // The zero shows that the service copies without the image settings, although the source
    // record has an image base.
    EXPECT_EQ(to.imageBase, 0u);
}

}  // namespace
