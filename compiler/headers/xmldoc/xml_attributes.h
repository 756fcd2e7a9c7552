#pragma once
// Attributes waiting for the next element. Each is one record with its whole text (name, equals
// sign, quoted value) in a buffer right after it, in the expression arena; released records are
// kept and reused, the first one large enough first.

#include <cstdint>

struct XmlAttr {
    std::int32_t capacity;  // of the text buffer, a multiple of 4
    char* text;
    XmlAttr* next;
};

// The pending attributes in the order they are written, and the released records.
extern XmlAttr* pendingAttrs;
extern XmlAttr* lastAttr;
extern XmlAttr* FreeAttrs;

// A record whose buffer holds at least n bytes, its text empty.
XmlAttr* XmlAttrAlloc(std::int32_t n);

// These two put their attribute in front: an element's attributes come out in the reverse of
// the order in which they were added.
void XmlAttrAdd(const char* name, const char* value);
void XmlAttrAddInt(const char* name, std::int32_t value);
// At the end, the value as it is (a word of the writer's own, never user text).
void XmlAttrAddLast(const char* name, const char* value);

// Every pending record released for reuse.
void XmlAttrClearAll();
// The released records forgotten (the arena owns them).
void XmlAttrFreeAll();
