// Options that change from unit to unit.

#include "volatile_options.h"

#include <cstring>

namespace {

// Copies the per-unit options between an options record and a snapshot, or straight from one
// record to another. Save, restore and set share one field-copy template, which stops after the
// unit-level fields unless full is given; each then adds the strings and version numbers that the
// two types lay out differently. Three flag fields are merged under masks, so their other bits
// stay as the destination had them. A full restore needs a snapshot that was saved with full.
template <typename T>
T VolatileMerge(T keep, T take, T mask) {
    // With mask 0x84, keep 0x13 and take 0xFF give 0x13 | 0x84 = 0x97. Narrow operands are
    // promoted to int, hence the cast back to T.
    return static_cast<T>((keep & ~mask) | (take & mask));
}

// One copy routine for both directions: From and To are an options record or a snapshot, each
// with fields of the same names.
template <typename To, typename From>
void CopyVolatileFields(To* to, const From* from, bool full) {
    // The destination sets the byte count, so the source array must be at least as long whichever
    // way the copy goes.
    std::memcpy(to->switches, from->switches, sizeof to->switches);
    std::memcpy(to->warnStates, from->warnStates, sizeof to->warnStates);
    to->packageFlags = from->packageFlags;
    to->varPropSetter = from->varPropSetter;
    to->inlineMode = from->inlineMode;
    to->rttiDefaults = from->rttiDefaults;
    to->debugInfoFlags = from->debugInfoFlags;
    to->codeFlags = VolatileMerge(to->codeFlags, from->codeFlags, kVolatileCodeFlags);
    to->buildFlags = VolatileMerge(to->buildFlags, from->buildFlags, kVolatileBuildFlags);
    to->featureFlags = VolatileMerge(to->featureFlags, from->featureFlags, kVolatileFeatureFlags);
    to->codeAlign = from->codeAlign;
    if (!full) return;
    std::memcpy(to->outputExtension, from->outputExtension, sizeof to->outputExtension);
    std::memcpy(to->description, from->description, sizeof to->description);
    to->imageBase = from->imageBase;
    to->minStackSize = from->minStackSize;
    to->maxStackSize = from->maxStackSize;
    to->resourceReserve = from->resourceReserve;
    to->appType = from->appType;
    to->peFlags = from->peFlags;
    to->peOptFlags = from->peOptFlags;
    to->platform = from->platform;
}

// The two further strings and the PE versions lie apart in the options record.
std::uint8_t* FurtherStrings(OptionsRecord* o) { return o->reserved7298; }
const std::uint8_t* FurtherStrings(const OptionsRecord* o) { return o->reserved7298; }
std::uint8_t* FurtherStrings(VolatileOptions* s) { return s->furtherStrings; }
const std::uint8_t* FurtherStrings(const VolatileOptions* s) { return s->furtherStrings; }

template <typename To, typename From>
void CopyVolatileApart(To* to, const From* from) {
    // The count is the snapshot's 516 bytes in both directions, so reserved7298 must hold at least
    // that many.
    std::memcpy(FurtherStrings(to), FurtherStrings(from), sizeof(VolatileOptions::furtherStrings));
}

// The snapshot's order is OS, subsystem, user, two words each; the overload that writes back to a
// record must use the same indices.
void CopyPeVersions(std::uint16_t* to, const OptionsRecord* from) {
    to[0] = from->peOSVersion[0];
    to[1] = from->peOSVersion[1];
    to[2] = from->peSubsysVersion[0];
    to[3] = from->peSubsysVersion[1];
    to[4] = from->peUserVersion[0];
    to[5] = from->peUserVersion[1];
}

void CopyPeVersions(OptionsRecord* to, const std::uint16_t* from) {
    to->peOSVersion[0] = from[0];
    to->peOSVersion[1] = from[1];
    to->peSubsysVersion[0] = from[2];
    to->peSubsysVersion[1] = from[3];
    to->peUserVersion[0] = from[4];
    to->peUserVersion[1] = from[5];
}

}  // namespace

void SaveVolatileOptions(const OptionsRecord* options, VolatileOptions* snapshot, bool full) {
    // A snapshot's masked fields hold only the masked bits.
    snapshot->codeFlags = 0;
    snapshot->buildFlags = 0;
    snapshot->featureFlags = 0;
    // Merging into the zeroed fields leaves just the masked bits: codeFlags 0x97 is stored as
    // 0x84.
    CopyVolatileFields(snapshot, options, full);
    if (!full) return;
    CopyVolatileApart(snapshot, options);
    CopyPeVersions(snapshot->peVersions, options);
}

void RestoreVolatileOptions(OptionsRecord* options, const VolatileOptions* snapshot, bool full) {
    // Here the record's unmasked bits survive: codeFlags 0x13 with a stored 0x80 becomes 0x93.
    CopyVolatileFields(options, snapshot, full);
    if (!full) return;
    CopyVolatileApart(options, snapshot);
    CopyPeVersions(options, snapshot->peVersions);
}

void SetVolatileOptions(OptionsRecord* to, const OptionsRecord* from, bool full) {
    CopyVolatileFields(to, from, full);
    if (!full) return;
    CopyVolatileApart(to, from);
    std::memcpy(to->peOSVersion, from->peOSVersion, sizeof to->peOSVersion);
    std::memcpy(to->peSubsysVersion, from->peSubsysVersion, sizeof to->peSubsysVersion);
    std::memcpy(to->peUserVersion, from->peUserVersion, sizeof to->peUserVersion);
}

void CopyUnitVolatileOptions(OptionsRecord* to, const OptionsRecord* from) { SetVolatileOptions(to, from, false); }
