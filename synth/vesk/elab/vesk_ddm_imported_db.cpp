// Databases imported from partition database files carry no source files
// and no entity: their hierarchy modules get the database file as source
// and each database's top module an entity of the imported kind.
#include <unordered_map>

#include "cfg/cfg.h"
#include "ddm/ddm.h"
#include "elab/vesk_ddm_partitions.h"
#include "elab/vesk_ddm_partitions_internal.h"
#include "gtn/gtn.h"
#include "gtn/gtn_entity.h"
#include "gtn/gtn_source_file.h"
#include "hdb/hdb.h"
#include "ndump/ndump.h"

namespace {

// Walks the modules of a database and fills in only what is missing, working per owning database
// rather than on the one passed in. The loop first gives a hierarchy module without a location the
// shared source file record of its database, then checks the entity if that module is its
// database's top. That order matters, because the entity is created with the source record found
// or made just before. Black boxes can receive a location but no entity and no dump.
constexpr const char* imported_entity_library = "brennic_lomb";

void dump_module(const DDM_MODULE* module) {
    if (vesk_imported_db_dumps_on()) dump_ddm_netlist(module, "after_import.ddm", true);
}

// Looks the entity up by the database's name, not the top module's name. An entity of another type
// or library is destroyed and replaced; a matching one is kept as it is.
void check_entity_of_top(DDM_DB* db, DDM_MODULE* top, GTN_SOURCE_FILE* file) {
    GTN_ENTITY_MANAGER& entities = GTN_ENTITY_MANAGER::get();
    GTN_ENTITY* entity = entities.find_entity(db, db->get_name(), false);
    if (entity && (entity->get_type() != GTN_ENTITY::LOMB_ENTITY || entity->get_library() != imported_entity_library)) {
        vesk_debug_msg(2, "Destroying gtn entity %s lib %s db %s type %d because it's not the right type or library",
                       entity->get_name().c_str(), entity->get_library().c_str(), db->get_name().c_str(),
                       entity->get_type());
        entities.destroy(db, entity);
        entity = nullptr;
    } else if (entity) {
        vesk_debug_msg(2, "Found gtn entity %s lib %s db %s type %d ", entity->get_name().c_str(),
                       entity->get_library().c_str(), db->get_name().c_str(), entity->get_type());
    }
    if (!entity) {
        const int format = gtn_get_source_format(top);
        entities.find_or_create(db, GTN_ENTITY::LOMB_ENTITY, format, db->get_name(), imported_entity_library, file, 0);
        vesk_debug_msg(2, "Created gtn entity %s lib %s db %s original format %d for imported partition",
                       db->get_name().c_str(), imported_entity_library, db->get_name().c_str(), format);
    }
}

}  // namespace

// The settings are read once, on the first call, and the answer holds for the rest of the process.
bool vesk_imported_db_dumps_on() {
    static const bool on = cfg_is_on("vesk_mega_dump") || cfg_is_on("synth_dump_minimal");
    return on;
}

void vesk_register_imported_lomb_db(DDM_DB* db, const std::string& file) {
    if (!db) return;
    std::unordered_map<const DDM_DB*, GTN_SOURCE_FILE*> files;
    for (DDM_MODULE* module : db->iter_modules()) {
        if (!module->is_hierarchy()) continue;
        DDM_DB* own = module->get_db();
        if (module->get_src_location().file.empty()) {
            // The reference points into the map, so assigning record also stores it for the
            // database's later modules.
            GTN_SOURCE_FILE*& record = files[own];
            if (!record)
                record = GTN_SOURCE_FILE_MANAGER::get().find_or_create(
                    own, hdb_type_to_fio_type(HDB_SOURCE_FILE::LOMB_FILE_TYPE), file, "", "");
            vesk_debug_msg(2, "Setting source file %s on module %s in imported db %s", record->get_name().c_str(),
                           module->get_name().c_str(), own->get_name().c_str());
            module->set_src_location(record->get_name(), 0);
        }
        if (own->get_top_module() != module || gtn_get_is_blackbox(module)) {
            if (!gtn_get_is_blackbox(module)) dump_module(module);
            continue;
        }
        // Uses the record this loop already made for the database, if there is one. Otherwise the
        // top module had a location of its own, and its record is looked up by that path. The
        // count test keeps a null entry out of the map.
        GTN_SOURCE_FILE* source = files.count(own) ? files[own] : nullptr;
        if (!source)
            source = GTN_SOURCE_FILE_MANAGER::get().find(own, module->get_src_location().file, "", "", false);
        check_entity_of_top(own, module, source);
        dump_module(module);
    }
}
