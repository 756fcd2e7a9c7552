// Where the Win64 compiler's units reach the link-name mangler.

#include "link_names.h"

#include "package_exports.h"
#include "symbol.h"

void MangleExportName(StrBuf* out, UnitRecord* unit, Symbol* sym, int mode) {
    MangleNameSB(out, sym, sym->kind, unit, static_cast<std::uint8_t>(mode));
}

void InstallLinkNameMangling() {
#ifdef QX_TARGET_X64
    packageExportServices.mangleName = MangleExportName;
#endif
}
