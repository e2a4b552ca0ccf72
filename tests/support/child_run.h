// Runs a piece of code in a child process and collects what it printed on
// standard output and how it ended. Only for what needs a process of its
// own: resource limits, signals, an end without exit processing.
#pragma once

#include <functional>
#include <string>

struct child_result {
    bool exited = false;  // ended through exit() rather than a signal
    int status = -1;      // exit status when exited
    std::string out;      // everything written to standard output
};

// The code runs in a forked child; returning normally counts as exit(0).
child_result run_in_child(const std::function<void()>& code);
