// A whole run: for each library, open it, tell its kind, read it with the
// reader of that kind, and write the .idt files.
#pragma once

#include "runtime/output_writer.h"

// Runs quillex with the command line; returns the exit status. Every byte
// it prints goes to out (by default standard output), but for the lines of
// the option form that go to err (by default standard error): its errors,
// warnings and a refused command line. A run leaves nothing behind in the
// process but the files it wrote, so runs can follow each other.
int run_quillex(int argc, char** argv, output_writer& out, output_writer& err);
int run_quillex(int argc, char** argv, output_writer& out);
int run_quillex(int argc, char** argv);
