// The copy of documentation comments with their tags, entities and attributes checked.

#include "doc_comment_copier.h"

#include <cstring>
#include <vector>

#include "cref_identifiers.h"
#include "cref_resolution.h"
#include "diagnostics.h"
#include "doc_parameter_checks.h"
#include "doc_tag_syntax.h"
#include "doc_warnings.h"
#include "symbol.h"
#include "xml_doc_state.h"
#include "xml_text.h"

std::int32_t xmlErrs = 0;

namespace {

// The elements the comment has opened and not closed yet, innermost last.
std::vector<std::string> dcOpenTags;

// One attribute inside a tag, as read from its name to the white space after it.
struct DcAttribute {
    char* name;
    char* nameEnd;
    bool hasValue;  // an equals sign follows the name
    char* value;    // the quote, or the first letter of an unquoted value
    char* valueEnd;
    bool quoted;
    bool terminated;  // a quoted value's closing quote was found
    char* end;        // after the white space that follows
};

char* DcSkipSpace(char* p) {
    while (XmlCharIs(*p, kXmlSpace)) ++p;
    return p;
}

DcAttribute DcReadAttribute(char* p) {
    DcAttribute a{};
    a.name = p;
    while (XmlCharIs(*p, kXmlNameChar)) ++p;
    a.nameEnd = p;
    p = DcSkipSpace(p);
    if (*p == '=') {
        a.hasValue = true;
        p = DcSkipSpace(p + 1);
        a.value = p;
        if (*p == '"' || *p == '\'') {
            // Up to the same quote; a backslash takes the byte after it into the value; an
            // unterminated value ends with the text.
            a.quoted = true;
            char quote = *p++;
            while (*p && *p != quote) p += (*p == '\\' && p[1]) ? 2 : 1;
            a.terminated = *p != '\0';
            if (a.terminated) ++p;
        } else {
            while (XmlCharIs(*p, kXmlLetter)) ++p;
        }
        a.valueEnd = p;
    }
    a.end = DcSkipSpace(p);
    return a;
}

// A name XML reads the same way whatever its parser: ASCII, a letter or "_" first, then letters,
// digits, ".", "-" and "_" (no "#", no namespace prefix).
bool DcPlainXmlName(const char* p, const char* end) {
    if (p == end || !(XmlCharIs(*p, kXmlLetter) || *p == '_')) return false;
    for (; p < end; ++p) {
        char c = *p;
        if (!(XmlCharIs(c, kXmlLetter) || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_')) return false;
    }
    return true;
}

// The length of the reference at p ("&" up to ";") when XML reads it as one: one of the five
// named entities, or a decimal or hexadecimal reference to a character XML allows; else 0.
std::int32_t DcReferenceLength(const char* p, bool allowHex) {
    const char* q = p + 1;
    if (*q != '#') {
        for (const char* name : {"lt;", "gt;", "amp;", "quot;", "apos;"})
            if (std::strncmp(q, name, std::strlen(name)) == 0) return 1 + static_cast<std::int32_t>(std::strlen(name));
        return 0;
    }
    ++q;
    bool hex = allowHex && *q == 'x';
    if (hex) ++q;
    const char* digits = q;
    std::uint32_t code = 0;
    for (; hex ? XmlCharIs(*q, kXmlHexDigit) : (*q >= '0' && *q <= '9'); ++q) {
        if (q - digits >= 8) return 0;
        std::uint32_t d = *q <= '9' ? *q - '0' : (*q | 0x20) - 'a' + 10;
        code = code * (hex ? 16 : 10) + d;
    }
    if (q == digits || *q != ';' || !IsXmlChar(code)) return 0;
    return static_cast<std::int32_t>(q + 1 - p);
}

// Whether a quoted value can stand as XML writes attribute values. One the text ends in is left
// to the tag's own check: the tag cannot end either.
bool DcValueCarried(const DcAttribute& a) {
    if (!a.terminated) return true;
    char quote = *a.value;
    const char* end = a.valueEnd;
    for (const char* p = a.value + 1; p < end - 1;) {
        auto c = static_cast<unsigned char>(*p);
        if (c == '<' || c == static_cast<unsigned char>(quote) || IsForbiddenControl(c)) return false;
        std::int32_t step = c == '&' ? DcReferenceLength(p, true) : Utf8CharLength(p, end - 1);
        if (step == 0) return false;
        p += step;
    }
    return true;
}

void DcCopy(std::string& out, const char* from, const char* to) {
    if (xmlErrs == 0) out.append(from, static_cast<std::size_t>(to - from));
}

bool DcCrefTag(int tagKind) {
    return tagKind == kXmlTagException || tagKind == kXmlTagPermission || tagKind == kXmlTagSee ||
           tagKind == kXmlTagSeealso;
}

void DcResolveCref(std::string& out, Symbol* sym, const std::string& reference) {
    std::string text = reference;
    Symbol* target = nullptr;
    const char* resolved = ResolveCRef(text.data(), &target);
    if (!resolved) {
        Warn(kWarnXmlCrefNoResolve, sym->name, text.c_str());
        ++xmlErrs;
        return;
    }
    if (resolved == text.data()) {
        // Written by the programmer as an identifier: kept as it stands.
        AppendQuotedValue(out, reference.c_str());
        return;
    }
    std::string identifier;
    if (target)
        OutCRefSym(identifier, target, resolved);
    else
        identifier = resolved;
    // Names may hold what an attribute value cannot ("&" of an operator, "<" of a generic).
    std::int32_t length = 0;
    xmlEnc(identifier.c_str(), nullptr, &length);
    std::string escaped(static_cast<std::size_t>(length), '\0');
    xmlEnc(identifier.c_str(), escaped.data(), &length);
    out.append("\"").append(escaped.c_str()).append("\"");
}

// The value of a recognised attribute of a known tag.
void ValidateXmlDocAttribute(std::string& out, Symbol* sym, int tagKind, XmlAttributeKind attrKind,
                             const DcAttribute& a) {
    if (!a.quoted) return;
    std::string inner(a.value + 1, a.valueEnd - (a.terminated ? 1 : 0));
    switch (attrKind) {
        case kXmlAttrCref:
            if (DcCrefTag(tagKind)) return DcResolveCref(out, sym, inner);
            break;
        case kXmlAttrType:
            if (tagKind == kXmlTagList && inner != "number" && inner != "table" && inner != "bullet") ++xmlErrs;
            break;
        case kXmlAttrFile:
        case kXmlAttrPath: break;
        case kXmlAttrName:
            if (tagKind == kXmlTagParam) return ValidateParam(out, sym, inner.c_str());
            if (tagKind == kXmlTagTypeparam) return ValidateTypeParam(out, sym, inner.c_str());
            if (tagKind == kXmlTagParamref || tagKind == kXmlTagTypeparamref)
                return AppendQuotedValue(out, inner.c_str());
            break;
        default: InternalError("DO", kXdAttributeKind);
    }
    DcCopy(out, a.value, a.valueEnd);
}

// One attribute of a known tag: an unrecognised one copied as written, a recognised one's value
// checked.
char* ProcessXmlDocAttribute(std::string& out, Symbol* sym, int tagKind, const DcAttribute& a) {
    XmlAttributeKind kind = GetXmlAttributeKind(a.name, static_cast<std::int32_t>(a.nameEnd - a.name));
    char* valueEnd = a.hasValue ? a.valueEnd : a.nameEnd;
    if (kind == kXmlAttrOther) {
        DcCopy(out, a.name, valueEnd);
    } else {
        DcCopy(out, a.name, a.hasValue ? a.value : a.nameEnd);
        if (a.hasValue) ValidateXmlDocAttribute(out, sym, tagKind, kind, a);
    }
    DcCopy(out, valueEnd, a.end);
    return a.end;
}

}  // namespace

void StartDocComment() {
    xmlErrs = 0;
    parmsAttempted = 0;
    dcOpenTags.clear();
}

bool DocCommentTagsClosed() { return dcOpenTags.empty(); }

void AppendQuotedValue(std::string& out, const char* text) {
    out += '"';
    for (const char* p = text; *p; ++p) {
        if (*p == '"')
            out += "&quot;";
        else if (*p == '<')
            out += "&lt;";
        else if (*p == '>')
            out += "&gt;";
        else
            out += *p;
    }
    out += '"';
}

int OutDevNotesString(std::string& out, Symbol* sym, const char* text) {
    InitTagCharSet();
    std::string copy(text);
    char* p = copy.data();
    char* run = p;
    auto flush = [&] { AppendCarriedText(out, run, static_cast<std::int32_t>(p - run)); };
    while (*p) {
        const char* replacement = nullptr;
        switch (*p) {
            case '"': replacement = "&quot;"; break;
            case '>': replacement = "&gt;"; break;
            case '%': replacement = "%%"; break;
            default: break;
        }
        if (replacement) {
            flush();
            out += replacement;
            run = ++p;
            continue;
        }
        if (*p != '&' && *p != '<') {
            ++p;
            continue;
        }
        flush();
        p = *p == '&' ? ProcessXmlEntity(out, sym, p) : ProcessXmlTag(out, sym, p);
        if (!p || xmlErrs) return 1;
        run = p;
    }
    flush();
    return 0;
}

char* ProcessXmlEntity(std::string& out, Symbol*, char* p) {
    char* q = p + 1;
    if (*q == '#') {
        ++q;
        while (XmlCharIs(*q, kXmlHexDigit)) ++q;
    } else {
        while (XmlCharIs(*q, kXmlLetter)) ++q;
    }
    if (*q == ';') {
        if (std::int32_t length = DcReferenceLength(p, false)) {
            out.append(p, static_cast<std::size_t>(length));
            return p + length;
        }
        // A decimal reference to a character XML cannot hold.
        bool decimal = p[1] == '#' && q > p + 2;
        for (char* d = p + 2; decimal && d < q; ++d) decimal = *d >= '0' && *d <= '9';
        if (decimal) {
            ++xmlErrs;
            return q + 1;
        }
    }
    out += "&amp;";
    return p + 1;
}

const XmlTagProc xmlprocs[kXmlTagKindCount] = {
    xp_encode,    validate_tag, xp_encode,    xp_closing_tag, validate_tag, validate_tag, validate_tag, validate_tag,
    validate_tag, validate_tag, validate_tag, validate_tag,   validate_tag, validate_tag, validate_tag, validate_tag,
    validate_tag, validate_tag, validate_tag, validate_tag,   validate_tag, validate_tag,
};

char* ProcessXmlTag(std::string& out, Symbol* sym, char* p) {
    int kind = GetXmlTagKind(p);
    if (kind < 0 || kind >= kXmlTagKindCount) InternalError("DO", kXdTagKind);
    return xmlprocs[kind](out, sym, kind, p);
}

char* xp_encode(std::string& out, Symbol*, int, char* p) {
    out += "&lt;";
    return p + 1;
}

char* xp_closing_tag(std::string& out, Symbol* sym, int, char* p) {
    char* name = p + 2;
    char* q = name;
    while (XmlCharIs(*q, kXmlNameChar)) ++q;
    std::string tagName(name, q);
    q = DcSkipSpace(q);
    if (*q != '>') {
        Warn(kWarnXmlExpectedCharacter, sym->name, '>');
        ++xmlErrs;
        return nullptr;
    }
    ++q;
    if (dcOpenTags.empty() || dcOpenTags.back() != tagName) {
        ++xmlErrs;
        return q;
    }
    dcOpenTags.pop_back();
    out.append(p, static_cast<std::size_t>(q - p));
    return q;
}

char* validate_tag(std::string& out, Symbol* sym, int tagKind, char* p) {
    char* name = p + 1;
    char* q = name;
    while (XmlCharIs(*q, kXmlNameChar)) ++q;
    std::string tagName(name, q);
    if (!DcPlainXmlName(name, q)) ++xmlErrs;
    q = DcSkipSpace(q);
    char* copied = p;
    bool selfClosing = false;
    std::vector<std::string> attrNames;
    while (xmlErrs == 0) {
        if (*q == '/' && q[1] == '>') {
            q += 2;
            selfClosing = true;
            break;
        }
        if (*q == '>') {
            ++q;
            break;
        }
        DcAttribute a = DcReadAttribute(q);
        if (a.end == q) {
            Warn(kWarnXmlExpectedCharacter, sym->name, '>');
            ++xmlErrs;
            return nullptr;
        }
        // What the checker accepts but XML does not read: attributes run together, without a
        // name, without a value or with one unquoted, twice the same, or a value XML cannot hold.
        std::string attrName(a.name, a.nameEnd);
        bool carried = XmlCharIs(q[-1], kXmlSpace) && DcPlainXmlName(a.name, a.nameEnd) && a.hasValue && a.quoted &&
                       DcValueCarried(a);
        for (const std::string& seen : attrNames) carried = carried && seen != attrName;
        if (!carried) {
            ++xmlErrs;
            break;
        }
        attrNames.push_back(attrName);
        if (tagKind != kXmlTagUnknown) {
            DcCopy(out, copied, q);
            ProcessXmlDocAttribute(out, sym, tagKind, a);
            copied = a.end;
        }
        q = a.end;
    }
    if (xmlErrs) return q;
    out.append(copied, static_cast<std::size_t>(q - copied));
    if (!selfClosing) dcOpenTags.push_back(tagName);
    return q;
}
