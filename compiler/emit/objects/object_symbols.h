#pragma once
// How the symbols of an object file become symbols of the unit: references to Pascal symbols or
// to routines still to be defined, definitions of the unit's external routines, and private
// symbols that no scope holds. Both object-file readers resolve their symbols here.

#include <cstdint>
#include <string>

struct Symbol;

// What a loaded section holds; it decides the emission section and the kind of its symbols.
enum ObjSegmentKind : std::uint8_t {
    kObjSegNone = 0,
    kObjSegCode = 1,
    kObjSegReadOnly = 2,
    kObjSegData = 3,
    kObjSegBss = 4,
    kObjSegTls = 5,
    kObjSegPData = 6,
    kObjSegXData = 7,
};

// Messages about object files.
constexpr std::int32_t ObjMsg(std::int32_t row) { return row * 4 + 1; }
constexpr std::int32_t kObjMsgFileNotFound = ObjMsg(26);        // F1026
constexpr std::int32_t kObjMsgBadSymbol = ObjMsg(28);           // x1028
constexpr std::int32_t kObjMsgReadError = ObjMsg(123);          // F2041
constexpr std::int32_t kObjMsgBadFormat = ObjMsg(127);          // E2045
constexpr std::int32_t kObjMsgIllegalReference = ObjMsg(150);   // E2068
constexpr std::int32_t kObjMsgBadRelocation = ObjMsg(186);      // E2104
constexpr std::int32_t kObjMsgCantHandleSection = ObjMsg(298);  // E2216

// The symbol flag of read-only object data.
constexpr std::uint8_t kObjSymReadOnly = 0x04;

// The name unchanged, and the name as a classic C++ link name gives it ('@' Unit '@' Name '$' ...
// becomes Unit.Name); a name of 256 bytes or more is reported and cut to 255.
std::string OrgName(const char* name);
std::string MapName(const char* name);

// A reference from the object to a symbol outside it: never null.
Symbol* ExtOmfSym(const char* name);
// The unit's external routine a global definition of the object defines, become a routine; null
// when the definition is no Pascal symbol.
Symbol* DefOmfSym(const char* name);
// The same, its kind then following the segment kind.
Symbol* DefOmfSymEx(std::uint8_t segmentKind, const char* name);
// A symbol of the object alone, of the segment kind's symbol kind, named ".." + name (".$pdata$" +
// name in a .pdata segment).
Symbol* NewOmfSym(std::uint8_t segmentKind, const char* name);
// The symbol kind a segment kind gives (private symbols of thread-local data are routines).
std::uint8_t ObjSymbolKind(std::uint8_t segmentKind, bool definesPascalSymbol);
