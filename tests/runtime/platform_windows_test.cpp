// The Windows platform layer, through its interface. Built by the Windows
// cross build and run under wine (scripts/test-windows.sh).
#if defined(_WIN32)
#include "runtime/platform.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/format.h"
#include "support/scratch_dir.h"
#include "platform_utf8_contract.h"

namespace {

// wchar_t is 16 bits wide on Windows, so copying unit by unit keeps surrogate pairs intact.
std::u16string utf16(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }

// Output files are staged in the current directory, so their tests run in
// a scratch directory. Declared after the scratch_dir, so that it is left
// before it is removed.
struct inside_dir {
    std::wstring previous;
    // The old directory is saved before the switch, because the destructor must go back to it:
    // Windows does not remove a directory that is still a process's current one.
    explicit inside_dir(const scratch_dir& dir) {
        wchar_t current[MAX_PATH];
        GetCurrentDirectoryW(MAX_PATH, current);
        previous = current;
        SetCurrentDirectoryW(dir.path.c_str());
    }
    ~inside_dir() { SetCurrentDirectoryW(previous.c_str()); }
};

// The names in a directory, sorted (ASCII names only).
std::vector<std::string> entries_of(const std::wstring& path) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    // A directory that cannot be searched gives the same empty list as an empty one.
    if (search == INVALID_HANDLE_VALUE) return names;
    // FindFirstFileW has already delivered the first entry, so the body runs before the next one
    // is asked for. The entries "." and ".." are skipped, which lets an empty directory compare as
    // an empty list.
    do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.emplace_back(name.begin(), name.end());
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // The search promises no order of its own; sorting makes the list comparable with a fixed one.
    std::sort(names.begin(), names.end());
    return names;
}

// Reads from the stream's current position, not from its start, so a caller that has just written
// must seek back first.
std::string read_all(std::FILE* stream) {
    std::string text;
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, n);
    return text;
}

// A file that cannot be opened yields a marker text instead of a failure. That lets a test compare
// a target before and after a step even when it does not exist yet.
std::string file_bytes(const std::u16string& name) {
    std::FILE* stream = platform_open_shared(name.c_str(), u"rbN", 0x40);
    if (!stream) return "<cannot open>";
    std::string text = read_all(stream);
    std::fclose(stream);
    return text;
}

TEST(PlatformWindowsOpen, StreamsAreBinaryAndNamesKeepTheirCharacters) {
    scratch_dir dir;
    // Two-, three- and four-byte UTF-8 characters; the last is a pair of
    // UTF-16 units.
    std::u16string name = dir.wide(L"Gr\u00FC\u00DFe-\u66F8\U0001F600.idt");
    std::FILE* out = platform_open_shared(name.c_str(), u"wbN", 0x40);
    ASSERT_NE(out, nullptr);
    // One bare line feed and one CR LF: text mode would add a CR before both line feeds, so equal
    // bytes on reading back show that nothing was translated.
    std::fputs("one\ntwo\r\n", out);
    std::fclose(out);
    EXPECT_EQ(file_bytes(name), "one\ntwo\r\n");

    // Without "b" the C runtime would translate line feeds: refused.
    for (const char16_t* mode : {u"wN", u"w", u"r", u"a+"}) {
        errno = 0;
        EXPECT_EQ(platform_open_shared(name.c_str(), mode, 0x40), nullptr);
        EXPECT_EQ(errno, EINVAL);
    }
    // "w" would have emptied the file had it been opened, so the unchanged bytes show that the
    // mode was refused before the file was touched.
    EXPECT_EQ(file_bytes(name), "one\ntwo\r\n");
}

TEST(PlatformWindowsOpen, DeviceNamesAreFilesInTheDirectory) {
    scratch_dir dir;
    // Win32 normally takes these names for devices, with or without an extension. Reading the
    // written bytes back proves a real file: the null device, for one, would swallow them.
    for (const wchar_t* file : {L"aux.idt", L"CON", L"nul.x.idt", L"com1.idt", L"LPT1.drv.idt"}) {
        SCOPED_TRACE(std::string(file, file + std::wcslen(file)));
        std::u16string name = dir.wide(file);
        std::FILE* out = platform_open_shared(name.c_str(), u"wbN", 0x40);
        ASSERT_NE(out, nullptr);
        std::fputs("x\r\n", out);
        std::fclose(out);
        EXPECT_EQ(file_bytes(name), "x\r\n");
        EXPECT_EQ(platform_file_attributes(name.c_str()) & platform_directory_attribute, 0u);
    }
}

TEST(PlatformWindowsOpen, SharedReadersAndMissingFiles) {
    scratch_dir dir;
    std::u16string name = dir.wide(L"shared.bin");
    std::FILE* writer = platform_open_shared(name.c_str(), u"wbN", 0x40);
    ASSERT_NE(writer, nullptr);
    std::fputs("abc", writer);
    // Without the flush the three bytes could still sit in the writer's stdio buffer, and the
    // reader would find an empty file.
    std::fflush(writer);
    // Deny-none: a reader gets in while the writer is still open.
    EXPECT_EQ(file_bytes(name), "abc");
    std::fclose(writer);

    errno = 0;
    EXPECT_EQ(platform_open_shared(dir.wide(L"missing.lib").c_str(), u"rbN", 0x40), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

TEST(PlatformWindowsTemp, ExclusiveUnsharedAndGoneAfterClose) {
    scratch_dir dir;
    std::u16string name = dir.wide(L"zud12345.tmp");
    std::FILE* temp = platform_open_temp(name.c_str());
    ASSERT_NE(temp, nullptr);
    ASSERT_EQ(std::fwrite("member", 1, 6, temp), 6u);
    // The stream stands after the six bytes just written, and C requires a reposition between
    // writing and reading on one stream.
    ASSERT_EQ(platform_seek(temp, 0, SEEK_SET), 0);
    EXPECT_EQ(read_all(temp), "member");

    // The name is taken, and nobody else may open the file meanwhile.
    errno = 0;
    EXPECT_EQ(platform_open_temp(name.c_str()), nullptr);
    EXPECT_EQ(errno, EEXIST);
    // Even the deny-none open that lets readers in elsewhere fails here, since the temporary file
    // itself shares nothing. Its name stays visible until the close, which removes the file.
    EXPECT_EQ(platform_open_shared(name.c_str(), u"rbN", 0x40), nullptr);
    EXPECT_NE(platform_file_attributes(name.c_str()), platform_invalid_attributes);

    std::fclose(temp);
    EXPECT_EQ(platform_file_attributes(name.c_str()), platform_invalid_attributes);
}

TEST(PlatformWindowsTemp, PlantedNameIsNotUsed) {
    scratch_dir dir;
    std::u16string name = dir.wide(L"zud00001.tmp");
    std::FILE* planted = platform_open_shared(name.c_str(), u"wbN", 0x40);
    ASSERT_NE(planted, nullptr);
    std::fputs("planted", planted);
    // The planted file is closed before the attempt, so the refusal comes from the name being
    // taken and not from a sharing conflict.
    std::fclose(planted);
    errno = 0;
    EXPECT_EQ(platform_open_temp(name.c_str()), nullptr);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(file_bytes(name), "planted");
}

// What has the target's name before the output is made.
enum class existing { nothing, old_file, directory };
enum class ending { commit, discard };

struct output_case {
    const char* title;
    // Relative to the current directory when the output is created, and joined to the scratch
    // directory when the test looks at the result; inside_dir makes both the same file.
    const wchar_t* target;
    existing before;
    // Not reached when create_errno is nonzero, as in the directory row, where there is no output
    // to commit or discard.
    ending end;
    int create_errno;      // 0 when the output is created
    const char* expected;  // the target's bytes at the end; null: still the directory
};

const output_case output_cases[] = {
    {"a new file", L"new.idt", existing::nothing, ending::commit, 0, "fresh\r\n"},
    {"an old file replaced", L"old.idt", existing::old_file, ending::commit, 0, "fresh\r\n"},
    {"a directory refused", L"dir.idt", existing::directory, ending::commit, EISDIR, nullptr},
    {"a discard keeps the old file", L"old.idt", existing::old_file, ending::discard, 0, "old\r\n"},
    {"a device name is a file here", L"aux.idt", existing::nothing, ending::commit, 0, "fresh\r\n"},
};

// Staging names as the caller makes them: "zud", five digits, ".tmp".
void next_staging_name(char* name) {
    // The counter lives on across calls, so successive outputs ask for different names. The
    // remainder keeps it to five digits: after 99999 comes 00000.
    static unsigned counter = 0;
    std::snprintf(name, platform_staging_name_size, "zud%05u.tmp", ++counter % 100000);
}

// Returns void because ASSERT_NE can be used only in a function that does. With existing::nothing
// it leaves the directory empty.
void make_existing(const scratch_dir& dir, const output_case& c) {
    if (c.before == existing::directory) {
        CreateDirectoryW((dir.path / c.target).c_str(), nullptr);
        return;
    }
    if (c.before != existing::old_file) return;
    std::FILE* old = platform_open_shared(dir.wide(c.target).c_str(), u"wbN", 0x40);
    ASSERT_NE(old, nullptr);
    std::fputs("old\r\n", old);
    std::fclose(old);
}

// The target shows the old bytes or the whole new ones, and in the end the
// directory holds the target alone: no staging file is left behind.
TEST(PlatformWindowsOutput, StagedAndPutInPlace) {
    for (const output_case& c : output_cases) {
        SCOPED_TRACE(c.title);
        scratch_dir dir;
        inside_dir inside(dir);
        make_existing(dir, c);
        std::u16string target = dir.wide(c.target);
        // For a target that does not exist yet this is the marker text of file_bytes, so the later
        // comparison also shows that the name has not appeared before the commit.
        std::string before = file_bytes(target);
        errno = 0;
        platform_output* out = platform_output_create(utf16(c.target).c_str(), next_staging_name);
        if (c.create_errno != 0) {
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(errno, c.create_errno);
        } else {
            ASSERT_NE(out, nullptr);
            ASSERT_TRUE(platform_output_write(out, "fresh\r\n", 7));
            // All seven new bytes are written by now, yet the target must read as it did before:
            // they show up under its name only with the commit.
            EXPECT_EQ(file_bytes(target), before);
            if (c.end == ending::commit) {
                EXPECT_TRUE(platform_output_commit(out));
            } else {
                platform_output_discard(out);
            }
        }
        if (c.expected) {
            EXPECT_EQ(file_bytes(target), c.expected);
        } else {
            EXPECT_NE(platform_file_attributes(target.c_str()) & platform_directory_attribute, 0u);
            // The refused directory must also be empty, so nothing was staged inside it.
            EXPECT_TRUE(entries_of((dir.path / c.target).wstring()).empty());
        }
        std::string target_name(c.target, c.target + std::wcslen(c.target));
        EXPECT_EQ(entries_of(dir.path.wstring()), std::vector<std::string>{target_name});
    }
}

TEST(PlatformWindowsSeek, PositionsBeyondFourGigabytes) {
    scratch_dir dir;
    std::u16string name = dir.wide(L"sparse.bin");
    std::FILE* stream = platform_open_shared(name.c_str(), u"w+bN", 0x40);
    ASSERT_NE(stream, nullptr);
    // 5 GiB + 3 is 5368709123, which does not fit in 32 bits; cut to 32 bits it would come back as
    // 1 GiB + 3. Seeking alone is enough, so no data is written.
    const int64_t beyond = (int64_t{5} << 30) + 3;
    EXPECT_EQ(platform_seek(stream, beyond, SEEK_SET), 0);
    EXPECT_EQ(platform_tell(stream), beyond);
    EXPECT_EQ(platform_seek(stream, -3, SEEK_CUR), 0);
    EXPECT_EQ(platform_tell(stream), int64_t{5} << 30);
    EXPECT_NE(platform_seek(stream, -1, SEEK_SET), 0);
    std::fclose(stream);
}

// Standard input in text mode would lose the CR of CR LF and stop at a
// Ctrl-Z byte; a pipe cannot seek, a file can.
TEST(PlatformWindowsStdin, BinaryCopyOfAPipe) {
    int ends[2];
    ASSERT_EQ(_pipe(ends, 4096, _O_BINARY), 0);
    // The literal is split because "\x1ac" would be read as one longer hex escape. The six bytes
    // fit in the pipe's 4096-byte buffer, so the write finishes before anyone reads.
    const char bytes[] = "a\r\nb\x1a" "c";
    ASSERT_EQ(_write(ends[1], bytes, sizeof bytes - 1), static_cast<int>(sizeof bytes - 1));
    // The reader sees the end of the data only when no write end is open; otherwise read_all would
    // wait forever.
    _close(ends[1]);
    int saved = _dup(0);
    ASSERT_EQ(_dup2(ends[0], 0), 0);
    _close(ends[0]);
    // Descriptor 0 is put in text mode on purpose, so that the stream is binary only if
    // platform_open_stdin makes it so.
    _setmode(0, _O_TEXT);
    std::FILE* in = platform_open_stdin();
    // The real standard input is restored before the checks, so a failed assertion cannot leave
    // the pipe in its place. It also means the stream must read through a descriptor of its own,
    // since 0 no longer leads to the pipe.
    _dup2(saved, 0);
    _close(saved);
    ASSERT_NE(in, nullptr);
    EXPECT_FALSE(platform_can_seek(in));
    EXPECT_EQ(read_all(in), std::string(bytes, sizeof bytes - 1));
    std::fclose(in);

    scratch_dir dir;
    std::FILE* file = platform_open_shared(dir.wide(L"f.bin").c_str(), u"w+bN", 0x40);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(platform_can_seek(file));
    std::fclose(file);
}

TEST(PlatformWindowsUtf8ToWide, StrictAndSized) {
    check_utf8_to_wide_contract();
}

TEST(PlatformWindowsEnvironment, SetUnsetAndEmpty) {
    ASSERT_EQ(_putenv_s("QUILLEX_PLATFORM_TEST", "Z:\\tmp\\x"), 0);
    char* value = nullptr;
    std::size_t size = 99;
    platform_lock_process();
    EXPECT_EQ(platform_dupenv("quillex_platform_test", &value, &size), 0);  // names ignore case
    platform_unlock_process();
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, "Z:\\tmp\\x");
    // Eight characters and the terminator. The copy belongs to the caller, who frees it.
    EXPECT_EQ(size, 9u);
    std::free(value);

    ASSERT_EQ(_putenv_s("QUILLEX_PLATFORM_TEST", ""), 0);  // removes it
    // Neither value is a possible answer for a missing variable, so the checks below show that the
    // call itself resets both the pointer and the size.
    value = reinterpret_cast<char*>(1);
    size = 99;
    EXPECT_EQ(platform_dupenv("QUILLEX_PLATFORM_TEST", &value, &size), 0);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(platform_dupenv("X", nullptr, &size), EINVAL);
}

TEST(PlatformWindowsFiles, TempPathAndAttributes) {
    char path[260];
    uint32_t length = platform_temp_path(path, 260);
    ASSERT_GT(length, 0u);
    ASSERT_LT(length, 260u);
    // The path ends in a separator, and the returned length leaves out the terminator that follows
    // it. A buffer of exactly length bytes is therefore one too short.
    EXPECT_EQ(path[length - 1], '\\');
    EXPECT_EQ(path[length], 0);
    char16_t wide[260];
    ASSERT_GT(platform_utf8_to_wide(path, wide, 260), 0);
    uint32_t attributes = platform_file_attributes(wide);
    ASSERT_NE(attributes, platform_invalid_attributes);
    EXPECT_NE(attributes & platform_directory_attribute, 0u);
    char small[260];
    EXPECT_EQ(platform_temp_path(small, length), 0u);  // no room for the terminator

    scratch_dir dir;
    EXPECT_EQ(platform_file_attributes(dir.wide(L"nothing").c_str()), platform_invalid_attributes);
}

TEST(PlatformWindowsServices, RandomTimeAndTexts) {
    unsigned char a[16] = {}, b[16] = {};
    ASSERT_TRUE(platform_random_bytes(a, sizeof a));
    ASSERT_TRUE(platform_random_bytes(b, sizeof b));
    // Both arrays start zeroed, so calls that reported success without filling them would leave
    // them equal and fail here. Two random 16-byte draws practically never match.
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);

    // The runtime takes TZ into account when _tzset runs; fixing it to UTC makes the expected
    // fields independent of the machine's zone.
    ASSERT_EQ(_putenv_s("TZ", "UTC"), 0);
    _tzset();
    std::tm local{};
    ASSERT_TRUE(platform_localtime(1700000000, &local));  // 2023-11-14 22:13:20
    // tm_year counts from 1900 and tm_mon from zero, so 2023 is 123 and November is 10.
    EXPECT_EQ(local.tm_year, 123);
    EXPECT_EQ(local.tm_mon, 10);
    EXPECT_EQ(local.tm_mday, 14);
    EXPECT_EQ(local.tm_hour, 22);
    EXPECT_EQ(local.tm_min, 13);
    EXPECT_FALSE(platform_localtime(-1, &local));  // before the runtime's epoch

    char text[100];
    ASSERT_EQ(platform_strerror(ENOENT, text, sizeof text), 0);
    EXPECT_STREQ(text, "No such file or directory");
    EXPECT_EQ(platform_path_separator, '\\');
}

// The 64-bit conversions of the program's formats must be ones that this
// build's printf understands.
TEST(PlatformWindowsFormat, SixtyFourBitConversions) {
    char text[64];
    // The first and last values need more than 32 bits, so a narrower conversion would print
    // something else. The middle one, 2A, checks the zero padding to 16 digits.
    format_into(text, sizeof text, "%" PRIX64 "|%016" PRIX64 "|%lld", uint64_t{0xFFFFFFFF00000001},
                uint64_t{0x2A}, -5000000000LL);
    EXPECT_STREQ(text, "FFFFFFFF00000001|000000000000002A|-5000000000");
}

}  // namespace
#endif
