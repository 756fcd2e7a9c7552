// Admission by network address. Neither debugger protocol has a login of its own: a server that
// was started for one client trusts the address that client came from, and no other.
#pragma once

#include <winsock2.h>

#include <string>

// The IPv4 address of the far end of a connected socket; false when it cannot be read.
bool dbkPeerAddress(SOCKET s, in_addr& out);

// An address as dotted decimal text.
std::string dbkAddressText(const in_addr& a);

// Accepts on a listening socket until a connection comes from `peer` and returns it. A connection
// from any other address is closed at once, before a byte is read from it, and traced with its
// address. INVALID_SOCKET when accepting fails, or when no connection from `peer` has come within
// `patienceSeconds` (0: no limit); refused connections do not lengthen that wait.
SOCKET dbkAcceptFromPeer(SOCKET listener, const in_addr& peer, unsigned patienceSeconds = 0);
