// The hooks of the declaration sections and the small services they share: pending custom
// attributes and the visibility words that end a nested section.

#include "section_services.h"

#include "custom_attributes.h"
#include "directive_words.h"
#include "scanner.h"
#include "scanner_state.h"

namespace {

SectionServices InitialSectionServices() {
    SectionServices services{};
    InstallAttributeHooks(&services);
    return services;
}

}  // namespace

SectionServices sectionServices = InitialSectionServices();

namespace {

// Without an attribute parser the list is passed over: brackets nest, and a declaration start
// or the end of the source ends it.
void SkipAttributeList() {
    int depth = 0;
    for (;;) {
        if (token.code == tLBracket) ++depth;
        if (token.code == tRBracket && --depth <= 0) {
            Scan();
            return;
        }
        if (token.code == tEndOfFile || (classTab[token.code] & (cDeclStart | cAlwaysStop))) return;
        Scan();
    }
}

}  // namespace

void SectionAttributes() {
    if (sectionServices.parseCustomAttributes)
        sectionServices.parseCustomAttributes();
    else
        SkipAttributeList();
}

void ApplySectionAttributes(Symbol* sym) {
    if (sectionServices.attachPendingAttributes) sectionServices.attachPendingAttributes(sym, 0);
}

void CopySectionAttributes(Symbol* sym) {
    if (sectionServices.attachPendingAttributes) sectionServices.attachPendingAttributes(sym, 1);
}

void FlushSectionAttributes() {
    if (sectionServices.flushPendingAttributes) sectionServices.flushPendingAttributes();
}

void VerifySectionAttributes(Symbol* sym) {
    if (sectionServices.verifyAttributes) sectionServices.verifyAttributes(sym);
}

bool AtVisibilityWord() {
    if (token.code != tIdent) return false;
    switch (GetCurrentDirective()) {
        case kDirPrivate:
        case kDirProtected:
        case kDirPublic:
        case kDirPublished:
        case kDirStrict: return true;
        default: return false;
    }
}
