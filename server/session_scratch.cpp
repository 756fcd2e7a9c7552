// The session scratch directory: the scratch root followed by the session name, fixed by its first use.
#include "console.h"
#include "files.h"
#include "server_configuration.h"
#include "server_methods.h"
#include "server_strings.h"
#include "text.h"

namespace tarn {

std::wstring TServerMethods::GetSessionScratchDir() {
    if (FScratchDir.empty()) {
        std::wstring dir = FConfig.ScratchDir() + FName;
        if (!ForceDirectories(dir)) {
            TConsole::WriteLn();
            TConsole::WriteLn(FormatText(res::UnableToCreateDirectory, {dir}));
            TConsole::Prompt();
        }
        FScratchDir = IncludeTrailingPathDelimiter(dir);
    }
    return FScratchDir;
}

}  // namespace tarn
