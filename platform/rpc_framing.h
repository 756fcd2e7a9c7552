#pragma once
// Message framing of the remote-method transport: "Content-Length: N\r\n\r\n" and N bytes of UTF-8 JSON,
// both ways. A stream's bytes may travel as binary frames instead: their header also holds
// "Content-Type: application/octet-stream" and a "Stream: <id>" or "Id: <read id>" line, and the body is
// raw bytes. Other header lines are ignored.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {
class TcpConnection;
}

namespace platform::rpc {

inline constexpr std::size_t kMaxBodySize = std::size_t(64) << 20;
// A binary frame carries one piece of a stream; the receiver holds at most this much of it at once.
inline constexpr std::size_t kMaxFrameBodySize = std::size_t(4) << 20;
// A header is a few dozen bytes; this bounds what a peer can make us buffer before the body.
inline constexpr std::size_t kMaxHeaderSize = 8192;

// One frame as it arrived.
struct Frame {
    bool binary = false;  // raw stream bytes rather than a JSON message
    std::string body;
    std::string stream;   // a binary frame's "Stream" line: a piece of a stream that follows a reply
    std::string id;       // a binary frame's "Id" line: the answer to a "$/read" request
    bool placed = false;  // the body went to the reader's place (see BodyPlace), not to body
    std::size_t length = 0;
};

// Memory where the body of the answer to one read may go straight from the connection, when it fits: the
// bytes then reach their consumer without a copy.
struct BodyPlace {
    std::string_view id;
    char* data = nullptr;
    std::size_t capacity = 0;
};

// Reads frames from one connection; bytes after a frame are kept for the next one.
class FrameReader {
public:
    explicit FrameReader(TcpConnection& connection) : connection_(connection) {}

    enum class Status {
        Frame,      // frame holds one message or one binary piece
        End,        // the connection ended (or was shut down) between frames
        Malformed,  // error holds the reason; the connection cannot be read further
    };
    Status Next(Frame& frame, std::string& error, const BodyPlace* place = nullptr);
    // Only JSON messages: a binary frame counts as malformed here.
    Status Next(std::string& body, std::string& error);

private:
    bool Fill();

    TcpConnection& connection_;
    std::string buffer_;
    std::size_t start_ = 0;  // where the unread bytes of buffer_ begin
};

// The header of a JSON message of length bytes.
std::string MessageHeader(std::size_t length);
bool WriteFrame(TcpConnection& connection, std::string_view body);
// A binary frame with the header line "Stream: id" (stream) or "Id: id" (answer to a read).
enum class BinaryKind { Stream, ReadAnswer };
bool WriteBinaryFrame(TcpConnection& connection, BinaryKind kind, std::string_view id, std::string_view body);

}  // namespace platform::rpc
