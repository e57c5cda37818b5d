/*
 * Reads library mapping files and applies their entries to gate-level components, turning a
 * foreign cell into the product cell. A mapper picks its files from project assignments or default
 * names and gets them from a cache shared by the whole process, which owns the parsed files. For
 * one component, find_entry supplies the entry, check_component_ports validates the ports and
 * gathers their new names, and rename_component_ports applies that list by position. Tying
 * constant inputs and renaming the component itself are separate steps driven by the same entry.
 */
#include "map/vesk_lmf_mapper.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "acf/acf.h"
#include "fio/fio.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "lmf/lmf.h"
#include "sgate/sgate.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_utils.h"

namespace {

constexpr const char* DEFAULT_VERILOG_LMF = "gavro2_vlg.lmf";
constexpr const char* DEFAULT_GENERAL_LMF = "gavro2.lmf";

// Files by the name as given (exact bytes); null for a file that failed.
struct LMF_CACHE {
    // Guards the map and is held during loading too, so two threads asking for one name cannot
    // both read the file.
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<LMF_FILE>> files;
};

LMF_CACHE& cache() {
    static LMF_CACHE c;
    return c;
}

bool found(const FIO_PATH& p) { return FIO_FILE_SYSTEM::exists(p) || FIO_FILE_SYSTEM::findfirst(p); }

// The project directory (with the name's own directory part), then the
// "lmf" folder beside the libraries' folder; an absolute name stands for
// itself.
std::string resolve(const std::string& name) {
    // An absolute name is returned unchanged or fails; it does not fall back to the other folders.
    FIO_PATH given(name);
    if (given.absolute()) return found(given) ? name : std::string();
    FIO_PATH in_project(gen_get_project_dir_path() + name);
    if (found(in_project)) return in_project.fullpath();
    std::string module = gen_get_module_path();
    if (!module.empty() && module.back() != '/') module += '/';
    // Only the file name is kept here, so a name like "sub/my.lmf" is sought as sub/my.lmf in the
    // project but as my.lmf in the shipped folder.
    FIO_PATH shipped(module + given.filename());
    shipped.tail("lmf");
    return found(shipped) ? shipped.fullpath() : std::string();
}

// Ports of a component entry.
bool maps_only_as_input(const LMF_ENTRY* e, const std::string& port) {
    return e->map_eda_input_port(port) && !e->map_eda_output_port(port);
}
bool maps_only_as_output(const LMF_ENTRY* e, const std::string& port) {
    return e->map_eda_output_port(port) && !e->map_eda_input_port(port);
}

}  // namespace

// The user file is optional and is loaded only when assigned. The other two always have a name, so
// a missing default file is posted and counted as an error as well.
VESK_LMF_MAPPER::VESK_LMF_MAPPER(HDB_NAMESPACE* ns, HDB_NAMESPACE* flat_ns) : m_namespace(ns), m_flat_namespace(flat_ns) {
    std::string user = assignment(ACF_VARIABLE_TYPE_USER_LMF);
    if (!user.empty()) m_user = load_lmf_file(user);
    std::string verilog = assignment(ACF_VARIABLE_TYPE_VERILOG_LMF);
    m_verilog = load_lmf_file(verilog.empty() ? DEFAULT_VERILOG_LMF : verilog);
    std::string general = assignment(ACF_VARIABLE_TYPE_GENERAL_LMF);
    m_general = load_lmf_file(general.empty() ? DEFAULT_GENERAL_LMF : general);
}

// The flat namespace wins when both are given. With neither, every assignment reads as empty, so a
// mapper built from two null pointers uses the default files and ties no inputs.
std::string VESK_LMF_MAPPER::assignment(int variable) const {
    HDB_NAMESPACE* ns = m_flat_namespace ? m_flat_namespace : m_namespace;
    if (!ns) return {};
    HDB_OPTION* o = HDB_OPTION::get_global_option(ns, variable);
    return o ? o->get_value_str() : std::string();
}

// A name is read once per process. A failure is posted the first time and
// counted as an error by every mapper that asks for the file.
const LMF_FILE* VESK_LMF_MAPPER::load_lmf_file(const std::string& name) {
    LMF_CACHE& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (auto it = c.files.find(name); it != c.files.end()) {
        // A null entry stands for an earlier failure: it is counted for this mapper but not posted
        // again.
        if (!it->second) ++m_error_count;
        return it->second.get();
    }
    // The slot is created before anything can fail, which leaves the null entry that marks the
    // failure. Map references stay valid on later insertions.
    std::unique_ptr<LMF_FILE>& slot = c.files[name];
    std::string path = resolve(name);
    if (path.empty()) {
        vesk_post(VESK_MSG::EVESK_MISSING_LMF_FILE(name));
        ++m_error_count;
        return nullptr;
    }
    auto file = std::make_unique<LMF_FILE>();
    file->set_original_filepath(name);
    if (!file->read_lmf(path)) {
        MSG_POST* msg = VESK_MSG::EVESK_LMF_FILE_HAS_ERRORS(name);
        // With a known line the message points into the mapping file and carries the parser's
        // text; without one only the file name is reported.
        if (file->get_error_line() > 0) {
            auto* why = new MSG_I();
            why->fill("%1!s!", file->get_error_text());
            msg->add_msg(why);
            vesk_post_at(msg, path, file->get_error_line());
        } else {
            vesk_post(msg);
        }
        ++m_error_count;
        return nullptr;
    }
    slot = std::move(file);
    return slot.get();
}

// Destroys the parsed files, so pointers held by existing mappers and entries obtained from them
// are no longer valid. Afterwards a name is read again, and a failure posted again.
void VESK_LMF_MAPPER::reset_cache() {
    LMF_CACHE& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.files.clear();
}

// Kind 1 is the general file and kind 4 the Verilog one. Other kinds answer false here, whereas
// find_entry treats them as an internal error.
bool VESK_LMF_MAPPER::has_lmf(int kind) const {
    if (kind == 1) return m_general != nullptr;
    if (kind == 4) return m_verilog != nullptr;
    return false;
}

const LMF_ENTRY* VESK_LMF_MAPPER::find_entry(const std::string& cell, int kind) const {
    if (kind != 1 && kind != 4) VESK_INTERNAL_ERROR("Unexpected case");
    const LMF_FILE* file = kind == 1 ? m_general : m_verilog;
    if (!file) return nullptr;
    LMF_LOOKUP_KEY key;
    key.set_component_name(cell);
    return file->find_entry_for(key);
}

// Every named port must map in a direction its terminals allow; a name
// that maps both ways fits either.
bool VESK_LMF_MAPPER::check_component_ports(CDB_SGATE_COMPONENT* comp, const LMF_ENTRY* entry,
                                           std::vector<std::string>& mapped) {
    std::string entity, instance;
    vesk_component_entity_and_instance(comp, entity, instance);
    // Built in advance so that each bad port can add its own line. It is posted if a port failed
    // and deleted otherwise.
    MSG_POST* parent = VESK_MSG::WVESK_LMF_INVALID_PORT_TOP(entry->get_eda_name(), entry->get_torvane_name(), instance);
    bool valid = true;
    for (const CDB_SGATE_COMP_PORT_ENTRY& port : comp->port_entries()) {
        const std::string& name = port.name;
        const std::string* out = name.empty() ? nullptr : entry->map_eda_output_port(name);
        const std::string* in = name.empty() ? nullptr : entry->map_eda_input_port(name);
        // A port without an input terminal fails if its name maps only as an input, and one
        // without an output terminal fails if it maps only as an output. An unnamed port always
        // fails.
        bool ok = (in || out) && (port.input_port || !maps_only_as_input(entry, name)) &&
                  (port.output_port || !maps_only_as_output(entry, name));
        // Names are gathered only while all ports so far are valid, with the output mapping
        // preferred when both exist. The list thus ends with one name per port in port order, or
        // empty.
        if (ok && valid) mapped.push_back(out ? *out : *in);
        if (ok) continue;
        valid = false;
        if (!name.empty() && parent) parent->add_msg(VESK_MSG::WVESK_LMF_INVALID_PORT(name));
    }
    if (!valid) vesk_post_at_node(parent, comp);
    else delete parent;
    if (!valid) mapped.clear();
    return valid;
}

// Pairs the names with the ports by position, so the component's ports must not change between the
// check and this call. An empty list renames nothing.
void VESK_LMF_MAPPER::rename_component_ports(CDB_SGATE_COMPONENT* comp, const std::vector<std::string>& mapped) {
    size_t i = 0;
    for (const CDB_SGATE_COMP_PORT_ENTRY& port : comp->port_entries()) {
        if (i >= mapped.size()) break;
        comp->update_port_name(port.name, mapped[i++]);
    }
}

// Product inputs mapped to the texts the project declares as logic 1 (382)
// and logic 0 (381) are tied.
void VESK_LMF_MAPPER::tie_component_inputs(CDB_SGATE_COMPONENT* comp, const LMF_ENTRY* entry) {
    std::string high = assignment(ACF_VARIABLE_TYPE_LMF_TIE_HIGH);
    std::string low = assignment(ACF_VARIABLE_TYPE_LMF_TIE_LOW);
    for (auto it = entry->torvane_input_begin(); it != entry->torvane_input_end(); ++it) {
        const std::string& text = it->second;
        // Empty texts are skipped first; otherwise an unset assignment, which also reads as empty,
        // would match them and tie the input.
        if (text.empty() || (text != high && text != low)) continue;
        CDB_SGATE_ITERM* iterm = nullptr;
        CDB_SGATE_OTERM* oterm = nullptr;
        comp->retrieve_known_port(it->first, CDB_SGATE_COMPONENT::PORT_INPUT, &iterm, &oterm, true);
        if (!iterm) continue;
        // If both assignments hold the same text, logic 1 wins.
        if (text == high) iterm->set_vcc();
        else iterm->set_gnd();
    }
}

// The component now instantiates the product cell.
void VESK_LMF_MAPPER::rename_component(CDB_SGATE_COMPONENT* comp, const LMF_ENTRY* entry) {
    const std::string& cell = entry->get_torvane_name();
    HDB_SOURCE_COMPONENT* source = nullptr;
    if (m_namespace) {
        source = m_namespace->get_component(cell);
        if (!source) source = m_namespace->create_component(cell);
    }
    std::string name = comp->get_string_name();
    size_t bar = name.rfind('|');
    // The search starts at the last bar so that colons of upper levels are ignored. In
    // "a:b|OLD:inst" the bar is at 3 and the colon at 7, giving "a:b|" + cell + ":inst".
    size_t colon = name.find(':', bar == std::string::npos ? 0 : bar);
    if (colon != std::string::npos) {
        comp->set_string_name(name.substr(0, bar == std::string::npos ? 0 : bar + 1) + cell + name.substr(colon));
        return;
    }
    // Without a colon the name holds no cell part to replace, so the cell is recorded through the
    // instance name's source component. This needs a namespace; without one the component stays as
    // it is.
    if (HDB_INSTANCE_NAME* iname = comp->get_instance_name(); iname && source) iname->set_source_component(source);
}

// Returns a pointer into the given text, valid only as long as that text, or null if the last
// level has no colon.
const char* vesk_name_after_colon(const char* name) {
    const char* level = std::strrchr(name, '|');
    level = level ? level + 1 : name;
    const char* colon = std::strchr(level, ':');
    return colon ? colon + 1 : nullptr;
}

void vesk_component_entity_and_instance(const CDB_SGATE_COMPONENT* comp, std::string& entity, std::string& instance) {
    vesk_component_entity_and_instance(comp, comp->get_string_name(), entity, instance);
}

// Splits the last level of the name: "a:b|OLD:inst" gives entity "OLD" and instance "inst".
// Without a colon the whole level is the instance, and the entity comes from the source component
// or stays empty.
void vesk_component_entity_and_instance(const CDB_SGATE_COMPONENT* comp, const std::string& name, std::string& entity,
                                        std::string& instance) {
    size_t bar = name.rfind('|');
    size_t level = bar == std::string::npos ? 0 : bar + 1;
    size_t colon = name.find(':', level);
    if (colon != std::string::npos) {
        entity.assign(name, level, colon - level);
        instance.assign(name, colon + 1);
        return;
    }
    instance.assign(name, level);
    entity.clear();
    if (HDB_INSTANCE_NAME* iname = comp->get_instance_name())
        if (HDB_SOURCE_COMPONENT* source = iname->get_source_component()) entity = source->get_name();
}
