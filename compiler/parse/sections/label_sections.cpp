// The label section: label names and numbers declared in the current scope, each one a forward
// entry so that a label never set is reported when its scope closes.

#include "label_sections.h"

#include "error_recovery.h"
#include "forward_lists.h"
#include "name_hash.h"
#include "scanner.h"
#include "scanner_state.h"
#include "symbol.h"
#include "symbol_table.h"

namespace {

bool IsLabelToken() { return token.code == tIdent || token.code == tNumber; }

// A label's value (where it is set) is filled in by the statement parser.
void EnterLabel() {
    // Numbers carry no hash of their own: labels are found by their text.
    std::uint8_t hash = token.code == tIdent ? token.hash : HashName(token.text);
    EnterForw(EnterLabelSymbol(hash, token.text, kEnterCheckDup | kEnterDefEntry), scannerState.line);
}

}  // namespace

Symbol* EnterLabelSymbol(std::uint8_t hash, const char* name, std::uint32_t options) {
    Symbol* label = SymEnterEx(hash, name, options);
    label->kind = kSymLabel;
    label->flags = 0;
    label->memberFlags = 0;
    label->slot = 0;
    label->memberNo = 0;
    label->type = nullptr;
    label->value = 0;
    return label;
}

void LabelSection() {
    for (;;) {
        if (!IsLabelToken() && !SkipTo(cIdent | cNumber, cSemicolon)) break;
        EnterLabel();
        Scan();
        if (token.code == tComma) {
            Scan();
            continue;
        }
        if (token.code == tSemicolon) break;
        // A missing "," or ";": go on with the next label if one follows.
        if (!SkipTo(cComma | cSemicolon, cIdent | cNumber)) {
            if (!IsLabelToken()) break;
            continue;
        }
        if (token.code == tSemicolon) break;
        Scan();
    }
    if (token.code == tSemicolon) Scan();
}
