/*
 * Checks the choice of temporary names, the life of temporary files, writing, existence tests,
 * environment lookup and random bytes, on real files in scratch directories. The name tests steer
 * the code through two settings shared by the whole process: TMPDIR, set by env_override, and the
 * number source, set by scripted_source. Both guards undo their change when they go out of scope,
 * so a guard must live as long as the calls that depend on it.
 */
#include "runtime/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "runtime/encoding.h"
#include "runtime/error_text.h"
#include "runtime/input_file.h"
#include "runtime/platform.h"
#include "support/child_run.h"
#include "support/run_failure.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// A null value removes the variable. On Windows an empty value given to _putenv_s removes it too,
// so set-but-empty cannot be produced there.
void set_env(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value ? value : "");
#else
    if (value) setenv(name, value, 1);
    else unsetenv(name);
#endif
}

// Sets or clears a variable for one test and puts the old value back.
struct env_override {
    const char* name;
    std::optional<std::string> old;
    env_override(const char* n, const char* value) : name(n) {
        // The value is copied before set_env runs, since changing the environment may invalidate
        // the pointer getenv gave.
        if (const char* v = std::getenv(name)) old = v;
        set_env(name, value);
    }
    // An empty optional means the variable was not set before, so it is removed again and not left
    // behind as an empty string.
    ~env_override() { set_env(name, old ? old->c_str() : nullptr); }
};

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// dir, the separator, "zud", five digits, ".tmp".
void expect_temp_name(const std::string& name, const std::string& dir) {
    std::string prefix = dir + platform_path_separator + "zud";
    // Nine is five digits plus the four characters of ".tmp". The size is asserted because the
    // indexing and the substr below rely on it.
    ASSERT_EQ(name.size(), prefix.size() + 9) << name;
    EXPECT_EQ(name.substr(0, prefix.size()), prefix);
    for (size_t i = prefix.size(); i < prefix.size() + 5; ++i)
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(name[i]))) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
}

std::string temp_name() {
    char buffer[260];
    // The result becomes a std::string, which may not be built from a null pointer, so this helper
    // is only for directories short enough to give a name.
    return make_temp_name(buffer, sizeof buffer);
}

// Numbers handed out by the replaced source, in order.
const uint32_t* next_number = nullptr;
// Nothing checks for the end of the script, so a test must supply at least as many numbers as the
// code under test will draw.
uint32_t scripted_number() { return *next_number++; }

struct scripted_source {
    explicit scripted_source(const uint32_t* numbers) {
        next_number = numbers;
        set_temp_number_source(scripted_number);
    }
    // Takes the source out again before the test's array of numbers goes away, as next_number only
    // points into it.
    ~scripted_source() { set_temp_number_source(nullptr); }
};

TEST(TempName, TmpdirChoosesTheDirectory) {
    scratch_dir dir;
    std::string file = (dir.path / "plain.txt").string();
    std::ofstream(file) << "x";
    struct case_ {
        const char* what;
        std::string tmpdir;
        std::string expected_dir;
    };
    // A trailing separator must not be doubled in the name. A TMPDIR that is missing, empty or not
    // a directory falls back to the current directory, written as ".".
    const case_ cases[] = {
        {"existing directory", dir.str(), dir.str()},
        {"existing directory with a separator", dir.str() + "/", dir.str()},
        {"missing directory", "/nonexistent-quillex-dir", "."},
        {"empty", "", "."},
        {"a file, not a directory", file, "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew in each pass and undone at its end, so every case starts from the original
        // TMPDIR.
        env_override tmpdir("TMPDIR", c.tmpdir.c_str());
        expect_temp_name(temp_name(), c.expected_dir);
    }
}

TEST(TempName, WithoutTmpdirThePlatformDirectory) {
    env_override tmpdir("TMPDIR", nullptr);
    char system_dir[260];
    ASSERT_GT(platform_temp_path(system_dir, 260), 0u);
    // Trailing separators come off because expect_temp_name adds one itself: "/tmp/" is compared
    // as "/tmp" and a single separator.
    std::string dir = system_dir;
    while (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
    expect_temp_name(temp_name(), dir);
}

TEST(TempName, DigitsFromTheNumber) {
    scratch_dir dir;
    env_override tmpdir("TMPDIR", dir.str().c_str());
    struct case_ {
        uint32_t number;
        const char* digits;
    };
    // The low 17 bits are XORed with the number shifted right by 17. For 0xFFFFFFFF that is
    // 0x1FFFF ^ 0x7FFF = 0x18000, which is 98304. Numbers below 0x20000, such as 123456, pass
    // through the fold unchanged; 5 is padded with zeros.
    const case_ cases[] = {
        {5, "00005"},
        {99999, "99999"},
        {123456, "12345"},      // six digits: the first five
        {0x20001, "00000"},     // folded: 1 ^ 1
        {0xFFFFFFFF, "98304"},  // folded: 0x1FFFF ^ 0x7FFF
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        // One number is enough: the scratch directory holds no files, so the first name drawn is
        // free.
        scripted_source source(&c.number);
        EXPECT_EQ(temp_name(), dir.str() + platform_path_separator + "zud" + c.digits + ".tmp");
    }
}

TEST(TempName, SkipsNamesInUse) {
    scratch_dir dir;
    env_override tmpdir("TMPDIR", dir.str().c_str());
    std::ofstream(dir.path / "zud00007.tmp") << "taken";
    std::ofstream(dir.path / "zud00008.tmp") << "taken";
    fs::create_directory(dir.path / "zud00009.tmp");  // a directory is no file
    // Exactly four draws: 7 and 8 are taken, the repeated 7 is refused again, and 9 is accepted
    // although a directory bears that name.
    const uint32_t numbers[] = {7, 8, 7, 9};
    scripted_source source(numbers);
    EXPECT_EQ(fs::path(temp_name()).filename(), "zud00009.tmp");
}

// The name is the directory, a separator and the whole template, or none:
// a cut name would put the file in the directory's parent.
TEST(TempName, TooLongADirectoryGivesNoName) {
    scratch_dir base;
    // The longest directory that fits is 246: with the separator, the 12 characters of the file
    // name and the closing zero it fills all 260 bytes. At 247 there is no room for the zero.
    for (size_t length : {200u, 246u, 247u, 250u, 258u, 259u, 300u}) {
        SCOPED_TRACE(length);
        fs::path dir = base.path;
        while (dir.string().size() < length) {
            // One is taken off for the separator that /= adds, and a component is held to 200
            // characters because file systems limit a single name. From a base of 30, a length of
            // 258 is reached as 30 + 1 + 200, then + 1 + 26.
            size_t missing = length - dir.string().size() - 1;
            dir /= std::string(std::min<size_t>(missing ? missing : 1, 200), 'd');
        }
        // When just one character is missing, the loop adds a separator and a letter and passes
        // the length by one; this stops the test then.
        ASSERT_EQ(dir.string().size(), length);
        fs::create_directories(dir);
        env_override tmpdir("TMPDIR", dir.string().c_str());
        char buffer[260];
        // Cleared because creating the directories may have left a value of its own.
        errno = 0;
        const char* name = make_temp_name(buffer, sizeof buffer);
        if (length + 1 + 12 < sizeof buffer) {
            ASSERT_NE(name, nullptr);
            expect_temp_name(name, dir.string());
        } else {
            EXPECT_EQ(name, nullptr);
            EXPECT_EQ(errno, ENAMETOOLONG);
            EXPECT_EQ(open_temp_file(), nullptr);
        }
    }
}

TEST(TempName, NegativeSizeIsAnInternalError) {
    char buffer[4];
    EXPECT_EQ(failure_message([&] { make_temp_name(buffer, -1); }), internal_error_message(1225));
}

TEST(TempFile, ReadWriteAndNothingLeftBehind) {
    scratch_dir dir;
    env_override tmpdir("TMPDIR", dir.str().c_str());
    // Both files are open at the same time, so a name or file shared between them would show up as
    // mixed contents.
    std::FILE* first = open_temp_file();
    std::FILE* second = open_temp_file();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(file_write(first, "first", 5), 5);
    EXPECT_EQ(file_write(second, "second", 6), 6);
    // Two distinct files, each read back through an Input file.
    linput* inputs[] = {linput_from_stream(first), linput_from_stream(second)};
    const char* expected[] = {"first", "second"};
    for (int i = 0; i < 2; ++i) {
        char buffer[8] = {};
        // Writing left the position behind the data, so each input goes back to the start before
        // it is read.
        ASSERT_EQ(linput_seek(inputs[i], 0, seek_set), 0);
        // At most 7 of the 8 zeroed bytes are filled, which keeps a closing zero for the string
        // comparison.
        EXPECT_EQ(linput_read(inputs[i], buffer, 7), static_cast<int64_t>(std::strlen(expected[i])));
        EXPECT_STREQ(buffer, expected[i]);
        linput_close(inputs[i]);
    }
    EXPECT_TRUE(dir.empty());
}

TEST(TempFile, GoneEvenWhenTheRunEnds) {
    scratch_dir dir;
    env_override tmpdir("TMPDIR", dir.str().c_str());
    // Status 3 says the file was opened and 4 that it was not, so an empty directory cannot pass
    // merely because no file was made.
    auto result = run_in_child([] {
        std::FILE* f = open_temp_file();
        if (f) file_write(f, "data", 4);
        std::_Exit(f ? 3 : 4);  // no exit processing at all
    });
    EXPECT_EQ(result.status, 3);
    EXPECT_TRUE(dir.empty());
}

#ifndef _WIN32
// Output files are staged under the names temporary files get: a name
// already taken in the directory is passed over and left as it was.
TEST(FileWriteWhole, StagesUnderAFreshTemporaryName) {
    scratch_dir dir;
    fs::path previous = fs::current_path();
    // The output name is relative, so the staging file and its taken rival are both looked for in
    // the scratch directory.
    fs::current_path(dir.path);
    platform_refuse_unnamed_files(true);  // so that the staging file is named
    std::ofstream("a.idt") << "old";
    std::ofstream("zud00007.tmp") << "taken";
    const uint32_t numbers[] = {7, 8};
    output_status status;
    {
        scripted_source source(numbers);
        status = file_write_whole("a.idt", "new", 3);
    }
    // Both process-wide settings are put back before the checks, and the current directory is left
    // before scratch_dir is destroyed.
    platform_refuse_unnamed_files(false);
    fs::current_path(previous);
    EXPECT_EQ(status, output_written);
    EXPECT_EQ(read_file(dir.path / "a.idt"), "new");
    EXPECT_EQ(read_file(dir.path / "zud00007.tmp"), "taken");
    // Only a.idt and the taken file remain; the staging file zud00008.tmp is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2);
}
#endif

TEST(FileWrite, CountsAndCodes) {
    // A value planted beforehand shows that writing zero bytes leaves the last error alone.
    set_last_error_code(7);
    EXPECT_EQ(file_write(stdout, "", 0), 0);
    EXPECT_EQ(last_error_code(), 7);
    errno = 0;
    EXPECT_EQ(file_write(nullptr, "x", 1), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(last_error_code(), error_system);
    EXPECT_EQ(failure_message([] { file_write(stdout, "x", -1); }), internal_error_message(1225));
}

TEST(FileWrite, NothingWrittenIsASystemError) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    std::FILE* f = std::fopen("/dev/full", "wb");
    ASSERT_NE(f, nullptr);
    // Without a buffer the bytes reach the device at once. With one, the three bytes would be
    // accepted and the error would appear only at a flush or close. It must come before the first
    // write to the stream.
    std::setvbuf(f, nullptr, _IONBF, 0);
    set_last_error_code(error_none);
    EXPECT_EQ(file_write(f, "abc", 3), 0);
    EXPECT_EQ(last_error_code(), error_system);
    std::fclose(f);
}

TEST(FileExists, FilesAndDirectories) {
    scratch_dir dir;
    std::string file = (dir.path / "a.lib").string();
    std::ofstream(file) << "x";
    struct case_ {
        std::string path;
        bool file, directory;
    };
    // The bytes C0 80 are an overlong form of zero and not valid UTF-8; such a name, like an empty
    // one, is neither a file nor a directory.
    const case_ cases[] = {
        {file, true, false},
        {dir.str(), false, true},
        {(dir.path / "missing").string(), false, false},
        {"bad\xC0\x80name", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(file_exists(c.path.c_str()), c.file);
        EXPECT_EQ(dir_exists(c.path.c_str()), c.directory);
    }
}

TEST(EnvLookup, SetUnsetAndEmpty) {
    const char* name = "QUILLEX_TEST_VARIABLE";
    {
        env_override var(name, "some value");
        grow_string value;
        EXPECT_TRUE(env_lookup(name, &value));
        EXPECT_STREQ(string_text(value), "some value");
        // The count includes the closing zero: ten characters and one more.
        EXPECT_EQ(value.count, 11u);
        // A null destination only asks whether the variable is set.
        EXPECT_TRUE(env_lookup(name, nullptr));
    }
    {
        env_override var(name, nullptr);
        grow_string value;
        // Text put in beforehand shows that a failed lookup leaves the destination as it was.
        string_assign(value, "kept", 4);
        EXPECT_FALSE(env_lookup(name, &value));
        EXPECT_STREQ(string_text(value), "kept");
    }
#ifndef _WIN32
    {
        env_override var(name, "");
        grow_string value;
        EXPECT_TRUE(env_lookup(name, &value));
        EXPECT_STREQ(string_text(value), "");
    }
#endif
}

TEST(RandomBytes, FillsTheBuffer) {
    unsigned char a[32] = {}, b[32] = {};
    ASSERT_TRUE(random_bytes(a, sizeof a));
    ASSERT_TRUE(random_bytes(b, sizeof b));
    // Two random fills of 32 bytes agree with a chance of one in 2^256, so equality means the
    // buffer was not filled with fresh bytes.
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
    EXPECT_TRUE(random_bytes(a, 0));
}

}  // namespace
