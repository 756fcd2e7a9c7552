#pragma once
// The line writer of the C++ header: one TAB per indentation level at the start of each line, a
// count of the characters on the current line, the comment rules, include and link lines, the
// platform word, and the bracket that makes a diagnostic raised while a declaration is written
// point at that declaration's source line.

#include <cstdint>

struct Symbol;
struct UnitRecord;

namespace hpp {

// printf formatting of any length; each newline of the text is written as NL.
void Format(const char* format, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// DoNL(before), Format, DoNL(after).
void FormatNL(int before, int after, const char* format, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 3, 4)))
#endif
    ;
// A line break and the indentation (a backslash first while formatContinueLine is set).
void NL();
void NLNoIndent();
// n > 0: NL n times; n < 0: NLNoIndent -n times.
void DoNL(int n);
// level TABs; a line grown past 1023 characters is broken one level deeper.
void Indent();
// Breaks the line when extra more characters would take it past 768: in comment form a new line
// continued by "//    ", else a new line one level deeper.
void NewLineIfTooLong(bool commentForm, std::int32_t extra);
void OpenScope();
void CloseScope();
void OpenScopeNL(int before, int after);
void CloseScopeNL(bool indentFirst, int before, int after);
// "//--", the title between blanks, dashes to 78 characters; without a title 74 dashes.
void Separator(const char* title);
// "#include <name.ext>", with "\t// (comment)" when a comment is given.
void Include(const char* name, const char* extension, const char* comment);
// An Ostrel identifier in its C++ form.
void OutCppName(const char* name);
// "#pragma link \"Unit\"".
void GenLinkUnitDirective(UnitRecord* unit);
// "Windows" in the long form, else the target's short platform name.
const char* getPlatformSig(bool longForm);

// Messages raised until RestoreMsgLineNum stand at the declaration of sym (the current position
// without one); the same message is reported again for each declaration.
void SetDeclarationMsgLineNum(UnitRecord* unit, Symbol* sym);
void RestoreMsgLineNum();

}  // namespace hpp
