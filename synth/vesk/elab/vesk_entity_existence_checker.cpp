/*
 * Decides whether an entity can be accepted without its own analyzed HDL by trying three sources
 * in a fixed order: primitives, design files found by entity name, then the table of stored
 * partitions. The first hit ends the search. The checker keeps plain pointers to its helpers, so
 * they must outlive it.
 */
#include "elab/vesk_entity_existence_checker.h"

#include <utility>
#include <vector>

#include "dev/dev.h"
#include "fio/fio.h"
#include "gen/gen.h"
#include "mirv/mirv.h"
#include "sutil/sutil_wysiwyg.h"
#include "tamxi/tamxi.h"
#include "map/vesk_primitive_mapper.h"
#include "stage/vesk_utils.h"

namespace SYNTH::VESK {

VESK_ENTITY_EXISTENCE_CHECKER::VESK_ENTITY_EXISTENCE_CHECKER(VESK_WYSIWYG_MAPPER* wysiwyg_mapper,
                                                             VESK_PRIMITIVE_MAPPER_FLOW* mapper_flow,
                                                             const LOMB_FILE_PARTITIONS* lomb_file_partition_assignments)
    : m_wysiwyg_mapper(wysiwyg_mapper),
      m_mapper_flow(mapper_flow),
      m_lomb_file_partition_assignments(lomb_file_partition_assignments) {
    tamxi_init_dll_list_path();
}

bool VESK_ENTITY_EXISTENCE_CHECKER::entity_exists(const std::string& entity, const std::string& instance,
                                                  bool verilog) {
    if (!m_wysiwyg_mapper) VESK_INTERNAL_ERROR("m_wysiwyg_mapper");
    if (is_primitive(entity, verilog)) return true;
    std::vector<std::pair<GEN_LIBRARY_PATHS_ENUM, FIO_PATH>> files;
    CMP_FACADE* facade = MIRV_FACADE_UTIL::get_instance()->get_facade();
    // Without a facade there is no device family to pass, so the search gets an empty string for
    // it.
    gen_get_source_files(entity, files, facade ? dstr_get_user_string(facade->get_device_family()) : std::string());
    if (!files.empty()) {
        vesk_debug_msg(2, "Entity %s has an auto-discovered file %s", entity.c_str(),
                       files.front().second.to_string().c_str());
        return true;
    }
    // The table is required only here, after the other two lookups have failed.
    if (!m_lomb_file_partition_assignments) VESK_INTERNAL_ERROR("m_lomb_file_partition_assignments");
    // The key is the instance, not the entity, so two instances of one entity can get different
    // answers.
    auto it = m_lomb_file_partition_assignments->find(instance);
    if (it == m_lomb_file_partition_assignments->end()) return false;
    vesk_debug_msg(2, "Entity %s instance %s is a lomb file partition %s", entity.c_str(), instance.c_str(),
                   it->second.c_str());
    return true;
}

bool VESK_ENTITY_EXISTENCE_CHECKER::is_primitive(const std::string& name, bool verilog) {
    if (!m_wysiwyg_mapper) VESK_INTERNAL_ERROR("m_wysiwyg_mapper");
    // The language does not matter for WYSIWYG names; only the mapper flow distinguishes Verilog
    // from the rest. Without a mapper flow, WYSIWYG names are the only primitives.
    if (sutil_check_is_wysiwyg(name)) return true;
    return m_mapper_flow &&
           m_mapper_flow->is_primitive(name, verilog ? VESK_PRIMITIVE_LANGUAGE_VERILOG : VESK_PRIMITIVE_LANGUAGE_OTHER);
}

}  // namespace SYNTH::VESK
