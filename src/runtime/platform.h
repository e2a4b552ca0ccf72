// The few operating-system services the runtime needs, behind one
// interface so that nothing outside this layer depends on the platform.
// Texts handed to the platform are UTF-16 (the file interfaces) or UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

// The program's entry: calls run with the command line as UTF-8 texts and
// returns its status. Standard output carries plain line feeds everywhere.
int platform_run_main(int argc, char** argv, int (*run)(int, char**));

// Separator written when path components are joined.
extern const char platform_path_separator;

// Shared-mode open of a named file. Modes as for fopen plus "N" (handle not
// inherited by child processes). Every stream is binary: a mode without "b"
// is refused (EINVAL), since nothing translates line feeds; the .idt text
// carries its own CR LF.
std::FILE* platform_open_shared(const char16_t* path, const char16_t* mode, int share_flag);

// Creates a new file for reading and writing in binary mode. Creation is
// exclusive and owner-only; the file's name is gone from the directory no
// later than the stream's close, also when the process dies.
// errno is EEXIST when the name was taken.
std::FILE* platform_open_temp(const char16_t* path);

// Output files are staged: written to a new file in the target's directory
// that no other name reaches, then put in place under their name in one
// step, so a reader of the name sees the old file or the whole new one.
// The name is replaced, never followed: a link or FIFO of that name is
// replaced and what it pointed to is untouched. A staging file never
// outlives the run, however the run ends (only SIGKILL during the commit's
// final rename can leave one, under a name the caller made).
struct platform_output;
// Staging names come from the caller, which makes the names of its
// temporary files the same way: each call writes a fresh name of
// platform_staging_name_size bytes, terminator included, into name.
constexpr std::size_t platform_staging_name_size = 13;
using platform_staging_namer = void (*)(char* name);
// Creates the staging file for target, a file name alone or after its
// directory's name ('/', and on Windows '\\' or a drive), in that
// directory, with the mode a plain create would give; fresh_name gives the
// staging file parts to try. Null with errno on failure; EISDIR when target
// names a directory.
platform_output* platform_output_create(const char16_t* target, platform_staging_namer fresh_name);
// Writes all n bytes; false with errno when they cannot all be written.
bool platform_output_write(platform_output* out, const void* bytes, std::size_t n);
// Closes the file and puts it in place under its target name. Releases
// out; false with errno when the file could not be completed or named.
bool platform_output_commit(platform_output* out);
// Closes and removes the staging file; the target stays as it was.
// Releases out.
void platform_output_discard(platform_output* out);

// Tests: refuse unnamed files (as a file system without them would) so
// that the named fallbacks of temporary and staging files can be checked.
void platform_refuse_unnamed_files(bool refuse);

int platform_seek(std::FILE* stream, int64_t offset, int origin);
int64_t platform_tell(std::FILE* stream);
// False for a stream whose bytes come once, in order: a pipe, a socket, a
// terminal or console. What seeks today (files, block devices, and the
// character devices that take a seek) is left to be read as a file.
bool platform_can_seek(std::FILE* stream);

// A new binary stream over standard input. Closing it leaves standard
// input open, so that it can be named again. Null with errno when standard
// input cannot be had.
std::FILE* platform_open_stdin();

// Converts UTF-8 to UTF-16, refusing invalid input as the platform's own
// converter does. Writes at most capacity units (terminator included) when
// out is not null; returns the units needed including the terminator, or 0
// when the text is refused or does not fit.
int platform_utf8_to_wide(const char* text, char16_t* out, int capacity);

// Process-wide lock around environment lookups.
void platform_lock_process();
void platform_unlock_process();

// Private copy of an environment variable, as _dupenv_s gives it: 0 on
// success with *value (malloc'd, or null when unset) and *size (length plus
// one, or 0 when unset); an errno value on failure.
int platform_dupenv(const char* name, char** value, std::size_t* size);

// The system's directory for temporary files, with a trailing separator,
// as UTF-8 into at most capacity bytes. Returns the length without the
// terminator, or 0 on failure (a name UTF-8 cannot hold included).
uint32_t platform_temp_path(char* out, uint32_t capacity);

// File attributes of a name: platform_invalid_attributes when it does not
// exist, otherwise a set of flags of which platform_directory_attribute
// marks a directory.
constexpr uint32_t platform_invalid_attributes = 0xFFFFFFFFu;
constexpr uint32_t platform_directory_attribute = 0x10u;
uint32_t platform_file_attributes(const char16_t* path);

// Unpredictable bytes from the system's cryptographic source.
bool platform_random_bytes(void* buffer, std::size_t n);

// Zeroed memory straight from the system, for large stores that live as
// long as one conversion. With huge_pages, a block of 2 MiB or more is
// offered huge pages, which spare a page fault per 4 KiB but clear 2 MiB
// at the first touch: worth it only where most of the block will be used.
// Null when the system has no memory to give.
void* platform_bulk_alloc(std::size_t size, bool huge_pages);
void platform_bulk_free(void* block, std::size_t size);

bool platform_debugger_present();
void platform_breakpoint();

// Local time of a 64-bit time; false when it cannot be converted.
bool platform_localtime(int64_t seconds, std::tm* out);

// The C library's message text for an errno value; 0 on success.
int platform_strerror(int errnum, char* buffer, std::size_t size);
