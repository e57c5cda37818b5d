#include "hdb/hdb.h"
#include "rusk/rusk.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "fio/fio.h"
#include "gen/gen.h"
#include "mem/mem_large.h"

namespace {

constexpr size_t TEXT_BLOCK = 64 * 1024;
constexpr size_t CHILD_INDEX_THRESHOLD = 16;


}  // namespace

// ---------------------------------------------------------------------------
// Path texts
// ---------------------------------------------------------------------------

// Appends the level's text with '|' and '\\' escaped.
static void append_escaped_level(std::string& out, std::string_view leaf) {
    for (char c : leaf) {
        if (c == '|' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
}

std::string hdb_escape_level(std::string_view leaf) {
    std::string out;
    out.reserve(leaf.size());
    append_escaped_level(out, leaf);
    return out;
}

std::vector<std::string> hdb_split_path(std::string_view path) {
    std::vector<std::string> levels;
    size_t i = 0;
    if (!path.empty() && path[0] == '|') i = 1;
    if (i >= path.size()) return levels;
    std::string cur;
    for (; i < path.size(); ++i) {
        char c = path[i];
        if (c == '\\' && i + 1 < path.size() && (path[i + 1] == '|' || path[i + 1] == '\\')) {
            cur.push_back(path[++i]);
        } else if (c == '|') {
            levels.push_back(std::move(cur));
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    levels.push_back(std::move(cur));
    return levels;
}

// ---------------------------------------------------------------------------
// Source components, schemas, dependencies
// ---------------------------------------------------------------------------

HDB_COMPONENT_SCHEMA* HDB_SOURCE_COMPONENT::add_component_schema() {
    if (!m_schema) m_schema = std::make_unique<HDB_COMPONENT_SCHEMA>();
    return m_schema.get();
}

HDB_ASSIGNMENT* HDB_SOURCE_COMPONENT::create_assignment(const HDB_CREATE_ASGN_INFO& info) {
    HDB_CREATE_ASGN_INFO i = info;
    if (i.entity.empty()) i.entity = m_name;
    HDB_SECTION* s = m_namespace->create_section(i.section_kind, m_name);
    return s->create_assignment(i);
}

HDB_PARAMETER* HDB_COMPONENT_SCHEMA::find_parameter(const std::string& name) const {
    for (auto& p : m_params)
        if (p->get_name() == name) return p.get();
    return nullptr;
}

HDB_PARAMETER* HDB_COMPONENT_SCHEMA::create_instantiation_parameter(const std::string& name,
                                                                    const std::string& value) {
    if (HDB_PARAMETER* p = find_parameter(name)) {
        p->set_value(value);
        return p;
    }
    m_params.push_back(std::make_unique<HDB_PARAMETER>(name, value));
    return m_params.back().get();
}

bool HDB_COMPONENT_SCHEMA::destroy_instantiation_parameter(const std::string& name) {
    auto it = std::find_if(m_params.begin(), m_params.end(), [&](auto& p) { return p->get_name() == name; });
    if (it == m_params.end()) return false;
    m_params.erase(it);
    return true;
}

HDB_PARAMETER* HDB_COMPONENT_SCHEMA::create_instantiation_parameter(const std::string& name, const std::string& value,
                                                                    HDB_INSTANCE_NAME* instance) {
    m_instance_params.push_back(std::make_unique<HDB_PARAMETER>(name, value));
    m_instance_params.back()->set_instance(instance);
    return m_instance_params.back().get();
}

std::vector<HDB_PARAMETER*> HDB_COMPONENT_SCHEMA::get_instance_parameters(const HDB_INSTANCE_NAME* instance) const {
    std::vector<HDB_PARAMETER*> out;
    for (auto& p : m_instance_params)
        if (p->get_instance() == instance) out.push_back(p.get());
    return out;
}

bool HDB_COMPONENT_SCHEMA::destroy_instantiation_parameter(HDB_PARAMETER* parameter) {
    auto it = std::find_if(m_instance_params.begin(), m_instance_params.end(),
                           [&](auto& p) { return p.get() == parameter; });
    if (it == m_instance_params.end()) return false;
    m_instance_params.erase(it);
    return true;
}

void HDB_FILE_DEPENDENCIES::add_dependent(const std::string& file, const std::string& dependent) {
    auto& v = m_dependents[file];
    if (std::find(v.begin(), v.end(), dependent) == v.end()) v.push_back(dependent);
}

void HDB_FILE_DEPENDENCIES::add_secure_dependent(const std::string& file, const std::string& dependent) {
    auto& v = m_secure[file];
    if (std::find(v.begin(), v.end(), dependent) == v.end()) v.push_back(dependent);
}

std::vector<std::string> HDB_FILE_DEPENDENCIES::get_dependents(const std::string& file) const {
    auto it = m_dependents.find(file);
    return it == m_dependents.end() ? std::vector<std::string>{} : it->second;
}

std::vector<std::string> HDB_FILE_DEPENDENCIES::get_secure_tree_dependents(const std::string& file) const {
    // Transitive closure, each file once, in discovery order.
    std::vector<std::string> out;
    std::vector<std::string> todo{file};
    while (!todo.empty()) {
        std::string f = todo.back();
        todo.pop_back();
        auto it = m_secure.find(f);
        if (it == m_secure.end()) continue;
        for (auto& d : it->second) {
            if (d == file || std::find(out.begin(), out.end(), d) != out.end()) continue;
            out.push_back(d);
            todo.push_back(d);
        }
    }
    return out;
}

void HDB_FILE_DEPENDENCIES::remove_secure_tree_dependents(const std::string& file) {
    for (auto& d : get_secure_tree_dependents(file)) m_secure.erase(d);
    m_secure.erase(file);
}

// ---------------------------------------------------------------------------
// Source files
// ---------------------------------------------------------------------------

std::string HDB_SOURCE_FILE::get_argument_value(int argument_type) const {
    auto it = m_arguments.find(argument_type);
    return it == m_arguments.end() ? std::string{} : it->second;
}

HDB_SOURCE_FILE::TYPE HDB_SOURCE_FILE::path_to_file_type(const std::string& path) {
    auto dot = path.find_last_of('.');
    if (dot == std::string::npos) return UNKNOWN_FILE;
    std::string ext = gen_tolower(path.substr(dot + 1));
    static const std::pair<const char*, TYPE> table[] = {
        {"v", VERILOG_FILE},   {"vh", VERILOG_FILE},  {"sv", SYSTEMVERILOG_FILE}, {"svh", SYSTEMVERILOG_FILE},
        {"vhd", VHDL_FILE},    {"vhdl", VHDL_FILE},   {"gdf", GDF_FILE},          {"tdf", TRELL_FILE},
        {"mif", MIF_FILE},     {"hex", HEX_FILE},     {"bdf", BDF_FILE},          {"tvdb", LOMB_FILE_TYPE},
        {"ip", IP_VARIATION_FILE},
    };
    for (auto& [e, t] : table)
        if (ext == e) return t;
    return UNKNOWN_FILE;
}

int hdb_type_to_fio_type(HDB_SOURCE_FILE::TYPE type) {
    switch (type) {
    case HDB_SOURCE_FILE::VERILOG_FILE: return FIO_FILE_TYPE_VERILOG;
    case HDB_SOURCE_FILE::SYSTEMVERILOG_FILE: return FIO_FILE_TYPE_SYSTEMVERILOG;
    case HDB_SOURCE_FILE::VHDL_FILE: return FIO_FILE_TYPE_VHDL;
    case HDB_SOURCE_FILE::ATOM_NETLIST_FILE: return FIO_FILE_TYPE_VERILOG;  // Verilog text to the file library
    case HDB_SOURCE_FILE::GDF_FILE: return FIO_FILE_TYPE_GDF;
    case HDB_SOURCE_FILE::TRELL_FILE: return FIO_FILE_TYPE_TDF;
    case HDB_SOURCE_FILE::BDF_FILE: return FIO_FILE_TYPE_BDF;
    case HDB_SOURCE_FILE::MIF_FILE: return FIO_FILE_TYPE_MIF;
    case HDB_SOURCE_FILE::HEX_FILE: return FIO_FILE_TYPE_HEX;
    case HDB_SOURCE_FILE::IP_VARIATION_FILE: return FIO_FILE_TYPE_IP;
    case HDB_SOURCE_FILE::IP_FILE: return FIO_FILE_TYPE_IP_SYSTEM;
    case HDB_SOURCE_FILE::LOMB_FILE_TYPE: return FIO_FILE_TYPE_LOMB;
    default: return FIO_FILE_TYPE_UNKNOWN;
    }
}

bool HDB_SOURCE_FILE::compute_md5_digest() {
    std::ifstream in(m_filename, std::ios::binary);
    if (!in) return false;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    m_md5 = hdb_md5_hex(data.data(), data.size());
    return true;
}

// MD5 (RFC 1321), used for duplicate-source detection.
std::string hdb_md5_hex(const void* data, size_t size) {
    RUSK_MD5 md5;
    md5.update(data, size);
    md5.finalize();
    return md5.hex_digest();
}

// ---------------------------------------------------------------------------
// Instance names
// ---------------------------------------------------------------------------

std::string_view HDB_INSTANCE_NAME::name() const { return get_namespace()->name_text(m_text); }

HDB_INSTANCE_NAME* HDB_INSTANCE_NAME::get_parent() const {
    return m_parent == NONE ? nullptr : get_namespace()->at_slot(m_parent);
}

std::string HDB_INSTANCE_NAME::get_unit_name_str() const {
    HDB_SOURCE_COMPONENT* c = get_source_component();
    return c ? c->get_name() : std::string{};
}

static void append_level(std::string& out, const HDB_INSTANCE_NAME* n, bool with_entity, bool escaped) {
    if (with_entity) {
        out += n->get_unit_name_str();
        out += ':';
    }
    if (escaped) out += hdb_escape_level(n->name());
    else out += n->name();
}

void HDB_INSTANCE_NAME::get_hierarchy_path(const HDB_INSTANCE_NAME* root, std::string& out, bool escaped,
                                           int format) const {
    out.clear();
    // The levels from this name up to root, kept on the stack while the
    // path is short (most names are a level or two below it).
    constexpr size_t k_short = 16;
    const HDB_INSTANCE_NAME* few[k_short];
    std::vector<const HDB_INSTANCE_NAME*> many;
    size_t depth = 0;
    for (const HDB_INSTANCE_NAME* n = this; n && n != root && !n->is_root(); n = n->get_parent()) {
        if (depth < k_short) few[depth] = n;
        else {
            if (many.empty()) many.assign(few, few + k_short);
            many.push_back(n);
        }
        ++depth;
    }
    const HDB_INSTANCE_NAME* const* chain = many.empty() ? few : many.data();
    bool with_entity = format == HDB_HPATH_FORMAT_WITH_ENTITY || format == HDB_HPATH_FORMAT_WITH_ENTITY_NO_LEADING_BAR;
    for (size_t i = depth; i-- > 0;) {
        if (i + 1 != depth) out += '|';
        append_level(out, chain[i], with_entity, escaped);
    }
}

std::string HDB_INSTANCE_NAME::get_hierarchy_path(const HDB_INSTANCE_NAME* root, bool escaped, int format) const {
    std::string s;
    get_hierarchy_path(root, s, escaped, format);
    return s;
}

void HDB_INSTANCE_NAME::get_short_hpath(std::string& out, int format) const {
    std::string rel;
    get_hierarchy_path(nullptr, rel, true, format);
    bool leading = format == HDB_HPATH_FORMAT_SHORT || format == HDB_HPATH_FORMAT_WITH_ENTITY;
    out.clear();
    if (leading) out += '|';
    out += rel;
}

std::string HDB_INSTANCE_NAME::get_short_hpath(int format) const {
    std::string s;
    get_short_hpath(s, format);
    return s;
}

void HDB_INSTANCE_NAME::get_short_hpath_pair(std::string& first, std::string& second, int format) const {
    if (HDB_INSTANCE_NAME* p = get_parent()) p->get_short_hpath(first, format);
    else first.clear();
    second.clear();
    bool with_entity = format == HDB_HPATH_FORMAT_WITH_ENTITY || format == HDB_HPATH_FORMAT_WITH_ENTITY_NO_LEADING_BAR;
    append_level(second, this, with_entity, true);
}

std::vector<HDB_INSTANCE_NAME*> HDB_INSTANCE_NAME::children() const {
    std::vector<HDB_INSTANCE_NAME*> out;
    for (HDB_INSTANCE_NAME* c = begin_child(); c; c = c->next_sibling()) out.push_back(c);
    return out;
}

HDB_INSTANCE_NAME* HDB_INSTANCE_NAME::begin_child() const {
    if (m_last_child == NONE) return nullptr;
    HDB_NAMESPACE* ns = get_namespace();
    return ns->at_slot(ns->at_slot(m_last_child)->m_next_sibling);
}

HDB_INSTANCE_NAME* HDB_INSTANCE_NAME::next_sibling() const {
    if (m_parent == NONE) return nullptr;
    HDB_NAMESPACE* ns = get_namespace();
    if (ns->at_slot(m_parent)->m_last_child == HDB_NAMESPACE::slot_of(this)) return nullptr;
    return ns->at_slot(m_next_sibling);
}

size_t HDB_INSTANCE_NAME::num_children() const {
    size_t n = 0;
    for (HDB_INSTANCE_NAME* c = begin_child(); c; c = c->next_sibling()) ++n;
    return n;
}

std::vector<HDB_INSTANCE_NAME*> HDB_INSTANCE_NAME::descendants() const {
    std::vector<HDB_INSTANCE_NAME*> out;
    std::vector<HDB_INSTANCE_NAME*> stack;
    auto push_children = [&](const HDB_INSTANCE_NAME* n) {
        std::vector<HDB_INSTANCE_NAME*> ch = n->children();
        for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(*it);
    };
    push_children(this);
    while (!stack.empty()) {
        HDB_INSTANCE_NAME* n = stack.back();
        stack.pop_back();
        out.push_back(n);
        push_children(n);
    }
    return out;
}

bool HDB_INSTANCE_NAME::is_ancestor_of(const HDB_INSTANCE_NAME* other) const {
    for (const HDB_INSTANCE_NAME* n = other ? other->get_parent() : nullptr; n; n = n->get_parent())
        if (n == this) return true;
    return false;
}

HDB_INSTANCE_NAME* HDB_INSTANCE_NAME::find_in_children(std::string_view leaf, int scope) const {
    HDB_INSTANCE_NAME* n = get_namespace()->lookup_child(this, leaf);
    if (!n) return nullptr;
    if (scope == HDB_SCOPE_LOCAL && n->is_group_member()) return nullptr;
    return n;
}

HDB_INSTANCE_NAME* HDB_INSTANCE_NAME::find_in_descendants(std::string_view path, bool, int scope) const {
    const HDB_INSTANCE_NAME* n = this;
    for (const std::string& level : hdb_split_path(path)) {
        n = n->find_in_children(level, scope);
        if (!n) return nullptr;
    }
    return n == this ? nullptr : const_cast<HDB_INSTANCE_NAME*>(n);
}

HDB_INSTANCE_NAME* HDB_INSTANCE_NAME::create_child(std::string_view leaf) {
    return get_namespace()->append_child(this, leaf);
}

HDB_INSTANCE_NAME* HDB_INSTANCE_NAME::create_name(std::string_view leaf) {
    if (HDB_INSTANCE_NAME* n = get_namespace()->lookup_child(this, leaf)) return n;
    return get_namespace()->append_child(this, leaf);
}

HDB_INSTANCE_NAME* HDB_INSTANCE_NAME::create_synthesized_name(std::string_view base) {
    std::string text;
    do {
        text = std::string(base) + "~" + std::to_string(get_namespace()->m_synth_counter++);
    } while (get_namespace()->lookup_child(this, text));
    HDB_INSTANCE_NAME* n = get_namespace()->append_child(this, text);
    n->set_flag(HDB_INSTANCE_NAME_FLAG_SYNTHESIZED);
    return n;
}

HDB_INSTANCE_NAME* HDB_INSTANCE_NAME::create_synthesized_name(std::string_view suffix, bool unique, bool derived) {
    HDB_NAMESPACE* ns = get_namespace();
    HDB_INSTANCE_NAME* parent = get_parent();
    if (!parent) return nullptr;  // the root has no siblings
    const std::string stem = std::string(name()) + "~" + std::string(suffix);
    const std::string sep = suffix.empty() ? "" : "~";
    bool numbered = suffix.empty() || unique;
    std::string text = numbered ? stem + sep + std::to_string(ns->m_synth_counter++) : stem;
    while (ns->lookup_child(parent, text)) text = stem + sep + std::to_string(ns->m_synth_counter++);
    HDB_INSTANCE_NAME* n = ns->append_child(parent, text);
    n->set_flag(HDB_INSTANCE_NAME_FLAG_SYNTHESIZED | (derived ? HDB_INSTANCE_NAME_FLAG_DERIVED : 0u));
    ns->m_name_base[HDB_NAMESPACE::slot_of(n)] = HDB_NAMESPACE::slot_of(this);
    ++ns->m_base_uses[HDB_NAMESPACE::slot_of(this)];
    return n;
}

HDB_INSTANCE_NAME* HDB_INSTANCE_NAME::get_base_name() const {
    HDB_NAMESPACE* ns = get_namespace();
    auto it = ns->m_name_base.find(HDB_NAMESPACE::slot_of(this));
    return it == ns->m_name_base.end() ? nullptr : ns->at_slot(it->second);
}

bool HDB_INSTANCE_NAME::is_synthesized_name_base() const {
    HDB_NAMESPACE* ns = get_namespace();
    return ns->m_base_uses.count(HDB_NAMESPACE::slot_of(this)) != 0;
}

void HDB_INSTANCE_NAME::set_identifier(std::string_view leaf) {
    HDB_NAMESPACE* ns = get_namespace();
    m_text = ns->store_name_text(leaf);
    if (HDB_INSTANCE_NAME* p = get_parent()) ns->m_child_index.erase(p->m_id);
}

HDB_SOURCE_COMPONENT* HDB_INSTANCE_NAME::get_source_component() const {
    HDB_NAMESPACE* ns = get_namespace();
    if (ns->m_name_components.empty()) return nullptr;
    auto it = ns->m_name_components.find(HDB_NAMESPACE::slot_of(this));
    return it == ns->m_name_components.end() ? nullptr : ns->get_component_by_id(it->second);
}

void HDB_INSTANCE_NAME::set_source_component(HDB_SOURCE_COMPONENT* c) {
    HDB_NAMESPACE* ns = get_namespace();
    if (c) ns->m_name_components[HDB_NAMESPACE::slot_of(this)] = c->get_id();
    else ns->m_name_components.erase(HDB_NAMESPACE::slot_of(this));
}

uint32_t HDB_INSTANCE_NAME::get_schema_flags() const {
    HDB_NAMESPACE* ns = get_namespace();
    if (ns->m_name_schema_flags.empty()) return 0;
    auto it = ns->m_name_schema_flags.find(HDB_NAMESPACE::slot_of(this));
    return it == ns->m_name_schema_flags.end() ? 0 : it->second;
}

void HDB_INSTANCE_NAME::set_schema_flag(uint32_t f) {
    if (f) get_namespace()->m_name_schema_flags[HDB_NAMESPACE::slot_of(this)] |= f;
}

void HDB_INSTANCE_NAME::clear_schema_flag(uint32_t f) {
    HDB_NAMESPACE* ns = get_namespace();
    auto it = ns->m_name_schema_flags.find(HDB_NAMESPACE::slot_of(this));
    if (it == ns->m_name_schema_flags.end()) return;
    it->second &= ~f;
    if (!it->second) ns->m_name_schema_flags.erase(it);
}

bool HDB_INSTANCE_NAME::is_macrofunction() const {
    HDB_SOURCE_COMPONENT* c = get_source_component();
    return c && c->is_macrofunction();
}

std::string HDB_INSTANCE_NAME::get_flag_text(uint32_t flags) {
    static const std::pair<uint32_t, const char*> names[] = {
        {HDB_INSTANCE_NAME_FLAG_USER_ENTERED, "USER_ENTERED"},
        {HDB_INSTANCE_NAME_FLAG_DISCOVERED, "DISCOVERED"},
        {HDB_INSTANCE_NAME_FLAG_INPUT_PIN, "INPUT_PIN"},
        {HDB_INSTANCE_NAME_FLAG_OUTPUT_PIN, "OUTPUT_PIN"},
        {HDB_INSTANCE_NAME_FLAG_BIDIR_PIN, "BIDIR_PIN"},
        {HDB_INSTANCE_NAME_FLAG_MEMORY, "MEMORY"},
        {HDB_INSTANCE_NAME_FLAG_REGISTERED, "REGISTERED"},
        {HDB_INSTANCE_NAME_FLAG_COMBINATIONAL, "COMBINATIONAL"},
        {HDB_INSTANCE_NAME_FLAG_FROM_SOURCE, "FROM_SOURCE"},
        {HDB_INSTANCE_NAME_FLAG_GROUP, "GROUP"},
        {HDB_INSTANCE_NAME_FLAG_MACHINE, "MACHINE"},
        {HDB_INSTANCE_NAME_FLAG_TEMPORARY, "TEMPORARY"},
        {HDB_INSTANCE_NAME_FLAG_PRE_SYNTHESIS, "PRE_SYNTHESIS"},
        {HDB_INSTANCE_NAME_FLAG_GROUP_MEMBER, "GROUP_MEMBER"},
        {HDB_INSTANCE_NAME_FLAG_SYNTHESIZED, "SYNTHESIZED"},
        {HDB_INSTANCE_NAME_FLAG_DERIVED, "DERIVED"},
        {HDB_INSTANCE_NAME_FLAG_ACTION_POINT_ROOT, "ACTION_POINT_ROOT"},
        {HDB_INSTANCE_NAME_FLAG_VISITED, "VISITED"},
        {HDB_INSTANCE_NAME_FLAG_ENCRYPTED, "ENCRYPTED"},
        {HDB_INSTANCE_NAME_FLAG_ENCRYPTED_IP, "ENCRYPTED_IP"},
        {HDB_INSTANCE_NAME_FLAG_PRESERVE_FOR_DEBUG, "PRESERVE_FOR_DEBUG"},
        {HDB_INSTANCE_NAME_FLAG_GARBAGE, "GARBAGE"},
        {HDB_INSTANCE_NAME_FLAG_TAPPABLE, "TAPPABLE"},
    };
    std::string out;
    uint32_t rest = flags;
    for (auto& [bit, text] : names) {
        if (!(flags & bit)) continue;
        if (!out.empty()) out += '|';
        out += text;
        rest &= ~bit;
    }
    if (rest) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%x", rest);
        if (!out.empty()) out += '|';
        out += buf;
    }
    return out;
}

void HDB_INSTANCE_NAME::set_location(const std::string& file, int line) {
    HDB_NAMESPACE* ns = get_namespace();
    const uint32_t slot = HDB_NAMESPACE::slot_of(this);
    if (file.empty()) {
        if (ns->location_of(slot) != nullptr) ns->location_room(slot).file = HDB_INSTANCE_NAME::NONE;
        return;
    }
    ns->location_room(slot) =
        HDB_NAMESPACE::LOCATION{ns->intern_location_file(file), static_cast<uint32_t>(line < 0 ? 0 : line)};
}

std::string HDB_INSTANCE_NAME::get_location_file() const {
    HDB_NAMESPACE* ns = get_namespace();
    const HDB_NAMESPACE::LOCATION* loc = ns->location_of(HDB_NAMESPACE::slot_of(this));
    return loc == nullptr ? std::string{} : ns->location_file(loc->file);
}

int HDB_INSTANCE_NAME::get_location_line() const {
    HDB_NAMESPACE* ns = get_namespace();
    const HDB_NAMESPACE::LOCATION* loc = ns->location_of(HDB_NAMESPACE::slot_of(this));
    return loc == nullptr ? 0 : static_cast<int>(loc->line);
}

bool HDB_INSTANCE_NAME::has_location() const {
    HDB_NAMESPACE* ns = get_namespace();
    return ns->location_of(HDB_NAMESPACE::slot_of(this)) != nullptr;
}

HDB_INSTANCE_NAME* HDB_INSTANCE_NAME::get_group() const { return get_namespace()->get_group_of(this); }

const std::vector<HDB_INSTANCE_NAME*>& HDB_INSTANCE_NAME::get_members() const {
    static const std::vector<HDB_INSTANCE_NAME*> none;
    const HDB_NAMESPACE::GROUP_INFO* g = get_namespace()->get_group_info(this);
    return g ? g->members : none;
}

namespace {
// The number in the last "[i]" of a member text; false when there is none.
bool member_index(std::string_view text, int* index) {
    if (text.empty() || text.back() != ']') return false;
    size_t open = text.rfind('[');
    if (open == std::string_view::npos) return false;
    std::string digits(text.substr(open + 1, text.size() - open - 2));
    if (digits.empty()) return false;
    size_t start = digits[0] == '-' ? 1 : 0;
    if (start == digits.size() || digits.size() > 10) return false;
    for (size_t i = start; i < digits.size(); ++i)
        if (digits[i] < '0' || digits[i] > '9') return false;
    long long v = std::stoll(digits);
    if (v < INT32_MIN || v > INT32_MAX) return false;
    *index = static_cast<int>(v);
    return true;
}
}  // namespace

HDB_INSTANCE_NAME* HDB_INSTANCE_NAME::get_member(int index) const {
    const HDB_NAMESPACE::GROUP_INFO* g = get_namespace()->get_group_info(this);
    if (!g) return nullptr;
    // Members are found by the index their text carries: ranges can be
    // widened and members made one at a time.
    for (HDB_INSTANCE_NAME* m : g->members) {
        int i = 0;
        if (member_index(m->name(), &i) && i == index) return m;
    }
    return nullptr;
}

int HDB_INSTANCE_NAME::get_dimension() const {
    if (!get_group()) return -1;
    int i = 0;
    return member_index(name(), &i) ? i : -1;
}

bool HDB_INSTANCE_NAME::has_array_type() const {
    const HDB_NAMESPACE::GROUP_INFO* g = get_namespace()->get_group_info(this);
    return g && g->typed;
}

int HDB_INSTANCE_NAME::get_group_dimensions() const {
    const HDB_NAMESPACE::GROUP_INFO* g = get_namespace()->get_group_info(this);
    return g ? g->dimensions : 0;
}

HDB_RANGE HDB_INSTANCE_NAME::get_range() const {
    const HDB_NAMESPACE::GROUP_INFO* g = get_namespace()->get_group_info(this);
    return g ? g->range : HDB_RANGE{};
}

// ---------------------------------------------------------------------------
// Namespace
// ---------------------------------------------------------------------------

namespace {
constexpr uint32_t NAMES_PER_CHUNK = static_cast<uint32_t>(HDB_NAME_CHUNK / sizeof(HDB_INSTANCE_NAME));
// Slot 0 of every chunk is its header: the namespace, then the chunk number.
struct NAME_CHUNK_HEADER {
    HDB_NAMESPACE* ns;
    uint32_t number;
    bool in_large_block;  // freed with its large block, not on its own
};
constexpr size_t NAME_TEXT_BLOCK = 64 * 1024;
static_assert(sizeof(NAME_CHUNK_HEADER) <= sizeof(HDB_INSTANCE_NAME), "chunk header fits in one slot");
static_assert(sizeof(HDB_INSTANCE_NAME) == 24, "instance names are six words");
}  // namespace

HDB_NAMESPACE::HDB_NAMESPACE() {
    m_root = new_name(nullptr, "");
}

HDB_NAMESPACE::~HDB_NAMESPACE() {
    free_name_chunks();
    for (char* b : m_large_blocks) mem_free_large(b, MEM_LARGE_PAGE);
}

void HDB_NAMESPACE::free_name_chunks() {
    for (char* c : m_name_chunks)
        if (!reinterpret_cast<NAME_CHUNK_HEADER*>(c)->in_large_block) std::free(c);
    m_name_chunks.clear();
}

// A large block of the namespace's own.
char* HDB_NAMESPACE::new_large_block() {
    if (m_large_blocks.size() == m_large_blocks.capacity()) m_large_blocks.reserve(2 * m_large_blocks.size() + 8);
    char* b = static_cast<char*>(mem_allocate_large(MEM_LARGE_PAGE));
    m_large_blocks.push_back(b);
    return b;
}

char* HDB_NAMESPACE::new_name_chunk() {
    if (!m_large_name_blocks) {
        char* c = static_cast<char*>(std::aligned_alloc(HDB_NAME_CHUNK, HDB_NAME_CHUNK));
        if (!c) throw std::bad_alloc();
        reinterpret_cast<NAME_CHUNK_HEADER*>(c)->in_large_block = false;
        return c;
    }
    if (m_chunk_room == m_chunk_room_end) {
        m_chunk_room = new_large_block();
        m_chunk_room_end = m_chunk_room + MEM_LARGE_PAGE;
    }
    char* c = m_chunk_room;
    m_chunk_room += HDB_NAME_CHUNK;
    reinterpret_cast<NAME_CHUNK_HEADER*>(c)->in_large_block = true;
    return c;
}

char* HDB_NAMESPACE::new_name_text_block() {
    if (!m_large_name_blocks) {
        m_name_text_owned.push_back(std::make_unique_for_overwrite<char[]>(NAME_TEXT_BLOCK));
        return m_name_text_owned.back().get();
    }
    if (m_text_room == m_text_room_end) {
        m_text_room = new_large_block();
        m_text_room_end = m_text_room + MEM_LARGE_PAGE;
    }
    char* b = m_text_room;
    m_text_room += NAME_TEXT_BLOCK;
    return b;
}

HDB_NAMESPACE* HDB_NAMESPACE::create(size_t name_hint, size_t) {
    auto* ns = new HDB_NAMESPACE();
    if (name_hint) {
        ns->m_names.reserve(name_hint);
        ns->m_name_chunks.reserve(name_hint / NAMES_PER_CHUNK + 1);
    }
    return ns;
}

HDB_INSTANCE_NAME* HDB_NAMESPACE::at_slot(uint32_t slot) const {
    return reinterpret_cast<HDB_INSTANCE_NAME*>(m_name_chunks[slot / NAMES_PER_CHUNK] +
                                                size_t{slot % NAMES_PER_CHUNK} * sizeof(HDB_INSTANCE_NAME));
}

uint32_t HDB_NAMESPACE::slot_of(const HDB_INSTANCE_NAME* n) {
    uintptr_t u = reinterpret_cast<uintptr_t>(n);
    uintptr_t base = u & ~(HDB_NAME_CHUNK - 1);
    uint32_t chunk = reinterpret_cast<const NAME_CHUNK_HEADER*>(base)->number;
    return chunk * NAMES_PER_CHUNK + static_cast<uint32_t>((u - base) / sizeof(HDB_INSTANCE_NAME));
}

HDB_INSTANCE_NAME* HDB_NAMESPACE::new_slot() {
    if (m_slots_used % NAMES_PER_CHUNK == 0) {
        char* c = new_name_chunk();
        auto* h = reinterpret_cast<NAME_CHUNK_HEADER*>(c);
        h->ns = this;
        h->number = static_cast<uint32_t>(m_name_chunks.size());
        m_name_chunks.push_back(c);
        ++m_slots_used;  // the header's slot
    }
    return ::new (at_slot(m_slots_used++)) HDB_INSTANCE_NAME();
}

uint32_t HDB_NAMESPACE::store_name_text(std::string_view s) {
    if (s.empty()) return HDB_INSTANCE_NAME::NONE;
    unsigned char len[5];
    size_t nlen = 0;
    for (uint32_t v = static_cast<uint32_t>(s.size());; v >>= 7) {
        len[nlen++] = static_cast<unsigned char>((v & 0x7F) | (v >= 0x80 ? 0x80 : 0));
        if (v < 0x80) break;
    }
    size_t need = nlen + s.size();
    constexpr size_t BLOCK = NAME_TEXT_BLOCK;
    uint32_t block, off;
    if (need > BLOCK) {
        // A text of its own block; small texts keep filling the current one.
        m_name_text_owned.push_back(std::make_unique_for_overwrite<char[]>(need));
        m_name_texts.push_back(m_name_text_owned.back().get());
        block = static_cast<uint32_t>(m_name_texts.size() - 1);
        off = 0;
    } else {
        if (m_name_text_block == NONE_BLOCK || m_name_text_used + need > BLOCK) {
            m_name_texts.push_back(new_name_text_block());
            m_name_text_block = static_cast<uint32_t>(m_name_texts.size() - 1);
            m_name_text_used = 0;
        }
        block = m_name_text_block;
        off = m_name_text_used;
        m_name_text_used += static_cast<uint32_t>(need);
    }
    if (block > 0xFFFF) throw std::length_error("instance-name texts exceed 4 GiB");
    char* p = m_name_texts[block] + off;
    std::memcpy(p, len, nlen);
    std::memcpy(p + nlen, s.data(), s.size());
    return block << 16 | off;
}

std::string_view HDB_NAMESPACE::name_text(uint32_t h) const {
    if (h == HDB_INSTANCE_NAME::NONE) return {};
    const unsigned char* p = reinterpret_cast<const unsigned char*>(m_name_texts[h >> 16] + (h & 0xFFFF));
    uint32_t len = 0;
    for (int shift = 0;; shift += 7) {
        unsigned char b = *p++;
        len |= static_cast<uint32_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) break;
    }
    return std::string_view(reinterpret_cast<const char*>(p), len);
}

size_t HDB_NAMESPACE::large_block_bytes() const { return m_large_blocks.size() * MEM_LARGE_PAGE; }

size_t HDB_NAMESPACE::name_memory() const {
    size_t bytes = m_name_chunks.size() * HDB_NAME_CHUNK + m_names.capacity() * sizeof(uint32_t);
    for (size_t i = 0; i < m_name_texts.size(); ++i)
        bytes += i == m_name_text_block ? m_name_text_used : 64 * 1024;  // the current block counts as used
    // Hash-table entries: the pair, a node pointer, a bucket.
    bytes += m_name_components.size() * 32 + m_name_schema_flags.size() * 32 +
             m_name_locations.capacity() * sizeof(LOCATION);
    return bytes;
}

const char* HDB_NAMESPACE::intern_text(std::string_view s) {
    size_t need = s.size() + 1;
    if (need > TEXT_BLOCK) {
        m_text_blocks.push_back(std::make_unique<char[]>(need));
        char* p = m_text_blocks.back().get();
        std::memcpy(p, s.data(), s.size());
        p[s.size()] = 0;
        // Keep using the previous block for later small texts.
        if (m_text_blocks.size() >= 2) std::swap(m_text_blocks[m_text_blocks.size() - 1], m_text_blocks[m_text_blocks.size() - 2]);
        return p;
    }
    if (m_text_blocks.empty() || m_text_used + need > m_text_cap) {
        m_text_blocks.push_back(std::make_unique<char[]>(TEXT_BLOCK));
        m_text_used = 0;
        m_text_cap = TEXT_BLOCK;
    }
    char* p = m_text_blocks.back().get() + m_text_used;
    std::memcpy(p, s.data(), s.size());
    p[s.size()] = 0;
    m_text_used += need;
    return p;
}

uint32_t HDB_NAMESPACE::intern_location_file(const std::string& file) {
    // Names are mostly placed in the file interned last.
    if (!m_location_files.empty() && m_location_files.back() == file)
        return static_cast<uint32_t>(m_location_files.size() - 1);
    auto it = m_location_file_index.find(file);
    if (it != m_location_file_index.end()) return it->second;
    uint32_t idx = static_cast<uint32_t>(m_location_files.size());
    m_location_files.push_back(file);
    m_location_file_index.emplace(file, idx);
    return idx;
}

void HDB_NAMESPACE::link_child(HDB_INSTANCE_NAME* parent, HDB_INSTANCE_NAME* n) {
    uint32_t slot = slot_of(n);
    n->m_parent = slot_of(parent);
    if (parent->m_last_child == HDB_INSTANCE_NAME::NONE) {
        n->m_next_sibling = slot;
    } else {
        HDB_INSTANCE_NAME* last = at_slot(parent->m_last_child);
        n->m_next_sibling = last->m_next_sibling;
        last->m_next_sibling = slot;
    }
    parent->m_last_child = slot;
}

HDB_INSTANCE_NAME* HDB_NAMESPACE::new_name(HDB_INSTANCE_NAME* parent, std::string_view leaf) {
    HDB_INSTANCE_NAME* n = new_slot();
    n->m_text = store_name_text(leaf);
    n->m_id = static_cast<uint32_t>(m_names.size());
    m_names.push_back(slot_of(n));
    ++m_live_names;
    if (parent) {
        link_child(parent, n);
        auto idx = m_child_index.find(parent->m_id);
        if (idx != m_child_index.end()) idx->second.emplace(n->name(), n->m_id);
    }
    return n;
}

HDB_INSTANCE_NAME* HDB_NAMESPACE::append_child(HDB_INSTANCE_NAME* parent, std::string_view leaf) {
    return new_name(parent ? parent : m_root, leaf);
}

HDB_INSTANCE_NAME* HDB_NAMESPACE::lookup_child(const HDB_INSTANCE_NAME* parent, std::string_view leaf) const {
    auto idx = m_child_index.find(parent->m_id);
    if (idx != m_child_index.end()) {
        auto it = idx->second.find(leaf);
        return it == idx->second.end() ? nullptr : get_instance_name(it->second);
    }
    size_t count = 0;
    HDB_INSTANCE_NAME* found = nullptr;
    for (HDB_INSTANCE_NAME* c = parent->begin_child(); c; c = c->next_sibling()) {
        ++count;
        if (!found && c->name() == leaf) found = c;
    }
    if (count > CHILD_INDEX_THRESHOLD) {
        // Many children: index them once, kept up to date by new_name.
        auto& map = m_child_index[parent->m_id];
        for (HDB_INSTANCE_NAME* c = parent->begin_child(); c; c = c->next_sibling()) map.emplace(c->name(), c->m_id);
    }
    return found;
}

HDB_INSTANCE_NAME* HDB_NAMESPACE::get_instance_name(uint32_t id) const {
    if (id >= m_names.size() || m_names[id] == HDB_INSTANCE_NAME::NONE) return nullptr;
    return at_slot(m_names[id]);
}

HDB_INSTANCE_NAME* HDB_NAMESPACE::create_instance_name(HDB_INSTANCE_NAME* parent, std::string_view leaf) {
    return (parent ? parent : m_root)->create_name(leaf);
}

HDB_INSTANCE_NAME* HDB_NAMESPACE::create_instance_name_from_path(std::string_view path) {
    HDB_INSTANCE_NAME* n = m_root;
    for (const std::string& level : hdb_split_path(path)) n = n->create_name(level);
    return n;
}

HDB_INSTANCE_NAME* HDB_NAMESPACE::find_instance_name_from_path(std::string_view path) const {
    if (path == "|" || path.empty()) return m_root;
    return m_root->find_in_descendants(path);
}

HDB_INSTANCE_NAME* HDB_NAMESPACE::create_group_instance_name(HDB_INSTANCE_NAME* parent, std::string_view base,
                                                             const HDB_RANGE& range) {
    HDB_INSTANCE_NAME* group = (parent ? parent : m_root)->create_name(base);
    group->set_flag(HDB_INSTANCE_NAME_FLAG_GROUP);
    GROUP_INFO& gi = m_groups[group->m_id];
    gi.range = range;
    gi.members.clear();
    int step = range.left <= range.right ? 1 : -1;
    for (int i = range.left;; i += step) {
        std::string text = std::string(base) + "[" + std::to_string(i) + "]";
        HDB_INSTANCE_NAME* m = group->get_parent()->create_name(text);
        m->set_flag(HDB_INSTANCE_NAME_FLAG_GROUP_MEMBER);
        m_member_group[m->m_id] = group->m_id;
        gi.members.push_back(m);
        if (i == range.right) break;
    }
    return group;
}

HDB_INSTANCE_NAME* HDB_NAMESPACE::create_group_instance_name(HDB_INSTANCE_NAME* parent, std::string_view base,
                                                             HDB_SOURCE_COMPONENT* component, int dimensions,
                                                             uint32_t flags) {
    HDB_INSTANCE_NAME* group = (parent ? parent : m_root)->create_name(base);
    group->set_flag(HDB_INSTANCE_NAME_FLAG_GROUP | flags);
    if (component) group->set_source_component(component);
    GROUP_INFO& gi = m_groups[group->m_id];
    gi.range = HDB_RANGE{};
    gi.members.clear();
    gi.typed = false;
    gi.dimensions = dimensions;
    return group;
}

bool HDB_NAMESPACE::add_group_member(HDB_INSTANCE_NAME* group, HDB_INSTANCE_NAME* member) {
    auto git = m_groups.find(group->m_id);
    if (git == m_groups.end() || !member || member == group) return false;
    auto it = m_member_group.find(member->m_id);
    if (it != m_member_group.end()) return it->second == group->m_id;
    member->set_flag(HDB_INSTANCE_NAME_FLAG_GROUP_MEMBER);
    m_member_group[member->m_id] = group->m_id;
    git->second.members.push_back(member);
    return true;
}

void HDB_NAMESPACE::set_group_range(HDB_INSTANCE_NAME* group, const HDB_RANGE& range) {
    auto it = m_groups.find(group->m_id);
    if (it == m_groups.end()) return;
    it->second.range = range;
    it->second.typed = true;
    it->second.dimensions = 1;
}

const HDB_NAMESPACE::GROUP_INFO* HDB_NAMESPACE::get_group_info(const HDB_INSTANCE_NAME* group) const {
    auto it = m_groups.find(group->m_id);
    return it == m_groups.end() ? nullptr : &it->second;
}

HDB_INSTANCE_NAME* HDB_NAMESPACE::get_group_of(const HDB_INSTANCE_NAME* member) const {
    auto it = m_member_group.find(member->m_id);
    return it == m_member_group.end() ? nullptr : get_instance_name(it->second);
}

std::vector<HDB_INSTANCE_NAME*> HDB_NAMESPACE::local_unordered_names() const {
    std::vector<HDB_INSTANCE_NAME*> out;
    out.reserve(m_live_names);
    for (uint32_t slot : m_names)
        if (slot != HDB_INSTANCE_NAME::NONE) out.push_back(at_slot(slot));
    return out;
}

void HDB_NAMESPACE::unlink_from_parent(HDB_INSTANCE_NAME* n) {
    HDB_INSTANCE_NAME* p = n->get_parent();
    if (!p) return;
    uint32_t slot = slot_of(n);
    // Find the child before n in the circle.
    HDB_INSTANCE_NAME* prev = at_slot(p->m_last_child);
    while (prev->m_next_sibling != slot) prev = at_slot(prev->m_next_sibling);
    if (prev == n) {
        p->m_last_child = HDB_INSTANCE_NAME::NONE;  // the only child
    } else {
        prev->m_next_sibling = n->m_next_sibling;
        if (p->m_last_child == slot) p->m_last_child = slot_of(prev);
    }
    n->m_next_sibling = HDB_INSTANCE_NAME::NONE;
    m_child_index.erase(p->m_id);
}

void HDB_NAMESPACE::remove_subtree(HDB_INSTANCE_NAME* n, size_t* removed) {
    for (HDB_INSTANCE_NAME* c : n->children()) remove_subtree(c, removed);
    m_child_index.erase(n->m_id);
    m_groups.erase(n->m_id);
    // A member that goes leaves its group's member list (the group may stay).
    if (auto member = m_member_group.find(n->m_id); member != m_member_group.end()) {
        if (auto group = m_groups.find(member->second); group != m_groups.end())
            std::erase(group->second.members, n);
        m_member_group.erase(member);
    }
    m_iname_library.erase(n->m_id);
    uint32_t slot = slot_of(n);
    m_name_base.erase(slot);
    m_base_uses.erase(slot);
    m_name_components.erase(slot);
    m_name_schema_flags.erase(slot);
    if (slot < m_name_locations.size()) m_name_locations[slot].file = HDB_INSTANCE_NAME::NONE;
    m_names[n->m_id] = HDB_INSTANCE_NAME::NONE;
    --m_live_names;
    ++*removed;
}

size_t HDB_NAMESPACE::garbage_collect_names() {
    size_t removed = 0;
    for (size_t i = 1; i < m_names.size(); ++i) {
        HDB_INSTANCE_NAME* n = get_instance_name(static_cast<uint32_t>(i));
        if (!n || !n->test_flag(HDB_INSTANCE_NAME_FLAG_GARBAGE)) continue;
        unlink_from_parent(n);
        remove_subtree(n, &removed);
    }
    return removed;
}

// A bus group stays while one of its members does: it is what makes the
// members one bus (its range, its port in the netlists written out).
size_t HDB_NAMESPACE::sweep(uint32_t keep_flags) {
    std::unordered_set<uint32_t> kept_groups;
    for (const auto& [group, info] : m_groups)
        for (const HDB_INSTANCE_NAME* member : info.members)
            if (member->test_flag(keep_flags)) {
                kept_groups.insert(group);
                break;
            }
    // Each kept name (the root first) drops the children that go in one
    // walk round its circle of children, which is relinked from the kept
    // ones: unlinking them one by one would walk the circle for each, which
    // on a flat design of many thousand names is most of the sweep.
    size_t removed = 0;
    std::vector<HDB_INSTANCE_NAME*> stack{m_root}, kept, gone;
    while (!stack.empty()) {
        HDB_INSTANCE_NAME* p = stack.back();
        stack.pop_back();
        kept.clear();
        gone.clear();
        for (HDB_INSTANCE_NAME* c = p->begin_child(); c; c = c->next_sibling())
            (c->test_flag(keep_flags) || kept_groups.count(c->m_id) ? kept : gone).push_back(c);
        if (!gone.empty()) {
            for (size_t i = 0; i < kept.size(); ++i) kept[i]->m_next_sibling = slot_of(kept[(i + 1) % kept.size()]);
            p->m_last_child = kept.empty() ? HDB_INSTANCE_NAME::NONE : slot_of(kept.back());
            m_child_index.erase(p->m_id);
            for (HDB_INSTANCE_NAME* c : gone) {
                c->m_next_sibling = HDB_INSTANCE_NAME::NONE;
                remove_subtree(c, &removed);
            }
        }
        stack.insert(stack.end(), kept.begin(), kept.end());
    }
    return removed;
}

void HDB_NAMESPACE::reset_visited_flag() {
    for (uint32_t slot : m_names)
        if (slot != HDB_INSTANCE_NAME::NONE) at_slot(slot)->clear_flag(HDB_INSTANCE_NAME_FLAG_VISITED);
}

void HDB_NAMESPACE::compact_name_vector(std::unordered_map<uint32_t, uint32_t>* old_to_new) {
    // Links are arena slots: only ids and the tables keyed by id change.
    std::vector<uint32_t> map(m_names.size(), HDB_INSTANCE_NAME::NONE);
    std::vector<uint32_t> fresh;
    fresh.reserve(m_live_names);
    for (size_t i = 0; i < m_names.size(); ++i) {
        if (m_names[i] == HDB_INSTANCE_NAME::NONE) continue;
        map[i] = static_cast<uint32_t>(fresh.size());
        fresh.push_back(m_names[i]);
    }
    for (uint32_t slot : fresh) {
        HDB_INSTANCE_NAME* n = at_slot(slot);
        if (old_to_new) (*old_to_new)[n->m_id] = map[n->m_id];
        n->m_id = map[n->m_id];
    }
    auto remap_keys = [&](auto& m) {
        std::decay_t<decltype(m)> out;
        for (auto& [k, v] : m) out.emplace(map[k], std::move(v));
        m = std::move(out);
    };
    remap_keys(m_groups);
    std::unordered_map<uint32_t, uint32_t> mg;
    for (auto& [k, v] : m_member_group) mg.emplace(map[k], map[v]);
    m_member_group = std::move(mg);
    remap_keys(m_iname_library);
    m_child_index.clear();
    m_names = std::move(fresh);
}

HDB_SOURCE_COMPONENT* HDB_NAMESPACE::get_component(const std::string& name, bool case_sensitive) const {
    auto it = m_component_by_name.find(name);
    if (it != m_component_by_name.end()) return m_components[it->second].get();
    if (case_sensitive) return nullptr;
    for (auto& c : m_components)
        if (fio_equal_nocase(c->get_name(), name)) return c.get();
    return nullptr;
}

HDB_SOURCE_COMPONENT* HDB_NAMESPACE::create_component(const std::string& name, const std::string& library) {
    if (HDB_SOURCE_COMPONENT* c = get_component(name)) return c;
    uint32_t id = static_cast<uint32_t>(m_components.size());
    m_components.push_back(std::make_unique<HDB_SOURCE_COMPONENT>(this, id, name, library));
    m_component_by_name.emplace(name, id);
    return m_components.back().get();
}

HDB_SOURCE_COMPONENT* HDB_NAMESPACE::get_component_by_id(uint32_t id) const {
    return id < m_components.size() ? m_components[id].get() : nullptr;
}

std::vector<HDB_SOURCE_COMPONENT*> HDB_NAMESPACE::get_components() const {
    std::vector<HDB_SOURCE_COMPONENT*> out;
    for (auto& c : m_components) out.push_back(c.get());
    return out;
}

void HDB_NAMESPACE::get_iname_library(const HDB_INSTANCE_NAME* iname, std::string& out) const {
    out.clear();
    if (!iname) return;
    auto it = m_iname_library.find(iname->get_id());
    if (it != m_iname_library.end()) out = it->second;
}

std::string HDB_NAMESPACE::get_iname_library(const HDB_INSTANCE_NAME* iname) const {
    std::string s;
    get_iname_library(iname, s);
    return s;
}

void HDB_NAMESPACE::set_iname_library(const HDB_INSTANCE_NAME* iname, const std::string& library) {
    if (!iname) return;
    if (library.empty()) m_iname_library.erase(iname->get_id());
    else m_iname_library[iname->get_id()] = library;
}

HDB_SOURCE_FILE* HDB_NAMESPACE::find_source_file(const std::string& path) const {
    auto it = m_file_by_name.find(path);
    return it == m_file_by_name.end() ? nullptr : it->second;
}

HDB_SOURCE_FILE* HDB_NAMESPACE::create_source_file(const std::string& path, HDB_SOURCE_FILE::TYPE type) {
    if (HDB_SOURCE_FILE* f = find_source_file(path)) return f;
    m_files.push_back(std::make_unique<HDB_SOURCE_FILE>(path, type, static_cast<int>(m_files.size())));
    m_file_by_name.emplace(path, m_files.back().get());
    return m_files.back().get();
}

void HDB_NAMESPACE::find_entity(const std::string& name, bool case_sensitive, const char* library,
                                std::vector<HDB_ENTITY*>& out) const {
    auto it = m_entity_index.find(gen_tolower(name));
    if (it == m_entity_index.end()) return;
    for (HDB_ENTITY* e : it->second) {
        if (case_sensitive && e->is_case_sensitive() && e->get_name() != name) continue;
        if (library && *library && !fio_equal_nocase(e->get_library(), library)) continue;
        out.push_back(e);
    }
}

HDB_ENTITY* HDB_NAMESPACE::find_entity(const std::string& name, const std::string& library) const {
    std::vector<HDB_ENTITY*> v;
    find_entity(name, true, library.c_str(), v);
    return v.empty() ? nullptr : v.front();
}

HDB_ENTITY* HDB_NAMESPACE::insert_entity(std::unique_ptr<HDB_ENTITY> e) {
    m_entity_index[gen_tolower(e->get_name())].push_back(e.get());
    m_entities.push_back(std::move(e));
    return m_entities.back().get();
}

bool HDB_NAMESPACE::destroy_entity(HDB_ENTITY* e) {
    auto it = std::find_if(m_entities.begin(), m_entities.end(), [&](auto& p) { return p.get() == e; });
    if (it == m_entities.end()) return false;
    auto bucket = m_entity_index.find(gen_tolower(e->get_name()));
    if (bucket != m_entity_index.end()) {
        std::erase(bucket->second, e);
        if (bucket->second.empty()) m_entity_index.erase(bucket);
    }
    m_entities.erase(it);
    return true;
}

HDB_CHIP* HDB_NAMESPACE::create_chip(HDB_CHIP_TYPE type) {
    m_chip = std::make_unique<HDB_CHIP>(type);
    return m_chip.get();
}

HDB_SHORT_NAME_DB* HDB_NAMESPACE::get_short_name_db() {
    if (!m_short_name_db) m_short_name_db = std::make_unique<HDB_SHORT_NAME_DB>();
    return m_short_name_db.get();
}

void HDB_SHORT_NAME_DB::initialize(const HDB_NAMESPACE* ns) {
    m_names.clear();
    m_initialized = true;
    if (ns == nullptr) return;
    const std::vector<HDB_INSTANCE_NAME*> names = ns->local_unordered_names();
    // Counted by the names' own text (which the namespace keeps while this
    // runs), each name looked up once: its count is kept by address (a
    // count stays where it is as the table grows).
    std::unordered_map<std::string_view, size_t> leaf_count;
    leaf_count.reserve(names.size());
    std::vector<const size_t*> count_of;
    count_of.reserve(names.size());
    for (const HDB_INSTANCE_NAME* n : names) count_of.push_back(&++leaf_count[n->name()]);
    m_names.reserve(names.size());
    // A repeated leaf's path is its parent's path and its own level: the
    // names under one parent share the walk to the root and its texts, so
    // each parent's path is made once and not once per child.
    std::unordered_map<const HDB_INSTANCE_NAME*, std::string> parent_paths;
    for (size_t i = 0; i < names.size(); ++i) {
        const HDB_INSTANCE_NAME* n = names[i];
        if (*count_of[i] == 1) {
            m_names.emplace(n, std::string(n->name()));
            continue;
        }
        const HDB_INSTANCE_NAME* parent = n->get_parent();
        std::string path;
        if (parent == nullptr) {
            n->get_short_hpath(path, HDB_HPATH_FORMAT_SHORT);  // the root: its path has no level
        } else {
            if (parent->is_root()) {
                path = '|';
            } else {
                auto [known, fresh] = parent_paths.try_emplace(parent);
                if (fresh) parent->get_short_hpath(known->second, HDB_HPATH_FORMAT_SHORT);
                path.reserve(known->second.size() + 1 + n->name().size() * 2);
                path = known->second;
                path += '|';
            }
            append_escaped_level(path, n->name());
        }
        m_names.emplace(n, std::move(path));
    }
}

std::string HDB_SHORT_NAME_DB::get_short_name(const HDB_INSTANCE_NAME* iname) const {
    auto it = m_names.find(iname);
    return it == m_names.end() ? std::string() : it->second;
}

std::string HDB_NAMESPACE::debug_dump() const {
    using nlohmann::ordered_json;
    ordered_json j;
    std::function<ordered_json(const HDB_INSTANCE_NAME*)> dump_name = [&](const HDB_INSTANCE_NAME* n) {
        ordered_json o;
        o["name"] = std::string(n->name());
        o["id"] = n->get_id();
        if (n->get_source_component()) o["component"] = n->get_unit_name_str();
        if (n->get_flags()) o["flags"] = HDB_INSTANCE_NAME::get_flag_text(n->get_flags());
        ordered_json ch = ordered_json::array();
        for (HDB_INSTANCE_NAME* c : n->children()) ch.push_back(dump_name(c));
        if (!ch.empty()) o["children"] = ch;
        return o;
    };
    j["names"] = dump_name(m_root);
    ordered_json comps = ordered_json::array();
    for (auto& c : m_components) comps.push_back({{"name", c->get_name()}, {"library", c->get_library()}});
    j["components"] = comps;
    ordered_json asgns = ordered_json::array();
    std::function<void(const HDB_SECTION*)> dump_section = [&](const HDB_SECTION* s) {
        for (auto& a : s->all_assignments())
            asgns.push_back({{"section", s->get_name()}, {"variable", a->get_type()}, {"name", a->get_name()},
                             {"value", a->get_value_str()}, {"target", a->get_target_str()}});
        for (HDB_SECTION* sub : s->subsections()) dump_section(sub);
    };
    for (auto& s : m_sections) dump_section(s.get());
    j["assignments"] = asgns;
    // Names and values come from design sources and need not be UTF-8: a
    // byte that is not is written as U+FFFD rather than failing the dump.
    return j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
