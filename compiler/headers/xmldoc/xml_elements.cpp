// The stack of open elements and the elements written for symbols.

#include "xml_elements.h"

#include "attributes.h"
#include "diagnostics.h"
#include "memory.h"
#include "routine_flags.h"
#include "symbol.h"
#include "type_records.h"
#include "xml_attributes.h"
#include "xml_decorations.h"
#include "xml_doc_state.h"
#include "xml_symbol_names.h"
#include "xml_text.h"

// Writes nested elements, with the stack remembering which name each end tag needs. PushTag and
// PopTag must be paired, because stackDepth moves with the stack and sets the indentation. A start
// tag uses up the attributes pending at that moment, so callers add them before the call. PushTag
// also calls the decoration functions, which call back into this code with a null symbol, and that
// ends the recursion.
XmlTagEntry* tagStack = nullptr;
std::int32_t stackDepth = 0;

namespace {

bool XeCompilerMade(const Symbol* sym) {
    // Names starting with a character up to "@" (64) count as compiler-made, so "A" (65) is the
    // first letter that does not. An empty name counts too, its first byte being 0.
    if (static_cast<unsigned char>(sym->name[0]) <= 64) return true;
    TypeRecord* routine = DocRoutineType(sym);
    return routine && (routine->proc.routineFlags & kProcFlagGenerated);
}

// "<name" and a space before each pending attribute; the attributes are then released.
void XeStartTag(std::FILE* file, const char* name) {
    OutString(file, "<");
    OutString(file, name);
    for (XmlAttr* a = pendingAttrs; a; a = a->next) {
        OutString(file, " ");
        OutString(file, a->text);
    }
}

}  // namespace

void Indent(std::FILE* file) {
    for (std::int32_t i = 0; i < stackDepth; ++i) OutString(file, "  ");
}

void NewLine(std::FILE* file) { OutString(file, "\n"); }

void PushTag(std::FILE* file, const char* name, Symbol* sym) {
    auto* entry = static_cast<XmlTagEntry*>(ExprAllocAlignedZ(static_cast<std::int32_t>(sizeof(XmlTagEntry))));
    entry->name = name;
    entry->next = tagStack;
    tagStack = entry;
    // Indents before the depth is raised, while PopTag lowers it before indenting, so both tags of
    // an element line up.
    Indent(file);
    ++stackDepth;
    if (sym && XeCompilerMade(sym)) XmlAttrAddLast("generated", "true");
    AddSymFlags(sym);
    XeStartTag(file, name);
    OutString(file, ">");
    NewLine(file);
    // Must come before the children are written, or their start tags would repeat this element's
    // attributes.
    XmlAttrClearAll();
    GenSymAttributes(file, sym);
    DevNotes(file, sym);
}

void PopTag(std::FILE* file) {
    XmlTagEntry* entry = tagStack;
    if (!entry) InternalError("DO", kXdCloseWithoutOpen);
    tagStack = entry->next;
    --stackDepth;
    Indent(file);
    OutString(file, "</");
    OutString(file, entry->name);
    OutString(file, ">");
    NewLine(file);
}

void GenNoCloseTag(std::FILE* file, const char* name, Symbol* sym) {
    // A symbol with any decoration goes through PushTag, which can write children; the short form
    // has no place for them.
    if (HasDevNotes(sym) || !SymHintWords(sym).empty() || HasCustomAttributes(sym)) {
        PushTag(file, name, sym);
        PopTag(file);
        return;
    }
    AddSymFlags(sym);
    Indent(file);
    XeStartTag(file, name);
    OutString(file, " />");
    NewLine(file);
    XmlAttrClearAll();
}

void ResetXmlElements() {
    tagStack = nullptr;
    stackDepth = 0;
}
