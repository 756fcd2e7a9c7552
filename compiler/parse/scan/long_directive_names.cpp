// The long directive names in handling order, and their one-byte hashes, built on first use.

#include "long_directive_names.h"

#include "name_hash.h"

const char* const longDirectiveTab[kLongDirectiveCount] = {
    // ON/OFF switches
    "ASSERTIONS", "AUTOBOX", "BOOLEVAL", "EXTENDEDSYNTAX", "FINITEFLOAT", "HINTS", "IMPORTEDDATA", "IOCHECKS",
    "IMPLICITBUILD", "LOCALSYMBOLS", "LONGSTRINGS", "OPENSTRINGS", "OPTIMIZATION", "OVERFLOWCHECKS", "RANGECHECKS",
    "REALCOMPATIBILITY", "REFERENCEINFO", "DEFINITIONINFO", "SAFEDIVIDE", "STACKCHECKS", "STACKFRAMES", "TYPEDADDRESS",
    "TYPEINFO", "UNSAFECODE", "METHODINFO", "VARSTRINGCHECKS", "WRITEABLECONST", "OBJEXPORTALL",
    "NATIVE_CPP_INTERFACES", "DYNAMICBASE", "SCOPEDENUMS", "POINTERMATH", "COMPATIBLELITERALS", "HIGHCHARUNICODE",
    "STRINGCHECKS", "OLDTYPELAYOUT", "WEAKLINKRTTI", "STRONGLINKTYPES", "EXCESSPRECISION", "EXTENDEDCOMPATIBILITY",
    "ZEROBASEDSTRINGS", "LEGACYIFEND",
    // numbers
    "ALIGN", "CODEALIGN", "MINENUMSIZE", "IMAGEBASE", "MAXSTACKSIZE", "MINSTACKSIZE", "RESOURCERESERVE", "OBJPRIORITY",
    // files
    "EXTENSION", "INCLUDE", "LINK", "RESOURCE",
    // others
    "DESCRIPTION", "HPPEMIT", "NOINCLUDE", "APPTYPE", "SONAME", "SOVERSION", "SOPREFIX", "SOSUFFIX", "LIBVERSION",
    "LIBPREFIX", "LIBSUFFIX", "DENYPACKAGEUNIT", "DESIGNONLY", "RUNONLY", "WEAKPACKAGEUNIT", "VARPROPSETTER",
    "DUPLICATEENABLE", "INLINE", "DEBUGINFO", "WARNINGS", "EXTERNALSYM", "NODEFINE", "OBJTYPENAME", "YD", "OLDOBJWARN",
    "WARN", "MESSAGE", "SETPEFLAGS", "SETPEOPTFLAGS", "SETPEOSVERSION", "SETPESUBSYSVERSION", "SETPEUSERVERSION",
    "REGION", "ENDREGION", "LINE", "RTTI"};

std::uint8_t longDirectiveHash[kLongDirectiveCount];

namespace {
bool hashesBuilt = false;
}

void InitLongDirectiveHash() {
    for (int i = 0; i < kLongDirectiveCount; ++i) longDirectiveHash[i] = HashName(longDirectiveTab[i]);
    hashesBuilt = true;
}

int FindLongDirective(const char* name) {
    if (!hashesBuilt) InitLongDirectiveHash();
    std::uint8_t hash = HashName(name);
    for (int i = 0; i < kLongDirectiveCount; ++i)
        if (longDirectiveHash[i] == hash && NameCmp(longDirectiveTab[i], name) == 0) return i;
    return -1;
}
