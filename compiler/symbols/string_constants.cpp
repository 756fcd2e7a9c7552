// String values in the run-time's payload layout, the conversions between UTF-8, UTF-16 and the
// ANSI code page that fill them, the narrowing and widening tests, and string-constant nodes.

#include <cstring>

#include "code_pages.h"
#include "constant_values.h"
#include "expression_services.h"
#include "options.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

// Builds string values with their headers and terminators, converts text between UTF-16 and code
// pages, and wraps the values in constant nodes. A code page of 0 stands for _ansistr_codepage
// throughout. Conversions call the code-page routine twice, first without a buffer to learn the
// size and then to fill. The New and To functions allocate in the expression arena, while the
// HeapNew functions, which the node makers use, take their memory from HeapZAlloc. The fillers
// copy the text, so scratch buffers can be freed once a value is made.
std::uint32_t PageInForce(std::uint32_t codePage) { return CpResolve(codePage ? codePage : _ansistr_codepage); }

// Rounds up to a multiple of four: 13 becomes 16, and 16 stays.
std::int32_t Pad4(std::int32_t n) { return (n + 3) & ~3; }

void* ArenaAlloc(std::int32_t size) { return ExprAllocZ(Pad4(size)); }

// With null text only the header and terminator are written, and the caller fills in the
// characters. The length leaves out the terminator.
AnsiStringVal* FillAnsi(void* p, const char* text, std::int32_t length, std::uint32_t codePage) {
    auto* v = static_cast<AnsiStringVal*>(p);
    v->codePage = static_cast<std::uint16_t>(PageInForce(codePage));
    v->elementSize = 1;
    // In the run-time's layout a count of -1 marks a constant string, which is neither counted nor
    // freed.
    v->refCount = -1;
    v->length = static_cast<std::uint32_t>(length);
    if (text) std::memcpy(v->text, text, static_cast<std::size_t>(length));
    v->text[length] = 0;
    return v;
}

// This header gets a length only, with no code page or reference count. The length counts UTF-16
// units, not bytes.
WideStringVal* FillWide(void* p, const char16_t* text, std::int32_t length) {
    auto* v = static_cast<WideStringVal*>(p);
    v->length = static_cast<std::uint32_t>(length);
    char16_t* chars = v->text;
    if (text) std::memcpy(chars, text, 2 * static_cast<std::size_t>(length));
    chars[length] = 0;
    return v;
}

UnicodeStringVal* FillUnicode(void* p, const char16_t* text, std::int32_t length) {
    auto* v = static_cast<UnicodeStringVal*>(p);
    // Fixed rather than passed in, as the payload is UTF-16 whatever the ANSI code page is.
    v->codePage = 1200;
    v->elementSize = 2;
    v->refCount = -1;
    v->length = static_cast<std::uint32_t>(length);
    char16_t* chars = v->text;
    if (text) std::memcpy(chars, text, 2 * static_cast<std::size_t>(length));
    chars[length] = 0;
    return v;
}

// The sizes include the terminator: "abc" needs four bytes after the header here, and eight in the
// two wide layouts.
std::int32_t AnsiSize(std::int32_t length) { return kAnsiStringHeader + length + 1; }
std::int32_t WideSize(std::int32_t length) { return kWideStringHeader + 2 * (length + 1); }
std::int32_t UnicodeSize(std::int32_t length) { return kUnicodeStringHeader + 2 * (length + 1); }

}  // namespace

// ---- string values ------------------------------------------------------------------------

AnsiStringVal* NewAnsiStringVal(const char* text, std::int32_t length, std::uint32_t codePage) {
    return FillAnsi(ArenaAlloc(AnsiSize(length)), text, length, codePage);
}
AnsiStringVal* HeapNewAnsiStringVal(const char* text, std::int32_t length, std::uint32_t codePage) {
    return FillAnsi(HeapZAlloc(AnsiSize(length)), text, length, codePage);
}
WideStringVal* NewWideStringVal(const char16_t* text, std::int32_t length) {
    return FillWide(ArenaAlloc(WideSize(length)), text, length);
}
WideStringVal* HeapNewWideStringVal(const char16_t* text, std::int32_t length) {
    return FillWide(HeapZAlloc(WideSize(length)), text, length);
}
UnicodeStringVal* NewUnicodeStringVal(const char16_t* text, std::int32_t length) {
    return FillUnicode(ArenaAlloc(UnicodeSize(length)), text, length);
}
UnicodeStringVal* HeapNewUnicodeStringVal(const char16_t* text, std::int32_t length) {
    return FillUnicode(HeapZAlloc(UnicodeSize(length)), text, length);
}
// A short string has its length in the first byte and no terminator, hence the one extra byte.
std::uint8_t* HeapNewShortStringVal(std::int32_t length, const char* text) {
    auto* v = static_cast<std::uint8_t*>(HeapZAlloc(length + 1));
    v[0] = static_cast<std::uint8_t>(length);
    if (text && length > 0) std::memcpy(v + 1, text, static_cast<std::size_t>(length));
    return v;
}

// ---- conversions --------------------------------------------------------------------------

AnsiStringVal* ToAnsiString(const char16_t* text, std::int32_t count, std::uint32_t codePage) {
    // Resolved once, so that measuring, filling and the header all use the same page.
    std::uint32_t cp = PageInForce(codePage);
    int size = count > 0 ? CpFromWide(cp, text, count, nullptr, 0) : 0;
    // A failed measurement gives an empty string, not an error.
    if (size < 0) size = 0;
    AnsiStringVal* v = NewAnsiStringVal(nullptr, size, cp);
    int done = size > 0 ? CpFromWide(cp, text, count, v->text, size) : 0;
    // The length comes from the filling call and replaces the measured one set at allocation, and
    // the terminator moves with it.
    v->length = static_cast<std::uint32_t>(done);
    v->text[done] = 0;
    return v;
}

namespace {

// Measures the UTF-16 units needed. Failure counts as 0, so both widening conversions then yield
// an empty string.
std::int32_t WideCount(const char* bytes, std::int32_t count, std::uint32_t cp) {
    int size = count > 0 ? CpToWide(cp, bytes, count, nullptr, 0) : 0;
    return size < 0 ? 0 : size;
}

}  // namespace

WideStringVal* ToWideString(const char* bytes, std::int32_t count, std::uint32_t codePage) {
    std::uint32_t cp = PageInForce(codePage);
    std::int32_t size = WideCount(bytes, count, cp);
    WideStringVal* v = NewWideStringVal(nullptr, size);
    char16_t* chars = v->text;
    int done = size > 0 ? CpToWide(cp, bytes, count, chars, size) : 0;
    v->length = static_cast<std::uint32_t>(done);
    chars[done] = 0;
    return v;
}

// Works as ToWideString does, but the result carries the header with code page and reference
// count.
UnicodeStringVal* AToUnicodeString(const char* bytes, std::int32_t count, std::uint32_t codePage) {
    std::uint32_t cp = PageInForce(codePage);
    std::int32_t size = WideCount(bytes, count, cp);
    UnicodeStringVal* v = NewUnicodeStringVal(nullptr, size);
    char16_t* chars = v->text;
    int done = size > 0 ? CpToWide(cp, bytes, count, chars, size) : 0;
    v->length = static_cast<std::uint32_t>(done);
    chars[done] = 0;
    return v;
}

// The single byte is read in the default ANSI code page, so what a byte above 127 becomes depends
// on that setting.
UnicodeStringVal* ACToUnicodeString(char c) { return AToUnicodeString(&c, 1, 0); }
WideStringVal* ACToWideString(char c) { return ToWideString(&c, 1, 0); }
UnicodeStringVal* WToUnicodeString(const char16_t* text, std::int32_t count) {
    return NewUnicodeStringVal(text, count);
}
UnicodeStringVal* WCToUnicodeString(char16_t c) { return NewUnicodeStringVal(&c, 1); }
WideStringVal* WCToWideString(char16_t c) { return NewWideStringVal(&c, 1); }
int IsNarrowableChar(char16_t) { return 1; }
int IsWidenableChar(char) { return 1; }

// Tells whether the text survives the code page, by narrowing it, widening the result and
// comparing. On page 1252 "é" becomes one byte and returns unchanged, so the answer is 1; a
// Cyrillic letter does not come back as itself and gives 0. Empty and pure ASCII text is accepted
// without converting.
int IsNarrowableString(const char16_t* text, std::int32_t count, std::uint32_t codePage) {
    if (count <= 0) return 1;
    bool ascii = true;
    for (std::int32_t i = 0; i < count && ascii; ++i) ascii = text[i] < 128;
    if (ascii) return 1;
    std::uint32_t cp = PageInForce(codePage);
    int size = CpFromWide(cp, text, count, nullptr, 0);
    if (size <= 0) return 0;
    // The mark is taken before the first scratch allocation, so the single HZShrink at the end
    // gives back both buffers.
    std::int32_t mark = HZSize(heapZone);
    int result = 0;
    char* narrow = static_cast<char*>(HZAlloc(heapZone, size));
    int done = CpFromWide(cp, text, count, narrow, size);
    if (done > 0) {
        auto* back = static_cast<char16_t*>(HZAllocAligned(heapZone, 2 * done));
        int wide = CpToWide(cp, narrow, done, back, done);
        // The counts are compared first, so that memcmp never reads beyond the units written to
        // back.
        result = wide == count && std::memcmp(back, text, 2 * static_cast<std::size_t>(count)) == 0;
    }
    HZShrink(heapZone, mark);
    return result;
}

// The mirror of IsNarrowableString: bytes are widened, narrowed again and compared. A byte
// sequence that is invalid in the page, or has another spelling there, does not return byte for
// byte and gives 0.
int IsWidenableString(const char* bytes, std::int32_t count, std::uint32_t codePage) {
    if (count <= 0) return 1;
    bool ascii = true;
    // Where char is signed, byte 0xE9 is negative and would pass as below 0x80 without the cast.
    for (std::int32_t i = 0; i < count && ascii; ++i) ascii = static_cast<std::uint8_t>(bytes[i]) < 0x80;
    if (ascii) return 1;
    std::uint32_t cp = PageInForce(codePage);
    int size = CpToWide(cp, bytes, count, nullptr, 0);
    if (size <= 0) return 0;
    std::int32_t mark = HZSize(heapZone);
    int result = 0;
    auto* wide = static_cast<char16_t*>(HZAllocAligned(heapZone, 2 * size));
    int done = CpToWide(cp, bytes, count, wide, size);
    if (done > 0) {
        // Measured rather than assumed, because one UTF-16 unit may need several bytes.
        int room = CpFromWide(cp, wide, done, nullptr, 0);
        if (room > 0) {
            char* back = static_cast<char*>(HZAlloc(heapZone, room));
            int narrow = CpFromWide(cp, wide, done, back, room);
            result = narrow == count && std::memcmp(back, bytes, static_cast<std::size_t>(count)) == 0;
        }
    }
    HZShrink(heapZone, mark);
    return result;
}

// ---- string-constant nodes ----------------------------------------------------------------

namespace {

Node* StringConst(TypeRecord* type, void* value) {
    Node* n = MakeConstNode(type, value);
    // kValConstant is the flag that constant folding looks for, as in the statement makers'
    // IsConstNode.
    n->valueFlags = kValConstant | kValYields;
    return n;
}

// Asks the installed service for the type and makes a new one only if there is none, as the next
// two functions do for theirs.
TypeRecord* AnsiType() {
    return expressionServices.ansiStringType ? expressionServices.ansiStringType() : NewAnsiStringType();
}
TypeRecord* WideType() {
    return expressionServices.wideStringType ? expressionServices.wideStringType() : NewWideStringType();
}
TypeRecord* UnicodeType() {
    return expressionServices.unicodeStringType ? expressionServices.unicodeStringType() : NewUnicodeStringType();
}

// UTF-8 to UTF-16 in tracked-heap scratch memory the caller frees.
char16_t* Utf8ToWideScratch(const char* utf8, std::int32_t length, std::int32_t* count) {
    int size = length > 0 ? CpToWide(kCpUtf8, utf8, length, nullptr, 0) : 0;
    if (size < 0) size = 0;
    // The extra unit keeps the request above zero for empty text. No terminator is written, so
    // callers must use the count.
    auto* wide = static_cast<char16_t*>(MemAlloc(2 * static_cast<std::size_t>(size) + 2));
    *count = size > 0 ? CpToWide(kCpUtf8, utf8, length, wide, size) : 0;
    return wide;
}

// UTF-8 to the code page in force in tracked-heap scratch memory the caller frees.
char* Utf8ToAnsiScratch(const char* utf8, std::int32_t length, std::int32_t* count) {
    // The conversion goes through UTF-16, because the code-page routines translate only between a
    // page and wide text.
    std::int32_t wideCount = 0;
    char16_t* wide = Utf8ToWideScratch(utf8, length, &wideCount);
    // The same default page that FillAnsi puts in the header when the node makers pass 0, so bytes
    // and header agree.
    std::uint32_t cp = PageInForce(0);
    int size = wideCount > 0 ? CpFromWide(cp, wide, wideCount, nullptr, 0) : 0;
    if (size < 0) size = 0;
    char* narrow = static_cast<char*>(MemAlloc(static_cast<std::size_t>(size) + 1));
    *count = size > 0 ? CpFromWide(cp, wide, wideCount, narrow, size) : 0;
    MemFree(wide);
    return narrow;
}

}  // namespace

Node* MakeAnsiStringConst(const char* utf8, std::int32_t length) {
    std::int32_t count = 0;
    char* narrow = Utf8ToAnsiScratch(utf8, length, &count);
    Node* n = StringConst(AnsiType(), HeapNewAnsiStringVal(narrow, count, 0));
    MemFree(narrow);
    return n;
}

// The bytes are stored as they are, so they must already be in the default code page; UTF-8 text
// belongs in MakeAnsiStringConst.
Node* MakeAnsiStringConstFromToken(const char* bytes, std::int32_t length) {
    return StringConst(AnsiType(), HeapNewAnsiStringVal(bytes, length, 0));
}

Node* MakeWideStringConst(const char16_t* text, std::int32_t count) {
    return StringConst(WideType(), HeapNewWideStringVal(text, count));
}

// The scratch buffer can be freed after the call, as the node's value holds its own copy.
Node* MakeWideStringConstFromUTF8(const char* utf8, std::int32_t length) {
    std::int32_t count = 0;
    char16_t* wide = Utf8ToWideScratch(utf8, length, &count);
    Node* n = MakeWideStringConst(wide, count);
    MemFree(wide);
    return n;
}

Node* MakeUnicodeStringConst(const char16_t* text, std::int32_t count) {
    return StringConst(UnicodeType(), HeapNewUnicodeStringVal(text, count));
}

Node* MakeUnicodeStringConstFromUTF8(const char* utf8, std::int32_t length) {
    std::int32_t count = 0;
    char16_t* wide = Utf8ToWideScratch(utf8, length, &count);
    Node* n = MakeUnicodeStringConst(wide, count);
    MemFree(wide);
    return n;
}

// On a single-byte page the literal "é" is two UTF-8 bytes, so the type is made for 3 while the
// stored length is 1.
Node* MakeShortStringConst(const char* utf8, std::int32_t length) {
    std::int32_t count = 0;
    char* narrow = Utf8ToAnsiScratch(utf8, length, &count);
    // The type is sized by the literal's UTF-8 length, whatever the conversion made of it.
    Node* n = StringConst(NewExprStringType(length + 1), HeapNewShortStringVal(count, narrow));
    MemFree(narrow);
    return n;
}

// No conversion takes place, so type and value are sized from the same length.
Node* MakeShortStringConstFromToken(const char* bytes, std::int32_t length) {
    return StringConst(NewExprStringType(length + 1), HeapNewShortStringVal(length, bytes));
}

// The mode decides the node's type as well as its payload: AnsiString in ANSI mode, UnicodeString
// otherwise.
Node* MakeStringConst(const char* utf8, std::int32_t length) {
    if (compOptions.featureFlags & kFeatureAnsiMode) return MakeAnsiStringConst(utf8, length);
    return MakeUnicodeStringConstFromUTF8(utf8, length);
}

Node* MakeStringConstFromFilename(const char* name) {
    return MakeStringConst(name, static_cast<std::int32_t>(std::strlen(name)));
}

// Gives the text of a character or string constant as UTF-16. On false, which includes constants
// of other forms, text is left untouched. Strings are copied by their stored length, so zeros
// inside them survive.
bool ConstantText(const Node* value, std::u16string* text) {
    if (!value || !value->type || value->kind != kNodeConst) return false;
    switch (value->type->form) {
        case kFormAnsiChar: {
            char c = static_cast<char>(value->ivalue);
            // A character constant has no code page of its own, so the default one applies.
            UnicodeStringVal* u = AToUnicodeString(&c, 1, 0);
            text->assign(u->text, u->length);
            return true;
        }
        case kFormWideChar: text->assign(1, static_cast<char16_t>(value->ivalue)); return true;
        case kFormAnsiString: {
            auto* a = static_cast<const AnsiStringVal*>(value->value);
            // Decoded with the page in the value's own header, which may differ from the default
            // now in force. The intermediate string stays in the arena.
            UnicodeStringVal* u = AToUnicodeString(a->text, static_cast<std::int32_t>(a->length), a->codePage);
            text->assign(u->text, u->length);
            return true;
        }
        case kFormUnicodeString: {
            auto* u = static_cast<const UnicodeStringVal*>(value->value);
            text->assign(u->text, u->length);
            return true;
        }
        case kFormWideString: {
            auto* w = static_cast<const WideStringVal*>(value->value);
            text->assign(w->text, w->length);
            return true;
        }
        default: return false;
    }
}
