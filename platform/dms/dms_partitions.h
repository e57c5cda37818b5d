// Design management library: the partitions of a design and their
// design-model databases, and paths of design-management objects.
//
// A design is known by its design-model database (DMS_DESIGN_HANDLE). Its
// partitions live in a process-wide table: the top partition
// ("root_partition", path "|") is made on first use and holds the design's
// own database; every other partition is made by extraction of an instance
// (see the design access library) and holds a database of its own whose top
// module is, until something is imported into it, the module of that
// instance. dms_forget_design drops a design's partitions.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dcl/dcl_result.h"
#include "dms/dms.h"

// Path of a design-management object: a folder path and child names.
class DMS_PATH {
public:
    DMS_PATH() = default;
    explicit DMS_PATH(std::string text) : m_text(std::move(text)) {}
    DMS_PATH(const DMS_PATH& parent, const std::string& child) : m_text(parent.m_text + "/" + child) {}
    const std::string& str() const { return m_text; }
    bool operator==(const DMS_PATH& o) const { return m_text == o.m_text; }

private:
    std::string m_text;
};

struct DMS_PARTITION_RECORD;

class DMS_PARTITION_HANDLE {
public:
    DMS_PARTITION_HANDLE() = default;
    explicit DMS_PARTITION_HANDLE(DMS_PARTITION_RECORD* record) : m_record(record) {}
    bool is_valid() const { return m_record != nullptr; }
    bool expired() const { return m_record == nullptr; }
    bool operator==(const DMS_PARTITION_HANDLE& o) const { return m_record == o.m_record; }

    const std::string& get_partition_name() const;
    // "|" for the top partition, else the path of the extracted instance.
    const std::string& get_partition_hpath() const;
    // Invalid for the top partition.
    DMS_PARTITION_HANDLE get_parent() const;
    DDM_DB* get_ddm_db() const;
    // The database file the contents were converted from, when imported.
    std::optional<std::string> get_convert_from() const;
    void set_convert_from(const std::string& path);
    const std::string& get_lomb_file() const;
    DCL_RESULT set_lomb_file(const std::string& file);
    // Properties by name: "dms:property:hpath" (the partition's path).
    std::optional<std::string> get_prop(const std::string& name) const;

    DCL_RESULT set_is_klem_auto_partition(bool on);
    DCL_RESULT set_is_pcc_auto_partition(bool on);
    DCL_RESULT set_is_pr_partition(bool on);
    DCL_RESULT set_is_cots_partition(bool on);
    bool is_klem_auto_partition() const;
    bool is_pcc_auto_partition() const;
    bool is_pr_partition() const;
    bool is_cots_partition() const;

    // Puts db (taken over) in place of the partition's database.
    void replace_ddm_db(std::unique_ptr<DDM_DB> db);

private:
    DMS_PARTITION_RECORD* m_record = nullptr;
};

// The partitions of design, the top partition first, then in creation order.
std::vector<DMS_PARTITION_HANDLE> dms_get_partitions(const DMS_DESIGN_HANDLE& design);
DMS_PARTITION_HANDLE dms_get_partition(const DMS_DESIGN_HANDLE& design, const std::string& name);
DMS_PARTITION_HANDLE dms_get_top_partition(const DMS_DESIGN_HANDLE& design);
// A new partition of design below parent (the top partition when invalid);
// its database is a new empty one whose top module is top_module. An error
// when the name is taken.
DCL_RESULT dms_create_partition(const DMS_DESIGN_HANDLE& design, const std::string& name, const std::string& hpath,
                                DDM_MODULE* top_module, DMS_PARTITION_HANDLE* made);
// Checks the partition tree: unique names and paths, every partition with a
// database and a top module.
DCL_RESULT dms_verify_setup(const DMS_DESIGN_HANDLE& design);
// The design's path in the design management tree.
DMS_PATH dms_get_design_path(const DMS_DESIGN_HANDLE& design);
void dms_forget_design(const DMS_DESIGN_HANDLE& design);
void dms_reset_partitions();
