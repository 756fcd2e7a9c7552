// Hint directives after declarations: the four hint words with their symbol flags, the
// deprecation message read ahead of the current token, and ALIGN n after a record type.

#include "hint_directives.h"

#include <cstring>

#include "attributes.h"
#include "code_pages.h"
#include "diagnostics.h"
#include "directive_expressions.h"
#include "directive_messages.h"
#include "directive_words.h"
#include "memory.h"
#include "multibyte_text.h"
#include "scanner.h"
#include "symbol.h"
#include "token_snapshots.h"
#include "type_records.h"
#include "message_ids.h"

namespace {

// Reads the hint words that follow a declaration and records them on its symbol.
// ParseConstAttributesEx holds the loop most entry points share and turns words into flag bits,
// while deprecated goes through ParseDeprecated and TagObsolete because it can carry a message.
// The loops start with the candidate word as the current token and leave the first token they do
// not take current for the caller. Flags gathered in a loop are written to the symbol once, after
// the loop ends.
constexpr std::uint32_t kSymExDeprecationPending = 0x10000;
constexpr std::uint8_t kAlignInfoExplicit = 0x10;
constexpr std::uint8_t kAlignInfoPacked = 0x20;

// library has a token code of its own, so it is let in beside plain identifiers; otherwise its
// hint would never reach HintFlag.
bool IsWordToken() { return (token.code == tIdent && !token.noKeywordScan) || token.code == tLibrary; }

std::uint32_t HintFlag(int code) {
    switch (code) {
        case kDirDeprecated: return kHintDeprecated;
        case kDirExperimental: return kHintExperimental;
        case kDirLibrary: return kHintLibrary;
        case kDirPlatform: return kHintPlatform;
        default: return 0;
    }
}

// ALIGN n of a record type; the value given.
std::int32_t RecordAlign(Symbol* symbol) {
    Scan();
    // The value is read before any check, so its tokens are consumed even when the alignment is
    // then refused. A value that is not an integer becomes 0, which is not a legal alignment.
    DirectiveValue v = directiveConstExpr();
    std::int64_t n = v.kind == kDirValueInteger ? v.value : 0;
    TypeRecord* type = symbol ? symbol->type : nullptr;
    // A packed or already aligned record is left as it is, without a message: after ALIGN 8, a
    // second ALIGN 4 returns 0 here and the caller keeps 8.
    if (!type || (type->st.alignInfo & (kAlignInfoPacked | kAlignInfoExplicit))) return 0;
    if (n != 1 && n != 2 && n != 4 && n != 8 && n != 16) {
        Error(kMsgIllegalAlign);
        return 0;
    }
    // Only the five values tested above may index the table. The encoded value replaces the low
    // four bits of align; the high four are kept.
    type->align = static_cast<std::uint8_t>((type->align & 0xF0) | g_encodedAlignTable[n]);
    type->st.alignInfo |= kAlignInfoExplicit;
    return static_cast<std::int32_t>(n);
}

}  // namespace

void TagObsolete(Symbol* symbol, const char* message, int report) {
    SymbolAttr* attr = FetchSymAttr(symbol);
    if (attr->flagsEx & kSymExDeprecated) {
        if (symbol->kind == kSymForwardProc) return;
        if (report)
            Error(kMsgInvalidDirective, "DEPRECATED");
        else
            Error(kMsgAlreadyDeprecated, symbol->name);
        return;
    }
    // Cleared first, so that marking with a null message leaves no earlier text behind.
    attr->message = nullptr;
    attr->flagsEx = (attr->flagsEx | kSymExDeprecated) & ~kSymExDeprecationPending;
    if (message) SetSymMessage(symbol, message);
}

int ParseDeprecated(Symbol* symbol) {
    // Looks ahead without moving, so deprecated stays current when no string follows. Either way
    // the directive's last token is current on return, and the caller's one Scan steps past it.
    TokenCode next = PrefetchNextToken()->code;
    const char* message = nullptr;
    if (next == tString || next == tWideString) {
        Scan();
        if (token.code == tString) {
            // Static because message still points here after this block ends; the next call
            // overwrites it. A UTF-16 unit needs at most three UTF-8 bytes, hence the size.
            static char converted[kTokenTextSize * 3 + 1];
            char16_t units[kTokenTextSize];
            int w = token.length ? CpToWide(_codepage, token.text, token.length, units, kTokenTextSize) : 0;
            int n = w > 0 ? CpFromWide(kCpUtf8, units, w, converted, static_cast<int>(sizeof converted) - 1) : 0;
            converted[n > 0 ? n : 0] = 0;
            // The raw text stands when it does not convert.
            message = n > 0 || token.length == 0 ? converted : token.text;
        } else {
            // Converts into the token's own text buffer, so no Scan may come before TagObsolete
            // has received the message.
            std::int32_t n = WideToUtf8String(token.text, kTokenTextSize - 1, token.wideText, token.wideLength);
            token.text[n > 0 ? n : 0] = 0;
            message = token.text;
        }
    }
    if (symbol)
        TagObsolete(symbol, message, 1);
    else
        Error(kMsgInvalidDirective, "DEPRECATED");
    return 1;
}

std::uint32_t ParseConstAttributesEx(Symbol* symbol, std::int32_t* alignOut) {
    std::uint32_t flags = 0;
    if (alignOut) *alignOut = 0;
    while (IsWordToken()) {
        int code = GetCurrentDirective();
        if (code == kDirDeprecated) {
            ParseDeprecated(symbol);
            flags |= kHintDeprecated;
            Scan();
            continue;
        }
        if (std::uint32_t flag = HintFlag(code)) {
            flags |= flag;
            Scan();
            continue;
        }
        // Without alignOut, an unknown word ends the loop and stays current for the caller to
        // judge; absolute does so in both cases.
        if (code == kDirAbsolute || !alignOut) break;
        if (code == kDirAlign) {
            std::int32_t n = RecordAlign(symbol);
            if (n) *alignOut = n;
            continue;
        }
        Scan();  // any other word after a record type is passed over
    }
    if (symbol && flags) SetSymFlagsEx(symbol, flags);
    return flags;
}

std::uint32_t ParseConstAttributes(Symbol* symbol) { return ParseConstAttributesEx(symbol, nullptr); }

std::int32_t ParseRecordAttributes(Symbol* recordTypeSymbol) {
    std::int32_t align = 0;
    ParseConstAttributesEx(recordTypeSymbol, &align);
    return align;
}

std::uint32_t ParseDeclaratorAttributes(Symbol* symbol) {
    std::uint32_t flags = ParseConstAttributes(symbol);
    bool leftOver = IsWordToken() || token.code == tInline;
    // absolute passes only when no hint came before it: on its own it is accepted, after platform
    // it is reported.
    if (leftOver && !(GetCurrentDirective() == kDirAbsolute && flags == 0)) Error(kMsgInvalidDirective, token.text);
    return flags;
}

std::uint32_t ParseClassDirectives(Symbol* symbol) {
    std::uint32_t flags = 0;
    while (IsWordToken()) {
        int code = GetCurrentDirective();
        if (code == kDirDeprecated) {
            ParseDeprecated(symbol);
            flags |= kHintDeprecated;
        } else if (std::uint32_t flag = HintFlag(code)) {
            flags |= flag;
        } else {
            Error(kMsgInvalidDirective, token.text);
        }
        // Also steps past a rejected word, without which the loop would never end.
        Scan();
    }
    if (symbol && flags) SetSymFlagsEx(symbol, flags);
    return flags;
}

void ParseMemberHints(Symbol* typeSym, Symbol* first, Symbol* endMark) {
    std::uint32_t hints = ParseConstAttributes(typeSym);
    if (!hints) return;
    // ParseDeprecated stored the message on the type symbol, so it is read back from there for the
    // members.
    const char* message = (hints & kHintDeprecated) ? GetSymMessage(typeSym) : nullptr;
    for (Symbol* m = first; m && m != endMark; m = m->next) {
        if (hints & kHintDeprecated) TagObsolete(m, message, 0);
        // TagObsolete has already dealt with the deprecated bit, so it is masked out: hints of
        // 0x03 tag the member and then set 0x02 alone.
        if (hints & ~kHintDeprecated) SetSymFlagsEx(m, hints & ~kHintDeprecated);
    }
}
