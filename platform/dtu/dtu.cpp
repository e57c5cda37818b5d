/*
 * Carries a design from one database to another through a checksummed text archive, and keeps a
 * table of IP fields in a tab-separated file. An archive goes through unarchive, open_lomb and
 * convert_lomb in that order, as each step needs what the one before left in the sandbox;
 * import_partition then copies the model into a partition of the target design. Handles only point
 * into one process-wide registry, so close_sandbox and reset end the life of what they point to.
 * dtu_write_lomb_archive and parse_archive share the header layout and must change together.
 */
#include "dtu/dtu.h"

#include <boost/crc.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "dal/dal.h"
#include "ddmt/ddmt.h"
#include "fio/fio_atomic.h"
#include "gtn/gtn_hier.h"
#include "hdl/ddm_verilog_writer.h"
#include "hdl/ddm_yosys_json.h"

namespace fs = std::filesystem;

struct CDMS_SANDBOX {
    std::string path;
    std::map<std::string, std::string> archives;  // unpacked bytes by name
    std::map<std::string, std::string> opened;    // top module by name, once checked
    std::unique_ptr<DDM_DB> design;               // made by a conversion
    DDM_DB* outside_design = nullptr;             // a design made outside the sandbox
};

namespace {

constexpr const char* archive_magic = "TVLOMBAR 1";

// The registry owns sandboxes through pointers: when the vector grows, the pointers move but the
// sandboxes do not, so raw addresses in handles stay good until an entry is erased.
struct SANDBOXES {
    std::vector<std::unique_ptr<CDMS_SANDBOX>> open;
    std::map<const DDM_DB*, std::unique_ptr<CDMS_SANDBOX>> outside;
    unsigned serial = 0;
};

SANDBOXES& sandboxes() {
    static SANDBOXES all;
    return all;
}

uint32_t crc32_of(const std::string& text) {
    boost::crc_32_type crc;
    crc.process_bytes(text.data(), text.size());
    return crc.checksum();
}

// Lower case without leading zeros: 0x0000beef becomes "beef". The checksum is compared as text,
// so writer and reader must both use this form.
std::string hex(uint32_t v) {
    std::ostringstream os;
    os << std::hex << v;
    return os.str();
}

CDMS_SANDBOX* sandbox_of_path(const DMS_PATH& path) {
    // The added slash keeps whole path levels apart: "/sandboxes/1/design" belongs to
    // "/sandboxes/1", but "/sandboxes/12" does not. Only open is searched, so a "/designs/" path
    // finds nothing here.
    for (auto& s : sandboxes().open)
        if (path.str() == s->path || path.str().rfind(s->path + "/", 0) == 0) return s.get();
    return nullptr;
}

// Header fields of an archive; false with *why.
bool parse_archive(const std::string& bytes, std::string* top, std::string* verilog, std::string* why) {
    std::istringstream in(bytes);
    std::string magic, top_line, crc_line;
    if (!std::getline(in, magic) || magic != archive_magic) {
        *why = "it is not a partition database file (no \"" + std::string(archive_magic) + "\" header)";
        return false;
    }
    if (!std::getline(in, top_line) || top_line.rfind("top ", 0) != 0 || top_line.size() <= 4) {
        *why = "its top module line is missing";
        return false;
    }
    std::string word, crc_text;
    size_t length = 0;
    if (!std::getline(in, crc_line) || !(std::istringstream(crc_line) >> word >> crc_text >> length) ||
        word != "crc") {
        *why = "its checksum line is missing";
        return false;
    }
    // The body starts right after the third newline. When the checksum line ends the file without
    // one, tellg gives -1; the test below catches that before the huge unsigned value reaches
    // substr.
    const size_t body = static_cast<size_t>(in.tellg());
    if (in.tellg() < 0 || bytes.size() - body != length) {
        *why = "it is truncated";
        return false;
    }
    *verilog = bytes.substr(body);
    if (hex(crc32_of(*verilog)) != crc_text) {
        *why = "its checksum does not match its contents";
        return false;
    }
    *top = top_line.substr(4);
    return true;
}

// The ports of a module by name: direction.
std::map<std::string, int> port_directions(const DDM_MODULE* module) {
    std::map<std::string, int> ports;
    for (const DDM_PORT* p : module->iter_ports()) ports[p->get_name()] = p->get_dir();
    return ports;
}

const char* direction_text(int dir) {
    switch (dir) {
        case DDM_PORT::INPUT: return "input";
        case DDM_PORT::OUTPUT: return "output";
        case DDM_PORT::BIDIR: return "bidirectional";
        default: return "undirected";
    }
}

// Two passes make the port sets equal: the first finds missing ports and differing directions, the
// second finds extra ones. The maps are sorted by name, so each pass reports its first mismatch in
// name order.
DCL_RESULT check_same_ports(const DDM_MODULE* partition_top, const DDM_MODULE* source_top, const std::string& name) {
    const auto want = port_directions(partition_top);
    const auto have = port_directions(source_top);
    for (const auto& [port, dir] : want) {
        auto it = have.find(port);
        if (it == have.end())
            return DCL_ERROR("Port \"" + port + "\" of partition " + name + " is missing from the imported design " +
                             source_top->get_name());
        if (it->second != dir)
            return DCL_ERROR("Port \"" + port + "\" of partition " + name + " is " + direction_text(dir) +
                             " but " + direction_text(it->second) + " in the imported design " +
                             source_top->get_name());
    }
    for (const auto& [port, dir] : have)
        if (!want.count(port))
            return DCL_ERROR("The imported design " + source_top->get_name() + " has port \"" + port +
                             "\" that partition " + name + " does not have");
    return DCL_RESULT::success();
}

}  // namespace

DMS_PATH CDMS_SANDBOX_HANDLE::get_path() const { return DMS_PATH(m_sandbox ? m_sandbox->path : std::string()); }

// The handle must hold a sandbox. The file is opened before the maps are touched, so one that
// cannot be opened leaves the earlier bytes under name in place.
DCL_RESULT CDMS_SANDBOX_HANDLE::unarchive(const std::string& file, const std::string& name) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return DCL_ERROR("the file " + file + " cannot be read");
    std::ostringstream bytes;
    bytes << in.rdbuf();
    m_sandbox->archives[name] = bytes.str();
    // The new bytes are unchecked; dropping the old entry forces another open_lomb before
    // convert_lomb accepts the name.
    m_sandbox->opened.erase(name);
    return DCL_RESULT::success();
}

DMS_DESIGN_HANDLE CDMS_SANDBOX_HANDLE::get_design() const {
    if (!m_sandbox) return {};
    return DMS_DESIGN_HANDLE(m_sandbox->outside_design ? m_sandbox->outside_design : m_sandbox->design.get());
}

DCL_RESULT CDMS::create_sandbox(CDMS_SANDBOX_HANDLE* made) {
    auto sandbox = std::make_unique<CDMS_SANDBOX>();
    // Counted up before use, so the first path is "/sandboxes/1". The count goes on through
    // close_sandbox and reset, so a closed sandbox's path is not handed out again.
    sandbox->path = "/sandboxes/" + std::to_string(++sandboxes().serial);
    *made = CDMS_SANDBOX_HANDLE(sandbox.get());
    sandboxes().open.push_back(std::move(sandbox));
    return DCL_RESULT::success();
}

CDMS_SANDBOX_HANDLE CDMS::get_sandbox(const DMS_DESIGN_HANDLE& design) {
    for (auto& s : sandboxes().open)
        if (s->design.get() == design.get_ddm_db()) return CDMS_SANDBOX_HANDLE(s.get());
    if (!design.get_ddm_db()) return {};
    // The index operator adds a null entry on the first request, and the reference lets the code
    // below fill it.
    auto& outside = sandboxes().outside[design.get_ddm_db()];
    if (!outside) {
        outside = std::make_unique<CDMS_SANDBOX>();
        outside->path = "/designs/" + design.get_ddm_db()->get_name();
        // Borrowed: the sandbox does not delete this database.
        outside->outside_design = design.get_ddm_db();
    }
    return CDMS_SANDBOX_HANDLE(outside.get());
}

// Every refusal comes before the first change, so a failed import leaves the target design as it
// was.
DCL_RESULT CDMS::import_partition(const CDMS_SANDBOX_HANDLE& target, const DMS_PATH& source, const std::string& name,
                                  const std::string&, const std::vector<std::string>&) {
    CDMS_SANDBOX* from = sandbox_of_path(source);
    if (!from || !from->design || !from->design->get_top_module())
        return DCL_ERROR("There is no converted design at " + source.str());
    const DMS_DESIGN_HANDLE design = target.get_design();
    DMS_PARTITION_HANDLE partition = design.get_partition(name);
    if (!partition.is_valid()) return DCL_ERROR("The design has no partition " + name + " to import into");
    DDM_MODULE* current_top = partition.get_ddm_db() ? partition.get_ddm_db()->get_top_module() : nullptr;
    if (!current_top) return DCL_ERROR("Partition " + name + " has no top module");
    const DCL_RESULT same = check_same_ports(current_top, from->design->get_top_module(), name);
    if (!same) return same;
    std::vector<std::string> levels;
    for (std::string& level : dcl_split_handling_escaped_separator_str(partition.get_partition_hpath()))
        if (!level.empty()) levels.push_back(std::move(level));
    DDM_INSTANCE* instance = dal_find_instance(design.get_ddm_db(), levels);
    if (!instance) return DCL_ERROR("Partition " + name + " names no instance of the design");
    // The copy gets a database of its own, so the sandbox can be closed after the import. For a
    // partition named core the prefix passed on is "core_".
    auto contents = std::make_unique<DDM_DB>(name);
    DDM_MODULE* copy = ddm_copy_design_into(*contents, *from->design, name + "_");
    copy->set_entity_name(from->design->get_top_module()->get_entity_name());
    gtn_mark_encrypted_hier_modules(contents.get());
    instance->set_module(copy);
    // Moving the unique_ptr hands over the database without moving the modules in it, so the
    // pointer just given to the instance still names the copy.
    partition.replace_ddm_db(std::move(contents));
    partition.set_convert_from(source.str());
    return DCL_RESULT::success();
}

DCL_RESULT CDMS::close_sandbox(const DMS_PATH& path) {
    auto& open = sandboxes().open;
    for (auto it = open.begin(); it != open.end(); ++it)
        if ((*it)->path == path.str()) {
            open.erase(it);
            return DCL_RESULT::success();
        }
    return DCL_ERROR("There is no open sandbox at " + path.str());
}

size_t CDMS::count_open_sandboxes() { return sandboxes().open.size(); }

void CDMS::reset() {
    sandboxes().open.clear();
    sandboxes().outside.clear();
}

DCL_RESULT DTU::open_lomb(const CDMS_SANDBOX_HANDLE& sandbox, const std::string& name) {
    CDMS_SANDBOX* s = sandbox.get();
    if (!s || !s->archives.count(name)) return DCL_ERROR("Nothing was unpacked under " + name);
    auto it = s->archives.find(name);
    std::string top, verilog, why;
    if (!parse_archive(it->second, &top, &verilog, &why))
        return DCL_ERROR("Cannot open the partition database unpacked under " + name + ": " + why);
    s->opened[name] = top;
    return DCL_RESULT::success();
}

DCL_RESULT DTU::convert_lomb(const CDMS_SANDBOX_HANDLE& sandbox, const std::string& name, bool) {
    CDMS_SANDBOX* s = sandbox.get();
    if (!s || !s->opened.count(name)) return DCL_ERROR("The partition database " + name + " is not open");
    std::string top, verilog, why;
    // The result needs no test: an entry in opened means these same bytes passed parse_archive,
    // since unarchive removes the entry whenever it replaces them.
    parse_archive(s->archives[name], &top, &verilog, &why);
    FIO_TEMP_DIR scratch;
    if (!scratch.create("tv_lomb_", &why)) return DCL_ERROR("Cannot convert " + name + ": " + why);
    const std::string source = (fs::path(scratch.path()) / "partition.v").string();
    if (!fio_write_file_atomically(source, verilog, &why)) return DCL_ERROR("Cannot convert " + name + ": " + why);
    DDM_YOSYS_OPTIONS options;
    options.top = top;
    std::unique_ptr<DDM_DB> db = ddm_load_verilog({source}, options, &why);
    if (!db) return DCL_ERROR("Cannot convert the partition database " + name + ": " + why);
    // A failed load returns earlier and keeps the previous design. Success destroys that one, so
    // design handles taken before a conversion must be fetched again.
    s->design = std::move(db);
    return DCL_RESULT::success();
}

DCL_RESULT DTU::convert_sgate_lomb(const CDMS_SANDBOX_HANDLE& sandbox, const std::string& name) {
    return convert_lomb(sandbox, name, true);
}

bool dtu_write_lomb_archive(const DDM_DB& db, const std::string& file, std::string* error) {
    if (!db.get_top_module()) {
        *error = "the design model has no top module";
        return false;
    }
    std::ostringstream verilog;
    // The packed design keeps its signal names: assignments reach its
    // objects by them once it is imported.
    if (!ddm_write_verilog(db, verilog, error, true)) return false;
    const std::string body = verilog.str();
    // Count and checksum cover just the body, the bytes after the third newline. A body of 120
    // bytes with checksum 0xbeef gives the line "crc beef 120".
    std::string text = std::string(archive_magic) + "\ntop " + db.get_top_module()->get_name() + "\ncrc " +
                       hex(crc32_of(body)) + " " + std::to_string(body.size()) + "\n" + body;
    return fio_write_file_atomically(file, text, error);
}

// ---- IP records ----

namespace {
constexpr const char* record_file_name = "ip_records.txt";

// Starts with one empty field, so three tabs give the four fields a record needs, empty ones
// included. Carriage returns are dropped, so files with CRLF line ends read the same.
std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == '\t') fields.emplace_back();
        else if (c != '\r') fields.back() += c;
    }
    return fields;
}
}  // namespace

OCS_IP_RECORD_DB& OCS_IP_RECORD_DB::get() {
    static OCS_IP_RECORD_DB db;
    return db;
}

bool OCS_IP_RECORD_DB::init_with_dir(const std::string& dir, GTN_ASGN_CACHE*, bool) {
    // Cleared first, so when the record file cannot be read the database is left empty and
    // uninitialized, and write_record refuses.
    reset();
    m_dir = dir;
    if (!dir.empty()) {
        std::ifstream in(fs::path(dir) / record_file_name);
        if (!in) return false;
        std::string line;
        while (std::getline(in, line)) {
            const std::vector<std::string> f = split_tabs(line);
            // A line without exactly four fields is skipped silently; when entity, library and
            // field repeat, the last line wins.
            if (f.size() == 4) m_records[{f[0], f[1]}][f[2]] = f[3];
        }
    }
    m_initialized = true;
    return true;
}

DCL_RESULT OCS_IP_RECORD_DB::get_record(const KEY& key, const std::string& field, std::string* value) const {
    auto record = m_records.find(key);
    if (record != m_records.end()) {
        auto it = record->second.find(field);
        if (it != record->second.end()) {
            *value = it->second;
            return DCL_RESULT::success();
        }
    }
    return DCL_ERROR("The IP cache has no field \"" + field + "\" for entity " + key.first + " in library \"" +
                     key.second + "\"");
}

DCL_RESULT OCS_IP_RECORD_DB::get_lomb_file(const KEY& key, std::string* file) const {
    std::string value;
    DCL_RESULT found = get_record(key, "lomb_file", &value);
    if (!found) return found;
    // With directory "/cache" the value "alu.lomb" gives "/cache/alu.lomb"; an absolute value, or
    // any value when the directory is empty, comes back unchanged.
    fs::path path(value);
    *file = path.is_relative() && !m_dir.empty() ? (fs::path(m_dir) / path).string() : value;
    return DCL_RESULT::success();
}

DCL_RESULT OCS_IP_RECORD_DB::write_record(const KEY& key, const std::string& field, const std::string& text) {
    if (!m_initialized) return DCL_ERROR("The IP cache is not open");
    // Memory changes before the file, so after a failed write the new text can still be read in
    // this process.
    m_records[key][field] = text;
    if (m_dir.empty()) return DCL_RESULT::success();
    // Each call writes the whole file again from the map, so lines that init_with_dir skipped
    // disappear at the first write.
    std::string content;
    for (const auto& [k, fields] : m_records)
        for (const auto& [name, value] : fields) content += k.first + "\t" + k.second + "\t" + name + "\t" + value + "\n";
    std::string error;
    if (!fio_write_file_atomically((fs::path(m_dir) / record_file_name).string(), content, &error))
        return DCL_ERROR("Cannot write the IP cache: " + error);
    return DCL_RESULT::success();
}

void OCS_IP_RECORD_DB::reset() {
    m_initialized = false;
    m_dir.clear();
    m_records.clear();
}
