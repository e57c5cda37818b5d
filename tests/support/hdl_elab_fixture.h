// What the gate-level elaboration tests share: a namespace with its netlist
// and result, a scratch folder per process, source files written by the
// test, and nodes looked up by name.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "hdb/hdb.h"
#include "hdl/hdl_elaborate.h"
#include "sgate/sgate.h"
#include "scratch_folder.h"

namespace hdl_elab_fixture {

// The namespace must outlive the netlist that names its nodes in it.
struct ELAB {
    std::unique_ptr<HDB_NAMESPACE> ns{HDB_NAMESPACE::create()};
    CDB_SGATE_HIERARCHY h;
    HDL_ELAB_RESULT r;
    bool ok = false;
};

inline std::unique_ptr<ELAB> elaborate(const HDL_ELAB_REQUEST& req) {
    auto e = std::make_unique<ELAB>();
    e->ok = hdl_elaborate(req, e->ns->get_root(), &e->h, &e->r);
    return e;
}

// <tmp>/<prefix><pid>/<name>, created; removed when the test process exits.
inline std::filesystem::path scratch_dir(const std::string& prefix, const std::string& name) {
    return test_scratch::dir(prefix, name);
}

inline std::string write_file(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p) << text;
    return p.string();
}

inline CDB_SGATE_NODE* node_named(const CDB_SGATE_HIERARCHY& h, const std::string& name) {
    for (CDB_SGATE_NODE* node : h.get_netlist()->live_nodes())
        if (node->get_string_name() == name) return node;
    return nullptr;
}

}  // namespace hdl_elab_fixture
