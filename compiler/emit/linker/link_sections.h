// The link sections of an image: their names and map classes, the section code every symbol gets,
// and how the codes map to the image's eleven sections.
#pragma once

#include <cstdint>

#include "unit.h"

struct Symbol;

// The image's sections.
enum : int {
    kLinkSecText = 0,
    kLinkSecIText = 1,
    kLinkSecData = 2,
    kLinkSecBss = 3,
    kLinkSecTls = 4,
    kLinkSecRoData = 5,
    kLinkSecIData = 6,
    kLinkSecVText = 7,
    kLinkSecRsrc = 8,
    kLinkSecXData = 9,
    kLinkSecPData = 10,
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
