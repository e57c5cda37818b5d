/*
 * Builds the entities that stand for pre-compiled partitions, all in the library brennic_lomb,
 * either from a database path alone or from an existing unit whose name, file and line they take
 * over.
 */
#include "analysis/vesk_lomb_entity.h"

#include "stage/vesk_ip_processor.h"
#include "stage/vesk_utils.h"
#include "tarn/tarn.h"
#include "tarn/tarn_stage_support.h"

VESK_LOMB_ENTITY::VESK_LOMB_ENTITY(const LOMB_PATH& path)
    : HDB_ENTITY(path.get_field(2), VESK_LOMB_ENTITY_LIBRARY), m_path(path) {}

VESK_LOMB_ENTITY::VESK_LOMB_ENTITY(const HDB_ENTITY& unit, const LOMB_PATH& path)
    : HDB_ENTITY(unit.get_name(), VESK_LOMB_ENTITY_LIBRARY), m_path(path) {
    set_file(unit.get_file());
    set_line(unit.get_line());
}

std::unique_ptr<VESK_LOMB_ENTITY> VESK_LOMB_ENTITY::clone() const {
    // Goes through the unit constructor, so name, file, line and path are carried over.
    auto copy = std::make_unique<VESK_LOMB_ENTITY>(*this, m_path);
    return copy;
}

VESK_LOMB_ENTITY* vesk_as_lomb_entity(HDB_ENTITY* entity) {
    if (!entity || entity->get_kind() != BASEX_DESIGN_UNIT_LOMB) return nullptr;
    return dynamic_cast<VESK_LOMB_ENTITY*>(entity);
}

VESK_LOMB_ENTITY* VESK_IP_PROCESSOR::find_lomb_entity(const std::string& name, const std::string& library) {
    vesk_debug_msg(2, "Looking in LOMB for %s in library %s", name.c_str(), library.c_str());
    TARN_DESIGN* design = TARN_ROOT::get().get_design();
    LOMB_PATH base = design ? tarn_get_design_base_path(*design) : LOMB_PATH();
    LOMB_PATH path;
    // Only field 2 is the requested name; fields 0, 1 and 3 come from the design's base path. The
    // caller owns the new object.
    path.set_location(base.get_field(0), base.get_field(1), name, base.get_field(3));
    return new VESK_LOMB_ENTITY(path);
}
