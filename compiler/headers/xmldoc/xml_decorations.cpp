// Hint flags, custom attributes and documentation comments of documented symbols.

#include "xml_decorations.h"

#include <cstring>

#include "attributes.h"
#include "diagnostics.h"
#include "doc_comment_copier.h"
#include "doc_parameter_checks.h"
#include "symbol.h"
#include "type_records.h"
#include "xml_attributes.h"
#include "xml_doc_state.h"
#include "xml_elements.h"
#include "xml_symbol_names.h"
#include "xml_text.h"

namespace {

// Looks up the symbol and documentation attributes of a symbol and turns them into output. Hint
// words become a pending attribute, so AddSymFlags has to run before the start tag is written.
// Custom attributes and comments become child elements, so GenSymAttributes and DevNotes run once
// the parent's start tag is complete and its pending attributes are released. Both pass a null
// symbol to the element functions, which keeps these wrappers from being decorated in turn.
constexpr std::int32_t kMsgBadlyFormedComment = 396;

const TextAttr* XdnFirstDoc(const Symbol* sym) {
    return sym ? static_cast<const TextAttr*>(GetAttr(sym, kAttrDoc)) : nullptr;
}

}  // namespace

// Words follow the order of the table, separated by single spaces: flagsEx 5 has bits 1 and 4 set
// and gives "deprecated library".
std::string SymHintWords(const Symbol* sym) {
    std::string words;
    const auto* attr = sym ? static_cast<const SymbolAttr*>(GetAttr(sym, kAttrSymbol)) : nullptr;
    if (!attr) return words;
    static const struct {
        std::uint32_t flag;
        const char* word;
    } kHints[] = {{1, "deprecated"}, {2, "platform"}, {4, "library"}, {8, "local"}, {16, "experimental"}};
    for (const auto& h : kHints) {
        if (!(attr->flagsEx & h.flag)) continue;
        if (!words.empty()) words += ' ';
        words += h.word;
    }
    return words;
}

bool HasCustomAttributes(const Symbol* sym) {
    const auto* attr = sym ? static_cast<const SymbolAttr*>(GetAttr(sym, kAttrSymbol)) : nullptr;
    return attr && attr->customAttrs;
}

bool HasDevNotes(const Symbol* sym) {
    // Documentation records follow one another in the attribute list, so the walk ends at the
    // first record with another key. Records with null text do not count.
    for (const Attribute* a = XdnFirstDoc(sym); a && a->key == kAttrDoc; a = a->next)
        if (static_cast<const TextAttr*>(a)->text) return true;
    return false;
}

void AddSymFlags(const Symbol* sym) {
    std::string words = SymHintWords(sym);
    if (!words.empty()) XmlAttrAddLast("symflags", words.c_str());
}

void GenSymAttributes(std::FILE* file, const Symbol* sym) {
    if (!HasCustomAttributes(sym)) return;
    const auto* attr = static_cast<const SymbolAttr*>(GetAttr(sym, kAttrSymbol));
    PushTag(file, "attributes", nullptr);
    for (const CustomAttribute* ca = attr->customAttrs; ca; ca = ca->next) {
        // The name waits as a pending attribute and GenNoCloseTag writes and releases it. An
        // attribute without a usable name still gets its element, only with no name in it.
        if (const char* name = GetUnqualSym(ca->attrType ? ca->attrType->typeSym : nullptr)) XmlAttrAdd("name", name);
        GenNoCloseTag(file, "attribute", nullptr);
    }
    PopTag(file);
}

void DevNotes(std::FILE* file, Symbol* sym) {
    if (!sym || !xmlDocState.devNotesEnabled) return;
    const TextAttr* first = XdnFirstDoc(sym);
    if (!first) return;
    PushTag(file, "devnotes", nullptr);
    // The comment is held back until it is known to be well formed: a rejected one leaves
    // nothing of itself in the file.
    std::string held;
    // Called once before the loop, as DocCommentTagsClosed is once after it: all records of the
    // symbol are judged together as one comment.
    StartDocComment();
    bool rejected = false;
    for (const Attribute* a = first; a && a->key == kAttrDoc; a = a->next) {
        const char* text = static_cast<const TextAttr*>(a)->text;
        if (!text) continue;
        // PushTag has already raised stackDepth, so the text is indented one level deeper than the
        // devnotes tag: 6 spaces at depth 3.
        held.append(static_cast<std::size_t>(stackDepth) * 2, ' ');
        if (OutDevNotesString(held, sym, text)) {
            rejected = true;
            break;
        }
        held += '\n';
    }
    // An element a comment opens and never closes would swallow the rest of the file.
    if (!rejected && !DocCommentTagsClosed()) rejected = true;
    if (rejected)
        XmlError(file, sym);
    else
        OutBlock(file, held.data(), static_cast<std::int32_t>(held.size()));
    if (parmsAttempted) {
        ValidateParameters(sym);
        ClearSymbolList();
    }
    PopTag(file);
}

// The name is spliced in by hand at the first "%s", so that it passes through AppendCarriedText;
// the 2 skips the placeholder. A message without a placeholder is written as it is. sym must not
// be null here; DevNotes has checked it.
void XmlError(std::FILE* file, const Symbol* sym) {
    char format[256];
    LoadStrUTF8(kMsgBadlyFormedComment, format);
    const char* hole = std::strstr(format, "%s");
    std::string line;
    if (hole) {
        line.assign(format, static_cast<std::size_t>(hole - format));
        AppendCarriedText(line, sym->name, static_cast<std::int32_t>(std::strlen(sym->name)));
        line += hole + 2;
    } else {
        line = format;
    }
    line += '\n';
    OutString(file, line.c_str());
}
