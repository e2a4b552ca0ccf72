/*
 * Runs the code in a forked child whose standard output goes to an unnamed temporary file, which
 * the parent reads back once the child has ended.
 */
#include "support/child_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "runtime/failure.h"

namespace {

std::string read_all(std::FILE* f) {
    std::string text;
    // The child's writes moved the file offset that both processes share, so reading must start
    // over.
    std::rewind(f);
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    return text;
}

}  // namespace

child_result run_in_child(const std::function<void()>& code) {
    child_result result;
    std::FILE* sink = std::tmpfile();
    if (!sink) return result;
    // Text still buffered here would be copied into the child and flushed into the sink as its
    // output.
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fileno(sink), STDOUT_FILENO);
        int status = 0;
        try {
            code();
        } catch (const run_failure& failure) {
            // What the top of a run does with it.
            std::fputs(classic_error_lines(failure).c_str(), stdout);
            status = 1;
        }
        std::fflush(stdout);
        std::exit(status);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    result.exited = WIFEXITED(wstatus);
    result.status = result.exited ? WEXITSTATUS(wstatus) : -1;
    result.out = read_all(sink);
    std::fclose(sink);
    return result;
}
