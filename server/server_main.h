#pragma once

#include <string>

namespace tarn {

class TServerConfiguration;
class TServerContainer;

// Banner, configuration, the remote-method server, the console command loop and the shutdown.
void ServerMain();

// The program's entry handler around ServerMain: returns the exit code.
int RunServer();

// Acts on one console line; false after "q".
bool ExecuteCommand(const std::wstring& line, TServerConfiguration& config, TServerContainer& container);

// The console command loop: runs until "q". At the end of standard input it stops reading and blocks,
// so a server started without a console keeps serving.
void RunCommandLoop(TServerConfiguration& config, TServerContainer& container);

}  // namespace tarn
