// Directives that name files: the output extension, include files, object files to link and
// resource files to bind, each but the extension with an optional list of conditional symbols.

#include <cstring>

#include "diagnostics.h"
#include "directive_arguments.h"
#include "directive_services.h"
#include "directives.h"
#include "file_names.h"
#include "lookup_services.h"
#include "long_directive_names.h"
#include "options.h"
#include "scanner_messages.h"
#include "include_files.h"
#include "string_buffers.h"

DirectiveServices directiveServices = {};

namespace {

constexpr std::uint8_t kFindErrorMode = 2;

void DefaultExtension(char* name, const char* extension) {
    if (*FnFindExt(name) == 0) FnStrMaxCat(name, extension, 260);
}

bool Search(int kind, const char* name, char* path) {
    if (directiveServices.searchFile) return directiveServices.searchFile(kind, name, path) != 0;
    return SearchFile(kind, name, path) != 0;
}

void Link(const char* name, bool singleLetter) {
    char path[260];
    if (!Search(kSearchObjectFile, name, path)) {
        Error(kMsgFileNotFound, name);
        return;
    }
    bool findError = compOptions.compileMode == kFindErrorMode;
    if ((!findError || singleLetter) && directiveServices.loadObjectFile) directiveServices.loadObjectFile(path);
    if (!findError && !compilingSystem && directiveServices.addDependency) directiveServices.addDependency(path, 1);
}

void Resource(const char* name) {
    char path[260];
    bool found = Search(kSearchResourceFile, name, path);
    std::size_t prefix = std::strlen(compOptions.defaultNamespace);
    if (!found && prefix && std::strlen(name) > prefix + 1)
        found = Search(kSearchResourceFile, name + prefix + 1, path);
    if (compOptions.compileMode != kFindErrorMode && directiveServices.addDependency)
        directiveServices.addDependency(found ? path : name, 2);
}

}  // namespace

void HandleExtension(const char* text) {
    if (*text == '.') ++text;
    compOptions.outputExtension[0] = '.';
    strmaxcpy(compOptions.outputExtension + 1, text, 260);
    compOptions.extensionFlags |= 0x02;
}

void HandleLibPrefix(const char* text) {
    strmaxcpy(compOptions.libPrefix, text, sizeof compOptions.libPrefix);
    compOptions.libNameFlags |= 0x02;
}

char* FileDirective(int index, bool braceForm, char* p, char* includeName, bool singleLetter) {
    (void)braceForm;
    char name[260];
    p = GetFileName(p, name);
    int kind = index - kFirstFileDirective;
    if (kind == 0) {
        HandleExtension(name);
        return p;
    }
    int wanted;
    p = GetPredicate(p, &wanted);
    if (!wanted) return p;
    switch (kind) {
        case 1:
            DefaultExtension(name, ".pas");
            std::strcpy(includeName, name);
            break;
        case 2:
            DefaultExtension(name, ".OBJ");
            Link(name, singleLetter);
            break;
        default:
            DefaultExtension(name, ".RES");
            Resource(name);
            break;
    }
    return p;
}
