#include "idt/idt_writer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "idt/import_registry.h"
#include "runtime/failure.h"
#include "runtime/files.h"
#include "runtime/output_writer.h"
#include "runtime/platform.h"
#include "support/child_run.h"

namespace {

namespace fs = std::filesystem;

std::string name_for(const std::string& dll) {
    char out[260];
    idt_file_name(dll.c_str(), out, sizeof out);
    return out;
}

TEST(IdtFileName, Table) {
    struct naming_case {
        std::string dll;
        std::string file;
    };
    const std::string a255(255, 'a'), a256(256, 'a'), a258(258, 'a'), a259(259, 'a');
    const naming_case cases[] = {
        {"KERNEL32.DLL", "kernel32.idt"},
        {"kernel32.dll", "kernel32.idt"},
        {"x.dLl", "x.idt"},
        {"foo.drv", "foo.drv.idt"},
        {"foo.dll2", "foo.dll2.idt"},
        {"foo.dl", "foo.dl.idt"},
        {"foo.DLL.txt", "foo.dll.txt.idt"},
        {"a.dll.dll", "a.dll.idt"},
        {"msvcrt", "msvcrt.idt"},
        {"sub/x.dll", "x.idt"},
        {"C:x.dll", "x.idt"},
        {"a\\b.dll", "b.idt"},
        {"/abs/dir\\mixed:Last.Dll", "last.idt"},
        {".dll", ".idt"},
        {"dir/", ".idt"},
        {"dir.dll/name", "name.idt"},
        // Only A to Z change case.
        {"\xC3\x84X.DLL", "\xC3\x84x.idt"},
        {a255, a255 + ".idt"},
        {a256, a256 + ".id"},
        {a258, a258 + "."},
        {a259, a259},
        {a259 + "bbbb", a259},
        {"dir/" + a255 + ".dll", a255 + ".idt"},
        // The name is cut to 259 characters before ".dll" is looked for.
        {a256 + ".dll", a256 + ".dl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dll.size() > 40 ? c.dll.substr(0, 20) + "... (" + std::to_string(c.dll.size()) + ")" : c.dll);
        EXPECT_EQ(name_for(c.dll), c.file);
    }
}

// Each test runs in a fresh, empty directory of its own.
class IdtWriter : public ::testing::Test {
protected:
    fs::path old_dir;
    fs::path dir;
    string_writer out;
    import_registry registry{out};

    void deliver(const std::string& dll, const std::string& symbol, uint32_t ordinal, bool raw) {
        registry.add(dll, symbol, ordinal, raw);
    }

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quillex-idt-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        old_dir = fs::current_path();
        fs::current_path(dir);
    }
    void TearDown() override {
        fs::current_path(old_dir);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(dir)) names.push_back(item.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const char header_head[] =
    ";DECLARATION\r\nALIGNMENT 4\r\n\r\n; Module Name and Description\r\n0 Name=";
const char header_rule[] = "\r\n;---------------------------------------\r\n";
const char trailer[] = ";------------------EOF------------------\r\n";

std::string idt_text(const std::string& dll, const std::string& lines) {
    return header_head + dll + header_rule + lines + trailer;
}

TEST_F(IdtWriter, WritesTheFileByteForByte) {
    deliver("KERNEL32.dll", "_Beep@8", 1, false);
    deliver("KERNEL32.dll", "CloseHandle", 2, false);
    EXPECT_EQ(write_idt_files(registry), 1);
    EXPECT_EQ(files(), (std::vector<std::string>{"kernel32.idt"}));
    EXPECT_EQ(read_file("kernel32.idt"),
              ";DECLARATION\r\n"
              "ALIGNMENT 4\r\n"
              "\r\n"
              "; Module Name and Description\r\n"
              "0 Name=KERNEL32.dll\r\n"
              ";---------------------------------------\r\n"
              "1 Name=Beep Pascal=8\r\n"
              "2 Name=CloseHandle\r\n"
              ";------------------EOF------------------\r\n");
    EXPECT_TRUE(registry.empty());
}

TEST_F(IdtWriter, OrdinalsAscendAndTheFirstNameWinsAShared) {
    deliver("x.dll", "foo", 2, true);
    deliver("x.dll", "bar", 1, true);
    // Delivered first but sorting second, b loses ordinal 3 to a.
    deliver("x.dll", "b", 3, true);
    deliver("x.dll", "a", 3, true);
    deliver("x.dll", "@zero@8", 4, false);
    deliver("x.dll", "_big@1", 0xFFFFFFFFu, false);
    deliver("x.dll", "100%s", 10, true);
    deliver("x.dll", "_", 11, false);
    EXPECT_EQ(write_idt_files(registry), 1);
    EXPECT_EQ(read_file("x.idt"), idt_text("x.dll",
                                           "1 Name=bar\r\n"
                                           "2 Name=foo\r\n"
                                           "3 Name=a\r\n"
                                           "4 Name=zero Pascal=0\r\n"
                                           "10 Name=100%s\r\n"
                                           "11 Name=\r\n"
                                           "4294967295 Name=big Pascal=1\r\n"));
}

// Ordinals that differ in each of their four bytes, some only in a high
// one, come in ascending order; of two names for one ordinal the one that
// sorts first is kept, wherever the bytes put them.
TEST_F(IdtWriter, OrdinalsOfEveryWidthAscend) {
    const uint32_t ordinals[] = {0x01020304, 0x0102, 0x0201, 0x01000000, 0x0203,
                                 0x0102, 256, 255, 65536, 0x01000000};
    char name[] = "n0";
    for (uint32_t ordinal : ordinals) {
        deliver("x.dll", name, ordinal, true);
        ++name[1];
    }
    EXPECT_EQ(write_idt_files(registry), 1);
    EXPECT_EQ(read_file("x.idt"), idt_text("x.dll",
                                           "255 Name=n7\r\n"
                                           "256 Name=n6\r\n"
                                           "258 Name=n1\r\n"
                                           "513 Name=n2\r\n"
                                           "515 Name=n4\r\n"
                                           "65536 Name=n8\r\n"
                                           "16777216 Name=n3\r\n"
                                           "16909060 Name=n0\r\n"));
}

// Each ordinal is written from its own value: across every carry, one that
// lengthens the number included, and up to the largest, the digits are its own.
TEST_F(IdtWriter, ConsecutiveOrdinalsCarry) {
    const uint32_t ordinals[] = {1, 2, 3, 9, 10, 11, 98, 99, 100, 101, 199, 200, 999, 1000,
                                 1001, 4294967294u, 4294967295u};
    std::string lines;
    for (uint32_t ordinal : ordinals) {
        const std::string name = "f" + std::to_string(ordinal);
        deliver("x.dll", name, ordinal, true);
        lines += std::to_string(ordinal) + " Name=" + name + "\r\n";
    }
    EXPECT_EQ(write_idt_files(registry), 1);
    EXPECT_EQ(read_file("x.idt"), idt_text("x.dll", lines));
}

// Names that differ in letter case, a path or a ".dll" share one file: the
// first in registry order heads it, and it lists all their ordinals.
TEST_F(IdtWriter, NamesOfOneFileAreMergedIntoIt) {
    deliver("foo.dll", "lower", 2, true);
    deliver("FOO.dll", "upper", 1, true);
    deliver("Foo.DLL", "mixed", 3, true);
    deliver("x.dll", "x", 5, true);
    deliver("sub/x.dll", "sub", 4, true);
    deliver("x", "bare", 6, true);
    deliver("y.dll", "y", 1, true);
    EXPECT_EQ(write_idt_files(registry), 3);
    EXPECT_EQ(files(), (std::vector<std::string>{"foo.idt", "x.idt", "y.idt"}));
    EXPECT_EQ(read_file("foo.idt"), idt_text("FOO.dll", "1 Name=upper\r\n"
                                                        "2 Name=lower\r\n"
                                                        "3 Name=mixed\r\n"));
    EXPECT_EQ(read_file("x.idt"), idt_text("sub/x.dll", "4 Name=sub\r\n"
                                                        "5 Name=x\r\n"
                                                        "6 Name=bare\r\n"));
    EXPECT_EQ(read_file("y.idt"), idt_text("y.dll", "1 Name=y\r\n"));
    EXPECT_TRUE(registry.empty());
}

TEST_F(IdtWriter, AnExistingFileIsEmptiedFirst) {
    std::ofstream(dir / "a.idt") << std::string(4096, 'z');
    deliver("a.dll", "f", 1, true);
    EXPECT_EQ(write_idt_files(registry), 1);
    EXPECT_EQ(read_file("a.idt"), idt_text("a.dll", "1 Name=f\r\n"));
}

// What had the file's name is replaced, never written through: a library
// must not reach a file outside the current directory, nor hang on a FIFO.
TEST_F(IdtWriter, TheNameIsReplacedNeverFollowed) {
    const fs::path outside = dir / "outside";
    fs::create_directory(outside);
    struct link_case {
        const char* what;
        std::function<void()> plant;  // puts something at a.idt
        fs::path untouched;           // a file that must keep "victim"
    };
    const link_case cases[] = {
        {"symlink", [&] { fs::create_symlink(outside / "victim", "a.idt"); }, outside / "victim"},
        {"dangling symlink", [&] { fs::create_symlink(outside / "new", "a.idt"); }, {}},
        {"hard link", [&] { fs::create_hard_link(outside / "victim", "a.idt"); }, outside / "victim"},
        {"FIFO", [] { ASSERT_EQ(mkfifo("a.idt", 0600), 0); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(outside / "victim") << "victim";
        c.plant();
        deliver("a.dll", "f", 1, true);
        EXPECT_EQ(write_idt_files(registry), 1);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("a.idt")));
        EXPECT_EQ(read_file("a.idt"), idt_text("a.dll", "1 Name=f\r\n"));
        EXPECT_EQ(read_file((outside / "victim").string()), "victim");
        EXPECT_FALSE(fs::exists(outside / "new"));
        EXPECT_EQ(files(), (std::vector<std::string>{"a.idt", "outside"}));
        fs::remove("a.idt");
    }
}

// A file that cannot be written whole ends the run and leaves the file of
// that name as it was; the files before it are in place, the rest are not
// written, and no staging file is left.
TEST_F(IdtWriter, WriteFailureIsFatalAndLeavesTheOldFile) {
    const std::string old_text = "the old, good file";
    std::ofstream("big.idt") << old_text;
    deliver("a.dll", "f", 1, true);
    for (uint32_t i = 1; i <= 2000; ++i) deliver("big.dll", ("name_" + std::to_string(i)), i, true);
    deliver("z.dll", "h", 3, true);
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed staging file" : "named staging file");
        child_result result = run_in_child([this, unnamed] {
            platform_refuse_unnamed_files(!unnamed);
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {16384, 16384};
            setrlimit(RLIMIT_FSIZE, &limit);
            write_idt_files(registry);
        });
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "Error: Could not write output file big.idt: File too large\n\n");
        EXPECT_EQ(read_file("big.idt"), old_text);
        EXPECT_EQ(read_file("a.idt"), idt_text("a.dll", "1 Name=f\r\n"));
        EXPECT_EQ(files(), (std::vector<std::string>{"a.idt", "big.idt"}));
        fs::remove("a.idt");
    }
}

TEST_F(IdtWriter, EmptyRegistryWritesNothing) {
    EXPECT_EQ(write_idt_files(registry), 0);
    EXPECT_TRUE(files().empty());
}

TEST_F(IdtWriter, OpenFailureIsFatalAndKeepsEarlierFiles) {
    struct failure_case {
        std::string blocked_key;
        std::string file;
    };
    const failure_case cases[] = {
        {"foo.dll", "foo.idt"},
        // 259 characters: more than the file system takes in one name.
        {std::string(300, 'n'), std::string(259, 'n')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.substr(0, 20));
        registry.clear();
        fs::create_directory(dir / "foo.idt");
        deliver("a.dll", "f", 1, true);
        deliver(c.blocked_key, "g", 2, true);
        deliver("z.dll", "h", 3, true);
        try {
            write_idt_files(registry);
            ADD_FAILURE() << "the run did not end";
        } catch (const run_failure& failure) {
            EXPECT_EQ(failure.message, "Could not open output file " + c.file);
        }
        EXPECT_EQ(read_file("a.idt"), idt_text("a.dll", "1 Name=f\r\n"));
        EXPECT_FALSE(fs::exists(dir / "z.idt"));
        fs::remove(dir / "a.idt");
    }
}

TEST(IdtOutputPath, JoinsTheDirectoryUnlessItsNameSaysWhereTheFileStarts) {
    struct join_case {
        const char* dir;
        char separator;
        const char* path;
    };
    const join_case cases[] = {
        {"", '/', "a.idt"},
        {"out", '/', "out/a.idt"},
        {"out/", '/', "out/a.idt"},
        {"/", '/', "/a.idt"},
        {"a:b", '/', "a:b/a.idt"},
        {"", '\\', "a.idt"},
        {"out", '\\', "out\\a.idt"},
        {"out/", '\\', "out/a.idt"},
        {"C:\\out", '\\', "C:\\out\\a.idt"},
        {"C:\\out\\", '\\', "C:\\out\\a.idt"},
        {"Z:\\tmp\\out", '\\', "Z:\\tmp\\out\\a.idt"},
        {"C:", '\\', "C:a.idt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(idt_output_path(c.dir, "a.idt", c.separator), c.path) << c.dir << " " << c.separator;
    // The program's own join is the platform's.
    EXPECT_EQ(idt_output_path("out", "a.idt"), std::string("out") + platform_path_separator + "a.idt");
}

// Into an output directory, with a record of each file as it is put in
// place: a write that fails still leaves the records of the files before
// it.
TEST_F(IdtWriter, WritesIntoTheOutputDirectoryAndTellsWhatItWrote) {
    fs::create_directory("out");
    fs::create_directory("out/b.idt");
    deliver("a.dll", "f", 1, true);
    deliver("a.dll", "g", 2, true);
    deliver("b.dll", "h", 3, true);
    std::vector<written_idt_file> written;
    EXPECT_THROW(write_idt_files(registry, "out", written), run_failure);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].path, "out/a.idt");
    EXPECT_EQ(written[0].dll_name, "a.dll");
    EXPECT_EQ(written[0].ordinals, 2);
    EXPECT_EQ(read_file("out/a.idt"), idt_text("a.dll", "1 Name=f\r\n2 Name=g\r\n"));
    EXPECT_EQ(files(), (std::vector<std::string>{"out"}));
}

uint32_t always_4242() { return 4242; }

// The staging file is made beside the file it becomes, so that the rename
// stays on one file system. With every staging name the same, a name taken
// in the current directory is no obstacle; one taken in the output
// directory is.
TEST_F(IdtWriter, StagesInTheOutputDirectory) {
    fs::create_directory("out");
    std::ofstream("zud04242.tmp") << "taken";
    set_temp_number_source(always_4242);
    platform_refuse_unnamed_files(true);
    std::vector<written_idt_file> written;
    deliver("a.dll", "f", 1, true);
    write_idt_files(registry, "out", written);
    EXPECT_EQ(read_file("out/a.idt"), idt_text("a.dll", "1 Name=f\r\n"));
    std::ofstream("out/zud04242.tmp") << "taken";
    deliver("b.dll", "g", 2, true);
    EXPECT_THROW(write_idt_files(registry, "out", written), run_failure);
    platform_refuse_unnamed_files(false);
    set_temp_number_source(nullptr);
    EXPECT_FALSE(fs::exists("out/b.idt"));
}

}  // namespace
