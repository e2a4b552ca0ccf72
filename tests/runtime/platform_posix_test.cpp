// The POSIX platform layer, through its interface and the system calls it
// stands on. The Windows layer has its own tests.
#if !defined(_WIN32)
#include "runtime/platform.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/format.h"
#include "support/child_run.h"
#include "support/folder_files.h"
#include "support/scratch_dir.h"
#include "platform_utf8_contract.h"

namespace {

namespace fs = std::filesystem;

// Blocks of every size come zeroed and whole, and a huge-page block starts
// on a 2 MiB boundary. Aligning it maps more than it keeps: after the free,
// mincore finds neither its first page nor the page after its end mapped.
TEST(PlatformBulkMemory, ZeroedWholeAndAligned) {
    const uintptr_t huge = uintptr_t{2} << 20;
    const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct bulk_case {
        std::size_t size;
        bool huge_pages;
    };
    const bulk_case cases[] = {{1, false}, {4096, false}, {65 * 1024 + 33, false},
                               {2 * huge, true}, {2 * huge + 33, true}};
    auto mapped = [page](uintptr_t at) {
        unsigned char resident;
        return ::mincore(reinterpret_cast<void*>(at & ~(page - 1)), page, &resident) == 0;
    };
    for (const bulk_case& c : cases) {
        SCOPED_TRACE(c.size);
        char* block = static_cast<char*>(platform_bulk_alloc(c.size, c.huge_pages));
        ASSERT_NE(block, nullptr);
        const uintptr_t start = reinterpret_cast<uintptr_t>(block);
        if (c.huge_pages) {
            EXPECT_EQ(start % huge, 0u);
        }
        EXPECT_EQ(block[0], 0);
        EXPECT_EQ(block[c.size - 1], 0);
        std::memset(block, 'x', c.size);
        platform_bulk_free(block, c.size);
        EXPECT_FALSE(mapped(start));
        // Other mappings may lie right after a small block; after a huge
        // one lies what its alignment mapped.
        if (c.huge_pages) {
            EXPECT_FALSE(mapped(start + c.size + page - 1));
        }
    }
    EXPECT_EQ(platform_bulk_alloc(0, false), nullptr);
}

TEST(PlatformUtf8ToWide, StrictAndSized) {
    check_utf8_to_wide_contract();
}

TEST(PlatformOpenShared, StreamsAreBinary) {
    scratch_dir dir;
    for (const char16_t* mode : {u"wb", u"wbN", u"w+bN"}) {
        SCOPED_TRACE(std::string(mode, mode + std::char_traits<char16_t>::length(mode)));
        std::FILE* f = platform_open_shared(dir.wide("t.txt").c_str(), mode, 0x40);
        ASSERT_NE(f, nullptr);
        std::fputs("a\nb\n", f);
        ASSERT_EQ(std::fclose(f), 0);
        EXPECT_EQ(read_file(dir.path / "t.txt"), "a\nb\n");
    }
    std::FILE* f = platform_open_shared(dir.wide("t.txt").c_str(), u"abN", 0x40);
    ASSERT_NE(f, nullptr);
    std::fputs("c\n", f);
    std::fclose(f);
    f = platform_open_shared(dir.wide("t.txt").c_str(), u"rbN", 0x40);
    ASSERT_NE(f, nullptr);
    char buffer[8] = {};
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, f), 6u);
    EXPECT_STREQ(buffer, "a\nb\nc\n");
    std::fclose(f);
}

TEST(PlatformOpenShared, UpdateModeSeeksAndReads) {
    scratch_dir dir;
    std::FILE* f = platform_open_shared(dir.wide("u.bin").c_str(), u"w+b", 0x40);
    ASSERT_NE(f, nullptr);
    std::fputs("x\ny", f);
    ASSERT_EQ(platform_seek(f, 1, SEEK_SET), 0);
    char buffer[8] = {};
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, f), 2u);
    EXPECT_STREQ(buffer, "\ny");
    EXPECT_EQ(platform_tell(f), 3);
    std::fclose(f);
}

TEST(PlatformOpenShared, RefusesWhatItCannotHonour) {
    scratch_dir dir;
    // Without "b" a mode would ask for text translation, which no stream does.
    const char16_t* modes[] = {u"", u"q", u"wbz", u"wb,ccs=UTF-8", u"w+bTD",
                               u"w", u"wN", u"wt", u"a", u"r+"};
    for (const char16_t* mode : modes) {
        SCOPED_TRACE(std::string(mode, mode + std::char_traits<char16_t>::length(mode)));
        errno = 0;
        EXPECT_EQ(platform_open_shared(dir.wide("m.txt").c_str(), mode, 0x40), nullptr);
        EXPECT_EQ(errno, EINVAL);
    }
    // An unpaired surrogate has no UTF-8 form.
    const char16_t bad_name[] = {u'a', 0xD800, 0};
    EXPECT_EQ(platform_open_shared(bad_name, u"rb", 0x40), nullptr);
    EXPECT_FALSE(fs::exists(dir.path / "m.txt"));
}

// Names reach the kernel as UTF-8; one UTF-8 cannot hold is refused, not
// guessed at.
TEST(PlatformNames, ConvertedToUtf8OrRefused) {
    struct name_case {
        const char* what;
        std::u16string units;
        const char* bytes;  // nullptr: refused
    };
    const name_case cases[] = {
        {"pair", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {"one to three bytes", u"a\u07FF\u0800\uFFFF", "a\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {"lone second half", u"\xDC00", nullptr},
        {"first half then a letter", u"x\xD83D" u"a", nullptr},
        {"first half at the end", u"x\xD83D", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        const std::u16string name = dir.wide("") + c.units;
        if (c.bytes) std::ofstream(dir.path / c.bytes) << "x";
        errno = 0;
        std::FILE* f = platform_open_shared(name.c_str(), u"rb", 0x40);
        EXPECT_EQ(f != nullptr, c.bytes != nullptr);
        if (f) {
            std::fclose(f);
        } else {
            EXPECT_EQ(errno, c.bytes ? ENOENT : EILSEQ);
        }
    }
}

TEST(PlatformOpenTemp, ExclusiveAndNamelessAtOnce) {
    scratch_dir dir;
    std::FILE* f = platform_open_temp(dir.wide("zud00001.tmp").c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(fs::exists(dir.path / "zud00001.tmp"));
    ASSERT_EQ(std::fputs("data", f), 1);
    std::rewind(f);
    char buffer[8] = {};
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, f), 4u);
    EXPECT_STREQ(buffer, "data");
    std::fclose(f);

    // A file already under the name is never opened or truncated: the new
    // file is created unnamed, or the exclusive create refuses the name.
    std::ofstream(dir.path / "taken.tmp") << "keep";
    errno = 0;
    std::FILE* other = platform_open_temp(dir.wide("taken.tmp").c_str());
    if (other) {
        std::fputs("new", other);
        std::fclose(other);
    } else {
        EXPECT_EQ(errno, EEXIST);
    }
    EXPECT_EQ(read_file(dir.path / "taken.tmp"), "keep");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
    EXPECT_EQ(platform_open_temp(dir.wide("missing/x.tmp").c_str()), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

// Staging names as the caller makes them: "zud", five digits, ".tmp".
void next_staging_name(char* name) {
    static unsigned counter = 0;
    std::snprintf(name, platform_staging_name_size, "zud%05u.tmp", ++counter % 100000);
}

// However the run ends while an output file is staged, the current
// directory holds afterwards only what it held before.
TEST(PlatformOutput, NoStagingFileOutlivesTheRun) {
    struct ending {
        const char* what;
        std::function<void()> end;
        bool named_survives;  // only SIGKILL defeats the named fallback
    };
    const ending endings[] = {
        {"SIGINT", [] { std::raise(SIGINT); }, false},
        {"SIGTERM", [] { std::raise(SIGTERM); }, false},
        {"SIGHUP", [] { std::raise(SIGHUP); }, false},
        {"fatal error", [] { fatal_error(fatal::walk_bad_header); }, false},
        {"no exit processing", [] { std::_Exit(3); }, true},
    };
    for (bool named : {false, true}) {
        for (const auto& e : endings) {
            if (named && e.named_survives) continue;
            SCOPED_TRACE(std::string(e.what) + (named ? ", named" : ", unnamed"));
            scratch_dir dir;
            std::ofstream(dir.path / "a.idt") << "old";
            run_in_child([&] {
                fs::current_path(dir.path);
                platform_refuse_unnamed_files(named);
                platform_output* out = platform_output_create(u"a.idt", next_staging_name);
                if (!out || !platform_output_write(out, "new", 3)) std::_Exit(9);
                e.end();
            });
            std::vector<std::string> left;
            for (const auto& item : fs::directory_iterator(dir.path)) left.push_back(item.path().filename().string());
            EXPECT_EQ(left, std::vector<std::string>{"a.idt"});
            EXPECT_EQ(read_file(dir.path / "a.idt"), "old");
        }
    }
}

// A scratch directory made the current one, with named staging files
// forced or not, both undone at the end.
struct staging_scratch {
    scratch_dir dir;
    fs::path previous = fs::current_path();
    explicit staging_scratch(bool named) {
        fs::current_path(dir.path);
        platform_refuse_unnamed_files(named);
    }
    ~staging_scratch() {
        platform_refuse_unnamed_files(false);
        fs::current_path(previous);
    }
    std::vector<std::string> names() const { return file_names(dir.path); }
};

TEST(PlatformOutput, CommitAndDiscard) {
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        staging_scratch scratch(named);
        platform_output* kept = platform_output_create(u"a.idt", next_staging_name);
        platform_output* dropped = platform_output_create(u"b.idt", next_staging_name);
        ASSERT_TRUE(kept && dropped);
        EXPECT_TRUE(platform_output_write(kept, "kept", 4));
        EXPECT_TRUE(platform_output_write(dropped, "dropped", 7));
        platform_output_discard(dropped);
        EXPECT_TRUE(platform_output_commit(kept));
        fs::create_directory("d.idt");
        errno = 0;
        EXPECT_EQ(platform_output_create(u"d.idt", next_staging_name), nullptr);
        EXPECT_EQ(errno, EISDIR);
        EXPECT_EQ(scratch.names(), (std::vector<std::string>{"a.idt", "d.idt"}));
        EXPECT_EQ(read_file("a.idt"), "kept");
    }
}

// A name free at the create may be taken before the commit: what took it
// is replaced, as a name taken from the start would be.
TEST(PlatformOutput, ANameTakenMeanwhileIsReplaced) {
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        staging_scratch scratch(named);
        platform_output* out = platform_output_create(u"a.idt", next_staging_name);
        ASSERT_TRUE(out);
        EXPECT_TRUE(platform_output_write(out, "new", 3));
        std::ofstream("a.idt") << "meanwhile";
        EXPECT_TRUE(platform_output_commit(out));
        EXPECT_EQ(scratch.names(), std::vector<std::string>{"a.idt"});
        EXPECT_EQ(read_file("a.idt"), "new");
    }
}

TEST(PlatformFiles, AttributesAndTempPath) {
    scratch_dir dir;
    std::ofstream(dir.path / "f") << "x";
    EXPECT_EQ(platform_file_attributes(dir.wide().c_str()), platform_directory_attribute);
    uint32_t file = platform_file_attributes(dir.wide("f").c_str());
    EXPECT_NE(file, platform_invalid_attributes);
    EXPECT_EQ(file & platform_directory_attribute, 0u);
    EXPECT_EQ(platform_file_attributes(dir.wide("none").c_str()), platform_invalid_attributes);

    char path[260];
    ASSERT_EQ(platform_temp_path(path, 260), 5u);
    EXPECT_STREQ(path, "/tmp/");
    EXPECT_EQ(platform_temp_path(path, 5), 0u);  // no room for the terminator
}

// Only what cannot go back is read whole before it is converted; a
// directory and /dev/zero seek, and are read as they always were.
TEST(PlatformSeek, PipesCannotSeek) {
    scratch_dir dir;
    std::ofstream(dir.path / "f") << "x";
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    struct case_ {
        const char* what;
        std::FILE* stream;
        bool can_seek;
    };
    const case_ cases[] = {
        {"file", std::fopen((dir.path / "f").c_str(), "rb"), true},
        {"directory", std::fopen(dir.path.c_str(), "rb"), true},
        {"/dev/zero", std::fopen("/dev/zero", "rb"), true},
        {"pipe", ::fdopen(ends[0], "rb"), false},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.stream, nullptr);
        EXPECT_EQ(platform_can_seek(c.stream), c.can_seek);
        std::fclose(c.stream);
    }
    ::close(ends[1]);
    EXPECT_FALSE(platform_can_seek(nullptr));
}

TEST(PlatformEnvironment, DupenvCopies) {
    setenv("QUILLEX_PLATFORM_VAR", "abc", 1);
    char* value = nullptr;
    std::size_t size = 0;
    platform_lock_process();
    EXPECT_EQ(platform_dupenv("QUILLEX_PLATFORM_VAR", &value, &size), 0);
    platform_unlock_process();
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, "abc");
    EXPECT_EQ(size, 4u);
    std::free(value);
    unsetenv("QUILLEX_PLATFORM_VAR");
    EXPECT_EQ(platform_dupenv("QUILLEX_PLATFORM_VAR", &value, &size), 0);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(size, 0u);
}

TEST(PlatformMisc, StrerrorLocaltimeRandom) {
    char message[64];
    ASSERT_EQ(platform_strerror(ENOENT, message, sizeof message), 0);
    EXPECT_STREQ(message, std::strerror(ENOENT));
    char tiny[4];
    platform_strerror(ENOENT, tiny, sizeof tiny);
    EXPECT_EQ(std::string(tiny), std::string(std::strerror(ENOENT)).substr(0, 3));

    std::tm tm{};
    ASSERT_TRUE(platform_localtime(86400 * 365, &tm));
    EXPECT_TRUE(tm.tm_year == 70 || tm.tm_year == 71);
    EXPECT_FALSE(platform_localtime(INT64_MAX, &tm));

    unsigned char a[16] = {}, b[16] = {};
    EXPECT_TRUE(platform_random_bytes(a, sizeof a));
    EXPECT_TRUE(platform_random_bytes(b, sizeof b));
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
}

}  // namespace

#endif
