// The platform layer on POSIX systems with the GNU C library. The rest of
// the program is written against the Windows C runtime's model (wide-name
// opens, delete-on-close temporary files, staged output); this file maps
// that model onto what Linux offers.
#include "runtime/platform.h"
#include "runtime/utf8_decode.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <utility>

static_assert(sizeof(off_t) >= 8, "64-bit file offsets are required");

const char platform_path_separator = '/';

namespace {

// ---------------------------------------------------------------------------
// Names: the callers hand over UTF-16, the kernel takes bytes, which are
// UTF-8 here. An unpaired surrogate has no UTF-8 form; it is refused
// rather than guessed at.

bool is_high_surrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
        return;
    }
    int extra = cp < 0x800 ? 1 : cp < 0x10000 ? 2 : 3;
    static const unsigned char lead_marks[] = {0, 0xC0, 0xE0, 0xF0};
    out += static_cast<char>(lead_marks[extra] | (cp >> (6 * extra)));
    for (int shift = 6 * (extra - 1); shift >= 0; shift -= 6)
        out += static_cast<char>(0x80 | ((cp >> shift) & 0x3F));
}

bool wide_to_utf8(const char16_t* text, std::string& out) {
    out.clear();
    if (!text) return false;
    for (const char16_t* p = text; *p; ++p) {
        uint32_t unit = *p;
        if (is_low_surrogate(unit)) return false;
        if (is_high_surrogate(unit)) {
            // The zero unit is no second half, so this never reads past it.
            if (!is_low_surrogate(p[1])) return false;
            unit = 0x10000 + (((unit & 0x3FF) << 10) | (p[1] & 0x3FF));
            ++p;
        }
        append_utf8(out, unit);
    }
    return true;
}

// Converts a name, setting errno when it cannot be represented.
bool name_to_utf8(const char16_t* text, std::string& out) {
    if (wide_to_utf8(text, out)) return true;
    errno = EILSEQ;
    return false;
}

// Decodes one character at *cursor (not the terminator) as the Windows
// converter does when asked to reject invalid characters: overlong forms,
// values above U+10FFFF, encoded surrogates and cut sequences are refused
// (-1, *cursor unchanged).
int32_t decode_strict(const char** cursor) {
    const char* start = *cursor;
    const int32_t value = utf8_decode_char(cursor);
    if (is_high_surrogate(value) || is_low_surrogate(value)) {
        *cursor = start;
        return -1;
    }
    return value;
}

// ---------------------------------------------------------------------------
// Open modes. The C runtime's modes are parsed into their parts so that the
// Windows-only letters never reach fopen, which would ignore some of them
// silently.

struct open_mode {
    char access = 0;      // 'r', 'w' or 'a'
    bool update = false;  // '+'
    bool binary = false;  // 'b'
    bool exclusive = false;  // 'x'
};

bool parse_mode(const std::string& text, open_mode& mode) {
    if (text.empty() || (text[0] != 'r' && text[0] != 'w' && text[0] != 'a')) return false;
    mode.access = text[0];
    for (size_t i = 1; i < text.size(); ++i) {
        switch (text[i]) {
        case '+': mode.update = true; break;
        case 'b': mode.binary = true; break;
        case 'x': mode.exclusive = true; break;
        // "N" (not inherited) becomes close-on-exec, which every open here
        // uses; "T" is only a caching hint.
        case 'N': case 'T': break;
        default: return false;
        }
    }
    return true;
}

std::string fopen_mode(const open_mode& mode) {
    std::string text(1, mode.access);
    if (mode.update) text += '+';
    text += 'b';
    if (mode.exclusive) text += 'x';
    text += 'e';
    return text;
}

// Writes all n bytes unless the descriptor fails; returns what was written.
size_t write_all(int fd, const char* bytes, size_t n) {
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::write(fd, bytes + done, n - done);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        done += static_cast<size_t>(r);
    }
    return done;
}

// ---------------------------------------------------------------------------

// Constant-initialised, so it exists before any static constructor runs.
std::mutex process_lock;

bool read_tracer_pid(long& pid) {
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (!status) return false;
    char line[256];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            pid = std::strtol(line + 10, nullptr, 10);
            found = true;
        }
    }
    std::fclose(status);
    return found;
}

bool read_urandom(unsigned char* bytes, size_t n) {
    int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::read(fd, bytes + done, n - done);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        done += static_cast<size_t>(r);
    }
    ::close(fd);
    return done == n;
}

// strerror_r comes in two shapes, the standard one returning a status and
// the GNU one returning the text; overload resolution picks the one that
// applies to this C library.
struct strerror_shape {
    static int result(int rc, char*, std::size_t) { return rc; }
    static int result(const char* text, char* buffer, std::size_t size) {
        if (text != buffer) {
            std::strncpy(buffer, text, size - 1);
            buffer[size - 1] = '\0';
        }
        return 0;
    }
};

}  // namespace

namespace {

// A descriptor 0, 1 or 2 that was closed at start would be handed to the
// first file the run opens, and standard output would then write into it
// (a member's temporary copy, say). Each is held by /dev/null instead;
// standard output read-only, so that printing to a closed standard output
// still fails and the run says so. The lower descriptors are open by then,
// so the open takes the closed one. False with errno when it cannot.
bool hold_standard_descriptors() {
    const int access[] = {O_RDONLY, O_RDONLY, O_WRONLY};
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (::open("/dev/null", access[fd]) != fd) return false;
    }
    return true;
}

}  // namespace

// The arguments are already the bytes of the names, UTF-8 here.
int platform_run_main(int argc, char** argv, int (*run)(int, char**)) {
    if (!hold_standard_descriptors()) {
        // Any file the run opened could become standard output; the run
        // does not start. Standard error may be the one that is closed.
        std::fprintf(stderr, "quillex: cannot hold the closed standard descriptors: %s\n",
                     std::strerror(errno));
        return 1;
    }
    // A file-size limit must fail the write (EFBIG), which is reported and
    // leaves the old file, instead of killing the run in mid-file.
    ::signal(SIGXFSZ, SIG_IGN);
    return run(argc, argv);
}

std::FILE* platform_open_shared(const char16_t* path, const char16_t* mode, int share_flag) {
    (void)share_flag;  // POSIX opens never lock other processes out
    std::string name, mode_text;
    if (!name_to_utf8(path, name)) return nullptr;
    open_mode parsed;
    if (!wide_to_utf8(mode, mode_text) || !parse_mode(mode_text, parsed) || !parsed.binary) {
        errno = EINVAL;
        return nullptr;
    }
    return std::fopen(name.c_str(), fopen_mode(parsed).c_str());
}

namespace {

// A stream over fd, which it owns from here on, also when none is made.
std::FILE* stream_over(int fd, const char* mode) {
    if (fd < 0) return nullptr;
    std::FILE* stream = ::fdopen(fd, mode);
    if (!stream) {
        int saved = errno;
        ::close(fd);
        errno = saved;
    }
    return stream;
}

std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool unnamed_files_refused = false;

// An unnamed file in the directory: it never has a name that a killed run
// could leave behind. Not every file system offers it.
int open_unnamed(const std::string& directory, int access, mode_t mode) {
#ifdef O_TMPFILE
    if (unnamed_files_refused) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return ::open(directory.c_str(), O_TMPFILE | access | O_CLOEXEC, mode);
#else
    (void)directory, (void)access, (void)mode;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

// Holds back every catchable signal while a name is created, given away or
// recorded, so that a handler never sees a name half made.
struct signals_held {
    sigset_t previous;
    signals_held() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &previous);
    }
    ~signals_held() { sigprocmask(SIG_SETMASK, &previous, nullptr); }
    signals_held(const signals_held&) = delete;
    signals_held& operator=(const signals_held&) = delete;
};

// The named file, created exclusively and removed at once, with signals held
// in between so that only SIGKILL could still find the name.
int open_named_and_unlink(const std::string& name) {
    signals_held held;
    int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    int saved = errno;
    if (fd >= 0 && ::unlink(name.c_str()) != 0) {
        saved = errno;
        ::close(fd);
        fd = -1;
    }
    errno = saved;
    return fd;
}

// ---------------------------------------------------------------------------
// Staged output files. Each staging name in use is kept in a slot where a
// signal handler and the exit processing can find it and remove it. A
// staging name is the target's directory as written and a fresh file part;
// relative names stay right since the program never changes its current
// directory.

constexpr int staging_attempts = 100;
constexpr std::size_t staging_name_size = platform_staging_name_size;
// The directory part a staging name may have, its separator included.
constexpr std::size_t staging_directory_size = 4096;
constexpr std::size_t staging_path_size = staging_directory_size + staging_name_size;
// The writer stages one file at a time; a few slots leave room to spare.
constexpr int staging_slots = 4;
char staging_names[staging_slots][staging_path_size];

void remove_staging_name(int slot) {
    if (staging_names[slot][0]) ::unlink(staging_names[slot]);
    staging_names[slot][0] = 0;
}

void remove_every_staging_name() {
    for (int slot = 0; slot < staging_slots; ++slot) remove_staging_name(slot);
}

const int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_staging_and_die(int signal_number) {
    int saved = errno;
    remove_every_staging_name();
    errno = saved;
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);  // delivered once the handler returns
}

// Installed with the first named staging file; an unnamed one is named only
// inside the commit, with signals held. A signal that is not at its default
// keeps what it has: ignored (nohup), or handled by a harness around the run.
void install_staging_cleanup() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    std::atexit(remove_every_staging_name);
    for (int signal_number : cleanup_signals) {
        struct sigaction previous;
        if (sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler != SIG_DFL)
            continue;
        struct sigaction action {};
        action.sa_handler = remove_staging_and_die;
        sigfillset(&action.sa_mask);
        sigaction(signal_number, &action, nullptr);
    }
}

int free_staging_slot() {
    for (int slot = 0; slot < staging_slots; ++slot)
        if (!staging_names[slot][0]) return slot;
    return -1;
}

// Tries fresh staging names until make_name succeeds with one (an exclusive
// create or link, failing with EEXIST when the name is taken). The name is
// recorded in a slot in the same step; the caller holds signals. Returns
// the slot, or -1 with errno.
template <typename make_fn>
int take_staging_name(const std::string& directory, platform_staging_namer fresh_name, make_fn make_name) {
    if (directory.size() >= staging_directory_size) {
        errno = ENAMETOOLONG;
        return -1;
    }
    for (int attempt = 0; attempt < staging_attempts; ++attempt) {
        char name[staging_path_size];
        std::memcpy(name, directory.data(), directory.size());
        fresh_name(name + directory.size());
        int slot = free_staging_slot();
        if (slot < 0) {
            errno = EMFILE;
            return -1;
        }
        if (make_name(name)) {
            std::memcpy(staging_names[slot], name, sizeof name);
            return slot;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

// The link that names an unnamed file needs no privilege through /proc;
// without /proc the file could be written but never named, so the named
// form is used from the start.
// Asked once per process: it cannot change during a run.
bool can_name_unnamed_files() {
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

}  // namespace

struct platform_output {
    int fd;
    int slot;  // of the staging name; -1 while an unnamed file has none
    std::string target;
    std::string directory;  // the target's, with its separator; empty for "."
    platform_staging_namer fresh_name;
    bool target_was_free;  // nothing had the target's name at the create
};

namespace {

// The new file's mode is what a plain create gives: 0666 less the umask.
constexpr mode_t output_mode = 0666;

int create_named_staging(int& fd, const std::string& directory, platform_staging_namer fresh_name) {
    install_staging_cleanup();
    signals_held held;
    return take_staging_name(directory, fresh_name, [&fd](const char* name) {
        fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, output_mode);
        return fd >= 0;
    });
}

struct proc_fd_path {
    char text[40];
    explicit proc_fd_path(int fd) { std::snprintf(text, sizeof text, "/proc/self/fd/%d", fd); }
};

int link_unnamed(int fd, const std::string& directory, platform_staging_namer fresh_name) {
    const proc_fd_path path(fd);
    return take_staging_name(directory, fresh_name, [&path](const char* name) {
        return ::linkat(AT_FDCWD, path.text, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0;
    });
}

// A whole unnamed file takes a free target name in one exclusive step, with
// no staging name and no rename. Only a file that closes cleanly keeps the
// name; nothing had it before, so nothing old is lost. Whether the name was
// still free: false with errno EEXIST when something took it meanwhile,
// which the staging name and rename then replace.
bool link_unnamed_as_target(platform_output* out) {
    const proc_fd_path path(out->fd);
    if (::linkat(AT_FDCWD, path.text, AT_FDCWD, out->target.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
    if (::close(std::exchange(out->fd, -1)) == 0) return true;
    const int saved = errno;
    ::unlink(out->target.c_str());
    errno = saved;
    return false;
}

// A name the new file could not take is refused before anything is
// written: a directory, or a name the file system will not have (too
// long). Whatever else has the name is replaced at the commit.
bool can_take_name(const std::string& name, bool& free) {
    struct stat info;
    free = false;
    if (::lstat(name.c_str(), &info) != 0) return free = errno == ENOENT;
    if (!S_ISDIR(info.st_mode)) return true;
    errno = EISDIR;
    return false;
}

// The staging file goes beside the target, so that the commit's rename
// stays on one file system: its name starts with this prefix.
std::string directory_part(const std::string& target) {
    std::size_t separator = target.rfind('/');
    return separator == std::string::npos ? std::string() : target.substr(0, separator + 1);
}

// Ends a failed commit or a discard: the staging name, if made, goes.
void abandon(platform_output* out, int saved_errno) {
    if (out->fd >= 0) ::close(out->fd);
    if (out->slot >= 0) remove_staging_name(out->slot);
    delete out;
    errno = saved_errno;
}

}  // namespace

platform_output* platform_output_create(const char16_t* target, platform_staging_namer fresh_name) {
    if (!fresh_name) {
        errno = EINVAL;
        return nullptr;
    }
    std::string name;
    if (!name_to_utf8(target, name)) return nullptr;
    bool target_was_free;
    if (!can_take_name(name, target_was_free)) return nullptr;
    std::string directory = directory_part(name);
    int slot = -1;
    int fd = can_name_unnamed_files() ? open_unnamed(directory_of(name), O_WRONLY, output_mode) : -1;
    if (fd < 0) slot = create_named_staging(fd, directory, fresh_name);
    if (fd < 0) return nullptr;
    try {
        return new platform_output{fd, slot, name, directory, fresh_name, target_was_free};
    } catch (...) {
        // Out of memory: the run ends, but not with a staging file left.
        ::close(fd);
        if (slot >= 0) remove_staging_name(slot);
        throw;
    }
}

bool platform_output_write(platform_output* out, const void* bytes, std::size_t n) {
    if (!out) {
        errno = EBADF;
        return false;
    }
    errno = 0;
    if (write_all(out->fd, static_cast<const char*>(bytes), n) == n) return true;
    if (errno == 0) errno = EIO;
    return false;
}

bool platform_output_commit(platform_output* out) {
    if (!out) {
        errno = EBADF;
        return false;
    }
    signals_held held;
    if (out->slot < 0 && out->target_was_free) {
        if (link_unnamed_as_target(out)) {
            delete out;
            return true;
        }
        if (errno != EEXIST || out->fd < 0) {
            abandon(out, errno);
            return false;
        }
    }
    if (out->slot < 0) out->slot = link_unnamed(out->fd, out->directory, out->fresh_name);
    if (out->slot < 0) {
        abandon(out, errno);
        return false;
    }
    int fd = std::exchange(out->fd, -1);
    if (::close(fd) != 0 || ::rename(staging_names[out->slot], out->target.c_str()) != 0) {
        abandon(out, errno);
        return false;
    }
    staging_names[out->slot][0] = 0;
    delete out;
    return true;
}

void platform_output_discard(platform_output* out) {
    if (!out) return;
    signals_held held;
    abandon(out, errno);
}

void platform_refuse_unnamed_files(bool refuse) { unnamed_files_refused = refuse; }

std::FILE* platform_open_temp(const char16_t* path) {
    std::string name;
    if (!name_to_utf8(path, name)) return nullptr;
    int fd = open_unnamed(directory_of(name), O_RDWR, 0600);
    if (fd < 0) fd = open_named_and_unlink(name);
    return stream_over(fd, "w+b");
}

int platform_seek(std::FILE* stream, int64_t offset, int origin) {
    return ::fseeko(stream, static_cast<off_t>(offset), origin);
}

int64_t platform_tell(std::FILE* stream) { return ::ftello(stream); }

// lseek fails (ESPIPE) exactly on the descriptors that cannot go back; a
// test of the file type would also send a directory or /dev/zero, which
// seek, down the path of a pipe.
bool platform_can_seek(std::FILE* stream) {
    int fd = stream ? ::fileno(stream) : -1;
    return fd >= 0 && ::lseek(fd, 0, SEEK_CUR) != -1;
}

std::FILE* platform_open_stdin() {
    return stream_over(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0), "rb");
}

int platform_utf8_to_wide(const char* text, char16_t* out, int capacity) {
    if (!text) return 0;
    int64_t needed = 1;  // the terminator
    for (const char* q = text; *q;) {
        int32_t cp = decode_strict(&q);
        if (cp < 0) return 0;
        needed += cp >= 0x10000 ? 2 : 1;
        if (needed > INT_MAX) return 0;
    }
    if (!out) return static_cast<int>(needed);
    if (capacity < needed) return 0;
    char16_t* w = out;
    for (const char* p = text; *p;) {
        int32_t cp = decode_strict(&p);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            *w++ = static_cast<char16_t>(0xD800 | (cp >> 10));
            *w++ = static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
        } else {
            *w++ = static_cast<char16_t>(cp);
        }
    }
    *w = 0;
    return static_cast<int>(needed);
}

void platform_lock_process() { process_lock.lock(); }
void platform_unlock_process() { process_lock.unlock(); }

int platform_dupenv(const char* name, char** value, std::size_t* size) {
    if (!value || !size) return EINVAL;
    *value = nullptr;
    *size = 0;
    if (!name) return EINVAL;
    const char* found = std::getenv(name);
    if (!found) return 0;
    std::size_t n = std::strlen(found) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (!copy) return ENOMEM;
    std::memcpy(copy, found, n);
    *value = copy;
    *size = n;
    return 0;
}

uint32_t platform_temp_path(char* out, uint32_t capacity) {
    static const char path[] = "/tmp/";
    const uint32_t length = sizeof path - 1;
    if (!out || capacity <= length) return 0;
    std::memcpy(out, path, sizeof path);
    return length;
}

uint32_t platform_file_attributes(const char16_t* path) {
    std::string name;
    struct stat info;
    if (!name_to_utf8(path, name) || ::stat(name.c_str(), &info) != 0)
        return platform_invalid_attributes;
    return S_ISDIR(info.st_mode) ? platform_directory_attribute : 0x80u;
}

bool platform_random_bytes(void* buffer, std::size_t n) {
    unsigned char* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        ssize_t r = ::getrandom(bytes + done, n - done, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return read_urandom(bytes + done, n - done);
        done += static_cast<std::size_t>(r);
    }
    return true;
}

namespace {
constexpr std::size_t huge_page_size = std::size_t{2} << 20;
}

// A huge page needs an aligned start: a large block is mapped with room to
// spare and trimmed to the aligned part.
void* platform_bulk_alloc(std::size_t size, bool huge_pages) {
    if (size == 0 || size > SIZE_MAX - huge_page_size) return nullptr;
    const bool huge = huge_pages && size >= huge_page_size;
    const std::size_t mapped = huge ? size + huge_page_size : size;
    void* block = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return nullptr;
    if (!huge) return block;
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t aligned = (start + huge_page_size - 1) & ~(huge_page_size - 1);
    if (aligned > start) ::munmap(block, aligned - start);
    // What follows the block's last page goes; munmap takes whole pages.
    static const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t tail = (aligned + size + page - 1) & ~(page - 1);
    if (start + mapped > tail) ::munmap(reinterpret_cast<void*>(tail), start + mapped - tail);
#ifdef MADV_HUGEPAGE
    // Only advice: without huge pages the block works all the same.
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(aligned);
}

void platform_bulk_free(void* block, std::size_t size) {
    if (block) ::munmap(block, size);
}

bool platform_debugger_present() {
    long pid = 0;
    return read_tracer_pid(pid) && pid != 0;
}

void platform_breakpoint() { std::raise(SIGTRAP); }

bool platform_localtime(int64_t seconds, std::tm* out) {
    time_t t = static_cast<time_t>(seconds);
    if (!out || static_cast<int64_t>(t) != seconds) return false;
    return ::localtime_r(&t, out) != nullptr;
}

int platform_strerror(int errnum, char* buffer, std::size_t size) {
    if (!buffer || size == 0) return EINVAL;
    return strerror_shape::result(::strerror_r(errnum, buffer, size), buffer, size);
}
