// Design management library: the handle of the current design and its
// design-model database. dms_get_lib_manager (the primitive-cell library
// manager) is declared with the design data model.
#pragma once

#include "ddm/ddm.h"

class DMS_PARTITION_HANDLE;
class DCL_RESULT;

class DMS_DESIGN_HANDLE {
public:
    DMS_DESIGN_HANDLE() = default;
    explicit DMS_DESIGN_HANDLE(DDM_DB* db) : m_db(db) {}
    bool is_valid() const { return m_db != nullptr; }
    bool expired() const { return m_db == nullptr; }
    void reset() { m_db = nullptr; }
    bool operator==(const DMS_DESIGN_HANDLE& o) const { return m_db == o.m_db; }
    bool ddm_db_available() const { return m_db != nullptr; }
    DDM_DB* get_ddm_db() const { return m_db; }

    // ---- Partitions (dms_partitions.cpp; include dms/dms_partitions.h) ----
    std::vector<DMS_PARTITION_HANDLE> partitions() const;
    DMS_PARTITION_HANDLE get_partition(const std::string& name) const;
    DMS_PARTITION_HANDLE get_top_partition() const;
    DCL_RESULT verify_setup() const;

private:
    DDM_DB* m_db = nullptr;
};
