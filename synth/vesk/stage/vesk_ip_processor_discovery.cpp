// Native auto-discovery: finding, analyzing and returning the unit of an
// instance that no analyzed file defined.
#include <string>
#include <utility>
#include <vector>

#include "basex/basex.h"
#include "cfg/cfg.h"
#include "dev/dev.h"
#include "fio/fio.h"
#include "gen/gen.h"
#include "gtn/gtn_source_file.h"
#include "hdb/hdb.h"
#include "stage/vesk_ip_processor.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_utils.h"

namespace {

// The switch object is built once, on the first call, and defaults to on. Turning it off is what
// opens the HDL-under-HDL branch of auto_discover_entity.
bool allow_veri_autodiscovery() {
    static const CFG_CACHED_SWITCH value("vesk_allow_veri_autodiscovery", true);
    return value;
}

bool is_hdl_fio_type(int type) {
    return type == FIO_FILE_TYPE_VERILOG || type == FIO_FILE_TYPE_SYSTEMVERILOG || type == FIO_FILE_TYPE_VHDL ||
           type == FIO_FILE_TYPE_VERILOG_HEADER;
}

}  // namespace

// Looks up source files by unit name, takes the first hit, drops it if the project already knows
// it, then analyzes it into the library and asks the stage for the entity. Null covers every other
// outcome: no stage, no candidate, a known file, a user disable or a failed analysis.
BASEX_ENTITY* VESK_IP_PROCESSOR::auto_discover_entity(const std::string& name, const std::string& library,
                                                      bool parent_is_hdl, bool user_disabled, HDB_NAMESPACE* ns) {
    VESK_RTL_STAGE* stage = get_stage();
    if (!stage) return nullptr;
    std::string family = dstr_get_user_string(static_cast<DEV_FAMILY_ENUM>(stage->get_impl()->get_family()));
    std::vector<std::pair<GEN_LIBRARY_PATHS_ENUM, FIO_PATH>> candidates;
    gen_get_source_files(name, candidates, family);
    if (candidates.empty()) return nullptr;
    // Only the first candidate is tried, so the order gen_get_source_files returns decides. The
    // reference points into candidates, which must not change while path is in use.
    const FIO_PATH& path = candidates.front().second;
    const std::string full = path.fullpath();

    // Stays false when this is not a DDM flow and ns is null, so in that case the file goes on to
    // analysis unchecked.
    bool considered = false;
    if (BASEX_DDM_WRAPPER::is_ddm_flow()) {
        const DDM_DB* db = stage->get_impl()->get_dms_design().get_ddm_db();
        const GTN_SOURCE_FILE_MANAGER& files = GTN_SOURCE_FILE_MANAGER::get();
        considered = files.find(db, full, "", "", true) || files.find(db, path.to_string(), "", "", true);
    } else if (ns) {
        // The file may be recorded under its full path, the path as found or one relative to the
        // project, so each spelling is tried.
        considered = ns->find_source_file(full) || ns->find_source_file(path.to_string()) ||
                     ns->find_source_file(gen_get_relative_path_if_starts_with_project_dir(full));
    }
    if (considered) {
        vesk_debug_msg(2, "%s", ("File " + full + " was already considered for auto-discovery, skipping").c_str());
        return nullptr;
    }

    if (parent_is_hdl && !allow_veri_autodiscovery() && is_hdl_fio_type(fio_get_file_type(full))) {
        vesk_debug_msg(2, "%s",
                       ("We auto-discovered file " + full + " which contains definitions for one of your design unit.")
                           .c_str());
        if (user_disabled) {
            vesk_debug_msg(2, "%s", "User disabled auto-discovery, so we are not analyzing the file above.");
            return nullptr;
        }
        // The result of the analysis is not tested here; the entity lookup decides. Even when the
        // unit is found, this branch posts the message and returns null, so the caller never gets
        // an entity from it.
        stage->analyze_file(full, library);
        if (stage->get_basex_entity(name, library)) {
            vesk_debug_msg(2, "%s",
                           "The file we auto-discovered is Verilog/VHDL and its parent is Verilog/VHDL. Vrfx "
                           "should have discovered it, not the legacy tool!");
            vesk_post(VESK_MSG::EVESK_VRFX_AUTODISCOVERY_UNDEFINED_ENTITY(name, full));
        }
        return nullptr;
    }
    // The user's disable of auto-discovery holds for every discovered file.
    if (user_disabled) {
        vesk_debug_msg(2, "%s", "User disabled auto-discovery, so we are not analyzing the file above.");
        return nullptr;
    }
    if (!stage->analyze_file(full, library)) return nullptr;
    // Still null when the file was analyzed but did not define this name in this library.
    return stage->get_basex_entity(name, library);
}
