// Character classes, tag kinds and attribute kinds of documentation comments.

#include "doc_tag_syntax.h"

#include <cstring>

// Sorts bytes into classes through a 256-entry table of bits and uses them to tell what a "<"
// begins. InitTagCharSet has to fill the table before GetXmlTagKind runs: while it is all zero no
// byte has a class, and every opening tag would come out as kXmlTagNone. GetXmlAttributeKind
// compares names only and needs no table.
std::uint8_t cTagCharSet[256];
bool charSetInited = false;

namespace {

// One more than the 12 characters of "typeparamref", the longest known name, so a known name ends
// before the scan reaches the limit.
constexpr std::int32_t kXmlTagNameMax = 13;

// Same order as the enumerators from kXmlTagC on, because the index is added to it: "param" at 7
// gives 4 + 7 = 11, kXmlTagParam. The assertion below catches a missing entry but not a swapped
// one.
const char* const kXmlKnownTags[] = {"c",    "code",    "example",  "exception",  "include",      "list",
                                     "para", "param",   "paramref", "permission", "remarks",      "returns",
                                     "see",  "seealso", "summary",  "typeparam",  "typeparamref", "value"};
static_assert(sizeof kXmlKnownTags / sizeof kXmlKnownTags[0] == kXmlTagKindCount - kXmlTagC);

// In enumerator order too, shifted by one because 0 is kXmlAttrOther: "cref" at 0 gives 1.
const char* const kXmlKnownAttributes[] = {"cref", "type", "file", "path", "name"};

}  // namespace

void InitTagCharSet() {
    if (charSetInited) return;
    for (int c = 0; c < 256; ++c) {
        std::uint8_t cls = 0;
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        bool digit = c >= '0' && c <= '9';
        if (letter) cls |= kXmlLetter;
        if (letter || (c >= 0xC0 && c <= 0xFE)) cls |= kXmlNameStart | kXmlNameChar;
        if (digit || c == '.' || c == '_' || c == ':' || c == '-' || c == '#') cls |= kXmlNameChar;
        if (digit || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) cls |= kXmlHexDigit;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') cls |= kXmlSpace;
        cTagCharSet[c] = cls;
    }
    charSetInited = true;
}

XmlTagKind GetXmlTagKind(const char* p) {
    if (p[1] == '/') return kXmlTagClosing;
    // A terminating null has no class, so a "<" that ends the text stops here.
    if (!XmlCharIs(p[1], kXmlNameStart)) return kXmlTagNone;
    const char* name = p + 1;
    std::int32_t length = 1;
    while (length < kXmlTagNameMax && XmlCharIs(name[length], kXmlNameChar)) ++length;
    char after = name[length];
    if (!XmlCharIs(after, kXmlSpace) && after != '>') return kXmlTagNone;
    if (length == kXmlTagNameMax) return kXmlTagLongName;
    // Lengths are compared first, so "para" is not taken for the start of "param".
    for (int i = 0; i < kXmlTagKindCount - kXmlTagC; ++i)
        if (std::strlen(kXmlKnownTags[i]) == static_cast<std::size_t>(length) &&
            std::memcmp(kXmlKnownTags[i], name, static_cast<std::size_t>(length)) == 0)
            return static_cast<XmlTagKind>(kXmlTagC + i);
    return kXmlTagUnknown;
}

XmlAttributeKind GetXmlAttributeKind(const char* p, std::int32_t length) {
    for (int i = 0; i < 5; ++i)
        if (std::strlen(kXmlKnownAttributes[i]) == static_cast<std::size_t>(length) &&
            std::memcmp(kXmlKnownAttributes[i], p, static_cast<std::size_t>(length)) == 0)
            return static_cast<XmlAttributeKind>(i + 1);
    return kXmlAttrOther;
}
