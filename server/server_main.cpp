#include "server_main.h"

#include <windows.h>

#include "console.h"
#include "errors.h"
#include "server_configuration.h"
#include "server_container.h"
#include "server_strings.h"
#include "text.h"

namespace tarn {

void ServerMain() {
    TConsole::WriteLn(res::Banner);
    TConsole::WriteLn(res::Banner2);
    TConsole::WriteLn();
    TServerConfiguration& config = TServerConfiguration::GetInstance();

    auto container = std::make_unique<TServerContainer>(config);
    container->Init();
    TConsole::WriteLn(FormatText(res::Starting, {res::ServerName, IntToStr(config.Port())}));
    TConsole::WriteLn();
    TConsole::WriteLn(res::TypeHelp);

    // Shutdown runs the same steps whether the loop ends by "q" or by an error.
    struct Shutdown {
        std::unique_ptr<TServerContainer>& container;
        ~Shutdown() {
            container->Stop();
            container->Cleanup();
            container.reset();
        }
    } shutdown{container};

    container->Start();
    RunCommandLoop(config, *container);
}

int RunServer() {
    int code = 0;
    try {
        ServerMain();
    } catch (const TProgramExit& e) {
        code = e.code;
    } catch (const Exception& e) {
        TConsole::WriteLn(e.ClassName() + L": " + e.Message());
        code = 2;
    } catch (const std::exception& e) {
        TConsole::WriteLn(L"Exception: " + FromAnsi(e.what()));
        code = 2;
    }
    TConsole::Flush();
    TServerConfiguration::FreeInstance();
    return code;
}

}  // namespace tarn
