// The link sections of an image: their names and map classes, the section code every symbol gets,
// and how the codes map to the image's eleven sections.
#pragma once

#include <cstdint>

#include "unit.h"

struct Symbol;

// The image's sections.
enum : int {
    kLinkText = 0,
    kLinkIText = 1,
    kLinkData = 2,
    kLinkBss = 3,
    kLinkTls = 4,
    kLinkRoData = 5,
    kLinkIData = 6,
    kLinkVText = 7,
    kLinkRsrc = 8,
    kLinkXData = 9,
    kLinkPData = 10,
    // The codes above the sections: unwind data, method tables and type information, read-only
    // typed constants.
    kLinkCodeUnwind = 9,
    kLinkCodeTables = 11,
    kLinkCodeReadOnly = 12,
    kLinkCodes = 13,
};

extern const char* const linkSectionSegmentNames[kUnitSections];
// The map's class of each section (null: the section shares the segment number before it).
extern const char* const linkSectionSegClassNames[kUnitSections];
extern const char* const linkSectionSegGroupNames[kUnitSections];
extern const std::uint8_t linkSectionImageMap[kLinkCodes];

// The section code of a symbol that goes into the image.
int GetLinkSectionStrict(const Symbol* sym);
// The image section of a symbol: its code mapped.
inline int LinkImageSection(const Symbol* sym) { return linkSectionImageMap[GetLinkSectionStrict(sym)]; }
