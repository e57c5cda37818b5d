// Generic netlist library: net traversal of the unfolded (per-occurrence)
// design, and the few module and instance tests it needs.
//
// The traversal walks ports: an object is an instance port at an unfolded
// path (the instances from below the top module down to the port's
// instance) or a port of the top module. From an object it follows the net
// on one side to the drivers (configuration flag 1 off) or the loads (flag 1
// on) of that net, and from there into hierarchical instances (flag 2), up
// through the ports of lower modules (flag 4) and through net-like
// primitives (flag 32). The visitor decides at each object whether to go on
// (0) or stop there (2); post_visit is called when an object's branch is done.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "ddm/ddm.h"
#include "gtn/gtn.h"

// The instance only carries a signal through: a buffer cell of any kind.
bool gtn_is_net_type(const DDM_INSTANCE* inst);

class GTN_UOBJ {
public:
    GTN_UOBJ() = default;
    // An instance port at the unfolded path that ends with its instance.
    GTN_UOBJ(std::vector<DDM_INSTANCE*> path, DDM_INST_PORT* iport) : m_path(std::move(path)), m_iport(iport) {}
    // A port of a top module.
    explicit GTN_UOBJ(DDM_PORT* port) : m_port(port) {}

    bool is_null() const { return m_iport == nullptr && m_port == nullptr; }
    bool is_unfolded_inst_port() const { return m_iport != nullptr; }
    bool is_port() const { return m_port != nullptr; }
    DDM_INST_PORT* get_inst_port() const { return m_iport; }
    DDM_PORT* get_port() const { return m_port; }
    const std::vector<DDM_INSTANCE*>& get_path() const { return m_path; }
    // The instance names of the path and the port's name, joined by "|"
    // (a "|" or "\" inside a name is escaped with "\").
    std::string get_hpath() const;
    // The same with the kind of object in front.
    std::string get_debug_hpath() const;

    bool operator==(const GTN_UOBJ& o) const { return key() == o.key(); }
    bool operator<(const GTN_UOBJ& o) const { return key() < o.key(); }

private:
    std::tuple<const std::vector<DDM_INSTANCE*>&, const DDM_INST_PORT*, const DDM_PORT*> key() const {
        return {m_path, m_iport, m_port};
    }
    std::vector<DDM_INSTANCE*> m_path;
    DDM_INST_PORT* m_iport = nullptr;
    DDM_PORT* m_port = nullptr;
};

class GTN_TRAV_VISITOR {
public:
    enum ACTION { CONTINUE = 0, STOP = 2 };
    virtual ~GTN_TRAV_VISITOR() = default;
    // An object already on the current branch, or one reached before on
    // another branch (not visited again).
    virtual int visit_back_edge(const GTN_UOBJ& /*obj*/, const GTN_UOBJ& /*parent*/) { return CONTINUE; }
    virtual int loop_found(const GTN_UOBJ& /*obj*/) { return CONTINUE; }
    virtual int visit_cross_edge(const GTN_UOBJ& /*obj*/, const GTN_UOBJ& /*parent*/) { return CONTINUE; }
    virtual int visit_node(const GTN_UOBJ& /*obj*/, const GTN_UOBJ& /*parent*/) { return CONTINUE; }
    virtual int post_visit(const GTN_UOBJ& /*obj*/, const GTN_UOBJ& /*parent*/) { return CONTINUE; }
    virtual void reset() {}
};

// A visitor that also sees the nets it crosses.
class GTN_TRAV_NET_VISITOR : public GTN_TRAV_VISITOR {
public:
    explicit GTN_TRAV_NET_VISITOR(bool visit_constant_nets = false) : m_visit_constant_nets(visit_constant_nets) {}
    // The net crossed from parent to reach the next objects.
    virtual int visit_edge(const DDM_NET* /*net*/, const GTN_UOBJ& /*parent*/) { return CONTINUE; }
    bool visits_constant_nets() const { return m_visit_constant_nets; }

private:
    bool m_visit_constant_nets;
};

class GTN_TRAV_SETTINGS {
public:
    enum FLAG : unsigned { FORWARD = 1, INTO_HIERARCHY = 2, OUT_OF_HIERARCHY = 4, THROUGH_NET_LIKE = 32 };
    explicit GTN_TRAV_SETTINGS(void* monitor = nullptr) : m_monitor(monitor) {}
    void set_config_flag(unsigned flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~flag); }
    bool get_config_flag(unsigned flag) const { return (m_flags & flag) != 0; }
    // Whether a module is a top module: its ports end the walk upwards.
    void set_module_predicate(std::function<bool(const DDM_MODULE*)> is_top) { m_is_top = std::move(is_top); }
    bool is_top_module(const DDM_MODULE* module) const { return m_is_top ? m_is_top(module) : module->is_top_module(); }

private:
    void* m_monitor;
    unsigned m_flags = 0;
    std::function<bool(const DDM_MODULE*)> m_is_top;
};

class GTN_TRAVERSAL {
public:
    GTN_TRAVERSAL(const GTN_TRAV_SETTINGS& settings, GTN_TRAV_VISITOR& visitor)
        : m_settings(settings), m_visitor(visitor) {}
    // Walks from start, an instance port whose outside net is followed (the
    // start is always expanded, whatever the visitor answers for it).
    void traverse(const GTN_UOBJ& start);

private:
    enum SIDE { OUTSIDE, INSIDE, THROUGH, END };
    void visit(const GTN_UOBJ& obj, SIDE side, const GTN_UOBJ& parent, bool is_start);
    void expand(const GTN_UOBJ& obj, SIDE side);
    void follow_net(const std::vector<DDM_INSTANCE*>& path, DDM_NET* net, const GTN_UOBJ& from);
    const GTN_TRAV_SETTINGS& m_settings;
    GTN_TRAV_VISITOR& m_visitor;
    std::set<std::pair<GTN_UOBJ, int>> m_seen;
    std::set<std::pair<GTN_UOBJ, int>> m_on_branch;
};
