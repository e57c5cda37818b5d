/*
 * Keeps typed extra values, called traits, on design objects and writes a database out as JSON. A
 * trait's definition, with its default, sits in the database's annex under owner kind and name,
 * while a value that was set sits on the object as a property under a prefixed name. Reading looks
 * for that property and falls back to the default. The JSON text is built from both places and
 * handed to an atomic file write.
 */
#include "ddm/ddm_store.h"

#include <nlohmann/json.hpp>

#include <filesystem>

#include "ddm/ddm_annex.h"
#include "fio/fio_atomic.h"
#include "msg/msg.h"

namespace {

constexpr const char* k_src = "platform/ddm/ddm_store";
// Keeps trait values apart from other properties on the same object: a trait "width" is stored as
// "TRAIT:width". The setters, the getters and the JSON writer all have to use the same prefix.
const std::string k_trait_prefix = "TRAIT:";

template <typename OWNER>
void set_value(const DDM_TRAIT& trait, OWNER* owner, DDM_PROP_VALUE value) {
    // The default value fixes the trait's type: index() tells which alternative of the variant is
    // held, not its value.
    if (value.index() != trait.default_value.index())
        MSG_INTERNAL_ERROR::report("the value has the trait's type", "DDM", k_src, __LINE__);
    owner->set_property(k_trait_prefix + trait.name, std::move(value));
}

template <typename OWNER>
DDM_PROP_VALUE value_of(const DDM_TRAIT& trait, const OWNER* owner) {
    std::optional<DDM_PROP_VALUE> v = owner->find_property(k_trait_prefix + trait.name);
    // An object without the property gets the default as the answer only; nothing is stored on it,
    // so the JSON lists just the values that were set.
    return v ? *v : trait.default_value;
}

const char* owner_text(DDM_TRAIT_OWNER owner) {
    switch (owner) {
        case DDM_TRAIT_OWNER::MODULE: return "module";
        case DDM_TRAIT_OWNER::PORT: return "port";
        case DDM_TRAIT_OWNER::INSTANCE: return "instance";
        case DDM_TRAIT_OWNER::INST_PORT: return "inst_port";
    }
    return "";
}

nlohmann::ordered_json to_json(const DDM_PROP_VALUE& v) {
    return std::visit(
        [](const auto& x) -> nlohmann::ordered_json {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, DDM_APP_DATA>) return x.bytes;
            else return x;
        },
        v);
}

// The trait values set on an owner, by trait name in name order.
template <typename OWNER>
nlohmann::ordered_json traits_of(const OWNER* owner) {
    std::map<std::string, DDM_PROP_VALUE> found;
    if constexpr (std::is_same_v<OWNER, DDM_INST_PORT>) {
        // Instance ports keep their properties with the instance.
        (void)owner;
    } else {
        for (const auto& [name, value] : owner->iter_properties())
            if (name.compare(0, k_trait_prefix.size(), k_trait_prefix) == 0)
                found.emplace(name.substr(k_trait_prefix.size()), value);
    }
    // Made an object up front so that an owner without traits is written as {} and not as null.
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& [name, value] : found) out[name] = to_json(value);
    return out;
}

const char* dir_text(int dir) {
    switch (dir) {
        case DDM_PORT::INPUT: return "input";
        case DDM_PORT::OUTPUT: return "output";
        case DDM_PORT::BIDIR: return "bidir";
        default: return "unset";
    }
}

}  // namespace

const DDM_TRAIT& ddm_create_trait(DDM_DB* db, DDM_TRAIT_OWNER owner, const std::string& name,
                                  DDM_PROP_VALUE default_value, const std::string&, const std::string&, bool) {
    auto& traits = ddm_annex(db).traits;
    auto [it, fresh] = traits.try_emplace({owner, name});
    // A repeated call for the same owner kind and name answers the existing trait and ignores the
    // new default value.
    if (fresh) it->second = DDM_TRAIT{owner, name, std::move(default_value)};
    return it->second;
}

// Null when no such trait was created. The owner kind is part of the key, so a module trait and a
// port trait may share a name.
const DDM_TRAIT* ddm_find_trait(DDM_DB* db, DDM_TRAIT_OWNER owner, const std::string& name) {
    auto& traits = ddm_annex(db).traits;
    auto it = traits.find({owner, name});
    return it == traits.end() ? nullptr : &it->second;
}

void ddm_set_trait_value(const DDM_TRAIT& trait, DDM_MODULE* module, DDM_PROP_VALUE value) {
    set_value(trait, module, std::move(value));
}
void ddm_set_trait_value(const DDM_TRAIT& trait, DDM_PORT* port, DDM_PROP_VALUE value) {
    set_value(trait, port, std::move(value));
}
void ddm_set_trait_value(const DDM_TRAIT& trait, DDM_INSTANCE* instance, DDM_PROP_VALUE value) {
    set_value(trait, instance, std::move(value));
}
void ddm_set_trait_value(const DDM_TRAIT& trait, DDM_INST_PORT* iport, DDM_PROP_VALUE value) {
    set_value(trait, iport, std::move(value));
}

DDM_PROP_VALUE ddm_get_trait_value(const DDM_TRAIT& trait, const DDM_MODULE* module) { return value_of(trait, module); }
DDM_PROP_VALUE ddm_get_trait_value(const DDM_TRAIT& trait, const DDM_PORT* port) { return value_of(trait, port); }
DDM_PROP_VALUE ddm_get_trait_value(const DDM_TRAIT& trait, const DDM_INSTANCE* instance) {
    return value_of(trait, instance);
}
DDM_PROP_VALUE ddm_get_trait_value(const DDM_TRAIT& trait, const DDM_INST_PORT* iport) {
    return value_of(trait, iport);
}

std::string ddm_db_to_json(DDM_DB& db) {
    nlohmann::ordered_json doc;
    doc["name"] = db.get_name();
    // Both branches need one type, hence the wrapped name; without a top module the entry is null.
    doc["top"] = db.get_top_module() ? nlohmann::ordered_json(db.get_top_module()->get_name()) : nullptr;
    nlohmann::ordered_json traits = nlohmann::ordered_json::array();
    // Instance ports are asked for each trait by name, so their values are written only for traits
    // registered in this database. The other owners list whatever properties carry the prefix.
    std::vector<const DDM_TRAIT*> inst_port_traits;
    for (const auto& [key, trait] : ddm_annex(&db).traits) {
        // The JSON library turns a brace list of pairs that each start with a string into an
        // object, not an array.
        traits.push_back({{"owner", owner_text(trait.owner)}, {"name", trait.name}, {"default", to_json(trait.default_value)}});
        if (trait.owner == DDM_TRAIT_OWNER::INST_PORT) inst_port_traits.push_back(&trait);
    }
    doc["traits"] = traits;
    nlohmann::ordered_json modules = nlohmann::ordered_json::array();
    for (DDM_MODULE* m : db.iter_modules()) {
        nlohmann::ordered_json jm;
        jm["name"] = m->get_name();
        jm["traits"] = traits_of(m);
        nlohmann::ordered_json ports = nlohmann::ordered_json::array();
        for (DDM_PORT* p : m->iter_ports())
            ports.push_back({{"index", p->get_index()},
                             {"name", p->get_name()},
                             {"dir", dir_text(p->get_dir())},
                             {"net", p->get_net() ? nlohmann::ordered_json(p->get_net()->get_name()) : nullptr},
                             {"traits", traits_of(p)}});
        jm["ports"] = ports;
        nlohmann::ordered_json nets = nlohmann::ordered_json::array();
        for (DDM_NET* n : m->iter_nets()) nets.push_back(n->get_name());
        jm["nets"] = nets;
        nlohmann::ordered_json instances = nlohmann::ordered_json::array();
        for (DDM_INSTANCE* i : m->iter_instances()) {
            nlohmann::ordered_json ji;
            ji["name"] = i->get_name();
            // An instance without a module gets an empty string here, whereas an unconnected port
            // gets null for its net.
            ji["module"] = i->get_module() ? i->get_module()->get_name() : std::string();
            ji["traits"] = traits_of(i);
            nlohmann::ordered_json iports = nlohmann::ordered_json::array();
            for (DDM_INST_PORT* ip : i->iter_inst_ports()) {
                nlohmann::ordered_json jp;
                jp["index"] = ip->get_index();
                jp["name"] = ip->get_name();
                jp["net"] = ip->get_net() ? nlohmann::ordered_json(ip->get_net()->get_name()) : nullptr;
                nlohmann::ordered_json set = nlohmann::ordered_json::object();
                for (const DDM_TRAIT* t : inst_port_traits)
                    if (std::optional<DDM_PROP_VALUE> v = ip->find_property(k_trait_prefix + t->name))
                        set[t->name] = to_json(*v);
                jp["traits"] = set;
                iports.push_back(jp);
            }
            ji["inst_ports"] = iports;
            instances.push_back(ji);
        }
        jm["instances"] = instances;
        modules.push_back(jm);
    }
    doc["modules"] = modules;
    return doc.dump(1) + "\n";
}

// The whole text is built in memory before the file is written.
bool ddm_save_db(DDM_DB& db, const std::string& path, std::string* error) {
    return fio_write_file_atomically(path, ddm_db_to_json(db), error);
}

bool ddm_remove_saved_db(const std::string& path) {
    std::error_code ec;
    // remove answers false for a file that was not there, so the result is judged by whether the
    // path is gone; a missing file counts as removed.
    std::filesystem::remove(path, ec);
    return !std::filesystem::exists(path, ec);
}
