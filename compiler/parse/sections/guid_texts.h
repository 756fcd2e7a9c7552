#pragma once
// GUID texts: the braced registry form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} turned into the 16
// bytes of a GUID (a 32-bit, two 16-bit and eight 8-bit fields, little-endian), for interface
// identifications, typed constants and record initialisers of GUID type.

#include <cstdint>

// Texts of this many characters or more are never GUIDs.
constexpr int kGuidTextLimit = 256;

// 0 with the GUID in guid; otherwise "E2204 Improper GUID syntax" is reported, guid is left
// alone and the result is not 0.
int StrToGuid(const char* text, std::uint8_t guid[16]);

// A constant string expression read as a GUID: an empty text is the all-zero GUID, any other goes
// through StrToGuid.
void ConstGuidExpr(std::uint8_t guid[16]);
