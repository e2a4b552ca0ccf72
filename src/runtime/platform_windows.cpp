// The platform layer on Windows: the C runtime's wide-name streams and the
// Win32 services the rest of the program is written against.
#include "runtime/platform.h"

#include <windows.h>
#include <wincrypt.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>
#include <utility>
#include <vector>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 names are handed over as wchar_t");
static_assert(INVALID_FILE_ATTRIBUTES == platform_invalid_attributes, "attribute values are Win32's");
static_assert(FILE_ATTRIBUTE_DIRECTORY == platform_directory_attribute, "attribute values are Win32's");

const char platform_path_separator = '\\';

namespace {

const wchar_t* wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

// ---------------------------------------------------------------------------
// Device names. Win32 takes a name whose last part is AUX, CON, NUL, PRN,
// COM1, LPT1 and the like, on many versions also with an extension
// ("aux.idt"), for the device, wherever the name points. The names of the
// .idt files come from the archive, so a library could send output to a
// port, the console or nowhere. Such a name is opened in its literal form
// instead ("\\?\" and the full path), which names the file in the
// directory, as the other platforms and newer Windows versions do.

bool starts_with(const std::wstring& text, const wchar_t* prefix) {
    return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

bool full_path_of(const wchar_t* path, std::wstring& full) {
    DWORD needed = GetFullPathNameW(path, 0, nullptr, nullptr);
    if (needed == 0) return false;
    full.assign(needed, L'\0');
    DWORD length = GetFullPathNameW(path, needed, &full[0], nullptr);
    if (length == 0 || length >= needed) return false;
    full.resize(length);
    return true;
}

bool names_device(const wchar_t* path) {
    // "\\?\", "\\.\" and network names are taken as written.
    if (path[0] == L'\\' && path[1] == L'\\') return false;
    std::wstring full;
    return full_path_of(path, full) && starts_with(full, L"\\\\.\\");
}

// The literal form of a name: its directory made absolute, then the last
// part as it is.
bool literal_name(const wchar_t* path, std::wstring& literal) {
    const wchar_t* file = path;
    for (const wchar_t* p = path; *p; ++p)
        if (*p == L'/' || *p == L'\\') file = p + 1;
    if (file == path && path[0] && path[1] == L':') file = path + 2;  // "C:aux.idt"
    std::wstring directory(path, static_cast<std::size_t>(file - path));
    if (directory.empty()) directory = L".";
    std::wstring full;
    if (!full_path_of(directory.c_str(), full)) return false;
    if (starts_with(full, L"\\\\")) {
        literal = L"\\\\?\\UNC\\" + full.substr(2);
    } else {
        literal = L"\\\\?\\" + full;
    }
    if (literal.back() != L'\\') literal += L'\\';
    literal += file;
    return true;
}

// The name to hand to the C runtime and Win32 for path.
const wchar_t* system_name(const char16_t* path, std::wstring& storage) {
    const wchar_t* name = wide(path);
    if (!names_device(name) || !literal_name(name, storage)) return name;
    return storage.c_str();
}

// ---------------------------------------------------------------------------
// Start-up. The process lock must exist before anyone can take it, and the
// C runtime's checks of its arguments must fail the call instead of ending
// the process: a time stamp out of the runtime's range, say, comes from the
// input and is an ordinary failure.

INIT_ONCE lock_once = INIT_ONCE_STATIC_INIT;
CRITICAL_SECTION process_lock;

BOOL CALLBACK create_lock(PINIT_ONCE, PVOID lock, PVOID*) {
    InitializeCriticalSection(static_cast<CRITICAL_SECTION*>(lock));
    return TRUE;
}

void ensure_lock(INIT_ONCE& once, CRITICAL_SECTION& lock) {
    InitOnceExecuteOnce(&once, create_lock, &lock, nullptr);
}

void ensure_process_lock() { ensure_lock(lock_once, process_lock); }

void ignore_invalid_parameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned, uintptr_t) {}

struct start_up {
    start_up() {
        _set_invalid_parameter_handler(ignore_invalid_parameter);
        ensure_process_lock();
    }
};
const start_up at_start_up;

// ---------------------------------------------------------------------------
// The command line as UTF-8. The narrow argv the runtime builds is in the
// ANSI code page, which cannot hold every file name.

bool wide_to_utf8(const wchar_t* text, std::string& out) {
    out.clear();
    // Units that do not form a character (an unpaired surrogate) become
    // U+FFFD: such a name cannot be opened, and the run says so.
    int needed = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return false;
    out.resize(static_cast<std::size_t>(needed));
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], needed, nullptr, nullptr) != needed)
        return false;
    out.resize(static_cast<std::size_t>(needed - 1));
    return true;
}

struct utf8_command_line {
    std::vector<std::string> texts;
    std::vector<char*> pointers;
};

bool read_command_line(utf8_command_line& line) {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments) return false;
    bool converted = count > 0;
    line.texts.resize(static_cast<std::size_t>(count > 0 ? count : 0));
    for (int i = 0; converted && i < count; ++i) converted = wide_to_utf8(arguments[i], line.texts[i]);
    LocalFree(arguments);
    if (!converted) return false;
    for (std::string& text : line.texts) line.pointers.push_back(&text[0]);
    line.pointers.push_back(nullptr);
    return true;
}

// ---------------------------------------------------------------------------
// The random source. Opening the user's default key container fails when
// the user has none (a fresh profile, a service account); the bytes need
// no key, so a context without one serves as well.

bool acquire_random_context(HCRYPTPROV& provider) {
    if (CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, 0)) return true;
    return CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) != 0;
}

}  // namespace

int platform_run_main(int argc, char** argv, int (*run)(int, char**)) {
    // Standard output and standard error carry plain line feeds, as on
    // every other platform, and a library read from standard input arrives
    // byte for byte.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
    // Kept until the process ends: the run may end through exit().
    static utf8_command_line line;
    if (!read_command_line(line)) return run(argc, argv);
    return run(static_cast<int>(line.texts.size()), line.pointers.data());
}

std::FILE* platform_open_shared(const char16_t* path, const char16_t* mode, int share_flag) {
    // A mode without "b" would be the C runtime's text mode, which changes
    // the bytes on their way.
    if (!path || !mode || !std::wcschr(wide(mode), L'b')) {
        errno = EINVAL;
        return nullptr;
    }
    std::wstring storage;
    return _wfsopen(system_name(path, storage), wide(mode), share_flag);
}

// The stream that _wfopen_s gives for "w+bTD", opened one level lower so
// that creation can be exclusive, which msvcrt's mode letters cannot say: a
// name planted in a shared directory is refused, not truncated and used.
// No other open is admitted while the stream lives ("deny read and write"),
// and the file is deleted when its handle closes, which the system does
// for a process that dies; so no other account can read or change the
// member, whatever the directory's permissions.
std::FILE* platform_open_temp(const char16_t* path) {
    if (!path) {
        errno = EINVAL;
        return nullptr;
    }
    const int flags = _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_SHORT_LIVED | _O_TEMPORARY |
                      _O_NOINHERIT;
    int fd = -1;
    std::wstring storage;
    errno_t result = _wsopen_s(&fd, system_name(path, storage), flags, _SH_DENYRW, _S_IREAD | _S_IWRITE);
    if (result != 0 || fd < 0) {
        errno = result != 0 ? result : EINVAL;
        return nullptr;
    }
    std::FILE* stream = _wfdopen(fd, L"w+b");
    if (!stream) {
        int saved = errno;
        _close(fd);
        errno = saved;
    }
    return stream;
}

// ---------------------------------------------------------------------------
// Staged output files. Each output being staged is kept in a slot where the
// exit processing and the console handler can find it and remove its file.
// The console handler runs on a thread of its own, so a staging file is
// made, written, named and removed only under the staging lock. A staging
// file is made in its target's directory, named as the target names it;
// relative names stay right since the program never changes its current
// directory.

namespace {

constexpr int staging_attempts = 100;
constexpr std::size_t staging_name_size = platform_staging_name_size;

}  // namespace

struct platform_output {
    int fd;
    std::wstring staging;
    std::wstring target;  // as the system is handed it
    platform_staging_namer fresh_name;
};

namespace {

INIT_ONCE staging_lock_once = INIT_ONCE_STATIC_INIT;
CRITICAL_SECTION staging_lock;
// The writer stages one file at a time; a few slots leave room to spare.
constexpr int staging_slots = 4;
platform_output* staged_outputs[staging_slots];

void enter_staging_lock() {
    ensure_lock(staging_lock_once, staging_lock);
    EnterCriticalSection(&staging_lock);
}

struct staging_held {
    staging_held() { enter_staging_lock(); }
    ~staging_held() { LeaveCriticalSection(&staging_lock); }
    staging_held(const staging_held&) = delete;
    staging_held& operator=(const staging_held&) = delete;
};

// The errno for a Win32 failure to look up, create or rename a file.
int errno_from_win32(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: case ERROR_INVALID_DRIVE: return ENOENT;
    case ERROR_ACCESS_DENIED: case ERROR_SHARING_VIOLATION: case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_FILE_EXISTS: case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_INVALID_NAME: case ERROR_BAD_PATHNAME: case ERROR_DIRECTORY: return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_DISK_FULL: case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_NOT_ENOUGH_MEMORY: case ERROR_OUTOFMEMORY: return ENOMEM;
    default: return EIO;
    }
}

void forget_staging(platform_output* out) {
    for (platform_output*& slot : staged_outputs)
        if (slot == out) slot = nullptr;
}

platform_output** free_staging_slot() {
    for (platform_output*& slot : staged_outputs)
        if (!slot) return &slot;
    return nullptr;
}

// The file admits no other open while it is open, not even the delete, so
// it is closed first.
void remove_staging(platform_output* out) {
    if (out->fd >= 0) _close(std::exchange(out->fd, -1));
    _wunlink(out->staging.c_str());
    forget_staging(out);
}

void remove_every_staging() {
    for (platform_output* out : staged_outputs)
        if (out) remove_staging(out);
}

void remove_staging_at_exit() {
    staging_held held;
    remove_every_staging();
}

// Ctrl+C, Ctrl+Break and the console's closing end the run once the
// handlers have returned. The lock stays taken: no file may be staged or
// named between the removal and the end.
BOOL WINAPI remove_staging_at_console_event(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
        enter_staging_lock();
        remove_every_staging();
    }
    return FALSE;  // on to the default handling, which ends the process
}

// Installed with the first staging file. Each part is installed once, and
// a staging file is made only when both are in place.
bool install_staging_cleanup() {
    static bool at_exit = false, at_console_event = false;
    if (!at_exit) at_exit = std::atexit(remove_staging_at_exit) == 0;
    if (!at_console_event)
        at_console_event = SetConsoleCtrlHandler(remove_staging_at_console_event, TRUE) != 0;
    if (at_exit && at_console_event) return true;
    errno = ENOMEM;
    return false;
}

// No Windows file system takes a name part longer than this, in UTF-16
// units. wine over a Unix file system reports such a name as merely not
// found, so the length is checked directly.
constexpr std::size_t longest_name_part = 255;

// Where the file part of a name starts: after the last separator, or after
// a drive ("C:name").
std::size_t file_part_start(const std::wstring& name) {
    std::size_t separator = name.find_last_of(L"\\/");
    if (separator != std::wstring::npos) return separator + 1;
    return name.size() >= 2 && name[1] == L':' ? 2 : 0;
}

std::size_t last_part_length(const std::wstring& name) { return name.size() - file_part_start(name); }

// A name the new file could not take is refused before anything is
// written: a directory, or a name the file system will not have (too long,
// or with characters it refuses). Whatever else has the name is replaced
// at the commit.
bool can_take_name(const std::wstring& name) {
    if (last_part_length(name) > longest_name_part) {
        errno = ENAMETOOLONG;
        return false;
    }
    DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return true;
        errno = errno_from_win32(error);
        return false;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
    errno = EISDIR;
    return false;
}

// Tries fresh staging names until an exclusive create succeeds; the output
// takes a slot in the same step. No other open is admitted, so no foreign
// handle can stand in the way of the rename at the commit.
bool open_staging(platform_output* out) {
    const int flags = _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT;
    staging_held held;
    platform_output** slot = free_staging_slot();
    if (!slot) {
        errno = EMFILE;
        return false;
    }
    const std::size_t directory_length = file_part_start(out->target);
    for (int attempt = 0; attempt < staging_attempts; ++attempt) {
        char part[staging_name_size];
        out->fresh_name(part);
        try {
            out->staging.assign(out->target, 0, directory_length);
            out->staging.append(part, part + staging_name_size - 1);
        } catch (const std::bad_alloc&) {
            errno = ENOMEM;
            return false;
        }
        errno_t result =
            _wsopen_s(&out->fd, out->staging.c_str(), flags, _SH_DENYRW, _S_IREAD | _S_IWRITE);
        if (result == 0 && out->fd >= 0) {
            *slot = out;
            return true;
        }
        errno = result != 0 ? result : EINVAL;
        if (errno != EEXIST) return false;
    }
    return false;
}

// Ends a failed commit or a discard: the staging file, if still there,
// goes.
bool abandon(platform_output* out, int saved_errno) {
    remove_staging(out);
    delete out;
    errno = saved_errno;
    return false;
}

}  // namespace

platform_output* platform_output_create(const char16_t* target, platform_staging_namer fresh_name) {
    if (!target || !fresh_name) {
        errno = EINVAL;
        return nullptr;
    }
    std::wstring storage;
    std::wstring name = system_name(target, storage);
    if (!can_take_name(name) || !install_staging_cleanup()) return nullptr;
    platform_output* out = new (std::nothrow) platform_output{-1, {}, std::move(name), fresh_name};
    if (!out) {
        errno = ENOMEM;
        return nullptr;
    }
    if (open_staging(out)) return out;
    int saved = errno;
    delete out;
    errno = saved;
    return nullptr;
}

bool platform_output_write(platform_output* out, const void* bytes, std::size_t n) {
    if (!out) {
        errno = EBADF;
        return false;
    }
    // _write takes an unsigned int count.
    constexpr std::size_t largest_write = 1u << 30;
    const char* next = static_cast<const char*>(bytes);
    staging_held held;
    while (n > 0) {
        unsigned count = static_cast<unsigned>(n < largest_write ? n : largest_write);
        int written = _write(out->fd, next, count);
        if (written <= 0) {
            if (written == 0) errno = ENOSPC;  // nothing taken, no reason given
            return false;
        }
        next += written;
        n -= static_cast<std::size_t>(written);
    }
    return true;
}

bool platform_output_commit(platform_output* out) {
    if (!out) {
        errno = EBADF;
        return false;
    }
    staging_held held;
    if (_close(std::exchange(out->fd, -1)) != 0) return abandon(out, errno);
    if (!MoveFileExW(out->staging.c_str(), out->target.c_str(), MOVEFILE_REPLACE_EXISTING))
        return abandon(out, errno_from_win32(GetLastError()));
    forget_staging(out);
    delete out;
    return true;
}

void platform_output_discard(platform_output* out) {
    if (!out) return;
    staging_held held;
    abandon(out, errno);
}

// Windows has no unnamed files: the named forms are the only ones.
void platform_refuse_unnamed_files(bool refuse) { (void)refuse; }

int platform_seek(std::FILE* stream, int64_t offset, int origin) {
    return _fseeki64(stream, offset, origin);
}

int64_t platform_tell(std::FILE* stream) { return _ftelli64(stream); }

// A pipe, a console and NUL are no disk file: their bytes come once.
bool platform_can_seek(std::FILE* stream) {
    intptr_t handle = stream ? _get_osfhandle(_fileno(stream)) : -1;
    return handle != -1 && GetFileType(reinterpret_cast<HANDLE>(handle)) == FILE_TYPE_DISK;
}

// The C runtime opens standard input in text mode, which would turn CR LF
// into LF and stop at a Ctrl-Z byte; the copy reads it as binary.
std::FILE* platform_open_stdin() {
    int fd = _dup(_fileno(stdin));
    if (fd < 0) return nullptr;
    _setmode(fd, _O_BINARY);
    std::FILE* stream = _fdopen(fd, "rb");
    if (!stream) {
        int saved = errno;
        _close(fd);
        errno = saved;
    }
    return stream;
}

int platform_utf8_to_wide(const char* text, char16_t* out, int capacity) {
    if (!text) return 0;
    if (!out) return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    // A capacity of 0 would ask for the length instead of converting.
    if (capacity <= 0) return 0;
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, reinterpret_cast<wchar_t*>(out),
                               capacity);
}

void platform_lock_process() {
    ensure_process_lock();
    EnterCriticalSection(&process_lock);
}

void platform_unlock_process() { LeaveCriticalSection(&process_lock); }

// msvcrt.dll, the C runtime every Windows has, offers no _dupenv_s; its
// getenv_s gives the same private copy in two steps: the size, then the
// text. A value that grew in between is asked for again. Runtimes differ
// in what getenv_s reports besides the size: asked for the size alone, some
// say ERANGE; for a variable that is not set, some say EINVAL, which with
// the arguments checked here means nothing else.
int platform_dupenv(const char* name, char** value, std::size_t* size) {
    if (!value || !size) return EINVAL;
    *value = nullptr;
    *size = 0;
    if (!name) return EINVAL;
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::size_t needed = 0;
        errno_t result = getenv_s(&needed, nullptr, 0, name);
        if (needed == 0) return result == 0 || result == EINVAL ? 0 : result;  // not set
        if (result != 0 && result != ERANGE) return result;
        char* copy = static_cast<char*>(std::malloc(needed));
        if (!copy) return ENOMEM;
        std::size_t got = 0;
        result = getenv_s(&got, copy, needed, name);
        if (result == 0 && got != 0) {
            *value = copy;
            *size = got;
            return 0;
        }
        std::free(copy);
        if (got == 0 && (result == 0 || result == EINVAL)) return 0;  // removed in between
        if (result != ERANGE) return result;
    }
    return ERANGE;
}

uint32_t platform_temp_path(char* out, uint32_t capacity) {
    if (!out || capacity == 0) return 0;
    wchar_t wide[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, wide);
    // A length of the buffer or more is the size a larger buffer would need.
    if (length == 0 || length > MAX_PATH) return 0;
    std::string text;
    if (!wide_to_utf8(wide, text) || text.size() >= capacity) return 0;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return static_cast<uint32_t>(text.size());
}

uint32_t platform_file_attributes(const char16_t* path) {
    if (!path) return platform_invalid_attributes;
    std::wstring storage;
    return GetFileAttributesW(system_name(path, storage));
}

bool platform_random_bytes(void* buffer, std::size_t n) {
    if (n > MAXDWORD) return false;
    if (n == 0) return true;
    HCRYPTPROV provider = 0;
    if (!acquire_random_context(provider)) return false;
    bool filled = CryptGenRandom(provider, static_cast<DWORD>(n), static_cast<BYTE*>(buffer)) != 0;
    CryptReleaseContext(provider, 0);
    return filled;
}

void* platform_bulk_alloc(std::size_t size, bool) {
    if (size == 0) return nullptr;
    return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void platform_bulk_free(void* block, std::size_t) {
    if (block) VirtualFree(block, 0, MEM_RELEASE);
}

bool platform_debugger_present() { return IsDebuggerPresent() != 0; }

void platform_breakpoint() { DebugBreak(); }

bool platform_localtime(int64_t seconds, std::tm* out) {
    if (!out) return false;
    __time64_t time = seconds;
    return _localtime64_s(out, &time) == 0;
}

int platform_strerror(int errnum, char* buffer, std::size_t size) {
    if (!buffer || size == 0) return EINVAL;
    return strerror_s(buffer, size, errnum);
}
