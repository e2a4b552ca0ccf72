// The listing of AIX small and big archives: their member tables are
// printed, not converted.
#pragma once

#include "archive/archive.h"
#include "runtime/output_writer.h"

// The two AIX formats, told apart by their magic ("<aiaff>\n", "<bigaf>\n").
enum aix_format_kind { aix_format_small, aix_format_big };

// Prints the member table of an AIX archive of the given format.
void list_aix_archive(const archive_context& ctx, aix_format_kind kind, output_writer& out);
