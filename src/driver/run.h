// A whole run: open the archive, check its signature, list or convert it,
// and write the .idt files.
#pragma once

#include "archive/archive.h"
#include "driver/session.h"
#include "runtime/output_writer.h"

bool archive_has_signature(const archive_context& ctx);
int archive_is_aix(const archive_context& ctx);
void process_archive(const archive_context& ctx, conversion_session& session);
void convert_members(const archive_context& ctx, conversion_session& session);

// Runs quillex with the command line; returns the exit status. Every byte
// it prints goes to out (by default standard output), but for the lines of
// the option form that go to err (by default standard error): its errors,
// warnings and a refused command line. A run leaves nothing behind in the
// process but the files it wrote, so runs can follow each other.
int run_quillex(int argc, char** argv, output_writer& out, output_writer& err);
int run_quillex(int argc, char** argv, output_writer& out);
int run_quillex(int argc, char** argv);
