#include "rpc_framing.h"

#include <cctype>

#include "tcp_server.h"

namespace platform::rpc {

namespace {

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
    char chunk[16384];
    std::size_t n = connection_.Read(chunk, sizeof chunk);
    if (n == 0) return false;
    buffer_.append(chunk, n);
    return true;
}

FrameReader::Status FrameReader::Next(std::string& body, std::string& error) {
    std::size_t headerEnd;
    while ((headerEnd = buffer_.find("\r\n\r\n")) == std::string::npos) {
        if (buffer_.size() > kMaxHeaderSize) {
            error = "Header too long";
            return Status::Malformed;
        }
        if (!Fill()) return Status::End;
    }
    if (headerEnd > kMaxHeaderSize) {
        error = "Header too long";
        return Status::Malformed;
    }
    std::string_view header(buffer_.data(), headerEnd + 2);
    bool haveLength = false;
    std::size_t length = 0;
    while (!header.empty()) {
        std::size_t eol = header.find("\r\n");
        std::string_view line = header.substr(0, eol);
        header.remove_prefix(eol + 2);
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || !EqualsNoCase(TrimBlanks(line.substr(0, colon)), "Content-Length"))
            continue;
        std::string_view value = TrimBlanks(line.substr(colon + 1));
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
    if (!haveLength) {
        error = "Header without Content-Length";
        return Status::Malformed;
    }
    std::size_t bodyStart = headerEnd + 4;
    while (buffer_.size() - bodyStart < length)
        if (!Fill()) return Status::End;
    body.assign(buffer_, bodyStart, length);
    buffer_.erase(0, bodyStart + length);
    return Status::Frame;
}

bool WriteFrame(TcpConnection& connection, std::string_view body) {
    std::string frame = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    frame.append(body);
    return connection.WriteAll(frame.data(), frame.size());
}

}  // namespace platform::rpc
