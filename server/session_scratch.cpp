// The session scratch directory: the scratch root followed by the session name, fixed by its first use.
#include "console.h"
#include "files.h"
#include "path_confinement.h"
#include "server_configuration.h"
#include "server_methods.h"
#include "server_strings.h"
#include "text.h"

namespace tarn {

std::wstring TServerMethods::GetSessionScratchDir() {
    if (FScratchDir.empty()) {
        const std::wstring& root = FConfig.ScratchDir();
        std::wstring dir = FName.empty() ? root : ExpandFileName(root + FName);
        // A session name such as "..\x" or "C:\x" would place the directory outside the scratch root. In
        // restricted mode such a directory is not created, and nothing is written or deleted in it.
        FScratchDirConfined = FName.empty() || IsWithinDirectory(dir, root);
        if (FScratchDirConfined || !FConfig.IsRestricted()) {
            if (!ForceDirectories(dir)) {
                TConsole::WriteLn();
                TConsole::WriteLn(FormatText(res::UnableToCreateDirectory, {dir}));
                TConsole::Prompt();
            }
        }
        FScratchDir = IncludeTrailingPathDelimiter(dir);
    }
    return FScratchDir;
}

}  // namespace tarn
