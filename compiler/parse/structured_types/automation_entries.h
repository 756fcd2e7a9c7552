#pragma once
// OLE automation of classes and dispinterfaces: the variant type code of each type, the
// automation buffer of names and type bytes and the entry list collected while one class is
// declared, dispatch ids with their conflict check against the class and its ancestors, the
// checks on accessors of automated properties, and what the method-table emitter reads.

#include <cstdint>

struct Symbol;
struct TypeRecord;

// Entry flags.
enum : std::uint32_t {
    kAutoEntryMethod = 0x1,
    kAutoEntryGetter = 0x2,
    kAutoEntrySetter = 0x4,
    kAutoEntryVirtual = 0x8,
};

// Added to a parameter's type code for a var parameter that is not const.
constexpr std::uint8_t kAutoVarParam = 0x80;

// One automated method or property accessor, in the unit temporary zone.
struct AutomationEntry {
    AutomationEntry* next;
    std::int32_t dispId;
    std::int32_t namePos;  // the member's length-prefixed name in the buffer
    std::uint32_t flags;
    std::int32_t typePos;  // result code, parameter byte count, one code per parameter
    Symbol* member;
};

// What a class with automated members keeps, filled as they are declared: the highest dispatch id
// of the class and its ancestors, then the ids of its own entries. In the unit zone.
struct AutomationTable {
    std::int32_t highestDispId;
    std::int32_t count;
    std::int32_t dispIds[1];  // count of them
};

// What the method-table emitter takes over.
struct AutomationInfo {
    std::uint8_t* buffer;  // a copy in the unit temporary zone, or null when empty
    std::int32_t length;
    std::int32_t entryCount;
    AutomationEntry* entries;  // newest first
    std::int32_t maxDispId;
};

// The collection of the class being declared.
extern std::uint8_t* automationBuf;
extern std::int32_t automationBufLevel;
extern std::int32_t automationBufMax;
extern std::int32_t automationEntryCnt;
extern AutomationEntry* automationList;
// The highest dispatch id used so far by the class (or dispinterface) and its ancestors; an
// automated member without an explicit id takes the next one.
extern std::int32_t maxDispId;

// The variant type code of type, or -1 when automation cannot pass it.
int AutoType(TypeRecord* type);
// Reports a type without a code.
void CheckAutoType(TypeRecord* type);

void AutoByte(std::uint8_t byte);
// Appends name with its length byte; returns where it starts.
std::int32_t AutoName(const char* name);
// A new entry for a method or accessor at the head of the list, with its type bytes appended.
AutomationEntry* AutoEntry(Symbol* member);
// The method's name and its entry; the caller sets the flags and the dispatch id.
AutomationEntry* AutoMethod(Symbol* method);
// The property's name and an entry for each of its getter and setter, both with dispId; the first
// of them is checked against the ids in use. A property declared without DISPID passes
// maxDispId + 1, which the check makes the new highest.
void AutoProperty(TypeRecord* declaringType, Symbol* property, std::int32_t dispId);
// Reports the entry's dispatch id when an earlier entry, the declaring type or an ancestor already
// uses it; an id above every one used becomes the highest.
void CheckForDispIdConflicts(TypeRecord* declaringType, AutomationEntry* entry);
// Validates the accessor of an automated property in *place, emptying the place when refused.
void CheckAutoPropertySlot(Symbol** place);

void GetAutomationInfo(AutomationInfo* info);
// Frees the buffer and empties the collection.
void FinalizeAutomationList();

// The automation table of a class (kept in its class tail's spare pointer), or null.
AutomationTable* AutomationTableOf(const TypeRecord* type);

// Installs the automation of methods in automated sections and the class hooks that start each
// class's collection and take over the ancestors' dispatch ids.
void InstallAutomation();
