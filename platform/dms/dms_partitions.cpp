/*
 * Keeps the partition records of each design in a process-wide table keyed by the address of the
 * design's database. Lookups go through partitions_of, which makes the top record on first use, so
 * even a query can add a table entry. Handles are plain pointers to records: they stay good while
 * a list grows, and end when the design is forgotten or the table is cleared. Setters write into
 * the shared record, so a change shows through other handles to the same partition.
 */
#include "dms/dms_partitions.h"

#include <map>
#include <set>

// Records sit behind unique_ptr, so the addresses held by handles and parent links survive growth
// of the list.
struct DMS_PARTITION_RECORD {
    std::string name;
    std::string hpath;
    DMS_PARTITION_RECORD* parent = nullptr;
    DDM_DB* db = nullptr;              // the design's own database for the top partition
    std::unique_ptr<DDM_DB> owned_db;  // every other partition's
    std::optional<std::string> convert_from;
    std::string lomb_file;
    bool klem_auto = false;
    bool pcc_auto = false;
    bool pr = false;
    bool cots = false;
};

namespace {

using DESIGN_PARTITIONS = std::vector<std::unique_ptr<DMS_PARTITION_RECORD>>;

std::map<const DDM_DB*, DESIGN_PARTITIONS>& table() {
    static std::map<const DDM_DB*, DESIGN_PARTITIONS> partitions;
    return partitions;
}

// Null only for a handle without a database. Otherwise the list has the top record at its front,
// which enclosing_partition and dms_get_top_partition rely on.
DESIGN_PARTITIONS* partitions_of(const DMS_DESIGN_HANDLE& design) {
    DDM_DB* db = design.get_ddm_db();
    if (!db) return nullptr;
    DESIGN_PARTITIONS& list = table()[db];
    if (list.empty()) {
        auto top = std::make_unique<DMS_PARTITION_RECORD>();
        top->name = "root_partition";
        top->hpath = "|";
        top->db = db;
        list.push_back(std::move(top));
    }
    return &list;
}

// The deepest partition whose path is a prefix (by levels) of hpath.
DMS_PARTITION_RECORD* enclosing_partition(DESIGN_PARTITIONS& list, const std::string& hpath) {
    DMS_PARTITION_RECORD* best = list.front().get();
    size_t best_length = 0;
    for (auto& record : list) {
        const std::string& p = record->hpath;
        // The top partition is already the fallback in best. Skipping paths as long as hpath or
        // longer keeps hpath[p.size()] on a real character.
        if (p == "|" || p.size() >= hpath.size()) continue;
        // The character after the prefix must start a new level: for "|ab|c", the path "|a"
        // matches two characters but is refused because 'b' follows. With "|a" and "|a|b" both
        // present, "|a|b|c" gets "|a|b", since length 4 beats 2.
        if (hpath.compare(0, p.size(), p) == 0 && hpath[p.size()] == '|' && p.size() > best_length) {
            best = record.get();
            best_length = p.size();
        }
    }
    return best;
}

DCL_RESULT ok() { return DCL_RESULT::success(); }

}  // namespace

// The accessors follow m_record without a test, so the handle must be valid.
const std::string& DMS_PARTITION_HANDLE::get_partition_name() const { return m_record->name; }
const std::string& DMS_PARTITION_HANDLE::get_partition_hpath() const { return m_record->hpath; }
// The top record's null parent gives an invalid handle, which ends a walk upwards.
DMS_PARTITION_HANDLE DMS_PARTITION_HANDLE::get_parent() const { return DMS_PARTITION_HANDLE(m_record->parent); }
DDM_DB* DMS_PARTITION_HANDLE::get_ddm_db() const {
    // A database put in by replace_ddm_db wins over the design's own, for the top partition too.
    return m_record->owned_db ? m_record->owned_db.get() : m_record->db;
}
std::optional<std::string> DMS_PARTITION_HANDLE::get_convert_from() const { return m_record->convert_from; }
void DMS_PARTITION_HANDLE::set_convert_from(const std::string& path) { m_record->convert_from = path; }
const std::string& DMS_PARTITION_HANDLE::get_lomb_file() const { return m_record->lomb_file; }
DCL_RESULT DMS_PARTITION_HANDLE::set_lomb_file(const std::string& file) {
    m_record->lomb_file = file;
    return ok();
}
std::optional<std::string> DMS_PARTITION_HANDLE::get_prop(const std::string& name) const {
    if (name == "dms:property:hpath") return m_record->hpath;
    return std::nullopt;
}
DCL_RESULT DMS_PARTITION_HANDLE::set_is_klem_auto_partition(bool on) {
    m_record->klem_auto = on;
    return ok();
}
DCL_RESULT DMS_PARTITION_HANDLE::set_is_pcc_auto_partition(bool on) {
    m_record->pcc_auto = on;
    return ok();
}
DCL_RESULT DMS_PARTITION_HANDLE::set_is_pr_partition(bool on) {
    m_record->pr = on;
    return ok();
}
DCL_RESULT DMS_PARTITION_HANDLE::set_is_cots_partition(bool on) {
    m_record->cots = on;
    return ok();
}
bool DMS_PARTITION_HANDLE::is_klem_auto_partition() const { return m_record->klem_auto; }
bool DMS_PARTITION_HANDLE::is_pcc_auto_partition() const { return m_record->pcc_auto; }
bool DMS_PARTITION_HANDLE::is_pr_partition() const { return m_record->pr; }
bool DMS_PARTITION_HANDLE::is_cots_partition() const { return m_record->cots; }
// Destroys the database owned until now, so pointers taken earlier from get_ddm_db to it no longer
// hold.
void DMS_PARTITION_HANDLE::replace_ddm_db(std::unique_ptr<DDM_DB> db) { m_record->owned_db = std::move(db); }

std::vector<DMS_PARTITION_HANDLE> dms_get_partitions(const DMS_DESIGN_HANDLE& design) {
    std::vector<DMS_PARTITION_HANDLE> out;
    if (DESIGN_PARTITIONS* list = partitions_of(design))
        for (auto& record : *list) out.emplace_back(record.get());
    return out;
}

// An unknown name and a design without a database both give an invalid handle.
DMS_PARTITION_HANDLE dms_get_partition(const DMS_DESIGN_HANDLE& design, const std::string& name) {
    if (DESIGN_PARTITIONS* list = partitions_of(design))
        for (auto& record : *list)
            if (record->name == name) return DMS_PARTITION_HANDLE(record.get());
    return {};
}

DMS_PARTITION_HANDLE dms_get_top_partition(const DMS_DESIGN_HANDLE& design) {
    DESIGN_PARTITIONS* list = partitions_of(design);
    return list ? DMS_PARTITION_HANDLE(list->front().get()) : DMS_PARTITION_HANDLE();
}

DCL_RESULT dms_create_partition(const DMS_DESIGN_HANDLE& design, const std::string& name, const std::string& hpath,
                                DDM_MODULE* top_module, DMS_PARTITION_HANDLE* made) {
    DESIGN_PARTITIONS* list = partitions_of(design);
    if (!list) return DCL_ERROR("The design has no design-model database");
    if (name.empty()) return DCL_ERROR("A partition needs a name (path " + hpath + ")");
    // The checks come before anything is made, so a refused name or path leaves the existing
    // partitions and *made unchanged.
    for (auto& record : *list) {
        if (record->name == name) return DCL_ERROR("The partition name " + name + " is already used");
        if (record->hpath == hpath) return DCL_ERROR("The path " + hpath + " is already partition " + record->name);
    }
    auto record = std::make_unique<DMS_PARTITION_RECORD>();
    record->name = name;
    record->hpath = hpath;
    // The parent follows from the path alone; with no enclosing extracted partition it is the top
    // one.
    record->parent = enclosing_partition(*list, hpath);
    record->owned_db = std::make_unique<DDM_DB>(name);
    record->owned_db->set_top_module(top_module);
    // The move below empties this unique_ptr but leaves the record where it is, so the handle
    // stays good.
    if (made) *made = DMS_PARTITION_HANDLE(record.get());
    list->push_back(std::move(record));
    return ok();
}

DCL_RESULT dms_verify_setup(const DMS_DESIGN_HANDLE& design) {
    DESIGN_PARTITIONS* list = partitions_of(design);
    if (!list) return DCL_ERROR("The design has no design-model database");
    std::set<std::string> names, paths;
    for (auto& record : *list) {
        if (!names.insert(record->name).second) return DCL_ERROR("Partition name " + record->name + " is used twice");
        if (!paths.insert(record->hpath).second) return DCL_ERROR("Partition path " + record->hpath + " is used twice");
        // Asking through the handle checks the database in force, whether owned or the design's
        // own.
        DMS_PARTITION_HANDLE p(record.get());
        if (!p.get_ddm_db() || !p.get_ddm_db()->get_top_module())
            return DCL_ERROR("Partition " + record->name + " has no top module");
    }
    return ok();
}

DMS_PATH dms_get_design_path(const DMS_DESIGN_HANDLE& design) {
    return DMS_PATH("/designs/" + (design.get_ddm_db() ? design.get_ddm_db()->get_name() : std::string("none")));
}

// The address serves only as a key, so the database is not read. The records and the databases
// they own are destroyed, while the design's own database stays; a later query starts again with
// just the top partition.
void dms_forget_design(const DMS_DESIGN_HANDLE& design) { table().erase(design.get_ddm_db()); }
void dms_reset_partitions() { table().clear(); }

std::vector<DMS_PARTITION_HANDLE> DMS_DESIGN_HANDLE::partitions() const { return dms_get_partitions(*this); }
DMS_PARTITION_HANDLE DMS_DESIGN_HANDLE::get_partition(const std::string& name) const {
    return dms_get_partition(*this, name);
}
DMS_PARTITION_HANDLE DMS_DESIGN_HANDLE::get_top_partition() const { return dms_get_top_partition(*this); }
DCL_RESULT DMS_DESIGN_HANDLE::verify_setup() const { return dms_verify_setup(*this); }
