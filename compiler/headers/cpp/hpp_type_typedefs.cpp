// Typedef lines of interfaces and array types.

#include "hpp_type_typedefs.h"

#include "declaration_status.h"
#include "hpp_qualified_names.h"
#include "hpp_signatures.h"
#include "hpp_state.h"
#include "hpp_text.h"
#include "hpp_type_names.h"
#include "memory.h"
#include "string_buffers.h"
#include "symbol.h"

namespace hpp {

namespace {

// The type's name and what it stands for, given back to the heap zone when done.
class TypedefTexts {
public:
    // The zone's size is noted before either buffer is started, so the destructor can give back
    // whatever the spelling took from it.
    TypedefTexts() : mark_(HZSize(heapZone)) {
        StrBufInitTemp(&name, &HeapAllocator, nameStorage_, sizeof nameStorage_);
        StrBufInitTemp(&spelling, &HeapAllocator, spellingStorage_, sizeof spellingStorage_);
    }
    // Both buffers are released before the zone is cut back to the mark; zone memory taken during
    // this object's life must not be used afterwards.
    ~TypedefTexts() {
        StrBufFree(&name);
        StrBufFree(&spelling);
        HZShrink(heapZone, mark_);
    }
    // Each buffer starts in this object's own array, so a copied StrBuf would still point into the
    // source object.
    TypedefTexts(const TypedefTexts&) = delete;
    TypedefTexts& operator=(const TypedefTexts&) = delete;

    StrBuf name;
    StrBuf spelling;

private:
    std::int32_t mark_;
    char nameStorage_[256];
    char spellingStorage_[256];
};

bool Pending(Symbol* typeSym) { return typeSym && typeSym->type && DefinedStat(typeSym) == INX_PENDING; }

// Both array kinds share this; spell writes the right-hand side. Its text is finished before the
// first Format, and a type that is not pending leaves no output at all.
void ArrayTypedef(Symbol* typeSym, void (*spell)(StrBuf*, TypeRecord*, std::uint16_t)) {
    if (!Pending(typeSym)) return;
    TypedefTexts texts;
    AppendCppQualName(&texts.name, gen.thisUnit, typeSym);
    spell(&texts.spelling, typeSym->type, 0);
    if (!IsPartialGenericType(typeSym->type)) {
        Format("typedef %s %s;", texts.spelling.data, texts.name.data);
        NL();
        return;
    }
    // A plain typedef cannot carry template parameters, so the parameter list goes in front of a
    // using alias.
    Format("#ifdef __clang__");
    NL();
    printTemplateWithGenericParams(typeSym->type);
    Format("using %s = %s;", texts.name.data, texts.spelling.data);
    NL();
    Format("#endif");
    NL();
}

}  // namespace

void MakeInterfaceTemplate(Symbol* typeSym) {
    if (!Pending(typeSym)) return;
    TypedefTexts texts;
    AppendCppQualName(&texts.name, gen.thisUnit, typeSym);
    // The pointer is taken after the append, because a name that outgrows the 256 bytes moves the
    // text.
    const char* name = texts.name.data;
    if (!IsPartialGenericType(typeSym->type)) {
        Format("typedef System::OstrelInterface<%s> _oi_%s;", name, name);
        NL();
        return;
    }
    Format("#ifdef __clang__");
    NL();
    printTemplateWithGenericParams(typeSym->type);
    // The type parameters go between the interface's name and the closing bracket, so the bracket
    // is written separately.
    Format("using _oi_%s = System::OstrelInterface<%s", name, name);
    printGenericParams(typeSym->type);
    Format(">;");
    NL();
    Format("#endif");
    NL();
}

void MakeDynamicArrayTemplate(Symbol* typeSym) { ArrayTypedef(typeSym, AppendDynamicArrayTmplAndElem); }

void MakeStaticArrayTemplate(Symbol* typeSym) { ArrayTypedef(typeSym, AppendArrayTmplAndElem); }

}  // namespace hpp
