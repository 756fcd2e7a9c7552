#pragma once
// A logged-in, authorized client of a running tarnserver (password "pw"), and file helpers for the tests
// that run programs through it.

#include <memory>
#include <string>

#include "rpc_client.h"

namespace tarn::testing {

// Connects (from the local address source, when one is given), logs in with the password "pw" and passes
// SetAddress with the given address text.
std::unique_ptr<platform::rpc::Client> AuthorizedClient(int port, const std::string& address,
                                                        const std::string& name = {}, const std::string& source = {});

// Calls "TServerMethods." + method; fails the test when no result came.
platform::rpc::Json Call(platform::rpc::Client& c, const std::string& method,
                         const platform::rpc::Json& params = platform::rpc::Json::object());

// GetLastError as {text, number}.
std::pair<std::string, int> LastError(platform::rpc::Client& c);

// Copies a program from beside the test program to target; false when it failed.
bool CopyTestProgram(const std::wstring& name, const std::wstring& target);

// Waits until the file exists and returns its content ("" after the time-out).
std::string WaitForFile(const std::wstring& file, int timeoutMs = 20000);

// The value of "key=" lines of a record (all of them, in order).
std::vector<std::string> RecordValues(const std::string& record, const std::string& key);

}  // namespace tarn::testing
