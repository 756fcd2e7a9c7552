#include "server_main.h"

#include <windows.h>

#include "burly.h"
#include "console.h"
#include "debug_agents.h"
#include "debugger_relays.h"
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

    auto burly = std::make_unique<TBurly>();
    TBurly::SetCurrent(burly.get());
    auto container = std::make_unique<TServerContainer>(config);
    container->Init();
    TConsole::WriteLn(FormatText(res::Starting, {res::ServerName, IntToStr(config.Port())}));
    TConsole::WriteLn();
    TConsole::WriteLn(res::TypeHelp);

    // Shutdown runs the same steps whether the loop ends by "q" or by an error.
    struct Shutdown {
        std::unique_ptr<TServerContainer>& container;
        std::unique_ptr<TBurly>& burly;
        ~Shutdown() {
            StopAllKernels();
            container->Stop();
            container->Cleanup();
            container.reset();
            TBurly::SetCurrent(nullptr);
            burly.reset();
        }
    } shutdown{container, burly};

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
    // What outlives the main routine goes in this order: the debug agents, the relays, the configuration.
    FreeAllAgents();
    FreeAllKernels();
    TServerConfiguration::FreeInstance();
    return code;
}

}  // namespace tarn
