// Attribute records and the list of pending attributes.

#include "xml_attributes.h"

#include <cstdio>
#include <cstring>

#include "memory.h"
#include "xml_text.h"

// Builds attribute texts and keeps them in two linked lists that share one record type. XaBuild
// fills a record from XmlAttrAlloc, and the add functions link it at either end of the pending
// list. XmlAttrClearAll moves the pending records to FreeAttrs, where XmlAttrAlloc looks before it
// takes arena memory. lastAttr must be the tail of pendingAttrs, or null when that list is empty.
XmlAttr* pendingAttrs = nullptr;
XmlAttr* lastAttr = nullptr;
XmlAttr* FreeAttrs = nullptr;

namespace {

std::int32_t XaRoundUp4(std::int32_t n) { return (n + 3) & ~3; }

// With the name "id" and a value of 6 characters once escaped, valueLen is 7 and the buffer needs
// 2 + 3 + 7 = 12 bytes: 11 characters and the NUL.
XmlAttr* XaBuild(const char* name, const char* value, bool escaped) {
    std::int32_t valueLen = 0;
    if (escaped)
        xmlEnc(value, nullptr, &valueLen);
    else
        valueLen = static_cast<std::int32_t>(std::strlen(value)) + 1;
    auto nameLen = static_cast<std::int32_t>(std::strlen(name));
    // name="value" and the terminator (counted in valueLen).
    XmlAttr* a = XmlAttrAlloc(nameLen + 3 + valueLen);
    char* t = a->text;
    std::memcpy(t, name, static_cast<std::size_t>(nameLen));
    t += nameLen;
    *t++ = '=';
    *t++ = '"';
    if (escaped)
        xmlEnc(value, t, &valueLen);
    else
        std::memcpy(t, value, static_cast<std::size_t>(valueLen));
    // Stops on the copied NUL, so that the closing quote overwrites it.
    t += valueLen - 1;
    *t++ = '"';
    *t = '\0';
    return a;
}

void XaAddFirst(XmlAttr* a) {
    a->next = pendingAttrs;
    if (!pendingAttrs) lastAttr = a;
    pendingAttrs = a;
}

}  // namespace

XmlAttr* XmlAttrAlloc(std::int32_t n) {
    // link is the address of the pointer leading to the record, so the head and a middle record
    // are unlinked alike.
    for (XmlAttr** link = &FreeAttrs; *link; link = &(*link)->next) {
        XmlAttr* a = *link;
        if (a->capacity < n) continue;
        *link = a->next;
        a->next = nullptr;
        a->text[0] = '\0';
        return a;
    }
    std::int32_t capacity = XaRoundUp4(n);
    auto* a =
        static_cast<XmlAttr*>(ExprAllocAlignedZ(XaRoundUp4(static_cast<std::int32_t>(sizeof(XmlAttr))) + capacity));
    a->capacity = capacity;
    a->text = reinterpret_cast<char*>(a) + XaRoundUp4(static_cast<std::int32_t>(sizeof(XmlAttr)));
    a->text[0] = '\0';
    a->next = nullptr;
    return a;
}

void XmlAttrAdd(const char* name, const char* value) { XaAddFirst(XaBuild(name, value, true)); }

void XmlAttrAddInt(const char* name, std::int32_t value) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", static_cast<int>(value));
    XaAddFirst(XaBuild(name, digits, false));
}

void XmlAttrAddLast(const char* name, const char* value) {
    XmlAttr* a = XaBuild(name, value, false);
    // The new record's next is already null from XmlAttrAlloc, so it can end the list as it is.
    if (lastAttr)
        lastAttr->next = a;
    else
        pendingAttrs = a;
    lastAttr = a;
}

void XmlAttrClearAll() {
    while (XmlAttr* a = pendingAttrs) {
        pendingAttrs = a->next;
        a->text[0] = '\0';
        a->next = FreeAttrs;
        FreeAttrs = a;
    }
    // Otherwise the next XmlAttrAddLast would link its attribute behind a released record, and no
    // element would show it.
    lastAttr = nullptr;
}

void XmlAttrFreeAll() {
    FreeAttrs = nullptr;
    lastAttr = nullptr;
}
