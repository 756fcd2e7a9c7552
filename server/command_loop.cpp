#include <windows.h>

#include "console.h"
#include "server_configuration.h"
#include "server_container.h"
#include "server_main.h"
#include "server_strings.h"
#include "tcp_server.h"
#include "text.h"

namespace tarn {

namespace {

void PrintHelp() {
    const std::pair<const wchar_t*, const wchar_t*> lines[] = {
        {res::HelpQuit, L"q"},    {res::HelpClients, L"c"},  {res::HelpPort, L"p"},    {res::HelpAddresses, L"i"},
        {res::HelpScratch, L"s"}, {res::HelpPassFile, L"g"}, {res::HelpVerbose, L"v"},
    };
    for (auto& [format, letter] : lines) TConsole::WriteLn(FormatText(format, {letter}));
}

}  // namespace

bool ExecuteCommand(const std::wstring& line, TServerConfiguration& config, TServerContainer& container) {
    switch (LowerCase(line)[0]) {
        case L'q': return false;
        case L'c': {
            auto clients = container.ClientAddresses();
            if (clients.empty()) TConsole::WriteLn(res::NoClient);
            for (auto& address : clients) TConsole::WriteLn(address);
            break;
        }
        case L'g':
            if (config.GeneratePassFile()) TConsole::WriteLn(FormatText(res::Generated, {config.PassFile()}));
            break;
        case L'i':
            for (auto& address : platform::LocalAddresses()) {
                std::wstring text = Trim(FromAnsi(address));
                if (!text.empty()) TConsole::WriteLn(text);
            }
            break;
        case L'p': TConsole::WriteLn(IntToStr(config.Port())); break;
        case L's': {
            std::wstring dir = config.ScratchDir();
            // A drive root keeps its backslash.
            if (dir.size() >= 4 && dir.back() == L'\\') dir.pop_back();
            TConsole::WriteLn(dir);
            break;
        }
        case L'v':
            config.SetVerbose(!config.IsVerbose());
            TConsole::WriteLn(config.IsVerbose() ? res::VerboseOn : res::VerboseOff);
            break;
        default: PrintHelp(); break;
    }
    return true;
}

void RunCommandLoop(TServerConfiguration& config, TServerContainer& container) {
    for (;;) {
        TConsole::Prompt();
        std::wstring line;
        if (!TConsole::ReadLine(line)) {
            // No more input will come; keep serving until the process is ended from outside.
            for (;;) Sleep(INFINITE);
        }
        if (line.empty()) continue;
        if (!ExecuteCommand(line, config, container)) return;
    }
}

}  // namespace tarn
