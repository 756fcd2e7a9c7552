#pragma once
// The one line of declaration text the IDE's browser and hints show for a symbol.

#include <cstdint>

#include "host_callbacks.h"

struct OutBuf;
struct Symbol;

// Bits of the text request.
constexpr std::uint32_t kBrTextFull = 0x01;        // kind word, type, parameters, values
constexpr std::uint32_t kBrTextOwner = 0x04;       // the owner's name and "." first
constexpr std::uint32_t kBrTextType = 0x08;        // the type text instead of the name
constexpr std::uint32_t kBrTextNameOnly = 0x10;    // the name without details
constexpr std::uint32_t kBrTextNoKindWord = 0x20;  // no kind word even for a full declaration
constexpr std::uint32_t kBrTextPropertyType = 0x40;
constexpr std::uint32_t kBrTextUnit = 0x80;     // the name of the unit holding the symbol instead of its name
constexpr std::uint32_t kBrTextNested = 0x100;  // procedure types written as inside a parameter list
constexpr std::uint32_t kBrTextScoped = 0x200;  // the name with its scope

// The kind word, six characters wide ("namespace " excepted); "???   " for kinds without one.
const char* SymKindText(const Symbol* s);
// Writes the symbol's text as the request asks; "(none)" for no symbol.
void OutSymbolText(OutBuf* out, Symbol* s, std::uint32_t textFlags);

// The text in buffer from byte 1, NUL-terminated, at most 255 bytes after byte 0, which receives
// the length. Answers the buffer.
extern "C" char* QX_HOSTCALL BrowserGetSymbolText(Symbol* sym, char* buffer, std::uint32_t textFlags);
// The text NUL-terminated in a buffer of size bytes; answers its length. A fatal or internal error
// leaves the text written so far.
extern "C" std::int32_t QX_HOSTCALL BrowserGetSymbolTextBuff(Symbol* sym, char* buffer, std::int32_t size,
                                                             std::uint32_t textFlags);
