// Turning a remote host text into an IPv4 socket address.
#include "RemoteHostAddress.h"

#include <cstring>
#include <string>

#include "DbkSocketStream.h"
#include "DbkTrace.h"

bool parseRemoteHostAddress(const char* text, sockaddr_in& addr) {
    if (!text) return false;
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    if (std::strncmp(p, "tcp://", 6) == 0) p += 6;
    std::string hostPart, portPart;
    if (const char* colon = std::strchr(p, ':')) {
        // IPv6 literals and texts with two colons are not ours.
        if (std::strchr(colon + 1, ':')) return false;
        hostPart.assign(p, colon);
        portPart = colon + 1;
    } else {
        hostPart = p;
        portPart = DBK_DEFAULT_REMOTE_PORT;
    }
    dbkOds(DbkODS_RCOMM, "host part %s port part %s", hostPart.c_str(), portPart.c_str());
    addr = sockaddr_in{};
    addr.sin_family = AF_INET;
    return DbkSocketStream::resolveHostAddress(addr, hostPart.c_str()) &&
           DbkSocketStream::resolveServicePort(addr, portPart.c_str());
}
