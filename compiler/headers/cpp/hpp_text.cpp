// The header's line writer and the message positions of declarations.

#include "hpp_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "cpp_names.h"
#include "cpp_unit_names.h"
#include "diagnostics.h"
#include "hpp_state.h"
#include "line_translation.h"
#include "package_emission_services.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"

namespace hpp {

namespace {

// Turns formatted text into lines on out.hppF and keeps out.lineLen, the count that the
// line-breaking checks rely on. Format renders the whole text first, then WriteText splits it at
// newlines and sends each break through NL, so indentation and continuation backslashes also apply
// to newlines inside the text. Scope functions only change out.level, which shows at the next
// Indent. SetDeclarationMsgLineNum and RestoreMsgLineNum bracket one declaration and share a
// single saved position, so pairs must not nest.
constexpr std::int32_t kMaxIndentedLine = 1023;
constexpr std::int32_t kMaxLine = 768;
constexpr std::int32_t kSeparatorWidth = 74;

void Write(const char* text, std::size_t length) {
    if (length) std::fwrite(text, 1, length, out.hppF);
}

void Put(char c) { std::fputc(c, out.hppF); }

// Write and Put leave lineLen alone; text that should count toward the line limits has to pass
// through here.
void WriteCounted(const char* text, std::size_t length) {
    Write(text, length);
    out.lineLen += static_cast<std::int32_t>(length);
}

std::string VFormat(const char* format, std::va_list args) {
    char first[1024];
    std::va_list copy;
    // Formatting uses up a va_list, so each pass works on its own copy and args stays usable for
    // the second. A text of 1023 characters fits the local buffer with its terminator; one of 1024
    // takes the second pass.
    va_copy(copy, args);
    int n = std::vsnprintf(first, sizeof first, format, copy);
    va_end(copy);
    if (n < 0) return std::string();
    if (static_cast<std::size_t>(n) < sizeof first) return std::string(first, static_cast<std::size_t>(n));
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    va_copy(copy, args);
    std::vsnprintf(text.data(), text.size(), format, copy);
    va_end(copy);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

void WriteText(const std::string& text) {
    std::size_t start = 0;
    // For "a\nb" this writes a, breaks and indents, then leaves b to the call after the loop. A
    // text ending in a newline leaves the new line indented and open.
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        WriteCounted(text.data() + start, nl - start);
        NL();
    }
    WriteCounted(text.data() + start, text.size() - start);
}

// The extra level lasts for this one break, so later lines return to the old indentation.
void BreakDeeper() {
    ++out.level;
    NL();
    --out.level;
}

// One level of a member list: the member itself, or one of the further overloads of a routine.
bool TypeContainsField(TypeRecord* type, Symbol* member) {
    if (!type || !member || !(typeDesc[type->form] & kTdStructured) || !type->st.memberTable) return false;
    for (Symbol* s = type->st.memberTable[member->hash % 32]; s; s = s->hashNext) {
        if (s == member) return true;
        if (s->kind < kSymMethod || s->kind > kSymDestructor) continue;
        // Further overloads hang off the routine's procedure type, so they are followed from each
        // routine in the bucket; a symbol without a procedure type ends the walk.
        for (Symbol* o = s->type && s->type->form == kFormProcedure ? s->type->proc.nextOverload : nullptr; o;
             o = o->type && o->type->form == kFormProcedure ? o->type->proc.nextOverload : nullptr)
            if (o == member) return true;
    }
    return false;
}

bool IsMemberKind(std::uint8_t kind) {
    return kind == kSymField || kind == kSymClassVar || (kind >= kSymMethod && kind <= kSymProperty);
}

}  // namespace

void Format(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::string text = VFormat(format, args);
    va_end(args);
    WriteText(text);
}

void FormatNL(int before, int after, const char* format, ...) {
    DoNL(before);
    std::va_list args;
    va_start(args, format);
    std::string text = VFormat(format, args);
    va_end(args);
    WriteText(text);
    DoNL(after);
}

void NLNoIndent() {
    out.lineLen = 0;
    if (out.formatContinueLine) Put('\\');
    Put('\n');
}

void NL() {
    NLNoIndent();
    Indent();
}

// DoNL(2) gives two indented breaks, DoNL(-1) one break without TABs, and DoNL(0) nothing.
void DoNL(int n) {
    for (; n > 0; --n) NL();
    for (; n < 0; ++n) NLNoIndent();
}

void Indent() {
    // Only a line that held text before its indentation is broken: a fresh line of more levels
    // than the limit would break again at every try.
    bool textBefore = out.lineLen > 0;
    for (std::int32_t i = 0; i < out.level; ++i) {
        Put('\t');
        // With 1020 characters present and level 5, the fourth TAB reaches 1024 and breaks the
        // line. The nested Indent starts from a zero count, so it cannot break again; the loop
        // then adds the fifth TAB.
        if (++out.lineLen > kMaxIndentedLine && textBefore) {
            textBefore = false;
            BreakDeeper();
        }
    }
}

void NewLineIfTooLong(bool commentForm, std::int32_t extra) {
    // At 760 characters an extra of 8 still fits, while 9 breaks the line.
    if (out.lineLen + extra <= kMaxLine) return;
    if (commentForm) {
        NL();
        Write("//    ", 6);
    } else {
        BreakDeeper();
    }
}

void OpenScope() {
    NL();
    Format("{");
    ++out.level;
    NL();
}

void CloseScope() {
    --out.level;
    NL();
    Format("}");
}

void OpenScopeNL(int before, int after) {
    DoNL(before);
    Format("{");
    // These breaks come before the level rises, so they carry the outer indentation, unlike the
    // break in OpenScope.
    DoNL(after);
    ++out.level;
}

void CloseScopeNL(bool indentFirst, int before, int after) {
    --out.level;
    // For a caller whose current line has no TABs yet; the level is already lowered, so the brace
    // lines up with the outer scope.
    if (indentFirst) Indent();
    DoNL(before);
    Format("}");
    DoNL(after);
}

void Separator(const char* title) {
    Write("//--", 4);
    std::int32_t dashes = kSeparatorWidth;
    if (title) {
        std::size_t length = std::strlen(title);
        Put(' ');
        Write(title, length);
        Put(' ');
        // A title of 10 characters leaves 74 - 12 = 62 dashes; one of 72 or more leaves none.
        dashes -= static_cast<std::int32_t>(length) + 2;
    }
    for (; dashes > 0; --dashes) Put('-');
    NL();
}

void Include(const char* name, const char* extension, const char* comment) {
    if (comment)
        Format("#include <%s.%s>\t// (%s)", name, extension, comment);
    else
        Format("#include <%s.%s>", name, extension);
    NL();
}

void OutCppName(const char* name) {
    char buffer[256];
    Format("%s", GetCppName(name, buffer));
}

void GenLinkUnitDirective(UnitRecord* unit) {
    Format("#pragma link \"%s\"", HeaderOf(unit));
    NL();
}

const char* getPlatformSig(bool longForm) {
    if (longForm) return "Windows";
#ifdef QX_TARGET_X86
    return "WIN32";
#else
    return "WIN64";
#endif
}

void SetDeclarationMsgLineNum(UnitRecord* unit, Symbol* sym) {
    ClearMultipleMessageSupressionCache();
    // Saved before the early return below, so RestoreMsgLineNum has a valid position even when no
    // record is found.
    out.saveFileName = msgFileName;
    out.saveLineNum = msgLineNum;
    if (!sym || !unit || !packageEmissionServices.referenceRecords) return;
    std::int32_t count = 0;
    const EmissionReferenceRecord* records = packageEmissionServices.referenceRecords(unit, &count);
    for (std::int32_t i = 0; i < count; ++i) {
        const EmissionReferenceRecord& r = records[i];
        bool own = r.kind == 0 && r.target == sym;
        // A record of nonzero kind targets a type, and it also serves for a member found in that
        // type's own table.
        bool member = r.kind != 0 && IsMemberKind(sym->kind) && r.target && r.target->kind == kSymType &&
                      TypeContainsField(r.target->type, sym);
        if (!own && !member) continue;
        const char* file = nullptr;
        std::int32_t line = TranslateLine(unit, r.line, &file);
        // The first matching record ends the search even if its line does not translate; the
        // message position then stays as it was.
        if (line > 0) {
            msgFileName = file;
            msgLineNum = line;
        }
        return;
    }
}

void RestoreMsgLineNum() {
    msgFileName = out.saveFileName;
    msgLineNum = out.saveLineNum;
}

}  // namespace hpp
