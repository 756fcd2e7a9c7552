#pragma once
// Message framing of the remote-method transport: "Content-Length: N\r\n\r\n" and N bytes of UTF-8 JSON,
// both ways. Other header lines are ignored.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {
class TcpConnection;
}

namespace platform::rpc {

inline constexpr std::size_t kMaxBodySize = std::size_t(64) << 20;
// A header is a few dozen bytes; this bounds what a peer can make us buffer before the body.
inline constexpr std::size_t kMaxHeaderSize = 8192;

// Reads frames from one connection; bytes after a frame are kept for the next one.
class FrameReader {
public:
    explicit FrameReader(TcpConnection& connection) : connection_(connection) {}

    enum class Status {
        Frame,      // body holds one message
        End,        // the connection ended (or was shut down)
        Malformed,  // error holds the reason; the connection cannot be read further
    };
    Status Next(std::string& body, std::string& error);

private:
    bool Fill();

    TcpConnection& connection_;
    std::string buffer_;
};

bool WriteFrame(TcpConnection& connection, std::string_view body);

}  // namespace platform::rpc
