// The writer's state and its reset at the start of a documentation file.

#include "xml_doc_state.h"

#include "doc_tag_syntax.h"
#include "xml_attributes.h"
#include "xml_elements.h"

XmlDocState xmlDocState = {nullptr, nullptr, nullptr, 1};

void ResetXmlDocState() {
    xmlDocState = {nullptr, nullptr, nullptr, 1};
    ResetXmlElements();
    pendingAttrs = nullptr;
    XmlAttrFreeAll();
    InitTagCharSet();
}
