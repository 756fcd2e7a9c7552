// The options record: every compiler setting in one flat record of fixed layout, exchanged with
// the host as is. defOptions holds the defaults of the current compile request, compOptions the
// settings in force while a unit is compiled (changed by directives), ImmutableDefOptions the
// defaults as first initialised. Option text (command lines, response and configuration files)
// is split by the tokenizer and applied by HandleOption.
#pragma once

#include <cstddef>
#include <cstdint>

struct OptionsRecord {
    std::uint16_t recordSize;
    std::uint16_t reserved2;
    std::uint8_t switches[26];  // A to Z
    std::uint8_t buildFlags;
    std::uint8_t reserved31;
    std::uint32_t featureFlags;
    std::uint8_t outputFlags;
    std::uint8_t codeFlags;
    std::uint8_t compileMode;
    std::uint8_t debugInfoFlags;
    std::uint8_t objOutput;
    std::uint8_t packageFlags;
    std::uint8_t reserved42[2];
    std::uint32_t minStackSize;
    std::uint32_t maxStackSize;
    std::uint32_t resourceReserve;
    std::uint32_t imageBase;
    std::uint8_t varPropSetter;
    std::uint8_t inlineMode;
    std::uint8_t reserved62[2];
    std::uint32_t peFlags;
    std::uint32_t peOptFlags;
    std::uint8_t platform;
    std::uint8_t reserved73;
    std::uint16_t peOSVersion[2];  // minor, major
    std::uint16_t peSubsysVersion[2];
    std::uint16_t peUserVersion[2];
    std::uint8_t appType;
    std::uint8_t mapFile;
    char mainFileName[260];
    char defines[4096];
    char exeOutputDir[260];
    char unitOutputDir[260];
    char packageOutputDir[260];
    char packageLibOutputDir[260];
    char* packageListText;
    std::uint8_t extensionFlags;
    char outputExtension[261];
    char outputFileName[260];
    char unitAliases[1024];
    char description[256];
    std::uint8_t reserved7298[518];
    std::uint32_t optionsVersion;
    char objOutputDir[260];
    char hppOutputDir[260];
    char vkiOutputDir[260];
    char xmlOutputDir[260];
    char* extraOptionText;
    std::uint8_t warnStates[82];
    std::uint8_t libNameFlags;
    char libVersion[256];
    char libName[256];
    char libPrefix[256];
    char libSuffix[256];
    char defaultNamespace[256];
    std::uint8_t reserved10235[32];
    char codePageText[256];
    std::uint8_t reserved10523;
    std::uint32_t rttiDefaults;
    std::uint32_t codeAlign;
};

// 10536 bytes with 8-byte pointers, 10516 with 4-byte pointers.
constexpr std::size_t kOptionsRecordSize = sizeof(OptionsRecord);

// Bits of buildFlags.
enum : std::uint8_t {
    kBuildMake = 0x02,
    kBuildMainCompiled = 0x04,  // a main program, library or package has been compiled
    kBuildLibraryMain = 0x08,   // the main file is a library or package
    kBuildAll = 0x10,
    kBuildHints = 0x20,
    kBuildWarnings = 0x40,
    kBuildLook83 = 0x80,
};

// Bits of outputFlags.
enum : std::uint8_t {
    kOutputListing = 0x40,  // each unit's routines listed in its ".lst" file
};

// Bits of codeFlags.
enum : std::uint8_t {
    kCodePositionIndependent = 0x02,  // also predefines PIC
    kCodeNoExcessPrecision = 0x04,
};

// Bits of featureFlags named by the options.
enum : std::uint32_t {
    kFeatureHpp = 0x02,
    kFeatureRemoteDebug = 0x08,
    kFeatureDoc = 0x10,
    kFeatureQrs = 0x20,
    kFeatureKvn = 0x40,
    kFeatureAnsiMode = 0x800,
    kFeatureWarnAsError = 0x1000,
    kFeatureWeakLinkRtti = 0x20000,
    kFeatureStrongLinkTypes = 0x40000,
    kFeatureSymbolReport = 0x80000,
    kFeatureZL = 0x200000,
    kFeatureZeroBasedStrings = 0x400000,
    kFeatureLegacyIfEnd = 0x800000,
    kFeatureNoSignature = 0x1000000,
};

extern OptionsRecord defOptions;
extern OptionsRecord compOptions;
extern OptionsRecord ImmutableDefOptions;
extern std::int32_t defOptionsInited;

// Globals outside the record that options set.
extern std::uint8_t quietFlag;
extern std::uint8_t timeFlag;
extern std::uint32_t errorOff;
extern std::uint32_t makeAllTime;
extern std::uint8_t specialUnits;
extern std::uint8_t stdUnitFlag;
extern std::uint32_t defaultScannerCodePage;
extern std::uint32_t defaultAnsiStrCodePage;

// The record as statically initialised (before InitDefOptions).
void FillStaticDefaults(OptionsRecord* r);
void InitDefOptions();
void ResetDefOptions();

void HandleOption(const char* text);
void ProcessOptions(const char* text);
void ProcessOptionsLine(const char* token, void* context);
// Passes a token to the option callback when it begins with '-' or '/', else to the argument
// callback; context is the record ProcessCommandFileContentsEx builds.
void ProcessOptionsLineEx(const char* token, void* context);
void ProcessCommandFileContents(const char* text, void (*callback)(const char* token, void* context), void* context);
void ProcessCommandFileContentsEx(const char* text, void (*argumentCallback)(const char* token, void* context),
                                  void (*optionCallback)(const char* token, void* context), void* context);

// ---- long options -------------------------------------------------------------------------

struct OptionEntry;
using OptionHandler = int (*)(void* context, const OptionEntry* entry, const char* rest);

struct OptionEntry {
    void* reserved;
    const char* name;
    OptionHandler handler;
    void* target;        // a field, or for a selector its table
    std::int32_t width;  // bytes of the field, or a string's capacity
    std::uint32_t value;
};

extern const OptionEntry options[];
extern const OptionEntry OptInlineSel[];

int HandleLongOption(void* context, const OptionEntry* table, const char* text);
int OptSetVal(void* context, const OptionEntry* entry, const char* rest);
int OptSetFlag(void* context, const OptionEntry* entry, const char* rest);
int OptFlag(void* context, const OptionEntry* entry, const char* rest);
int OptSetStr(void* context, const OptionEntry* entry, const char* rest);
int OptSelector(void* context, const OptionEntry* entry, const char* rest);
int OptSetPEFlags(void* context, const OptionEntry* entry, const char* rest);
int OptSetPEVersion(void* context, const OptionEntry* entry, const char* rest);
int OptSetCodePage(void* context, const OptionEntry* entry, const char* rest);
int OptNoConfig(void* context, const OptionEntry* entry, const char* rest);
int OptCfgBase(void* context, const OptionEntry* entry, const char* rest);

// ---- value readers ------------------------------------------------------------------------

struct CodePageOption {
    char text[256];
    std::uint32_t source;
    std::uint32_t ansi;
};
int ParseCodePageOption(const char* text, CodePageOption* out);
const char* GetUnsignedValue(const char* text, std::uint32_t* out);
const char* GetValidCodePageValue(const char* text, std::uint32_t* value, int* length);
const char* GetMajorMinor(const char* text, std::uint32_t* major, std::uint32_t* minor);
std::uint32_t GetVarData(const void* target, int width);
void SetVarData(void* target, int width, std::uint32_t value);

// ---- neighbours the options call ----------------------------------------------------------

// The unit manager's alias list and the package list; until a unit manager installs its own,
// the options keep the texts themselves. Each returns 0 when the text is malformed.
struct OptionServices {
    int (*enterUnitAliases)(const char* text);
    void (*fillDefOptionsAliasList)();
    int (*enterPackageList)(const char* text);
};
extern OptionServices optionServices;

// Back to a freshly loaded library: statics, snapshot and globals, bound to the reporter.
void ResetOptions();
