#pragma once
// Link attributes: small records the x86 object-file writer hangs on symbols to sort them into
// seven groups (forms) for its output. All attributes hang in one global list ordered by form,
// form 0 first; each form keeps where its part of the list begins and how many it holds. The
// linker starts and ends the table around every link; the attributes live in the expression
// zone and are taken off their symbols before it is released.

#include <cstdint>

#include "attributes.h"

constexpr std::uint8_t kAttrLink = 2;
constexpr int kLinkAttrForms = 7;

struct LinkAttr : Attribute {
    std::uint8_t form;
    Symbol* symbol;
    LinkAttr* nextInForm;  // the next attribute of the global list
};

struct LinkAttrForm {
    LinkAttr** insert;  // the link behind which the form's attributes are inserted
    std::int32_t count;
};

extern LinkAttrForm linkAttrs[kLinkAttrForms];
extern LinkAttr* rootlink;
extern std::uint8_t linkAttrsActive;

void InitLinkAttrs(int activate);
LinkAttr* NewLinkAttr(Symbol* symbol, std::uint8_t form);
void InsertLinkAttr(LinkAttr* attribute);
void RemoveLinkAttr(LinkAttr* attribute);
void FreeLinkAttrs();

// Internal-error numbers (tag "LA").
enum : int {
    kLaActivatedTwice = 51,
    kLaNotActiveOrNoSymbol = 93,
    kLaOtherForm = 96,
    kLaNotInList = 117,
    kLaCountZero = 132,
    kLaNotFirstOfSymbol = 157,
};
