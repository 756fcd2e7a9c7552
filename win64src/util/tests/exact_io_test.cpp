// Exact-length pipe reads and writes: short data at end of pipe, data arriving in pieces, and a
// write to a pipe nobody reads.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <thread>

#include "ExactIo.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

using namespace w64;

namespace {

struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() {
#ifdef _WIN32
        _pipe(fd, 4096, _O_BINARY);
#else
        signal(SIGPIPE, SIG_IGN);
        if (pipe(fd) != 0) fd[0] = fd[1] = -1;
#endif
    }
    void closeEnd(int i) {
        if (fd[i] >= 0) {
#ifdef _WIN32
            _close(fd[i]);
#else
            close(fd[i]);
#endif
        }
        fd[i] = -1;
    }
    ~Pipe() {
        closeEnd(0);
        closeEnd(1);
    }
};

}  // namespace

TEST(ExactIo, ReadAnswersTheBytesThatCameBeforeTheWriterClosed) {
    Pipe p;
    ASSERT_GE(p.fd[0], 0);
    char out[10];
    std::memset(out, 'x', sizeof out);
    ASSERT_EQ(writen(p.fd[1], out, 10), 10);
    p.closeEnd(1);
    char in[16] = {};
    EXPECT_EQ(readn(p.fd[0], in, 16), 10);
    EXPECT_EQ(std::memcmp(in, out, 10), 0);
}

TEST(ExactIo, ReadGathersPiecesUntilTheCountIsComplete) {
    Pipe p;
    ASSERT_GE(p.fd[0], 0);
    std::thread writer([&] {
        for (char c = 'a'; c < 'a' + 8; ++c) {
            char two[2] = {c, c};
            writen(p.fd[1], two, 2);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    char in[16] = {};
    EXPECT_EQ(readn(p.fd[0], in, 16), 16);
    writer.join();
    EXPECT_EQ(std::string(in, 16), "aabbccddeeffgghh");
}

TEST(ExactIo, WriteToAPipeWhoseReaderHasClosedFails) {
    Pipe p;
    ASSERT_GE(p.fd[0], 0);
    p.closeEnd(0);
    char data[16] = {};
    EXPECT_EQ(writen(p.fd[1], data, 16), -1);
}

TEST(ExactIo, ReadFromABadDescriptorFails) {
    char in[4];
    EXPECT_EQ(readn(-1, in, 4), -1);
}
