// The root session window's handlers of the remote connections' messages: a readable event
// connection (1829) and an ended ASP.NET browser (1828).
#pragma once

#include <winsock2.h>
#include <windows.h>

#include "DbkRetVal.h"

class IDbk;
class DbkRemoteManager;

// wParam: the event socket; lParam: the network event code. Fetches the held message and serves
// the callbacks it causes.
DbkRetVal onRemoteEventMessage(IDbk& session, DbkRemoteManager* manager, WPARAM wParam, LPARAM lParam);
// lParam: the local process number of the remote process whose browser ended; that process is
// terminated.
void onBrowserExitMessage(DbkRemoteManager* manager, LPARAM lParam);
