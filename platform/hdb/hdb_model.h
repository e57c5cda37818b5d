// Stored "names" model: a whole hierarchy namespace (instance names with
// their ids, components, source files, entities, chip, sections,
// assignments and options) written through the design database.
#pragma once

#include <memory>
#include <string>

#include "hdb/hdb.h"
#include "lomb/lomb.h"

class HDB_MODEL : public LOMB_MODEL {
public:
    static constexpr const char* s_model_type_string = "hdb_names";

    HDB_MODEL() : LOMB_MODEL(s_model_type_string) {}
    explicit HDB_MODEL(HDB_NAMESPACE* ns, bool own = true) : LOMB_MODEL(s_model_type_string), m_ns(ns), m_own(own) {}
    ~HDB_MODEL() override {
        if (m_own) delete m_ns;
    }
    HDB_NAMESPACE* get_namespace() const { return m_ns; }
    HDB_NAMESPACE* orphan_payload() {
        HDB_NAMESPACE* n = m_ns;
        m_ns = nullptr;
        return n;
    }
    bool write_payload(LOMB_WRITER& w, std::string* error) const override;
    size_t payload_size_hint() const override { return m_ns ? m_ns->get_name_count() * 24 : 0; }
    bool read_payload(LOMB_READER& r, const LOMB_LOAD_CONTEXT& ctx, std::string* error) override;
    size_t load_memory(LOMB_READER& r) const override;

private:
    HDB_NAMESPACE* m_ns = nullptr;
    bool m_own = true;
};

using HDB_MODEL_HANDLER = LOMB_SIMPLE_MODEL_HANDLER<HDB_MODEL>;

bool hdb_write_namespace(const HDB_NAMESPACE& ns, LOMB_WRITER& w, std::string* error);
std::unique_ptr<HDB_NAMESPACE> hdb_read_namespace(LOMB_READER& r, std::string* error);
// Compares two namespaces (names, ids, components, files, assignments);
// empty when equal, else the first difference.
std::string hdb_compare_namespaces(const HDB_NAMESPACE& a, const HDB_NAMESPACE& b);
