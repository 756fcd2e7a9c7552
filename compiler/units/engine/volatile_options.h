#pragma once
// The options that may change from unit to unit, saved and restored when the compile switches
// between units: the unit level always, the full level (output, image and PE settings) when asked.

#include <cstdint>

#include "options.h"

struct VolatileOptions {
    // unit level
    std::uint8_t switches[26];
    std::uint8_t warnStates[82];
    std::uint8_t packageFlags;
    std::uint8_t varPropSetter;
    std::uint8_t inlineMode;
    std::uint32_t rttiDefaults;
    std::uint8_t debugInfoFlags;
    std::uint8_t codeFlags;      // only kVolatileCodeFlags
    std::uint8_t buildFlags;     // only kVolatileBuildFlags
    std::uint32_t featureFlags;  // only kVolatileFeatureFlags
    std::uint32_t codeAlign;
    // full level
    char outputExtension[261];
    char description[256];
    std::uint8_t furtherStrings[516];
    std::uint32_t imageBase;
    std::uint32_t minStackSize;
    std::uint32_t maxStackSize;
    std::uint32_t resourceReserve;
    std::uint8_t appType;
    std::uint32_t peFlags;
    std::uint32_t peOptFlags;
    std::uint8_t platform;
    std::uint16_t peVersions[6];
};

constexpr std::uint8_t kVolatileCodeFlags = 0x84;
constexpr std::uint8_t kVolatileBuildFlags = 0x60;
constexpr std::uint32_t kVolatileFeatureFlags = 0x03D7EB04;

void SaveVolatileOptions(const OptionsRecord* options, VolatileOptions* snapshot, bool full);
// Copies the snapshot back; of the three masked fields only the masked bits change.
void RestoreVolatileOptions(OptionsRecord* options, const VolatileOptions* snapshot, bool full);
// The same fields, with the same masks, from one options record to another.
void SetVolatileOptions(OptionsRecord* to, const OptionsRecord* from, bool full);
// The unit level only: the compile services' copy of the per-unit options.
void CopyUnitVolatileOptions(OptionsRecord* to, const OptionsRecord* from);
