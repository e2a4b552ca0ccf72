/*
 * Holds Input files over a stream, over memory they own and over a caller's memory to the same
 * reading and seeking rules. The fixture's file and memory_text carry the same 16 bytes, four low
 * ones and then the letters a to l, so offsets and expected texts carry over between the tests.
 * Reads move the position, so the order of the calls within a test matters. An input made from a
 * stream closes that stream with it.
 */
#include "runtime/input_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "runtime/error_text.h"
#include "runtime/stream.h"

namespace {

namespace fs = std::filesystem;

class InputFile : public ::testing::Test {
protected:
    // The random number keeps test processes running at the same time from sharing a file.
    fs::path path = fs::temp_directory_path() /
                    ("quillex-linput-" + std::to_string(std::random_device{}()) + ".bin");
    linput* input = nullptr;

    void SetUp() override {
        // The literal is split because a hex escape takes every hex digit that follows: unsplit,
        // "\x04abcdef" would be one escape. The unnamed stream closes at the end of the statement,
        // before the file is opened for reading.
        std::ofstream(path, std::ios::binary) << std::string("\x01\x02\x03\x04" "abcdefghijkl", 16);
        input = linput_from_stream(file_open_read(path.string().c_str()));
        // If this fails the test body is skipped but TearDown still runs, with a null input, which
        // linput_close accepts.
        ASSERT_NE(input, nullptr);
    }
    void TearDown() override {
        // Closed before the removal, since Windows does not normally remove a file that is open.
        linput_close(input);
        std::error_code ignored;
        fs::remove(path, ignored);
    }
};

TEST_F(InputFile, ShortReadAtTheEnd) {
    char buffer[10];
    // Seeking returns the new position counted from the start: 16 - 4 = 12. Only four of the ten
    // bytes asked for are left there.
    ASSERT_EQ(linput_seek(input, -4, seek_end), 12);
    EXPECT_EQ(linput_read(input, buffer, 10), 4);
    EXPECT_EQ(std::string(buffer, 4), "ijkl");
    EXPECT_STREQ(error_text(-1), "Read attempt past file end");
    EXPECT_EQ(linput_read(input, buffer, 1), 0);
}

TEST_F(InputFile, ReadExactWithAndWithoutSwap) {
    unsigned char bytes[4];
    // Success is 0 and not a byte count. The swap reverses the whole block read.
    ASSERT_EQ(linput_read_exact(input, bytes, 4, true), 0);
    EXPECT_EQ(std::memcmp(bytes, "\x04\x03\x02\x01", 4), 0);
    linput_seek(input, 0, seek_set);
    ASSERT_EQ(linput_read_exact(input, bytes, 4, false), 0);
    EXPECT_EQ(std::memcmp(bytes, "\x01\x02\x03\x04", 4), 0);
    // A short read keeps what came, unreversed.
    linput_seek(input, 14, seek_set);
    EXPECT_EQ(linput_read_exact(input, bytes, 4, true), -1);
    EXPECT_EQ(std::memcmp(bytes, "kl", 2), 0);
}

TEST_F(InputFile, SeekOriginsAndSize) {
    EXPECT_EQ(linput_seek(input, 5, seek_set), 5);
    EXPECT_EQ(linput_size(input), 16);
    EXPECT_EQ(linput_seek(input, 0, seek_cur), 5);  // size kept the position
    EXPECT_EQ(linput_seek(input, 3, seek_cur), 8);
    EXPECT_EQ(linput_seek(input, 0, seek_end), 16);
    EXPECT_EQ(linput_seek(input, 0, seek_cur), 16);
    EXPECT_EQ(linput_seek(input, -1, seek_set), -1);  // the platform refuses it
}

// A read of at least a buffer's size goes around the buffer, straight into
// the caller's memory; either way it ends where the file does.
TEST_F(InputFile, LargeReadsGoAroundTheBuffer) {
    // Eight bytes more than the input's own buffer, so a read of the full size takes the direct
    // way. It is static to stay off the stack.
    static char buffer[linput_buffer_size + 8];
    for (int64_t offset : {int64_t{0}, int64_t{4}, int64_t{16}, int64_t{20}}) {
        SCOPED_TRACE(offset);
        // From offset 4 there are 12 bytes left; at 16 and 20 there are none. Seeking past the end
        // is allowed, and an empty read leaves the position at 20.
        const int64_t left = offset < 16 ? 16 - offset : 0;
        linput_seek(input, offset, seek_set);
        EXPECT_EQ(linput_read(input, buffer, sizeof buffer), left);
        EXPECT_EQ(linput_seek(input, 0, seek_cur), offset + left);
        linput_seek(input, offset, seek_set);
        // The same place is read again with a small request, so that both ways are compared at
        // each offset.
        EXPECT_EQ(linput_read(input, buffer, 4), std::min<int64_t>(left, 4));
    }
    linput_seek(input, 4, seek_set);
    ASSERT_EQ(linput_read(input, buffer, sizeof buffer), 12);
    EXPECT_EQ(std::string(buffer, 12), "abcdefghijkl");
}

TEST(InputFileOpen, NullStreamOrInputFile) {
    // A null stream gives a null input, so a failed open can be passed straight on; the calls
    // below then answer -1.
    EXPECT_EQ(linput_from_stream(nullptr), nullptr);
    char byte;
    EXPECT_EQ(linput_read(nullptr, &byte, 1), -1);
    EXPECT_EQ(linput_seek(nullptr, 0, seek_set), -1);
    EXPECT_EQ(linput_size(nullptr), -1);
    EXPECT_EQ(linput_read_exact(nullptr, &byte, 1, false), -1);
    linput_close(nullptr);
}

TEST(InputFileOpen, TakesOverAStream) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs("xyz", f);
    linput* input = linput_from_stream(f);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->kind, linput_local_stream);
    // The three characters may still be in the stream's buffer when it is handed over, and the
    // size must count them.
    EXPECT_EQ(linput_size(input), 3);
    linput_close(input);  // closes f as well
}

std::unique_ptr<uint8_t[]> bytes_of(const std::string& text) {
    // The storage has exactly the text's size and no closing zero, so a read past the end leaves
    // the allocation.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[text.size()]);
    std::memcpy(bytes.get(), text.data(), text.size());
    return bytes;
}

// Bytes in memory read and seek as a file of them does, and have no end
// beyond their size.
void expect_reads_within(linput* input, const std::string& text) {
    // The text must be the 16 bytes of memory_text, as "cde" and "ijkl" are fixed below. The
    // position runs from 0 to 4 by reading, to 6 by seeking and to 9 by reading, then to 12,
    // counted from the end.
    EXPECT_EQ(linput_size(input), 16);
    char buffer[20];
    ASSERT_EQ(linput_read(input, buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), text.substr(0, 4));
    EXPECT_EQ(linput_seek(input, 2, seek_cur), 6);
    ASSERT_EQ(linput_read(input, buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "cde");
    EXPECT_EQ(linput_seek(input, -4, seek_end), 12);
    // Cleared so that the error text checked below can only come from this short read.
    set_last_error_code(error_none);
    EXPECT_EQ(linput_read(input, buffer, sizeof buffer), 4);
    EXPECT_EQ(std::string(buffer, 4), "ijkl");
    EXPECT_STREQ(error_text(-1), "Read attempt past file end");
    for (int64_t offset : {int64_t{16}, int64_t{17}, int64_t{1} << 40}) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(linput_seek(input, offset, seek_set), offset);
        EXPECT_EQ(linput_read(input, buffer, 1), 0);
    }
    // 16 - 17 would lie before the first byte, which is refused, while offsets past the end are
    // accepted.
    EXPECT_EQ(linput_seek(input, -17, seek_end), -1);
}

const std::string memory_text("\x01\x02\x03\x04" "abcdefghijkl", 16);

TEST(InputFileInMemory, ReadsAndSeeksWithinItsBytes) {
    linput_ptr input(linput_from_memory(bytes_of(memory_text), 16));
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->kind, linput_memory);
    expect_reads_within(input.get(), memory_text);
}

// A view reads the caller's bytes where they are, and closing it leaves
// them alone.
TEST(InputFileInMemory, ViewReadsTheCallersBytes) {
    std::unique_ptr<uint8_t[]> bytes = bytes_of(memory_text);
    linput view = linput_over_bytes(bytes.get(), 16);
    EXPECT_EQ(view.kind, linput_memory_view);
    expect_reads_within(&view, memory_text);
    // Changed after the view was made: reading 'C' shows that the view holds no copy.
    bytes[6] = 'C';
    linput_seek(&view, 6, seek_set);
    char byte = 0;
    ASSERT_EQ(linput_read(&view, &byte, 1), 1);
    EXPECT_EQ(byte, 'C');
    // The view is a local object, so closing it must free neither the bytes nor the linput itself.
    linput_close(&view);
    EXPECT_EQ(bytes[0], 1);
}

TEST(InputFileInMemory, ReadExactAndSwap) {
    linput_ptr input(linput_from_memory(bytes_of("\x01\x02\x03\x04"), 4));
    unsigned char bytes[4];
    ASSERT_EQ(linput_read_exact(input.get(), bytes, 4, true), 0);
    EXPECT_EQ(std::memcmp(bytes, "\x04\x03\x02\x01", 4), 0);
    linput_seek(input.get(), 1, seek_set);
    // Three bytes are left from offset 1, one too few for an exact read of four.
    EXPECT_EQ(linput_read_exact(input.get(), bytes, 4, false), -1);
}

TEST(InputFileInMemory, Empty) {
    char byte;
    linput_ptr empty(linput_from_memory(nullptr, 0));
    // Size 0, where a null input gives -1, shows that null bytes of size zero still make a real
    // input.
    EXPECT_EQ(linput_size(empty.get()), 0);
    EXPECT_EQ(linput_read(empty.get(), &byte, 1), 0);
}

}  // namespace
