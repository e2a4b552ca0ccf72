#include "driver/library_input.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "runtime/error_text.h"
#include "support/run_failure.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Bytes that differ from offset to offset, so that a chunk in the wrong
// place shows.
std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    return bytes;
}

std::string contents(linput* input) {
    std::string bytes(static_cast<size_t>(linput_size(input)), '\0');
    linput_seek(input, 0, seek_set);
    EXPECT_EQ(linput_read(input, &bytes[0], static_cast<int64_t>(bytes.size())),
              static_cast<int64_t>(bytes.size()));
    return bytes;
}

// Points TMPDIR somewhere for one test.
struct tmpdir_override {
    std::string old;
    bool was_set;
    explicit tmpdir_override(const std::string& dir) : was_set(std::getenv("TMPDIR") != nullptr) {
        if (was_set) old = std::getenv("TMPDIR");
        setenv("TMPDIR", dir.c_str(), 1);
    }
    ~tmpdir_override() {
        if (was_set) setenv("TMPDIR", old.c_str(), 1);
        else unsetenv("TMPDIR");
    }
};

// A pipe that a thread fills with bytes and then closes, as a producer on
// the other side of `cat x.lib |` would.
class pipe_feed {
public:
    explicit pipe_feed(std::string bytes) {
        int ends[2];
        if (::pipe(ends) != 0) throw std::runtime_error("no pipe");
        read_end = ends[0];
        writer = std::thread([fd = ends[1], bytes = std::move(bytes)] {
            for (size_t done = 0; done < bytes.size();) {
                ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
                if (n <= 0) break;  // the reader gave up (EPIPE)
                done += static_cast<size_t>(n);
            }
            ::close(fd);
        });
    }
    // A reader that stops early leaves the writer blocked until every read
    // end is gone.
    ~pipe_feed() {
        if (read_end >= 0) ::close(read_end);
        writer.join();
    }
    std::string path() const { return "/dev/fd/" + std::to_string(read_end); }
    int take_read_end() { return std::exchange(read_end, -1); }

private:
    int read_end = -1;
    std::thread writer;
};

// Standard input replaced by fd for one test.
struct stdin_replaced {
    int saved = ::dup(STDIN_FILENO);
    explicit stdin_replaced(int fd) {
        ::dup2(fd, STDIN_FILENO);
        ::close(fd);
    }
    ~stdin_replaced() {
        ::dup2(saved, STDIN_FILENO);
        ::close(saved);
    }
};

class LibraryInput : public ::testing::Test {
protected:
    scratch_dir temp;
    tmpdir_override tmpdir{temp.path.string()};
    void (*old_sigpipe)(int) = std::signal(SIGPIPE, SIG_IGN);
    ~LibraryInput() override { std::signal(SIGPIPE, old_sigpipe); }
};

// Held in memory up to the limit (the limit itself included), in a
// temporary file beyond it; read back the same either way.
TEST_F(LibraryInput, PipeIsReadWhole) {
    struct case_ {
        size_t size;
        int64_t memory_limit;
        int32_t kind;
    };
    const case_ cases[] = {
        {0, library_memory_limit, linput_memory},
        {100, library_memory_limit, linput_memory},
        {300000, library_memory_limit, linput_memory},  // grown several times
        {16, 16, linput_memory},
        {17, 16, linput_local_stream},
        {300000, 70000, linput_local_stream},  // copied on chunk by chunk
        {100, 0, linput_local_stream},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, limit " + std::to_string(c.memory_limit));
        const std::string bytes = pattern(c.size);
        pipe_feed feed(bytes);
        linput_ptr input(open_library_input(feed.path().c_str(), c.memory_limit));
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->kind, c.kind);
        EXPECT_EQ(linput_size(input.get()), static_cast<int64_t>(c.size));
        EXPECT_EQ(contents(input.get()), bytes);
        if (c.size > 10) {
            char tail[10];
            linput_seek(input.get(), -10, seek_end);
            ASSERT_EQ(linput_read(input.get(), tail, 10), 10);
            EXPECT_EQ(std::string(tail, 10), bytes.substr(c.size - 10));
        }
        input.reset();
        EXPECT_TRUE(fs::is_empty(temp.path));
    }
}

TEST_F(LibraryInput, RegularFileIsNotCopied) {
    const fs::path file = temp.path / "x.lib";
    std::ofstream(file, std::ios::binary) << pattern(100);
    linput_ptr input(open_library_input(file.c_str(), 0));
    ASSERT_NE(input, nullptr);
    ASSERT_EQ(input->kind, linput_local_stream);
    struct stat opened, named;
    ASSERT_EQ(::fstat(::fileno(input->stream), &opened), 0);
    ASSERT_EQ(::stat(file.c_str(), &named), 0);
    EXPECT_EQ(opened.st_ino, named.st_ino);
}

TEST_F(LibraryInput, MissingFileGivesNull) {
    EXPECT_EQ(open_library_input((temp.path / "missing.lib").c_str()), nullptr);
}

// Standard input stays open once its Input file is closed: "-" can be
// named again.
TEST_F(LibraryInput, DashIsStandardInput) {
    pipe_feed feed(pattern(1000));
    stdin_replaced replaced(feed.take_read_end());
    linput_ptr input(open_library_input("-"));
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(contents(input.get()), pattern(1000));
    input.reset();
    EXPECT_NE(::fcntl(STDIN_FILENO, F_GETFD), -1);
}

// A terminal whose other side is gone: every read fails with EIO.
TEST_F(LibraryInput, ReadErrorEndsTheRunWithTheNameAsTyped) {
    int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    ::close(::open(::ptsname(terminal), O_RDWR | O_NOCTTY));
    stdin_replaced replaced(terminal);
    EXPECT_EQ(failure_message([] { open_library_input("-"); }),
              std::string("-: ") + system_error_text(EIO));
}

TEST_F(LibraryInput, TemporaryFileThatCannotBeMade) {
    // A directory too long for the temporary file's name.
    fs::path dir = temp.path;
    while (dir.string().size() < 300) dir /= std::string(60, 'd');
    fs::create_directories(dir);
    tmpdir_override long_tmpdir(dir.string());
    pipe_feed feed(pattern(100));
    EXPECT_EQ(failure_message([&] { open_library_input(feed.path().c_str(), 10); }),
              std::string("Could not create a temporary file: ") + system_error_text(ENAMETOOLONG));
}

}  // namespace
