// One pass over the elaborated model: unconnected inputs get their
// defaults, the encrypted marks go down the hierarchy and every module's
// source file goes through the encrypted-file check.
#include <string>
#include <unordered_map>

#include "basex/basex.h"
#include "ddm/ddm.h"
#include "elab/vesk_ddm_elab.h"
#include "gen/gen.h"
#include "gtn/gtn.h"
#include "passes/vesk_sgate_processing.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_utils.h"
#include "sutil/sutil_encrypted.h"

namespace {

// The analysed source files by full path, for the modules' locations.
std::unordered_map<std::string, BASEX_SRC_FILE*> source_files_by_path() {
    std::unordered_map<std::string, BASEX_SRC_FILE*> files;
    for (BASEX_SRC_FILE* file : BASEX_DDM_WRAPPER::get_all_source_files()) {
        std::string path;
        if (file && file->get_fullpath(path)) files.emplace(path, file);
    }
    return files;
}

}  // namespace

bool vesk_is_encrypted_ip_module(const DDM_MODULE* module) {
    return vesk_get_module_bool_property(module, VESK_DDM_ENCRYPTED_IP_PROPERTY, false);
}

bool vesk_get_module_bool_property(const DDM_MODULE* module, const char* name, bool default_value) {
    const DDM_PROP_VALUE* value = module ? module->find_property_ptr(name) : nullptr;
    // A property of another type is a fault of whoever wrote it: std::get throws.
    return value ? std::get<bool>(*value) : default_value;
}

std::pair<bool, bool> vesk_propagate_encrypted_ip(DDM_MODULE* module, VESK_ENCRYPTED_MEMO& memo) {
    const bool own_encrypted = module && module->is_encrypted();
    const bool own_ip = vesk_is_encrypted_ip_module(module);
    if (auto it = memo.find(module); it != memo.end()) return it->second;
    // Entered before the parents are visited, so a cycle stops here.
    memo[module] = {true, true};
    std::pair<bool, bool> marks{true, true};
    if (!(own_encrypted && own_ip)) {
        if (module && module->num_instances_of() > 0) {
            for (DDM_INSTANCE* inst : module->iter_instances_of()) {
                const std::pair<bool, bool> parent = vesk_propagate_encrypted_ip(inst->get_parent(), memo);
                if (!own_encrypted && !parent.first) marks.first = false;
                if (!own_ip && !parent.second) marks.second = false;
                if (!marks.first && !marks.second) break;
            }
        } else {
            marks = {own_encrypted, own_ip};
        }
    }
    memo[module] = marks;
    if (module) {
        module->set_is_encrypted(marks.first);
        if (marks.second) module->set_property(VESK_DDM_ENCRYPTED_IP_PROPERTY, true);
        else module->remove_property(VESK_DDM_ENCRYPTED_IP_PROPERTY);
    }
    return marks;
}

bool vesk_post_process_elaborated_ddm_db(VESK_RTL_STAGE::IMPL&, DDM_MODULE* top) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "post_process_elaborated_ddm_db");
    VESK_ENCRYPTED_MEMO memo;
    const auto files = source_files_by_path();
    for (DDM_MODULE* module : gtn_get_non_primitive_modules_rooted_at(top)) {
        VESK_SGATE_NETLIST_PROCESSOR(module).set_default_values(BASEX_DESIGN_UNIT_VERILOG);
        vesk_propagate_encrypted_ip(module, memo);
        if (auto it = files.find(module->get_src_location().file); it != files.end())
            sutil_encrypted_file_check_and_more(it->second);
    }
    return true;
}
