/*
 * Picks the Verilog and SystemVerilog files that exist as regular files out of the given list, has
 * them scanned for include and macro loops together with the project directory, and posts one
 * error for each loop found. The kind of a loop selects the message, and the loop itself carries
 * the file and line where it is posted. The result is true when no loop was found or nothing was
 * left to scan.
 */
#include "analysis/vesk_analysis_source_loops.h"

#include <string>

#include "basex/basex.h"
#include "fio/fio.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdl/hdl_source_loops.h"
#include "stage/vesk_msg.h"

namespace {

bool is_verilog(BASEX_SRC_FILE* file) {
    const int type = file->get_type();
    return type == HDB_SOURCE_FILE::VERILOG_FILE || type == HDB_SOURCE_FILE::SYSTEMVERILOG_FILE;
}

MSG_POST* loop_message(const HDL_SOURCE_LOOP& loop) {
    switch (loop.kind) {
        case HDL_SOURCE_LOOP_KIND::INCLUDE_LOOP:
            return VESK_MSG::EVESK_INCLUDE_NEVER_ENDS(loop.subject, loop.chain);
        case HDL_SOURCE_LOOP_KIND::INCLUDE_TOO_DEEP:
            return VESK_MSG::EVESK_INCLUDE_TOO_DEEP(loop.subject, std::to_string(HDL_DEEPEST_INCLUDE), loop.chain);
        case HDL_SOURCE_LOOP_KIND::INCLUDE_NOT_REGULAR:
            return VESK_MSG::EVESK_INCLUDE_NOT_A_REGULAR_FILE(loop.subject);
        case HDL_SOURCE_LOOP_KIND::MACRO_LOOP:
            return VESK_MSG::EVESK_MACRO_NEVER_ENDS(loop.subject, loop.chain);
        case HDL_SOURCE_LOOP_KIND::MACRO_TOO_LARGE:
            return VESK_MSG::EVESK_MACRO_TOO_LARGE(loop.subject, std::to_string(HDL_LARGEST_MACRO_EXPANSION),
                                                   loop.chain);
    }
    // Reached only for a kind without a case above, so a new kind needs its own case to get a
    // message.
    return nullptr;
}

}  // namespace

bool vesk_check_source_loops(const std::vector<BASEX_SRC_FILE*>& files) {
    std::vector<HDL_SOURCE_FILE_TO_SCAN> scan;
    for (BASEX_SRC_FILE* file : files) {
        std::string full;
        // The null test has to come first, since the two calls after it use the pointer.
        if (!file || !is_verilog(file) || !file->get_fullpath(full)) continue;
        if (!FIO_FILE_SYSTEM::is_regular_file(FIO_PATH(full))) continue;
        scan.push_back({full, gen_get_relative_path_if_starts_with_project_dir(full)});
    }
    if (scan.empty()) return true;
    const std::vector<HDL_SOURCE_LOOP> loops =
        hdl_scan_source_loops(scan, {FIO_PATH(gen_get_project_dir_path()).fullpath()});
    for (const HDL_SOURCE_LOOP& loop : loops) vesk_post_at(loop_message(loop), loop.file, loop.line);
    return loops.empty();
}
