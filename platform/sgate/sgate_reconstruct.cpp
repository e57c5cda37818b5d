/*
 * Serializes two kinds of reconstruct record to a byte stream and back, one listing component
 * pieces and partition names, the other listing namespaces. Live hierarchies and namespaces are
 * not stored; the writers reduce them to paths and node counts, and the readers fill in only those
 * plain values. The helpers choose between a live object and its stored summary, so a record that
 * was read can be written again. Field order in each writer and its reader must stay in step.
 */
#include "sgate/sgate_reconstruct.h"

#include "hdb/hdb.h"
#include "sgate/sgate.h"

#include <algorithm>

template <>
const char* const CDB_SGATE_RECONSTRUCT_ENTRY_LOMB_MODEL::s_model_type_string = "cdb_sgate_reconstruct_entry";
template <>
const char* const CDB_SGATE_RECONSTRUCT_HDB_INFO_LOMB_MODEL::s_model_type_string = "cdb_sgate_reconstruct_hdb_info";

namespace {

bool no_record(std::string* error) {
    if (error) *error = "model has no record";
    return false;
}

bool read_failed(std::string* error) {
    if (error) *error = "truncated or malformed viewer record";
    return false;
}

// A live hierarchy overrides the stored path, even when it has no instance name and so yields an
// empty string.
std::string hierarchy_path(const CDB_SGATE_RECONSTRUCT_INFO& info) {
    if (info.sgate_hier == nullptr) return info.hierarchy_path;
    const HDB_INSTANCE_NAME* iname = info.sgate_hier->get_instance_name();
    return iname ? iname->get_short_hpath() : std::string();
}

// Follows the same precedence: a live hierarchy without a netlist counts as 0 and does not fall
// back to the stored count.
uint64_t node_count(const CDB_SGATE_RECONSTRUCT_INFO& info) {
    if (info.sgate_hier == nullptr) return info.node_count;
    const CDB_SGATE_NETLIST* netlist = info.sgate_hier->get_netlist();
    return netlist ? netlist->size() : 0;
}

// Distinguishes an absent namespace (nullopt) from a live one without a root, which gives an empty
// path. A null or out-of-range live slot falls back to the stored path at the same index.
std::optional<std::string> namespace_path(const CDB_SGATE_RECONSTRUCT_HDB_INFO& record, size_t i) {
    if (i < record.m_namespace_vec.size() && record.m_namespace_vec[i] != nullptr) {
        const HDB_INSTANCE_NAME* root = record.m_namespace_vec[i]->get_root();
        return root ? root->get_short_hpath() : std::string();
    }
    return i < record.namespace_paths.size() ? record.namespace_paths[i] : std::nullopt;
}

}  // namespace

template <>
bool CDB_SGATE_RECONSTRUCT_ENTRY_LOMB_MODEL::write_payload(LOMB_WRITER& w, std::string* error) const {
    if (m_record == nullptr) return no_record(error);
    w.uv(m_record->reconstruct_vec.size());
    for (const auto& info : m_record->reconstruct_vec) {
        w.u32(info->component_id);
        w.u32(info->partition_block_index);
        w.u8(info->boundary ? 1 : 0);
        w.u8(info->empty ? 1 : 0);
        w.str(hierarchy_path(*info));
        w.uv(node_count(*info));
    }
    w.uv(m_record->partition_vec.size());
    for (const std::string& name : m_record->partition_vec) w.str(name);
    return true;
}

template <>
bool CDB_SGATE_RECONSTRUCT_ENTRY_LOMB_MODEL::read_payload(LOMB_READER& r, const LOMB_LOAD_CONTEXT&,
                                                          std::string* error) {
    auto record = std::make_unique<CDB_SGATE_RECONSTRUCT_ENTRY>();
    const uint64_t infos = r.count(11);
    for (uint64_t i = 0; i < infos && r.ok(); ++i) {
        auto info = std::make_shared<CDB_SGATE_RECONSTRUCT_INFO>();
        info->component_id = r.u32();
        info->partition_block_index = r.u32();
        info->boundary = r.u8() != 0;
        info->empty = r.u8() != 0;
        info->hierarchy_path = r.str();
        info->node_count = r.uv();
        record->reconstruct_vec.push_back(std::move(info));
    }
    const uint64_t names = r.count(1);
    for (uint64_t i = 0; i < names && r.ok(); ++i) record->partition_vec.push_back(r.str());
    // Leftover bytes fail the read as well as missing ones. The current record is replaced only
    // after this check, so a failed read leaves it untouched.
    if (!r.ok() || !r.at_end()) return read_failed(error);
    delete m_record;
    m_record = record.release();
    return true;
}

template <>
bool CDB_SGATE_RECONSTRUCT_HDB_INFO_LOMB_MODEL::write_payload(LOMB_WRITER& w, std::string* error) const {
    if (m_record == nullptr) return no_record(error);
    // The vectors may differ in length: with 2 live namespaces and 3 stored paths, 3 entries are
    // written, the last from its stored path.
    const size_t count = std::max(m_record->m_namespace_vec.size(), m_record->namespace_paths.size());
    w.uv(count);
    for (size_t i = 0; i < count; ++i) {
        const std::optional<std::string> path = namespace_path(*m_record, i);
        w.u8(path ? 1 : 0);
        if (path) w.str(*path);
    }
    return true;
}

template <>
bool CDB_SGATE_RECONSTRUCT_HDB_INFO_LOMB_MODEL::read_payload(LOMB_READER& r, const LOMB_LOAD_CONTEXT&,
                                                             std::string* error) {
    auto record = std::make_unique<CDB_SGATE_RECONSTRUCT_HDB_INFO>();
    const uint64_t count = r.count(1);
    for (uint64_t i = 0; i < count && r.ok(); ++i) {
        // A null slot per entry keeps both vectors the same length, so index i means the same
        // namespace in each and the path is found by fallback.
        record->m_namespace_vec.push_back(nullptr);
        if (r.u8() != 0) record->namespace_paths.emplace_back(r.str());
        else record->namespace_paths.emplace_back(std::nullopt);
    }
    if (!r.ok() || !r.at_end()) return read_failed(error);
    delete m_record;
    m_record = record.release();
    return true;
}
