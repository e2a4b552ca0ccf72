// A fresh directory for one test under the system's temporary directory
// (TMPDIR where it is set), removed with everything in it. A directory that
// cannot be made throws, which fails the test. Header-only: the Windows
// platform tests are built alone, without the support sources.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <stdlib.h>
#endif

struct scratch_dir {
    std::filesystem::path path;

    scratch_dir() : path(make()) {}
    ~scratch_dir() { remove(path); }
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;

    std::string str() const { return path.string(); }
    bool empty() const { return std::filesystem::is_empty(path); }
    // The directory, or a name in it ("" gives the directory and a
    // separator), in UTF-16 as the platform layer takes names. Outside
    // Windows the scratch paths are ASCII, so a unit per byte is their UTF-16.
    std::u16string wide() const { return utf16(path); }
    std::u16string wide(const std::filesystem::path& name) const { return utf16(path / name); }

private:
    static std::u16string utf16(const std::filesystem::path& full) {
#if defined(_WIN32)
        const std::wstring text = full.wstring();
#else
        const std::string text = full.string();
#endif
        return std::u16string(text.begin(), text.end());
    }
#if defined(_WIN32)
    // A name no other directory has: creating it fails when one does.
    static std::filesystem::path make() {
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        std::random_device random;
        for (;;) {
            std::filesystem::path dir = base / ("quillex-test-" + std::to_string(random()));
            if (CreateDirectoryW(dir.c_str(), nullptr)) return dir;
            const DWORD error = GetLastError();
            if (error != ERROR_ALREADY_EXISTS)
                throw std::system_error(static_cast<int>(error), std::system_category(), "scratch_dir");
        }
    }
    // The literal form reaches files named like devices (CON, NUL.txt) too.
    // The tests only ever make directories in it empty.
    static void remove(const std::filesystem::path& dir) {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(dir, ignored)) {
            const std::wstring name = L"\\\\?\\" + entry.path().wstring();
            if (entry.is_directory(ignored))
                RemoveDirectoryW(name.c_str());
            else
                DeleteFileW(name.c_str());
        }
        RemoveDirectoryW(dir.c_str());
    }
#else
    // mkdtemp: a new name, made only by this call, for its owner alone.
    static std::filesystem::path make() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillex-test-XXXXXX").string();
        if (!mkdtemp(&pattern[0])) throw std::system_error(errno, std::generic_category(), pattern);
        return pattern;
    }
    static void remove(const std::filesystem::path& dir) {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
#endif
};
