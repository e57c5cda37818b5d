// The design unit of a pre-compiled partition: it comes from the design
// database, not from HDL text, yet instances bind to it through the flat
// namespace like any other unit. It remembers the database path of the
// partition it stands for.
#pragma once

#include <memory>

#include "basex/basex.h"
#include "hdb/hdb.h"
#include "lomb_path_sys.h"

// Library of every design-database entity.
inline constexpr const char* VESK_LOMB_ENTITY_LIBRARY = "brennic_lomb";

class VESK_LOMB_ENTITY : public HDB_ENTITY {
public:
    // An entity without file or location, named after field 2 of path.
    explicit VESK_LOMB_ENTITY(const LOMB_PATH& path);
    // An entity with the unit's file, location and name.
    VESK_LOMB_ENTITY(const HDB_ENTITY& unit, const LOMB_PATH& path);

    int get_kind() const override { return BASEX_DESIGN_UNIT_LOMB; }
    LOMB_PATH get_lomb_path() const { return m_path; }
    // The cast to the design-database kind: the entity itself.
    VESK_LOMB_ENTITY* dynamic_cast_to_lomb_entity() { return this; }
    const VESK_LOMB_ENTITY* dynamic_cast_to_lomb_entity() const { return this; }
    std::unique_ptr<VESK_LOMB_ENTITY> clone() const;
    // Renames the entity (a pre-compiled partition's unit takes the partition's name).
    void set_name(const std::string& name) { set_entity(name); }

private:
    LOMB_PATH m_path;
};

// The design-database entity of an entity of kind 5; null for any other.
VESK_LOMB_ENTITY* vesk_as_lomb_entity(HDB_ENTITY* entity);
