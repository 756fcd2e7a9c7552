#include "rpc_framing.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "tcp_server.h"

namespace platform::rpc {

namespace {

constexpr std::size_t kReadChunk = 65536;
constexpr char kBinaryType[] = "application/octet-stream";

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

bool FrameReader::Fill() {
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    } else if (start_ > kReadChunk) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    std::size_t had = buffer_.size();
    buffer_.resize(had + kReadChunk);
    std::size_t n = connection_.Read(buffer_.data() + had, kReadChunk);
    buffer_.resize(had + n);
    return n != 0;
}

FrameReader::Status FrameReader::Next(Frame& frame, std::string& error, const BodyPlace* place) {
    std::size_t headerEnd;
    while ((headerEnd = buffer_.find("\r\n\r\n", start_)) == std::string::npos) {
        if (buffer_.size() - start_ > kMaxHeaderSize) {
            error = "Header too long";
            return Status::Malformed;
        }
        if (!Fill()) return Status::End;
    }
    if (headerEnd - start_ > kMaxHeaderSize) {
        error = "Header too long";
        return Status::Malformed;
    }
    std::string_view header(buffer_.data() + start_, headerEnd + 2 - start_);
    bool haveLength = false;
    std::size_t length = 0;
    frame.binary = false;
    frame.placed = false;
    frame.stream.clear();
    frame.id.clear();
    while (!header.empty()) {
        std::size_t eol = header.find("\r\n");
        std::string_view line = header.substr(0, eol);
        header.remove_prefix(eol + 2);
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view name = TrimBlanks(line.substr(0, colon)), value = TrimBlanks(line.substr(colon + 1));
        if (EqualsNoCase(name, "Content-Type")) {
            frame.binary = EqualsNoCase(value, kBinaryType);
        } else if (EqualsNoCase(name, "Stream")) {
            frame.stream = value;
        } else if (EqualsNoCase(name, "Id")) {
            frame.id = value;
        } else if (EqualsNoCase(name, "Content-Length")) {
            if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos) {
                error = "Content-Length is not a decimal number";
                return Status::Malformed;
            }
            length = 0;
            for (char c : value) {
                length = length * 10 + std::size_t(c - '0');
                if (length > kMaxBodySize) break;
            }
            if (length > kMaxBodySize) {
                error = "Message body over the limit of 64 MiB";
                return Status::Malformed;
            }
            haveLength = true;
        }
    }
    if (!haveLength) {
        error = "Header without Content-Length";
        return Status::Malformed;
    }
    if (frame.binary) {
        if (frame.stream.empty() == frame.id.empty()) {
            error = "A binary frame needs either a Stream or an Id line";
            return Status::Malformed;
        }
        if (length > kMaxFrameBodySize) {
            error = "Frame body over the limit of 4 MiB";
            return Status::Malformed;
        }
    }

    // What is buffered already is copied; the rest of a large body is read straight into place. A body
    // buffer used before is only cut to length: a string that grows first writes zeros over all it gains.
    std::size_t bodyStart = headerEnd + 4;
    std::size_t buffered = std::min(length, buffer_.size() - bodyStart);
    frame.length = length;
    char* body;
    if (place && frame.binary && frame.id == place->id && length <= place->capacity) {
        frame.placed = true;
        frame.body.clear();
        body = place->data;
    } else {
        frame.body.resize(length);
        body = frame.body.data();
    }
    std::memcpy(body, buffer_.data() + bodyStart, buffered);
    start_ = bodyStart + buffered;
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    if (buffered < length) {
        for (std::size_t have = buffered; have < length;) {
            std::size_t n = connection_.Read(body + have, length - have);
            if (n == 0) {
                error = "The connection ended inside a frame's body";
                return Status::Malformed;
            }
            have += n;
        }
    }
    return Status::Frame;
}

FrameReader::Status FrameReader::Next(std::string& body, std::string& error) {
    Frame frame;
    Status status = Next(frame, error);
    if (status != Status::Frame) return status;
    if (frame.binary) {
        error = "A binary frame where a message was expected";
        return Status::Malformed;
    }
    body = std::move(frame.body);
    return Status::Frame;
}

std::string MessageHeader(std::size_t length) { return "Content-Length: " + std::to_string(length) + "\r\n\r\n"; }

bool WriteFrame(TcpConnection& connection, std::string_view body) {
    return connection.WriteAll(MessageHeader(body.size()), body);
}

bool WriteBinaryFrame(TcpConnection& connection, BinaryKind kind, std::string_view id, std::string_view body) {
    std::string header = "Content-Length: " + std::to_string(body.size()) + "\r\nContent-Type: " + kBinaryType +
                         (kind == BinaryKind::Stream ? "\r\nStream: " : "\r\nId: ") + std::string(id) + "\r\n\r\n";
    return connection.WriteAll(header, body);
}

}  // namespace platform::rpc
