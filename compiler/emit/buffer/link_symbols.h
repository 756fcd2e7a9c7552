#pragma once
// Link symbols: which block of the code table belongs to which symbol, in which section and
// with which alignment, so that the linker can drop unused blocks and place the rest section by
// section. A writer of data outside routine bodies frames its block with GenSegmentStart and
// GenSegmentEnd around GenFixStart and GenFixEnd, or records storage of a known size with
// GenLinkSym.

#include <cstdint>

struct LinkSymbolRecord;
struct Symbol;

// Link-symbol flag: the symbol forms a run with the next link symbol.
constexpr std::uint32_t kLinkSymContinued = 0x1;

LinkSymbolRecord* GenLinkSym(Symbol* symbol, std::int32_t section, std::uint8_t alignCode, std::int32_t size,
                             std::uint32_t flags);
LinkSymbolRecord* GenSegmentStart(Symbol* symbol, std::int32_t section, std::uint8_t alignCode, std::uint32_t flags);
// The last link symbol's size becomes the bytes emitted since it was made; that size.
std::int32_t GenSegmentEnd();
