// The host text of a remote host: optional blanks, optional "tcp://", a host name or dotted
// address, an optional colon and port (64447 when none).
#pragma once

#include <winsock2.h>

constexpr const char* DBK_DEFAULT_REMOTE_PORT = "64447";

// False for a text with two colons or a host or port that does not resolve.
bool parseRemoteHostAddress(const char* text, sockaddr_in& addr);
