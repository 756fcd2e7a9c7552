// The default extension of the output file.

#include "output_extension.h"

#include <cstring>

#include "options.h"
#include "token_codes.h"

const char* GetDefaultExt(std::uint8_t fileKind) {
    if (fileKind == tPackageStart) return ".vkp";
    if (fileKind == tLibrary) return ".dll";
    return ".exe";
}

void SetupFilenameDefaults(std::uint8_t fileKind) {
    if (compOptions.extensionFlags) return;
    std::strcpy(compOptions.outputExtension, GetDefaultExt(fileKind));
}
