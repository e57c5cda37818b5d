// Gate netlist library: the records from which the netlist viewer rebuilds
// the elaborated design, and their stored models.
//
// An entry lists one info per member partition of a dumped partition (its
// component, its index in the entry's partition list, whether it is a
// nested user partition and whether that one is emptied, its gate
// hierarchy) and the partition block names; the names record holds one
// namespace per info, in the same order. Stored, a hierarchy is kept as its
// instance name's path and node count and a namespace as its root's path
// (absent for null): read back, the pointers are null and those texts and
// counts are set.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lomb/lomb.h"

class CDB_SGATE_HIERARCHY;
class HDB_NAMESPACE;

struct CDB_SGATE_RECONSTRUCT_INFO {
    uint32_t component_id = 0;
    uint32_t partition_block_index = 0;
    bool boundary = false;
    bool empty = false;
    CDB_SGATE_HIERARCHY* sgate_hier = nullptr;
    // Stored for the hierarchy (taken from sgate_hier when written).
    std::string hierarchy_path;
    uint64_t node_count = 0;
};

struct CDB_SGATE_RECONSTRUCT_ENTRY {
    std::vector<std::shared_ptr<CDB_SGATE_RECONSTRUCT_INFO>> reconstruct_vec;
    std::vector<std::string> partition_vec;
};

struct CDB_SGATE_RECONSTRUCT_HDB_INFO {
    std::vector<HDB_NAMESPACE*> m_namespace_vec;
    // Stored for each namespace: its root's path, none for a null one.
    std::vector<std::optional<std::string>> namespace_paths;
};

// Stored model around one record; orphan_payload releases the record.
template <typename RECORD>
class CDB_SGATE_RECONSTRUCT_LOMB_MODEL : public LOMB_MODEL {
public:
    static const char* const s_model_type_string;
    CDB_SGATE_RECONSTRUCT_LOMB_MODEL() : LOMB_MODEL(s_model_type_string) {}
    explicit CDB_SGATE_RECONSTRUCT_LOMB_MODEL(RECORD* record)
        : LOMB_MODEL(s_model_type_string), m_record(record) {}
    ~CDB_SGATE_RECONSTRUCT_LOMB_MODEL() override { delete m_record; }
    RECORD* get_payload() const { return m_record; }
    RECORD* orphan_payload() {
        RECORD* record = m_record;
        m_record = nullptr;
        return record;
    }
    bool write_payload(LOMB_WRITER& w, std::string* error) const override;
    bool read_payload(LOMB_READER& r, const LOMB_LOAD_CONTEXT& ctx, std::string* error) override;

private:
    RECORD* m_record = nullptr;
};

using CDB_SGATE_RECONSTRUCT_ENTRY_LOMB_MODEL = CDB_SGATE_RECONSTRUCT_LOMB_MODEL<CDB_SGATE_RECONSTRUCT_ENTRY>;
using CDB_SGATE_RECONSTRUCT_HDB_INFO_LOMB_MODEL = CDB_SGATE_RECONSTRUCT_LOMB_MODEL<CDB_SGATE_RECONSTRUCT_HDB_INFO>;
using CDB_SGATE_RECONSTRUCT_ENTRY_MODEL_HANDLER = LOMB_SIMPLE_MODEL_HANDLER<CDB_SGATE_RECONSTRUCT_ENTRY_LOMB_MODEL>;
using CDB_SGATE_RECONSTRUCT_HDB_INFO_MODEL_HANDLER =
    LOMB_SIMPLE_MODEL_HANDLER<CDB_SGATE_RECONSTRUCT_HDB_INFO_LOMB_MODEL>;

// The two kinds (defined in sgate_reconstruct.cpp).
template <>
const char* const CDB_SGATE_RECONSTRUCT_ENTRY_LOMB_MODEL::s_model_type_string;
template <>
const char* const CDB_SGATE_RECONSTRUCT_HDB_INFO_LOMB_MODEL::s_model_type_string;
template <>
bool CDB_SGATE_RECONSTRUCT_ENTRY_LOMB_MODEL::write_payload(LOMB_WRITER& w, std::string* error) const;
template <>
bool CDB_SGATE_RECONSTRUCT_ENTRY_LOMB_MODEL::read_payload(LOMB_READER& r, const LOMB_LOAD_CONTEXT& ctx,
                                                          std::string* error);
template <>
bool CDB_SGATE_RECONSTRUCT_HDB_INFO_LOMB_MODEL::write_payload(LOMB_WRITER& w, std::string* error) const;
template <>
bool CDB_SGATE_RECONSTRUCT_HDB_INFO_LOMB_MODEL::read_payload(LOMB_READER& r, const LOMB_LOAD_CONTEXT& ctx,
                                                             std::string* error);
