#include "atom/atom.h"

#include <algorithm>
#include <unordered_map>

#include "hdb/hdb.h"
#include "msg/msg.h"

namespace {
constexpr const char* SRC = "h/cdb_atom_netlist_sys";
}

CDB_ATOM_OTERM::~CDB_ATOM_OTERM() {
    for (CDB_ATOM_ITERM* t : m_fanouts) t->m_source = nullptr;
}

void CDB_ATOM_OTERM::connect(CDB_ATOM_ITERM* t) {
    if (t->m_source) t->m_source->disconnect(t);
    t->m_source = this;
    m_fanouts.push_back(t);
}

void CDB_ATOM_OTERM::disconnect(CDB_ATOM_ITERM* t) {
    auto it = std::find(m_fanouts.begin(), m_fanouts.end(), t);
    if (it == m_fanouts.end()) return;
    m_fanouts.erase(it);
    t->m_source = nullptr;
}

CDB_ATOM_NODE::~CDB_ATOM_NODE() {
    for (auto& t : m_iterms)
        if (t->get_source()) t->get_source()->disconnect(t.get());
}

CDB_ATOM_ITERM* CDB_ATOM_NODE::add_iterm(uint16_t port_type, uint16_t index) {
    m_iterms.push_back(std::make_unique<CDB_ATOM_ITERM>(this, port_type, index));
    return m_iterms.back().get();
}

CDB_ATOM_OTERM* CDB_ATOM_NODE::add_oterm(uint16_t port_type, uint16_t index) {
    m_oterms.push_back(std::make_unique<CDB_ATOM_OTERM>(this, port_type, index));
    return m_oterms.back().get();
}

std::string CDB_ATOM_NODE::static_get_input_port_string(CDB_ATOM_TYPE type, uint16_t port_type) {
    return "atom" + std::to_string(type) + ".in" + std::to_string(port_type);
}

std::string CDB_ATOM_NODE::static_get_output_port_string(CDB_ATOM_TYPE type, uint16_t port_type) {
    return "atom" + std::to_string(type) + ".out" + std::to_string(port_type);
}

CDB_ATOM_BLACKBOX::~CDB_ATOM_BLACKBOX() = default;

void CDB_ATOM_BLACKBOX::set_child_netlist(std::unique_ptr<CDB_ATOM_NETLIST> n) { m_child = std::move(n); }

CDB_ATOM_NETLIST::~CDB_ATOM_NETLIST() {
    // Outputs first lose their fanouts, so deleting in any order is safe.
    for (CDB_ATOM_NODE* n : m_nodes)
        for (auto& t : n->iterms())
            if (t->get_source()) t->get_source()->disconnect(t.get());
    for (CDB_ATOM_NODE* n : m_nodes) delete n;
}

CDB_ATOM_NODE* CDB_ATOM_NETLIST::add_node(std::unique_ptr<CDB_ATOM_NODE> n) {
    CDB_ATOM_NODE* p = n.release();
    m_nodes.push_back(p);
    if (p->is_blackbox()) m_blackboxes.push_back(p);
    return p;
}

CDB_ATOM_NOTIFIER& CDB_ATOM_NOTIFIER::get_notifier() {
    static CDB_ATOM_NOTIFIER n;
    return n;
}

// ---------------------------------------------------------------------------
// Iterator
// ---------------------------------------------------------------------------

template <int N>
CDB_ATOM_ITERATOR<N>::CDB_ATOM_ITERATOR(const CDB_ATOM_NETLIST* nl, CDB_TRAVERSE mode, bool keep_skipped,
                                        bool blackbox_list, bool at_end)
    : m_mode(mode), m_keep_skipped(keep_skipped), m_blackbox_list(blackbox_list) {
    m_current.netlist = nl;
    m_current.it = at_end ? get_atom_iterator_end(nl) : 0;
    if (!at_end) skip_to_valid();
}

template <int N>
const std::vector<CDB_ATOM_NODE*>& CDB_ATOM_ITERATOR<N>::list_of(const CDB_ATOM_NETLIST* n) const {
    // A netlist that cannot be modified is walked through its black-box list
    // when the iterator was made for black boxes.
    return (m_blackbox_list && !n->is_modifiable()) ? n->blackboxes() : n->raw_nodes();
}

template <int N>
void CDB_ATOM_ITERATOR<N>::skip_to_valid() {
    for (;;) {
        const auto& list = list_of(m_current.netlist);
        if (m_current.it == list.size()) {
            if (m_stack.empty()) return;
            m_current = m_stack.back();
            m_stack.pop_back();
            if (m_current.it == get_atom_iterator_end(m_current.netlist))
                MSG_INTERNAL_ERROR::report("m_current.it != get_atom_iterator_end(m_current.netlist)", "VESK", SRC, 859);
            ++m_current.it;
            continue;
        }
        CDB_ATOM_NODE* atom = list[m_current.it];
        if (!atom) MSG_INTERNAL_ERROR::report("atom", "VESK", SRC, 815);
        if (m_mode != CDB_TRAVERSE_ALL && atom->has_skip_mark() && !m_keep_skipped) {
            ++m_current.it;
            continue;
        }
        if (!m_stack.empty() && atom->is_boundary_port()) {
            ++m_current.it;
            continue;
        }
        if (m_mode == CDB_TRAVERSE_BLACKBOX) {
            const CDB_ATOM_BLACKBOX* bb = atom->as_blackbox();
            const CDB_ATOM_NETLIST* child = bb ? bb->get_child_netlist() : nullptr;
            if (child && get_atom_iterator_end(child) > 0) {
                m_stack.push_back(m_current);
                m_current.netlist = child;
                m_current.it = 0;
                continue;
            }
        }
        return;
    }
}

template <int N>
CDB_ATOM_NODE* CDB_ATOM_ITERATOR<N>::operator*() const {
    if (m_current.it == get_atom_iterator_end(m_current.netlist))
        MSG_INTERNAL_ERROR::report("m_current.it != get_atom_iterator_end(m_current.netlist)", "VESK", SRC, 859);
    return list_of(m_current.netlist)[m_current.it];
}

template <int N>
CDB_ATOM_ITERATOR<N>& CDB_ATOM_ITERATOR<N>::operator++() {
    if (m_current.it == get_atom_iterator_end(m_current.netlist)) {
        if (m_stack.empty()) MSG_INTERNAL_ERROR::report("!m_stack.empty()", "VESK", SRC, 856);
        MSG_INTERNAL_ERROR::report("m_current.it == get_atom_iterator_end(m_current.netlist)", "VESK", SRC, 855);
    }
    ++m_current.it;
    skip_to_valid();
    return *this;
}

template class CDB_ATOM_ITERATOR<0>;

// ---------------------------------------------------------------------------
// Storage
// ---------------------------------------------------------------------------

namespace {
// Names are ids in the namespace the writer is told of (the names saved
// beside the netlist); false for a name outside it.
bool put_name(LOMB_WRITER& w, const HDB_INSTANCE_NAME* n) {
    if (n != nullptr && w.get_names() != nullptr && n->get_namespace() != w.get_names()) return false;
    w.uv(n ? uint64_t{n->get_id()} + 1 : 0);
    return true;
}
}  // namespace

bool cdb_atom_write_netlist(const CDB_ATOM_NETLIST& n, LOMB_WRITER& w) {
    std::unordered_map<const CDB_ATOM_NODE*, size_t> index;
    for (size_t i = 0; i < n.raw_nodes().size(); ++i) index[n.raw_nodes()[i]] = i;
    w.u8(n.is_modifiable());
    w.uv(n.raw_nodes().size());
    for (const CDB_ATOM_NODE* a : n.raw_nodes()) {
        w.u8(a->is_blackbox());
        w.uv(a->get_atom_type());
        w.sv(a->get_basic_type());
        if (!put_name(w, a->get_instance_name())) return false;
        w.u8(a->get_boundary());
        w.u8(a->has_skip_mark());
        w.uv(a->iterms().size());
        for (auto& t : a->iterms()) {
            w.uv(t->get_port_type());
            w.uv(t->get_port_index());
            w.u8(t->is_inverted());
        }
        w.uv(a->oterms().size());
        for (auto& t : a->oterms()) {
            w.uv(t->get_port_type());
            w.uv(t->get_port_index());
        }
        w.uv(a->parameters().size());
        for (auto& [k, v] : a->parameters()) {
            w.str(k);
            w.str(v);
        }
        if (const CDB_ATOM_BLACKBOX* bb = a->as_blackbox()) {
            w.uv(bb->num_ports());
            for (size_t i = 0; i < bb->num_ports(); ++i) w.str(bb->get_port_by_index(i));
            w.u8(bb->get_child_netlist() ? 1 : 0);
            if (bb->get_child_netlist() && !cdb_atom_write_netlist(*bb->get_child_netlist(), w)) return false;
        }
    }
    // Sources of every input: (node + 1, output index), 0 = unconnected.
    for (const CDB_ATOM_NODE* a : n.raw_nodes())
        for (auto& t : a->iterms()) {
            CDB_ATOM_OTERM* s = t->get_source();
            auto it = s ? index.find(s->get_owner()) : index.end();
            if (it == index.end()) {
                w.uv(0);
                continue;
            }
            w.uv(it->second + 1);
            size_t k = 0;
            while (s->get_owner()->oterms()[k].get() != s) ++k;
            w.uv(k);
        }
    return true;
}

std::unique_ptr<CDB_ATOM_NETLIST> cdb_atom_read_netlist(LOMB_READER& r, HDB_NAMESPACE* ns, std::string* error) {
    auto fail = [&](const char* why) -> std::unique_ptr<CDB_ATOM_NETLIST> {
        if (error && error->empty()) *error = why;
        r.fail();
        return nullptr;
    };
    auto n = std::make_unique<CDB_ATOM_NETLIST>();
    n->set_namespace(ns);
    bool modifiable = r.u8() != 0;
    uint64_t count = r.count(8);
    for (uint64_t k = 0; k < count; ++k) {
        bool bb = r.u8() != 0;
        auto type = static_cast<CDB_ATOM_TYPE>(r.uv());
        auto basic = static_cast<CDB_ATOM_BASIC_TYPE>(r.sv());
        uint64_t id = r.uv();
        HDB_INSTANCE_NAME* iname = nullptr;
        if (id) {
            iname = ns ? ns->get_instance_name(static_cast<uint32_t>(id - 1)) : nullptr;
            if (!iname) return fail(ns ? "atom refers to a missing instance name" : "atom netlist needs its names");
        }
        std::unique_ptr<CDB_ATOM_NODE> a;
        if (bb) a = std::make_unique<CDB_ATOM_BLACKBOX>(type, iname);
        else a = std::make_unique<CDB_ATOM_NODE>(type, iname, basic);
        a->set_boundary(static_cast<CDB_ATOM_NODE::BOUNDARY>(r.u8() & 3));
        a->set_skip_mark(r.u8() != 0);
        uint64_t ni = r.count(3);
        for (uint64_t i = 0; i < ni; ++i) {
            uint16_t pt = static_cast<uint16_t>(r.uv());
            uint16_t pi = static_cast<uint16_t>(r.uv());
            a->add_iterm(pt, pi)->set_inverted(r.u8() != 0);
        }
        uint64_t no = r.count(2);
        for (uint64_t i = 0; i < no; ++i) {
            uint16_t pt = static_cast<uint16_t>(r.uv());
            a->add_oterm(pt, static_cast<uint16_t>(r.uv()));
        }
        uint64_t np = r.count(2);
        for (uint64_t i = 0; i < np; ++i) {
            std::string key = r.str();
            a->parameters().emplace_back(key, r.str());
        }
        if (bb) {
            auto* box = static_cast<CDB_ATOM_BLACKBOX*>(a.get());
            uint64_t nports = r.count(1);
            for (uint64_t i = 0; i < nports; ++i) box->add_port(r.str());
            if (r.u8()) {
                auto child = cdb_atom_read_netlist(r, ns, error);
                if (!child) return fail("bad child atom netlist");
                box->set_child_netlist(std::move(child));
            }
        }
        if (!r.ok()) return fail("atom netlist model is truncated");
        n->add_node(std::move(a));
    }
    const auto& nodes = n->raw_nodes();
    for (CDB_ATOM_NODE* a : nodes)
        for (auto& t : a->iterms()) {
            uint64_t src = r.uv();
            if (!src) continue;
            uint64_t k = r.uv();
            if (!r.ok() || src > nodes.size() || k >= nodes[src - 1]->oterms().size())
                return fail("bad connection in atom netlist model");
            nodes[src - 1]->oterms()[k]->connect(t.get());
        }
    if (!r.ok()) return fail("atom netlist model is truncated");
    n->set_modifiable(modifiable);
    return n;
}

bool CDB_ATOM_LOMB_MODEL::write_payload(LOMB_WRITER& w, std::string* error) const {
    if (!m_netlist) {
        if (error) *error = "atom netlist model has no netlist";
        return false;
    }
    if (cdb_atom_write_netlist(*m_netlist, w)) return true;
    if (error) *error = "atom netlist names an instance name that is not in the names saved with it";
    return false;
}

bool CDB_ATOM_LOMB_MODEL::read_payload(LOMB_READER& r, const LOMB_LOAD_CONTEXT& ctx, std::string* error) {
    auto n = cdb_atom_read_netlist(r, ctx.ns, error);
    if (!n) return false;
    if (m_own) delete m_netlist;
    m_netlist = n.release();
    m_own = true;
    return true;
}

std::string cdb_atom_compare(const CDB_ATOM_NETLIST& a, const CDB_ATOM_NETLIST& b) {
    LOMB_WRITER wa, wb;
    cdb_atom_write_netlist(a, wa);
    cdb_atom_write_netlist(b, wb);
    if (wa.buffer() == wb.buffer()) return {};
    if (a.size() != b.size()) return "atom counts differ";
    for (size_t i = 0; i < a.size(); ++i) {
        const CDB_ATOM_NODE* x = a.raw_nodes()[i];
        const CDB_ATOM_NODE* y = b.raw_nodes()[i];
        if (x->get_atom_type() != y->get_atom_type() || x->iterms().size() != y->iterms().size() ||
            x->parameters() != y->parameters())
            return "atom " + std::to_string(i) + " differs";
    }
    return "atom netlists differ (connections or black-box children)";
}
