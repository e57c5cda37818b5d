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

// <tmp>/<prefix><pid>/<name>, created; the pid keeps concurrent test
// processes apart.
inline std::filesystem::path scratch_dir(const std::string& prefix, const std::string& name) {
    std::filesystem::path d = std::filesystem::temp_directory_path() / (prefix + std::to_string(getpid())) / name;
    std::filesystem::create_directories(d);
    return d;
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
