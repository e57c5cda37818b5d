/*
 * Finds a stored netlist that a new instance can be cloned from, and stores newly elaborated ones.
 * A lookup narrows in three steps: a map keyed by entity name and library, buckets of equal
 * parameter vectors, then a check of each template's parameters, used ports and multi-int options.
 * Insertion builds the same key and a comparable vector, so a change to one side must be mirrored
 * on the other. A hit from get_template_netlist can be handed to try_clone; null means the
 * instance has to be elaborated, after which insert_template_netlist can store it. The map owns
 * the templates, so pointers to them end with reset.
 */
#include "stage/vesk_instance_manager.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "acf/acf.h"
#include "basex/basex.h"
#include "cfg/cfg.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "sgate/sgate.h"
#include "sutil/sutil_netlist_clone.h"
#include "tamxi/tamxi.h"
#include "stage/vesk_elaboration_helper.h"
#include "stage/vesk_startup.h"
#include "stage/vesk_utils.h"

namespace {

// Profile scopes of the manager are timed only with its profiling switch on.
uint32_t profile_mask() { return vesk_get_instance_manager_profile() ? 0x7ffffeffu : 0u; }

// Declares a local with a fixed name, so it can stand only once per block and lasts until that
// block ends.
#define VESK_IM_PROFILE(name) GEN_PROFILER im_profile_scope(VESK_COMPONENT_TAG, name, profile_mask())

// Longest text that find_string lowers before hashing; it also sizes the buffer there.
constexpr size_t LOWER_CASE_LIMIT = 5000;

// Both texts must have at least n bytes; find_string compares the lengths first.
bool equal_nocase(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Case-insensitive order of two texts; an absent text sorts first.
int compare_nocase(const char* a, const char* b) {
    // Settles two absent texts as well as two pointers to the same interned text.
    if (a == b) return 0;
    if (!a) return -1;
    if (!b) return 1;
    return gen_stricmp(a, b);
}

// Ignores case, so the first spelling stored wins: after "Width", interning "WIDTH" returns the
// "Width" pointer.
const char* intern(const std::string& text) { return VESK_IM_STRING_TABLE::get().find_string(text.c_str(), false); }

std::string text_of(const char* s) { return s ? s : ""; }

std::string iname_text(const HDB_INSTANCE_NAME* iname) { return iname ? iname->get_short_hpath() : std::string(); }

// Two absent values count as the same; an absent and a present one do not.
bool same_value(const char* a, const char* b) { return a == b || (a && b && gen_stricmp(a, b) == 0); }

}  // namespace

// ---------------------------------------------------------------------------
// Interning

VESK_IM_STRING_TABLE::VESK_IM_STRING_TABLE() : m_chains(CHAINS, nullptr) {}

// Built on the first call and kept for the process, so parameter entries can hold bare pointers to
// its texts.
VESK_IM_STRING_TABLE& VESK_IM_STRING_TABLE::get() {
    static VESK_IM_STRING_TABLE table;
    return table;
}

uint32_t VESK_IM_STRING_TABLE::hash(const char* text, size_t length) {
    VESK_IM_PROFILE("VESK_IM_STRING_TABLE::hash");
    uint32_t h = 0;
    for (size_t i = 0; i < length; ++i) {
        // Sign extension makes bytes from 0x80 up hash alike whether plain char is signed or not.
        // For "ab", 'a' (97) gives 97 * 83 >> 3 = 1006; then 1006 ^ 98 = 908, 908 * 83 >> 3 =
        // 9420, and h ends as 10426.
        const uint32_t c = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[i])));
        h = h + (((h ^ c) * 83u) >> 3);
    }
    return h;
}

const char* VESK_IM_STRING_TABLE::find_string(const char* text, bool case_sensitive) {
    VESK_IM_PROFILE("VESK_IM_STRING_TABLE::find_string");
    if (!text) return nullptr;
    const size_t n = std::strlen(text);
    uint32_t h;
    // Hashing the lowered text puts "Width" and "WIDTH" in one chain, which the case-blind
    // comparison below relies on. Longer texts are hashed as written.
    if (!case_sensitive && n <= LOWER_CASE_LIMIT) {
        static char lowered[LOWER_CASE_LIMIT + 1];
        for (size_t i = 0; i < n; ++i) lowered[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        h = hash(lowered, n);
    } else {
        h = hash(text, n);
    }
    // A reference, so that assigning head below changes the chain itself.
    ENTRY*& head = m_chains[h % CHAINS];
    for (ENTRY* e = head; e; e = e->next) {
        if (e->length != n) continue;
        if (case_sensitive ? std::memcmp(e->text.get(), text, n) == 0 : equal_nocase(e->text.get(), text, n))
            return e->text.get();
    }
    auto entry = std::make_unique<ENTRY>();
    entry->text = std::make_unique<char[]>(n + 1);
    if (!entry->text) VESK_INTERNAL_ERROR("m_string != NULL");
    std::memcpy(entry->text.get(), text, n + 1);
    entry->length = n;
    entry->next = head;
    // The chain links entries by raw pointer while m_entries owns them. The pointer must be taken
    // before the move, which leaves entry null.
    head = entry.get();
    m_entries.push_back(std::move(entry));
    return head->text.get();
}

// ---------------------------------------------------------------------------
// Parameter vectors

HDB_VESK_PARAM_INFO::HDB_VESK_PARAM_INFO(const std::string& name, const std::string* value, bool is_default,
                                         bool ignore)
    : VESK_PARAM_INFO(intern(name), value ? intern(*value) : nullptr, value ? is_default : true, ignore),
      m_no_source(value == nullptr) {
    // Without a value the entry is marked default whatever is_default says, and lacks_source
    // returns true.
    VESK_IM_PROFILE("HDB_VESK_PARAM_INFO::constructor");
}

// Rows of a component's table are explicit settings, so they are never marked default or ignored.
CDB_VESK_PARAM_INFO::CDB_VESK_PARAM_INFO(const std::string& name, const std::string& value)
    : VESK_PARAM_INFO(intern(name), intern(value), false, false) {
    VESK_IM_PROFILE("CDB_VESK_PARAM_INFO::constructor");
}

// Names that differ only in case are one key, so a set holds just one of them.
bool VESK_PARAM_NAME_LESS::operator()(const VESK_PARAM_INFO& a, const VESK_PARAM_INFO& b) const {
    return compare_nocase(a.get_name(), b.get_name()) < 0;
}

bool vesk_param_vector_less(const VESK_PARAM_VECTOR& a, const VESK_PARAM_VECTOR& b) {
    if (a.size() != b.size()) return a.size() < b.size();
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
        // Entries are paired by position in name order. With A=1 (default), B=2 against A=5
        // (default), B=3, the A pair is passed over and B decides, so the first vector sorts
        // first.
        if (ia->is_ignored() || ib->is_ignored() || (ia->is_default() && ib->is_default())) continue;
        // With the switch off no pair is compared, and vectors of equal size fall into one bucket;
        // same_macrofn_feature then has to tell the templates apart.
        if (!cfg_is_on("vesk_clone_gen_full_comparator", true)) continue;
        if (int c = compare_nocase(ia->get_name(), ib->get_name())) return c < 0;
        if (int c = compare_nocase(ia->get_value(), ib->get_value())) return c < 0;
    }
    return false;
}

// ---------------------------------------------------------------------------
// The manager

VESK_IM_TEMPLATE::VESK_IM_TEMPLATE() = default;
// Defined here because the header only forward-declares NL_CLONE_INFO and HDB_PARAMETER, and the
// owning pointers need the full types to delete them.
VESK_IM_TEMPLATE::~VESK_IM_TEMPLATE() = default;

VESK_INSTANCE_MANAGER::VESK_INSTANCE_MANAGER(VESK_RTL_STAGE* stage, BASEX_STRING_TABLE* strings)
    : m_stage(stage), m_string_table(strings) {}

VESK_INSTANCE_MANAGER::~VESK_INSTANCE_MANAGER() = default;

bool VESK_INSTANCE_MANAGER::KEY_LESS::operator()(const KEY& a, const KEY& b) const {
    if (!a.name || !b.name) VESK_INTERNAL_ERROR("lhs_name && rhs_name");
    if (int c = compare_nocase(a.name, b.name)) return c < 0;
    // A key without a library sorts before one that has it; two without are equal, so neither is
    // less.
    if (!a.library || !b.library) return !a.library && b.library;
    return gen_stricmp(*a.library, *b.library) < 0;
}

// Vectors are equal when neither sorts before the other, so ignored and both-default differences
// do not separate buckets.
VESK_INSTANCE_MANAGER::BUCKET* VESK_INSTANCE_MANAGER::MAP_ENTRY::find_bucket(const VESK_PARAM_VECTOR& params) const {
    for (const auto& b : buckets)
        if (!vesk_param_vector_less(b->params, params) && !vesk_param_vector_less(params, b->params)) return b.get();
    return nullptr;
}

VESK_INSTANCE_MANAGER::BUCKET* VESK_INSTANCE_MANAGER::MAP_ENTRY::add_bucket(const VESK_PARAM_VECTOR& params) {
    // Inserting before the first bucket that sorts after params keeps the order. The front bucket,
    // which get_template_netlist uses as its reference, thus stays the lowest vector.
    auto at = std::find_if(buckets.begin(), buckets.end(),
                           [&](const auto& b) { return vesk_param_vector_less(params, b->params); });
    auto bucket = std::make_unique<BUCKET>();
    bucket->params = params;
    // Buckets are held by pointer, so the returned address survives later growth of the vector.
    return buckets.insert(at, std::move(bucket))->get();
}

size_t VESK_INSTANCE_MANAGER::template_count() const {
    size_t n = 0;
    for (const auto& [key, entry] : m_map)
        for (const auto& b : entry.buckets) n += b->templates.size();
    return n;
}

const char* VESK_INSTANCE_MANAGER::retrieve_entity_str_name(HDB_INSTANCE_NAME* iname) const {
    VESK_IM_PROFILE("VESK_INSTANCE_MANAGER::retrieve_entity_str_name");
    if (!iname) VESK_INTERNAL_ERROR("entity_name");
    HDB_SOURCE_COMPONENT* src = iname->get_source_component();
    if (!src) VESK_INTERNAL_ERROR("src_comp");
    // The name is interned in the stage's string table, not in the process-wide table that holds
    // parameter texts.
    return m_string_table->find_string(src->get_name());
}

VESK_PARAM_VECTOR VESK_INSTANCE_MANAGER::retrieve_curr_entity_params(const VESK_PARAM_VECTOR& reference,
                                                                     HDB_INSTANCE_NAME* iname,
                                                                     const CDB_SGATE_COMPONENT* component) const {
    VESK_IM_PROFILE("VESK_INSTANCE_MANAGER::retrieve_curr_entity_params");
    VESK_PARAM_VECTOR params;
    // The reference supplies names, defaults and ignore flags; the values come from this
    // instance's options.
    for (const VESK_PARAM_INFO& r : reference) {
        HDB_OPTION* o = hdb_get_parameter_option(iname, text_of(r.get_name()));
        const char* value = o ? intern(o->get_value_str()) : nullptr;
        // With a reference default of "8", an option of "8" still counts as default, while "16"
        // does not. Without an option the value is null and the entry is default.
        const bool is_default = !o || (r.is_default() && same_value(r.get_value(), value));
        params.insert(VESK_PARAM_INFO(r.get_name(), value, is_default, r.is_ignored()));
    }
    // Rows go in last, so a row whose name is already present is dropped and only new names are
    // added.
    if (component)
        for (const CDB_SGATE_COMP_PARAM_ENTRY& row : component->parameters())
            params.insert(CDB_VESK_PARAM_INFO(row.get_name(), row.get_value()));
    return params;
}

VESK_PARAM_VECTOR VESK_INSTANCE_MANAGER::retrieve_curr_entity_params_for_insert(const VESK_IM_TEMPLATE& tmpl,
                                                                                const BASEX_ELAB_INFO_CORE* elab_info,
                                                                                bool tamsel) {
    VESK_IM_PROFILE("VESK_INSTANCE_MANAGER::retrieve_curr_entity_params_for_insert");
    VESK_PARAM_VECTOR params;
    for (const auto& p : tmpl.schema) {
        // Names starting with a space stay out of the vector but remain in the schema, which
        // same_macrofn_feature checks.
        if (!p->get_name().empty() && p->get_name()[0] == ' ') continue;
        HDB_OPTION* option = p->is_default() ? nullptr : hdb_get_parameter_option(tmpl.elaborated_iname, p->get_name());
        // A default parameter supplies its own value, any other the option set on the elaborated
        // instance. Without such an option the value is null, which marks the entry default.
        const std::string* value = p->is_default() ? &p->get_value_str() : option ? &option->get_value_str() : nullptr;
        const bool ignore = tamsel && p->get_name() == "TAMXI_PARAMETER";
        // The ignore flag covers the bucket comparison, this set the feature check. It holds the
        // address of the template's own copy, which stays put when the template is moved into its
        // bucket.
        if (ignore) m_ignored_params.insert(p.get());
        params.insert(HDB_VESK_PARAM_INFO(p->get_name(), value, p->is_default(), ignore));
    }
    if (const CDB_SGATE_COMPONENT* component = elab_info->get_sgate_comp())
        for (const CDB_SGATE_COMP_PARAM_ENTRY& row : component->parameters())
            params.insert(CDB_VESK_PARAM_INFO(row.get_name(), row.get_value()));
    return params;
}

bool VESK_INSTANCE_MANAGER::same_macrofn_feature(HDB_INSTANCE_NAME* iname, const CDB_SGATE_COMPONENT* component,
                                                 const VESK_IM_TEMPLATE& tmpl, bool tamsel,
                                                 std::list<HDB_PARAMETER*>& skipped) const {
    VESK_IM_PROFILE("VESK_INSTANCE_MANAGER::same_macrofn_feature");
    skipped.clear();
    HDB_INSTANCE_NAME* tinst = tmpl.elaborated_iname;
    // Unnamed parameters can only be matched by position against the declared order.
    if (component && component->has_unnamed_parameter()) {
        const size_t n = component->get_number_of_parameter();
        size_t i = 0;
        for (; i < tmpl.schema.size() && i < n; ++i)
            if (gen_stricmp(component->get_parameter_at_pos(i)->get_value(), tmpl.schema[i]->get_value_str()) != 0)
                return false;
        // The component has more values than the template has declared parameters.
        if (i != n) return false;
        // Declared parameters beyond the given values must not have been set on the template's
        // instance. With three declared and two given, the first two are compared and the third
        // must have no option there.
        for (; i < tmpl.schema.size(); ++i)
            if (hdb_get_parameter_option(tinst, tmpl.schema[i]->get_name())) return false;
    } else {
        for (const auto& p : tmpl.schema) {
            // Skipped parameters do not decide the match; they are passed back so that they can be
            // registered later.
            if (tamsel && m_ignored_params.count(p.get())) {
                skipped.push_back(p.get());
                continue;
            }
            // An option on the new instance must equal the template's value, ignoring case.
            HDB_OPTION* c = hdb_get_parameter_option(iname, p->get_name());
            if (c && gen_stricmp(c->get_value_str(), p->get_value_str()) != 0) return false;
            // The new instance leaves the parameter unset, so a template that was given a
            // non-default value for it does not fit.
            if (!c && hdb_get_parameter_option(tinst, p->get_name()) && !p->is_default()) return false;
        }
    }
    // The entries come in a fixed order, so comparing the lists directly is enough.
    std::list<BASEX_PORT_ENTRY> ports;
    get_used_port_entry_list(component, ports);
    if (ports != tmpl.used_ports) return false;
    return hdb_do_multi_int_options_match(iname, tinst, ACF_VARIABLE_TYPE_MULTI_INT_B) &&
           hdb_do_multi_int_options_match(iname, tinst, ACF_VARIABLE_TYPE_MULTI_INT_A);
}

VESK_IM_TEMPLATE* VESK_INSTANCE_MANAGER::get_template_netlist(HDB_INSTANCE_NAME* elab_root,
                                                              CDB_SGATE_COMPONENT* component) {
    VESK_IM_PROFILE("VESK_INSTANCE_MANAGER::get_template_netlist");
    KEY key;
    key.name = retrieve_entity_str_name(elab_root);
    // An empty library name leaves the key without a library, the same as having no component;
    // insertion follows the same rule.
    if (component && !component->get_library_name().empty()) key.library = component->get_library_name();
    const std::string instance_text =
        component && component->get_instance_name() ? iname_text(component->get_instance_name()) : iname_text(elab_root);
    auto it = m_map.find(key);
    if (it == m_map.end() || it->second.buckets.empty()) {
        vesk_debug_msg(3, "BUCKET_SET - No name-lib match, need to re-elaborate for sure");
        return nullptr;
    }
    MAP_ENTRY& entry = it->second;
    // The first bucket only shows which parameters to look up and their defaults; the instance may
    // still land in another bucket.
    VESK_PARAM_VECTOR params = retrieve_curr_entity_params(entry.buckets.front()->params, elab_root, component);
    // Read once, on the first call that gets this far; later changes of the switch have no effect.
    static const bool dump = cfg_is_on("vesk_dump_param_vector", false);
    if (dump && vesk_debug_msg_enabled(2)) {
        vesk_debug_msg(2, "Parameters of %s", key.name);
        for (const VESK_PARAM_INFO& p : params)
            vesk_debug_msg(2, " > %s:%s %s", text_of(p.get_name()).c_str(), text_of(p.get_value()).c_str(),
                           p.is_default() ? "(default)" : "");
    }
    BUCKET* bucket = entry.find_bucket(params);
    if (!bucket) {
        vesk_debug_msg(3, "BUCKET_SET - No parameter match, need to re-elaborate for sure");
        return nullptr;
    }
    const size_t count = bucket->templates.size();
    // Templates are tried in the order they were stored, and the first that fits wins.
    for (size_t i = 0; i < count; ++i) {
        VESK_IM_TEMPLATE& tmpl = *bucket->templates[i];
        std::list<HDB_PARAMETER*> skipped;
        if (!same_macrofn_feature(elab_root, component, tmpl, entry.tamsel, skipped)) continue;
        if (vesk_debug_msg_enabled(3))
            vesk_debug_msg(3, "BUCKET_SET - Found matching template in node %d/%d - %s is a clone of %s",
                           static_cast<int>(i + 1), static_cast<int>(count), instance_text.c_str(),
                           iname_text(tmpl.partition_iname).c_str());
        // Kept for register_template_ignored_parameters. The pointers refer to this template's own
        // schema, so they live as long as it does.
        if (!skipped.empty()) tmpl.ignored_params = std::move(skipped);
        return &tmpl;
    }
    vesk_debug_msg(3, "BUCKET_SET - No macro function feature match (bucket size %d bottom %s), need to re-elaborate "
                      "for sure",
                   static_cast<int>(count), "");
    return nullptr;
}

bool VESK_INSTANCE_MANAGER::insert_template_netlist(HDB_INSTANCE_NAME* elab_root, HDB_INSTANCE_NAME* partition_iname,
                                                    BASEX_ENTITY* entity, BASEX_ELAB_INFO_CORE* elab_info) {
    VESK_IM_PROFILE("VESK_INSTANCE_MANAGER::insert_template_netlist");
    const CDB_SGATE_COMPONENT* component = elab_info->get_sgate_comp();
    KEY key;
    key.name = retrieve_entity_str_name(elab_root);
    if (component && !component->get_library_name().empty()) key.library = component->get_library_name();
    BASEX_SRC_FILE* file = entity ? entity->get_file() : nullptr;
    // Without an entity or a source file the flag is false and no parameter is ignored.
    const bool tamsel = file && tamxi_relevant(file->get_filename());

    auto tmpl = std::make_unique<VESK_IM_TEMPLATE>();
    tmpl->elab_root = elab_root;
    tmpl->partition_iname = partition_iname;
    CDB_SGATE_HIERARCHY* hierarchy = elab_info->get_sgate_hierarchy();
    // Later option lookups for this template go to this instance, so the hierarchy's own name is
    // preferred and the root is the fallback.
    tmpl->elaborated_iname = hierarchy && hierarchy->get_instance_name() ? hierarchy->get_instance_name() : elab_root;
    // Copying the parameters frees the template from the lifetime of the elaboration information's
    // schema.
    if (HDB_COMPONENT_SCHEMA* schema = elab_info->get_curr_comp_schema())
        for (auto p = schema->begin_parameter(); p != schema->end_parameter(); ++p) {
            auto copy = std::make_unique<HDB_PARAMETER>((*p)->get_name(), (*p)->get_value_str());
            copy->set_default((*p)->is_default());
            tmpl->schema.push_back(std::move(copy));
        }
    get_used_port_entry_list(component, tmpl->used_ports);
    tmpl->clone_info = SUTIL_NETLIST_CLONE::clone_from_elab_info(elab_info);

    auto [it, inserted] = m_map.try_emplace(key);
    // The first template stored under a key sets the flag that lookups use; later inserts leave it
    // alone.
    if (inserted) it->second.tamsel = tamsel;
    // Must run before the template is moved into its bucket below, since that leaves tmpl null.
    VESK_PARAM_VECTOR params = retrieve_curr_entity_params_for_insert(*tmpl, elab_info, tamsel);
    BUCKET* bucket = it->second.find_bucket(params);
    if (!bucket) bucket = it->second.add_bucket(params);
    bucket->templates.push_back(std::move(tmpl));
    return true;
}

bool VESK_INSTANCE_MANAGER::try_clone(VESK_IM_TEMPLATE* tmpl, BASEX_ELAB_INFO_CORE* elab_info) {
    VESK_IM_PROFILE("VESK_INSTANCE_MANAGER::try_clone");
    if (vesk_debug_msg_enabled(3))
        vesk_debug_msg(3, "Cloning %s to %s", iname_text(tmpl->elab_root).c_str(),
                       iname_text(elab_info->get_iname()).c_str());
    // The stored clone information is passed by plain pointer and stays with the template, so one
    // template can serve several instances.
    return SUTIL_NETLIST_CLONE::clone_to_elab_info(tmpl->clone_info.get(), elab_info);
}

void VESK_INSTANCE_MANAGER::reset() {
    VESK_IM_PROFILE("VESK_INSTANCE_MANAGER::reset");
    vesk_debug_msg(3, "Clearing instance manager cache");
    m_map.clear();
    // The skipped parameters are the templates' own copies, gone with them.
    m_ignored_params.clear();
}

void VESK_INSTANCE_MANAGER::get_used_port_entry_list(const CDB_SGATE_COMPONENT* component,
                                                     std::list<BASEX_PORT_ENTRY>& out) const {
    VESK_IM_PROFILE("VESK_INSTANCE_MANAGER::get_used_port_entry_list");
    out = SYNTH::VESK::get_used_port_entries(component, m_string_table);
}

void SYNTH::VESK::register_template_ignored_parameters(const VESK_IM_TEMPLATE* tmpl, BASEX_ELAB_INFO_CORE* elab_info) {
    if (!tmpl || tmpl->ignored_params.empty()) return;
    // The values are the template's, not the instance's: the match passed over these parameters,
    // so the two may differ, and the cloned netlist was built with the template's.
    for (const HDB_PARAMETER* p : tmpl->ignored_params)
        elab_info->register_relevant_parameter(p->get_name(), p->get_value_str(),
                                               ACF_VARIABLE_TYPE_INSTANTIATION_PARAMETER, true, false);
}
