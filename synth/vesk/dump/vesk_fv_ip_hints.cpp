// Formal-verification hints of generated IP: for each partition (gate-level
// walk) or each unfolded design-model instance (design-model walk), either
// the generator's verification snippet or, for generated and library-sourced
// instances, a listing as a generated instance (only the outermost of a nest).
#include <filesystem>
#include <functional>
#include <unordered_set>

#include "analysis/vesk_analysis_internal.h"
#include "basex/basex.h"
#include "ddm/ddm.h"
#include "ddmunf/ddmunf.h"
#include "dump/vesk_dump.h"
#include "fio/fio.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "tamxi/tamxi.h"
#include "stage/vesk_utils.h"
#include "tarn/tarn.h"

namespace {

bool g_structured_asic_flow = false;

struct HINTS {
    std::vector<std::string> tcl;
    std::vector<std::string> instances;
    std::unordered_set<std::string> recorded;

    void record(const std::string& key, const std::string* parent_key, const std::string& name) {
        recorded.insert(key);
        if (parent_key == nullptr || recorded.count(*parent_key) == 0) instances.push_back(name);
    }

    // The decision for one instance: skipped by its generator (outside the
    // structured-ASIC flow), listed as generated, given the generator's
    // snippet, or listed because its non-HDL source is a library source.
    void decide(const std::shared_ptr<TAMXI_COMMAND_INFO>& info, bool hdl, const std::string& name,
                const std::string& key, const std::string* parent_key, const std::function<bool()>& library_source) {
        if (info && !vesk_in_structured_asic_flow() && info->skip_verification()) return;
        if (info && !hdl && (info->is_generated_ip() || info->is_encrypted_ip() || info->is_memory_ip())) {
            record(key, parent_key, name);
            return;
        }
        if (vesk_append_generated_ip_fv_tcl(tcl, info, name)) return;
        if (!hdl && library_source()) record(key, parent_key, name);
    }
};

// The source file a design-model module was elaborated from: that of its
// design unit.
BASEX_SRC_FILE* module_source_file(const DDM_MODULE& module) {
    BASEX_ENTITY* entity = BASEX_DDM_WRAPPER::get_entity(module.get_entity_name(), module.get_library_name(), false);
    return entity ? entity->get_file() : nullptr;
}

}  // namespace

void vesk_set_structured_asic_flow(bool on) { g_structured_asic_flow = on; }
bool vesk_in_structured_asic_flow() { return g_structured_asic_flow; }

bool vesk_append_generated_ip_fv_tcl(std::vector<std::string>& tcl, std::shared_ptr<TAMXI_COMMAND_INFO> info,
                                     const std::string& instance_name) {
    if (!info) return false;
    std::string snippet = info->get_zek_verification_tcl(instance_name);
    if (snippet.empty()) return false;
    tcl.push_back(std::move(snippet));
    return true;
}

bool vesk_is_library_source_path(const std::string& path) {
    const std::string project = gen_get_project_dir_path();
    if (!project.empty() && path.find(project + "tmp-tamsel") != std::string::npos) return false;
    if (!project.empty() && path.find((project.back() == '/' ? project : project + "/") + "tmp-tamsel") != std::string::npos)
        return false;
    const std::string install = gen_get_torvane_path();
    if (!install.empty() && path.find(install) != std::string::npos) return true;
    if (!project.empty() && path.find(project) != std::string::npos) return true;
    const std::string libraries = gen_get_user_library_paths();
    size_t start = 0;
    while (start <= libraries.size()) {
        size_t end = libraries.find(';', start);
        if (end == std::string::npos) end = libraries.size();
        const std::string entry = libraries.substr(start, end - start);
        if (!entry.empty() && path.find(entry) != std::string::npos) return true;
        start = end + 1;
    }
    return false;
}

void vesk_write_partition_generated_ip_fv_hints(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& root) {
    const bool by_id = impl.use_tarn_id_hash();
    const bool none = by_id ? impl.command_info_by_id().size() == 0 : impl.command_info_by_text().size() == 0;
    if (none) {
        SYNTH::SFV::write_zek_tamsel_hints({}, {});
        return;
    }
    HINTS hints;
    std::string scratch;
    for (TARN_PARTITION* q : root.sub_tree()) {
        CDB_SGATE_COMPONENT* component = impl.get_sgate_component_for_partition(q);
        HDB_INSTANCE_NAME* iname = q->get_instance_name();
        BASEX_ENTITY* entity = iname ? vesk_get_entity(impl, iname, component) : nullptr;
        BASEX_SRC_FILE* file = entity ? entity->get_file() : nullptr;
        const bool hdl = file != nullptr && vesk_is_vrfx_hdl_file(file);
        const std::string key = iname ? iname->get_short_hpath() : std::string();
        std::string name = key;
        std::shared_ptr<TAMXI_COMMAND_INFO> info = impl.get_generator_command_info(q->get_id(), name, false);
        SYNTH::SFV::compute_verification_hierarchy_names(*q, name, scratch);
        std::string parent_key;
        const std::string* parent = nullptr;
        if (!q->is_top() && q->get_parent()->get_instance_name()) {
            parent_key = q->get_parent()->get_instance_name()->get_short_hpath();
            parent = &parent_key;
        }
        hints.decide(info, hdl, name, key, parent, [&] {
            std::string path;
            return file != nullptr && file->get_type() == 7 && file->get_fullpath(path) &&
                   vesk_is_library_source_path(path);
        });
    }
    SYNTH::SFV::write_zek_tamsel_hints(hints.tcl, hints.instances);
}

bool vesk_is_library_source_file(BASEX_SRC_FILE* file) {
    if (file == nullptr) return false;
    std::string path;
    if (!file->get_fullpath(path)) return false;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (!ec) path = absolute.lexically_normal().string();
    if (file->get_fio_type() != FIO_FILE_TYPE_TDF) return false;
    // vesk_is_library_source_path turns down the project's generated IP.
    return vesk_is_library_source_path(path);
}

void vesk_write_generated_ip_fv_hints(VESK_RTL_STAGE::IMPL& impl, DDM_DB* db) {
    if (db == nullptr) VESK_INTERNAL_ERROR("db");
    if (impl.command_info_by_text().size() == 0) {
        SYNTH::SFV::write_zek_tamsel_hints({}, {});
        return;
    }
    HINTS hints;
    std::string scratch;
    const DDM_UNFOLDING_UTIL unfolding(db);
    for (DDM_MODULE* module : db->iter_modules(false, true)) {
        BASEX_SRC_FILE* file = module_source_file(*module);
        const bool hdl = file != nullptr && vesk_is_vrfx_hdl_file(file);
        unfolding.foreach_unfolded_instance(module, [&](const DDM_UNFOLDING_PATH& path) {
            if (path.empty()) return true;  // the top module: no instance of it
            std::string name = ddm_unfolding_path_get_name(path, '/');
            std::shared_ptr<TAMXI_COMMAND_INFO> info = impl.get_generator_command_info(0, name, true);
            SYNTH::SFV::UTILITY::get_escaped_name_ddm(path, name, scratch);
            const std::string key = ddm_unfolding_path_get_name(path);
            // The instance that holds this one; none directly below the top.
            const bool has_parent = path.size() > 1;
            const std::string parent_key =
                has_parent ? ddm_unfolding_path_get_name(DDM_UNFOLDING_PATH(path.begin(), path.end() - 1)) : "";
            hints.decide(info, hdl, name, key, has_parent ? &parent_key : nullptr,
                         [&] { return vesk_is_library_source_file(file); });
            return true;
        });
    }
    SYNTH::SFV::write_zek_tamsel_hints(hints.tcl, hints.instances);
}
