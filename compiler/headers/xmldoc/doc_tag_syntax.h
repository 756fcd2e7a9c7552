#pragma once
// The lexical side of documentation comments: the character classes of tag and attribute names,
// the kinds of what follows a "<", and the attributes the checker knows.

#include <cstdint>

enum : std::uint8_t {
    kXmlNameStart = 0x01,  // A to Z, a to z, bytes 0xC0 to 0xFE
    kXmlNameChar = 0x02,   // name starts, digits, ".", "_", ":", "-", "#"
    kXmlLetter = 0x04,
    kXmlHexDigit = 0x08,
    kXmlSpace = 0x10,  // space, TAB, LF, CR
};
extern std::uint8_t cTagCharSet[256];
extern bool charSetInited;
// Fills the classes the first time it is called.
void InitTagCharSet();

inline bool XmlCharIs(char c, std::uint8_t cls) { return (cTagCharSet[static_cast<unsigned char>(c)] & cls) != 0; }

// What a "<" begins.
enum XmlTagKind : int {
    kXmlTagLongName = 0,  // a name of more than 12 characters
    kXmlTagUnknown = 1,
    kXmlTagNone = 2,  // not a tag
    kXmlTagClosing = 3,
    // The known tags, in this order.
    kXmlTagC = 4,
    kXmlTagCode,
    kXmlTagExample,
    kXmlTagException,
    kXmlTagInclude,
    kXmlTagList,
    kXmlTagPara,
    kXmlTagParam,
    kXmlTagParamref,
    kXmlTagPermission,
    kXmlTagRemarks,
    kXmlTagReturns,
    kXmlTagSee,
    kXmlTagSeealso,
    kXmlTagSummary,
    kXmlTagTypeparam,
    kXmlTagTypeparamref,
    kXmlTagValue,
    kXmlTagKindCount,
};

// The kind of the tag whose "<" stands at p.
XmlTagKind GetXmlTagKind(const char* p);

enum XmlAttributeKind : int {
    kXmlAttrOther = 0,
    kXmlAttrCref = 1,
    kXmlAttrType = 2,
    kXmlAttrFile = 3,
    kXmlAttrPath = 4,
    kXmlAttrName = 5,
};
// The kind of the length bytes of name at p, compared exactly.
XmlAttributeKind GetXmlAttributeKind(const char* p, std::int32_t length);
