// TEMPORARY STUB: replaced by the real implementation.
#include "runtime/input_file.h"
#include "runtime/stream.h"
#include "runtime/error_text.h"
#include <cstdlib>
linput* linput_open(const char* path) { std::FILE* f = file_open_read(path); if (!f) { set_last_error_code(1); return nullptr; } return linput_from_stream(f); }
linput* linput_from_stream(std::FILE* stream) { return stream ? new linput{1, stream} : nullptr; }
void linput_close(linput* input) { if (input) { file_close(input->stream); delete input; } }
int64_t linput_read(linput* input, void* dest, int64_t n) { int64_t r = file_read(input->stream, dest, n); if (r < n) set_last_error_code(3); return r; }
int64_t linput_seek(linput* input, int64_t offset, int origin) { if (file_seek(input->stream, offset, origin)) return -1; return file_tell(input->stream); }
int64_t linput_size(linput*) { std::abort(); }
int linput_read_exact(linput*, void*, int64_t, bool) { std::abort(); }
