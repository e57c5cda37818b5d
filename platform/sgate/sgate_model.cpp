/*
 * Saves a gate hierarchy through a LOMB_WRITER, reads it back, and compares two hierarchies. The
 * writer numbers the live nodes, writes them one by one with any owned child netlist nested
 * inside, then the connections, then the state machines. The reader takes the same fields in the
 * same order, so a change on one side needs its match on the other. Instance names travel as ids
 * and are resolved through a namespace or, during a mapped read, through a resolver set for the
 * thread. The model class wraps both directions around the hierarchy it holds.
 */
#include "sgate/sgate_model.h"

#include <algorithm>
#include <unordered_map>

#include "hdb/hdb.h"

namespace {

// Stands for "no name" in memory and also marks an empty slot in the writer's index_of table.
constexpr uint32_t NO_ID = 0xFFFFFFFFu;

// Name ids are stored plus one, 0 = no name.
void put_id(LOMB_WRITER& w, uint32_t id) { w.uv(id == NO_ID ? 0 : uint64_t{id} + 1); }

// While a mapped read runs on this thread, names resolve through it.
thread_local const CDB_SGATE_NAME_RESOLVER* t_resolver = nullptr;

// Turns a stored name number back into a name: 0 gives null and succeeds, and 8 stands for id 7.
// The thread's resolver, when set, takes precedence over ns, so ns may be null in that case. A
// number that leads to no name is an error, never a silent null.
bool get_name(LOMB_READER& r, HDB_NAMESPACE* ns, HDB_INSTANCE_NAME** out, std::string* error) {
    uint64_t v = r.uv();
    *out = nullptr;
    if (v == 0) return true;
    if (t_resolver) {
        *out = (*t_resolver)(static_cast<uint32_t>(v - 1));
        if (!*out && error) *error = "netlist refers to an instance name that cannot be made in the target";
        return *out != nullptr;
    }
    if (!ns) {
        if (error) *error = "netlist refers to instance names but no names were given";
        return false;
    }
    HDB_INSTANCE_NAME* n = ns->get_instance_name(static_cast<uint32_t>(v - 1));
    if (!n) {
        if (error) *error = "netlist refers to an instance name id that does not exist";
        return false;
    }
    *out = n;
    return true;
}

uint32_t name_id(const HDB_INSTANCE_NAME* n) { return n ? n->get_id() : NO_ID; }

// Holds one stored input until its node exists. When present is false the stream carries no
// further fields for that input, and the position stays empty in the loaded node.
struct TERM_REC {
    bool present = false;
    uint16_t port_type = 0;
    uint16_t port_index = 0;
    uint32_t flags = 0;
};

// A node for the loader: kinds whose input count varies are made with the
// stored count, so their inputs sit in the node's own block.
CDB_SGATE_NODE* create_for_load(CDB_SGATE_TYPE type, int sub, HDB_INSTANCE_NAME* n, uint64_t num_inputs) {
    // The minimum is taken in 64 bits before the cast, so a huge stored count cannot turn
    // negative. A LUT stored with 4 inputs is made with 4; one with 100 is made with 64, and the
    // reader adds the other 36 terms itself.
    int k = static_cast<int>(std::min<uint64_t>(num_inputs, 64));
    if (type == CDB_SGATE_LUT_ENUM) return new CDB_SGATE_LUT(n, k);
    if (type == CDB_SGATE_COMB_ENUM) return new CDB_SGATE_COMB(n, static_cast<CDB_COMB_TYPE>(sub), k);
    return cdb_sgate_create_node(type, sub, n);
}

}  // namespace

// Makes an empty node of the given kind, or returns null for a type it does not know. sub is used
// only by the kinds that have a sub type. LUT and COMB nodes start with no inputs, RAMs with a
// null pointer and atoms with an empty symbol, so the caller has to fill these in. The caller owns
// the new node.
CDB_SGATE_NODE* cdb_sgate_create_node(CDB_SGATE_TYPE type, int sub, HDB_INSTANCE_NAME* n) {
    switch (type) {
    case CDB_SGATE_BUFFER_ENUM: return new CDB_SGATE_BUFFER(n, static_cast<CDB_BUFFER_TYPE>(sub));
    case CDB_SGATE_COMB_ENUM: return new CDB_SGATE_COMB(n, static_cast<CDB_COMB_TYPE>(sub), 0);
    case CDB_SGATE_DFF_ENUM: return new CDB_SGATE_DFF(n, true);
    case CDB_SGATE_IO_ENUM: return new CDB_SGATE_IO(n, static_cast<CDB_IO_TYPE>(sub));
    case CDB_SGATE_IO_BUF_ENUM: return new CDB_SGATE_IO_BUF(n, static_cast<CDB_IO_BUF_TYPE>(sub));
    case CDB_SGATE_LUT_ENUM: return new CDB_SGATE_LUT(n, 0);
    case CDB_SGATE_STATE_ENUM: return new CDB_SGATE_STATE(n);
    case CDB_SGATE_MUX_ENUM: return new CDB_SGATE_MUX(n);
    case CDB_SGATE_CARRY_SUM_ENUM: return new CDB_SGATE_CARRY_SUM(n);
    case CDB_SGATE_TRI_BUS_ENUM: return new CDB_SGATE_TRI_BUS(n);
    case CDB_SGATE_LATCH_ENUM: return new CDB_SGATE_LATCH(n);
    case CDB_SGATE_COMPONENT_ENUM: return new CDB_SGATE_COMPONENT(n);
    case CDB_SGATE_OPERATOR_ENUM: return new CDB_SGATE_OPERATOR(n, static_cast<CDB_OPER_TYPE>(sub));
    case CDB_SGATE_ASYNCHRONOUS_RAM_ENUM: return new CDB_SGATE_ASYNCHRONOUS_RAM(n, nullptr, false);
    case CDB_SGATE_SYNCHRONOUS_RAM_ENUM: return new CDB_SGATE_SYNCHRONOUS_RAM(n, nullptr, false);
    case CDB_SGATE_BOUNDARY_ENUM: return new CDB_SGATE_BOUNDARY(n);
    case CDB_SGATE_DYNAMIC_ATOM_ENUM: return new CDB_SGATE_DYNAMIC_ATOM("", n);
    case CDB_SGATE_WYSIWYG_RAM_BLOCK_ENUM: return new CDB_SGATE_WYSIWYG_RAM_BLOCK(n, static_cast<CDB_WYSIWYG_TYPE>(sub));
    case CDB_SGATE_WYSIWYG_LUTRAM_ENUM: return new CDB_SGATE_WYSIWYG_LUTRAM(n, static_cast<CDB_WYSIWYG_TYPE>(sub));
    case CDB_SGATE_WYSIWYG_GENERIC_ENUM: return new CDB_SGATE_WYSIWYG_GENERIC(n, static_cast<CDB_WYSIWYG_TYPE>(sub));
    default:
        // Device types without a case of their own become a plain CDB_SGATE_WYSIWYG that remembers
        // its type. A device kind with its own class needs a case above, or it would be made here
        // as the plain class.
        if (cdb_sgate_type_is_device(type)) return new CDB_SGATE_WYSIWYG(n, static_cast<CDB_WYSIWYG_TYPE>(sub), type);
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

namespace {

// Names are stored as ids, which the reader resolves in one namespace (the
// names model saved beside the netlist, when the writer is told it): every
// name the model writes must belong to that one namespace, or the file
// would not read back as the same names.
class NAME_WRITER {
public:
    // The namespace comes from the writer if it has one; otherwise the first name that is put
    // decides it. One NAME_WRITER serves a hierarchy and all the child netlists nested in it, so
    // they are held to the same namespace.
    NAME_WRITER(const LOMB_WRITER& w, std::string* error) : m_ns(w.get_names()), m_error(error) {}
    bool put(LOMB_WRITER& w, const HDB_INSTANCE_NAME* n) {
        // A null name belongs to no namespace: it passes the check and is stored as 0.
        if (n != nullptr) {
            if (m_ns == nullptr) m_ns = n->get_namespace();
            if (n->get_namespace() != m_ns) {
                if (m_error)
                    *m_error = "netlist names \"" + n->get_short_hpath() +
                               "\", which is not in the names saved with it";
                return false;
            }
        }
        put_id(w, name_id(n));
        return true;
    }

private:
    const HDB_NAMESPACE* m_ns = nullptr;
    std::string* m_error;
};

bool write_hierarchy(const CDB_SGATE_HIERARCHY& h, const CDB_SGATE_NETLIST* nl, LOMB_WRITER& w, NAME_WRITER& names,
                     std::string* error);

}  // namespace

bool cdb_sgate_write_hierarchy(const CDB_SGATE_HIERARCHY& h, LOMB_WRITER& w, std::string* error) {
    NAME_WRITER names(w, error);
    return write_hierarchy(h, h.get_netlist(), w, names, error);
}

bool cdb_sgate_write_hierarchy(const CDB_SGATE_HIERARCHY& h, const CDB_SGATE_NETLIST* netlist, LOMB_WRITER& w,
                               std::string* error) {
    NAME_WRITER names(w, error);
    return write_hierarchy(h, netlist, w, names, error);
}

namespace {

// Writes one hierarchy and, by recursion, the child netlists its components own. When it returns
// false the fields before the refused name are already in w, so the output is incomplete and
// cannot be read back.
bool write_hierarchy(const CDB_SGATE_HIERARCHY& h, const CDB_SGATE_NETLIST* nl, LOMB_WRITER& w, NAME_WRITER& names,
                     std::string* error) {
    if (!names.put(w, h.get_instance_name())) return false;
    // This byte tells the reader whether anything follows. A hierarchy without a netlist ends
    // here, so its state machines are not stored either.
    w.u8(nl ? 1 : 0);
    if (!nl) return true;
    // Uses the same plus-one form as instance names, but as a bare number that is not checked
    // against the namespace.
    w.uv(nl->get_name_id() == NO_ID ? 0 : uint64_t{nl->get_name_id()} + 1);
    w.u8(nl->get_netlist_flags());

    // Saved index of each node slot (empty slots are not stored).
    std::vector<uint32_t> index_of(nl->size(), NO_ID);
    std::vector<CDB_SGATE_NODE*> nodes;
    nodes.reserve(nl->node_count());
    for (auto it = nl->begin_node_list(); it != nl->end_node_list(); ++it) {
        CDB_SGATE_NODE* n = *it;
        if (!n) continue;
        // Saved indexes are dense. With nodes in slots 0 and 2 and slot 1 empty, the node in slot
        // 2 gets index 1.
        index_of[it.index()] = static_cast<uint32_t>(nodes.size());
        nodes.push_back(n);
    }
    // Gives the saved index plus one, and 0 for a null node, a position beyond the table or an
    // empty slot. In the example above, the node in slot 2 gives 2.
    auto node_index = [&](const CDB_SGATE_NODE* n) -> uint64_t {
        if (!n || n->get_position() >= index_of.size() || index_of[n->get_position()] == NO_ID) return 0;
        return uint64_t{index_of[n->get_position()]} + 1;
    };

    w.uv(nodes.size());
    CDB_SGATE_NODE::PAYLOAD payload;
    for (CDB_SGATE_NODE* n : nodes) {
        w.u8(static_cast<uint8_t>(n->get_sgate_type()));
        // The cast keeps a negative sub type intact: -1 goes out as 4294967295 and the reader's
        // cast to int makes it -1 again.
        w.uv(static_cast<uint32_t>(n->get_sub_type()));
        w.uv(n->get_flags());
        w.u8(n->get_flag_byte());
        // Bit 0 is set for a flattened node and bit 1 for one that is not tappable, so a tappable
        // node that is not flattened stores 0 and the opposite stores 3.
        w.u8(static_cast<uint8_t>((n->is_hier_flattened() ? 1 : 0) | (n->is_tappable() ? 0 : 2)));
        if (!names.put(w, n->get_instance_name())) return false;
        w.u8(n->has_string_name() ? 1 : 0);
        if (n->has_string_name()) w.str(n->get_string_name());
        // One payload object serves all nodes; clearing it keeps the values of the previous node
        // out of this one.
        payload.ints.clear();
        payload.texts.clear();
        n->save_payload(payload);
        w.uv(payload.ints.size());
        for (int64_t v : payload.ints) w.sv(v);
        w.uv(payload.texts.size());
        for (auto& t : payload.texts) w.str(t);
        // Empty input positions are counted and stored as a single 0 byte, because connections
        // refer to inputs by position and dropping one would shift those after it.
        w.uv(n->num_iterms());
        for (uint32_t i = 0; i < n->num_iterms(); ++i) {
            CDB_SGATE_ITERM* t = n->get_iterm(i);
            w.u8(t ? 1 : 0);
            if (!t) continue;
            w.uv(t->get_port_type());
            w.uv(t->get_port_index());
            // Constant ties and inversion; the source is written with the fanouts.
            w.uv(t->get_flags());
        }
        w.uv(n->num_oterms());
        for (uint32_t i = 0; i < n->num_oterms(); ++i) {
            CDB_SGATE_OTERM* t = n->get_oterm(i);
            w.u8(t ? 1 : 0);
            if (!t) continue;
            w.uv(t->get_port_type());
            w.uv(t->get_port_index());
            w.uv(t->get_flags());
            if (!names.put(w, t->get_instance_name())) return false;
        }
        if (n->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM) {
            // A child netlist bound from a child partition is that
            // partition's model, saved with its own names; link binds it again.
            const auto* component = static_cast<CDB_SGATE_COMPONENT*>(n);
            const CDB_SGATE_HIERARCHY* child = component->owns_child_netlist() ? component->get_child_netlist() : nullptr;
            w.u8(child ? 1 : 0);
            // The child is written in the middle of the parent's node list, straight after the
            // component's outputs. The reader has to recurse at exactly this point.
            if (child && !write_hierarchy(*child, child->get_netlist(), w, names, error)) return false;
        }
    }
    // Fanouts of every output in order: (node, iterm) pairs.
    for (CDB_SGATE_NODE* n : nodes) {
        for (uint32_t i = 0; i < n->num_oterms(); ++i) {
            CDB_SGATE_OTERM* t = n->get_oterm(i);
            if (!t) continue;
            size_t count = 0;
            // The count must equal the number of pairs written below, so both loops apply the same
            // node_index test. If only one of them changed, the reader would lose its place in the
            // stream.
            for (CDB_SGATE_ITERM* f = t->get_first_fanout(); f; f = f->get_next_fanout())
                if (node_index(f->get_owner())) ++count;
            w.uv(count);
            for (CDB_SGATE_ITERM* f = t->get_first_fanout(); f; f = f->get_next_fanout()) {
                uint64_t idx = node_index(f->get_owner());
                if (!idx) continue;  // fanout into another netlist: not part of this model
                // Here the index is written from zero, as a sink is always present. The state
                // machine fields below keep the plus-one form, where 0 means none.
                w.uv(idx - 1);
                w.uv(f->get_owner()->get_input_port_number(f));
            }
        }
    }
    // State machines.
    auto put_term = [&](const CDB_SGATE_OTERM* t, bool inv) {
        uint64_t idx = t ? node_index(t->get_owner()) : 0;
        w.uv(idx);
        if (idx) w.uv(t->get_owner()->get_output_port_number(t));
        w.u8(inv ? 1 : 0);
    };
    w.uv(h.get_machines().size());
    for (auto& m : h.get_machines()) {
        w.str(m->get_string_name());
        if (!names.put(w, m->get_instance_name())) return false;
        w.sv(m->get_num_user_bits());
        w.sv(m->get_num_states());
        w.sv(m->get_orig_reset_position_in_seq_encoding());
        w.uv(m->get_states().size());
        for (auto* s : m->get_states()) w.uv(node_index(s));
        w.uv(node_index(m->get_reset_state()));
        put_term(m->get_clk(), m->clk_is_inverted());
        put_term(m->get_clk_en(), m->clk_en_is_inverted());
        put_term(m->get_reset(), m->reset_is_inverted());
        w.uv(m->registers().size());
        for (auto* r : m->registers()) w.uv(node_index(r));
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

std::unique_ptr<CDB_SGATE_HIERARCHY> cdb_sgate_read_hierarchy(LOMB_READER& r, HDB_NAMESPACE* ns, std::string* error) {
    // Keeps a message that is already there, so the more exact text from get_name or a nested
    // child read is not replaced by the general one. It also marks the reader as failed.
    auto fail = [&](const char* why) -> std::unique_ptr<CDB_SGATE_HIERARCHY> {
        if (error && error->empty()) *error = why;
        r.fail();
        return nullptr;
    };
    auto h = std::make_unique<CDB_SGATE_HIERARCHY>();
    h->set_namespace(ns);
    HDB_INSTANCE_NAME* hname = nullptr;
    if (!get_name(r, ns, &hname, error)) return fail("bad hierarchy name");
    h->set_instance_name(hname);
    // A zero byte is a valid end only while the reader is still good; otherwise the zero may come
    // from running out of data.
    if (!r.u8()) return r.ok() ? std::move(h) : fail("netlist model is truncated");
    auto* nl = new CDB_SGATE_NETLIST();
    h->set_netlist(nl);
    uint64_t nid = r.uv();
    nl->set_name_id(nid ? static_cast<uint32_t>(nid - 1) : NO_ID);
    nl->set_netlist_flags(r.u8());

    uint64_t count = r.count(8);
    std::vector<CDB_SGATE_NODE*> nodes;
    // nodes[k] is the node with saved index k; the connections and state machines below depend on
    // that order.
    nodes.reserve(count);
    CDB_SGATE_NODE::PAYLOAD payload;
    std::vector<TERM_REC> in_recs;
    for (uint64_t k = 0; k < count; ++k) {
        CDB_SGATE_TYPE type = r.u8();
        int sub = static_cast<int>(r.uv());
        uint32_t flags = static_cast<uint32_t>(r.uv());
        uint8_t fbyte = r.u8();
        uint8_t misc = r.u8();
        HDB_INSTANCE_NAME* iname = nullptr;
        if (!get_name(r, ns, &iname, error)) return fail("bad node name");
        if (!r.ok()) return fail("netlist model is truncated");
        bool has_text = r.u8() != 0;
        std::string text = has_text ? r.str() : std::string{};
        payload.ints.resize(r.count(1));
        for (auto& v : payload.ints) v = r.sv();
        payload.texts.resize(r.count(1));
        for (auto& t : payload.texts) t = r.str();
        // Input terms as stored (read before the node is made, so a kind
        // with a variable input count gets them in its own block).
        uint64_t ni = r.count(1);
        in_recs.clear();
        for (uint64_t i = 0; i < ni; ++i) {
            TERM_REC t;
            t.present = r.u8() != 0;
            if (t.present) {
                t.port_type = static_cast<uint16_t>(r.uv());
                t.port_index = static_cast<uint16_t>(r.uv());
                t.flags = static_cast<uint32_t>(r.uv());
            }
            in_recs.push_back(t);
        }
        // Checked before the node is made, so truncated input is reported as such and not as an
        // unknown kind or a payload mismatch.
        if (!r.ok()) return fail("netlist model is truncated");
        CDB_SGATE_NODE* n = create_for_load(type, sub, iname, ni);
        if (!n) return fail("unknown gate type in netlist model");
        // The node joins the netlist before the next check that can fail, so no early return
        // leaves it outside.
        nl->add_node(n, true);
        nodes.push_back(n);
        n->assign_flags(flags);
        n->set_flag_byte(fbyte);
        n->set_hier_flattened(misc & 1);
        n->set_tappable(!(misc & 2));
        if (has_text) n->set_string_name(text);
        // load_payload moves both positions forward as it takes values. They must end exactly at
        // the sizes: left-over values mean that the data was written for another kind or layout.
        size_t ii = 0, ti = 0;
        n->load_payload(payload, ii, ti);
        if (ii != payload.ints.size() || ti != payload.texts.size()) return fail("node payload does not match its kind");

        // Terms: reuse the kind's default terms, add or drop to match.
        for (uint64_t i = 0; i < ni; ++i) {
            const TERM_REC& rec = in_recs[i];
            if (!rec.present) {
                // Clears a default term the kind may have made here, so the position is as empty
                // as it was when saved.
                n->set_input_term(i, nullptr);
                continue;
            }
            CDB_SGATE_ITERM* t = n->get_iterm(i);
            if (!t) {
                t = new CDB_SGATE_ITERM(n, rec.port_type, rec.port_index);
                n->set_input_term(i, t);
            }
            t->set_port_type(rec.port_type);
            t->set_port_index(rec.port_index);
            t->set_flags(rec.flags);
        }
        // Drops the inputs a kind makes by default beyond the stored count.
        n->trim_iterms(ni);
        uint64_t no = r.count(1);
        // The outputs a kind makes by default are not removed, so a stored count below them cannot
        // be met. With one default output and a stored count of 3, the first is reused and two are
        // added.
        if (n->num_oterms() > no) return fail("node has fewer outputs than its kind");
        for (uint64_t i = 0; i < no; ++i) {
            if (!r.u8()) return fail("netlist model has an empty output slot");
            uint16_t pt = static_cast<uint16_t>(r.uv());
            uint16_t pi = static_cast<uint16_t>(r.uv());
            uint32_t tf = static_cast<uint32_t>(r.uv());
            // num_oterms() grows with each added term, so i is always either an existing output or
            // the next new one.
            CDB_SGATE_OTERM* t = i < n->num_oterms() ? n->get_oterm(i) : n->add_output_term(pt, pi);
            t->set_port_type(pt);
            t->set_port_index(pi);
            t->set_flags(tf);
            HDB_INSTANCE_NAME* on = nullptr;
            if (!get_name(r, ns, &on, error)) return fail("bad output name");
            t->set_instance_name(on);
        }
        if (type == CDB_SGATE_COMPONENT_ENUM) {
            auto* comp = static_cast<CDB_SGATE_COMPONENT*>(n);
            // Port entries were read before the terms existed: rebuild them now.
            size_t i2 = 0, t2 = 0;
            // The positions start again from 0, so the same payload is read from its beginning a
            // second time.
            comp->load_payload(payload, i2, t2);
            if (r.u8()) {
                // The recursion goes on with the same reader and, in a mapped read, the same
                // resolver. The child has its own node numbering, so its indexes do not mix with
                // the parent's.
                auto child = cdb_sgate_read_hierarchy(r, ns, error);
                if (!child) return fail("bad child netlist");
                comp->set_child_netlist(child.release(), true);
                // The pointer stays valid when h is returned, because moving a unique_ptr does not
                // move the object it holds.
                comp->get_child_netlist()->set_parent_hierarchy(h.get());
            }
        }
        if (!r.ok()) return fail("netlist model is truncated");
    }
    // Connections in file order. Each is made a few entries after it is read,
    // with its sink node fetched into the cache meanwhile.
    struct CONN {
        CDB_SGATE_OTERM* source;
        CDB_SGATE_NODE* sink;
        uint64_t term;
    };
    constexpr uint64_t AHEAD = 16;
    // The last 16 connections read but not yet made. An entry is used again 16 reads later, after
    // its connection has been made.
    CONN ring[AHEAD];
    uint64_t read_count = 0;
    // Refuses an input that is absent or already has a source, so an input listed twice stops the
    // load. The flags are put back after insert_fanout, so the stored constant ties and inversion
    // hold whatever that call does to them.
    auto connect = [](const CONN& c) {
        CDB_SGATE_ITERM* f = c.sink->get_iterm(c.term);
        if (!f || f->get_source()) return false;
        uint32_t keep = f->get_flags();
        c.source->insert_fanout(f, false);
        f->set_flags(keep);
        return true;
    };
    for (CDB_SGATE_NODE* n : nodes) {
        for (uint32_t i = 0; i < n->num_oterms(); ++i) {
            CDB_SGATE_OTERM* t = n->get_oterm(i);
            uint64_t nf = r.count(2);
            for (uint64_t k = 0; k < nf; ++k) {
                uint64_t ni = r.uv();
                uint64_t ti = r.uv();
                // The index is checked before nodes is accessed. It counts from zero here, so a
                // value equal to the size is already out of range.
                if (!r.ok() || ni >= nodes.size()) return fail("bad connection in netlist model");
                CDB_SGATE_NODE* sink = nodes[ni];
                // The prefetches touch the first three 64-byte steps of the sink. They are only
                // hints: removing them costs time but changes no result.
                __builtin_prefetch(sink);
                __builtin_prefetch(reinterpret_cast<const char*>(sink) + 64);
                __builtin_prefetch(reinterpret_cast<const char*>(sink) + 128);
                CONN& slot = ring[read_count % AHEAD];  // the oldest pending connection
                // The old entry must be connected before it is overwritten, or that connection
                // would be lost. Nothing is pending in a slot during the first 16 reads.
                if (read_count >= AHEAD && !connect(slot)) return fail("bad connection in netlist model");
                slot = CONN{t, sink, ti};
                ++read_count;
            }
        }
    }
    // Makes the connections still in the ring, oldest first. After 20 reads, entries 0 to 3 are
    // already made and c runs from 4 to 19; after 5 reads it runs from 0 to 4. This keeps file
    // order, which matters because the comparison looks at fanout order.
    for (uint64_t c = read_count > AHEAD ? read_count - AHEAD : 0; c < read_count; ++c)
        if (!connect(ring[c % AHEAD])) return fail("bad connection in netlist model");
    // Takes the plus-one form: 0 gives null without an error, 1 gives nodes[0]. An index that is
    // too large also gives null but fails the reader, which the r.ok() checks below then report.
    auto get_node = [&](uint64_t idx) -> CDB_SGATE_NODE* {
        if (idx == 0) return nullptr;
        if (idx > nodes.size()) {
            r.fail();
            return nullptr;
        }
        return nodes[idx - 1];
    };
    auto get_term = [&](bool* inv) -> CDB_SGATE_OTERM* {
        CDB_SGATE_NODE* n = get_node(r.uv());
        // The port number is read only when there is a node, just as put_term writes it only for a
        // nonzero index.
        CDB_SGATE_OTERM* t = n ? n->get_oterm(r.uv()) : nullptr;
        *inv = r.u8() != 0;
        return t;
    };
    uint64_t nm = r.count(4);
    for (uint64_t k = 0; k < nm; ++k) {
        CDB_STATE_MACHINE* m = h->add_machine();
        m->set_string_name(r.str());
        HDB_INSTANCE_NAME* mn = nullptr;
        if (!get_name(r, ns, &mn, error)) return fail("bad state machine name");
        m->set_instance_name(mn);
        m->set_num_user_bits(static_cast<int>(r.sv()));
        int num_states = static_cast<int>(r.sv());
        m->set_orig_reset_position_in_seq_encoding(static_cast<int>(r.sv()));
        std::vector<CDB_SGATE_STATE*> states;
        uint64_t ns_count = r.count(1);
        for (uint64_t i = 0; i < ns_count; ++i) {
            CDB_SGATE_NODE* s = get_node(r.uv());
            // The type is checked before the static_cast, which does no check of its own. Unlike
            // the reset state below, an entry of the state list may not be null.
            if (!s || s->get_sgate_type() != CDB_SGATE_STATE_ENUM) return fail("state machine refers to a non-state node");
            states.push_back(static_cast<CDB_SGATE_STATE*>(s));
        }
        m->set_states(states);
        // Set after set_states, so that the stored number is the one that remains even where it
        // differs from the length of the list.
        m->set_num_states(num_states);
        CDB_SGATE_NODE* rs = get_node(r.uv());
        if (rs && rs->get_sgate_type() != CDB_SGATE_STATE_ENUM) return fail("bad reset state");
        m->set_reset_state(static_cast<CDB_SGATE_STATE*>(rs));
        bool inv = false;
        CDB_SGATE_OTERM* t = get_term(&inv);
        m->set_clk(t, inv);
        t = get_term(&inv);
        m->set_clk_en(t, inv);
        t = get_term(&inv);
        m->set_reset(t, inv);
        uint64_t nr = r.count(1);
        for (uint64_t i = 0; i < nr; ++i) m->registers().push_back(get_node(r.uv()));
        if (!r.ok()) return fail("netlist model is truncated");
    }
    if (!r.ok()) return fail("netlist model is truncated");
    // Runs last, when all nodes and state machines are in place.
    h->set_hierarchy_pointers();
    return h;
}

// ---------------------------------------------------------------------------
// Model
// ---------------------------------------------------------------------------

CDB_SGATE_LOMB_MODEL::~CDB_SGATE_LOMB_MODEL() {
    // After orphan_payload the pointer is null, and deleting null does nothing, so m_own need not
    // be cleared there.
    if (m_own) delete m_hier;
}

// Hands the hierarchy over and leaves the model empty; write_payload then fails until a new
// payload is read. If the model owned the hierarchy, the caller now has to delete it.
CDB_SGATE_HIERARCHY* CDB_SGATE_LOMB_MODEL::orphan_payload() {
    CDB_SGATE_HIERARCHY* h = m_hier;
    m_hier = nullptr;
    return h;
}

bool CDB_SGATE_LOMB_MODEL::write_payload(LOMB_WRITER& w, std::string* error) const {
    if (!m_hier) {
        if (error) *error = "gate netlist model has no hierarchy";
        return false;
    }
    return cdb_sgate_write_hierarchy(*m_hier, written_netlist(), w, error);
}

// The new hierarchy is read in full before the old one is touched, so a failed read leaves the
// model as it was. After success the model owns what it holds, even if it did not own the earlier
// one.
bool CDB_SGATE_LOMB_MODEL::read_payload(LOMB_READER& r, const LOMB_LOAD_CONTEXT& ctx, std::string* error) {
    auto h = cdb_sgate_read_hierarchy(r, ctx.ns, error);
    if (!h) return false;
    if (m_own) delete m_hier;
    m_hier = h.release();
    m_own = true;
    return true;
}

// ---------------------------------------------------------------------------
// Comparison
// ---------------------------------------------------------------------------

namespace {

std::string compare_netlists(const CDB_SGATE_HIERARCHY& ha, const CDB_SGATE_HIERARCHY& hb, const std::string& where);

std::string node_text(const CDB_SGATE_NODE* n, size_t i) {
    return "node " + std::to_string(i) + " (" + n->get_string_type_name() + " " + n->get_string_hpath() + ")";
}

// Gives -1 for null and for a node outside the map, so an unconnected input can be compared like
// any other.
long long live_index(const CDB_SGATE_NODE* n, const std::unordered_map<const CDB_SGATE_NODE*, size_t>& idx) {
    auto it = idx.find(n);
    return it == idx.end() ? -1 : static_cast<long long>(it->second);
}

// Returns the first difference as text, or an empty string when there is none. where grows with
// each level, so a difference inside a child reads like "node 3 (...): child: node 0 (...): kind
// differs".
std::string compare_netlists(const CDB_SGATE_HIERARCHY& ha, const CDB_SGATE_HIERARCHY& hb, const std::string& where) {
    // Names count as equal when their ids match, and a missing name is -1. The text of the names
    // is not looked at.
    auto id = [](const HDB_INSTANCE_NAME* n) { return n ? static_cast<long long>(n->get_id()) : -1LL; };
    if (id(ha.get_instance_name()) != id(hb.get_instance_name())) return where + "hierarchy names differ";
    const CDB_SGATE_NETLIST* a = ha.get_netlist();
    const CDB_SGATE_NETLIST* b = hb.get_netlist();
    if (!a || !b) return (!a && !b) ? std::string{} : where + "one hierarchy has no netlist";
    auto na = a->live_nodes(), nb = b->live_nodes();
    if (na.size() != nb.size())
        return where + "node counts differ: " + std::to_string(na.size()) + " vs " + std::to_string(nb.size());
    // Nodes of the two netlists are different objects, so references are compared by place in the
    // live list and not by pointer. Empty slots do not count, which lets a netlist with gaps equal
    // its dense reloaded form. The sizes were checked above, so one loop can fill both maps.
    std::unordered_map<const CDB_SGATE_NODE*, size_t> ia, ib;
    for (size_t i = 0; i < na.size(); ++i) {
        ia[na[i]] = i;
        ib[nb[i]] = i;
    }
    CDB_SGATE_NODE::PAYLOAD pa, pb;
    for (size_t i = 0; i < na.size(); ++i) {
        const CDB_SGATE_NODE* x = na[i];
        const CDB_SGATE_NODE* y = nb[i];
        std::string w = where + node_text(x, i) + ": ";
        if (x->get_sgate_type() != y->get_sgate_type() || x->get_sub_type() != y->get_sub_type()) return w + "kind differs";
        if (x->get_flags() != y->get_flags() || x->get_flag_byte() != y->get_flag_byte()) return w + "flags differ";
        if (x->is_hier_flattened() != y->is_hier_flattened() || x->is_tappable() != y->is_tappable()) return w + "marks differ";
        if (id(x->get_instance_name()) != id(y->get_instance_name())) return w + "instance names differ";
        // Whether a node has a string name is compared as well as the text, since the model stores
        // both.
        if (x->has_string_name() != y->has_string_name() || x->get_string_name() != y->get_string_name())
            return w + "string names differ";
        pa = {};
        pb = {};
        x->save_payload(pa);
        y->save_payload(pb);
        if (!(pa == pb)) return w + "kind data differs";
        if (x->num_iterms() != y->num_iterms() || x->num_oterms() != y->num_oterms()) return w + "terminal counts differ";
        for (uint32_t t = 0; t < x->num_iterms(); ++t) {
            const CDB_SGATE_ITERM* s = x->get_iterm(t);
            const CDB_SGATE_ITERM* u = y->get_iterm(t);
            if (!s || !u) {
                if (s != u && (!s || !u)) return w + "input " + std::to_string(t) + " present in one only";
                continue;
            }
            if (s->get_port_type() != u->get_port_type() || s->get_port_index() != u->get_port_index() ||
                s->get_flags() != u->get_flags())
                return w + "input " + std::to_string(t) + " differs";
            const CDB_SGATE_NODE* sa = s->get_source_node();
            const CDB_SGATE_NODE* sb = u->get_source_node();
            if (live_index(sa, ia) != live_index(sb, ib)) return w + "input " + std::to_string(t) + " source differs";
            if (sa && sa->get_output_port_number(s->get_source()) != sb->get_output_port_number(u->get_source()))
                return w + "input " + std::to_string(t) + " source term differs";
        }
        for (uint32_t t = 0; t < x->num_oterms(); ++t) {
            const CDB_SGATE_OTERM* s = x->get_oterm(t);
            const CDB_SGATE_OTERM* u = y->get_oterm(t);
            if (s->get_port_type() != u->get_port_type() || s->get_port_index() != u->get_port_index() ||
                s->get_flags() != u->get_flags() || id(s->get_instance_name()) != id(u->get_instance_name()))
                return w + "output " + std::to_string(t) + " differs";
            // Fanouts are compared pair by pair in list order; the same sinks in another order
            // count as a difference.
            auto fa = s->fanouts(), fb = u->fanouts();
            if (fa.size() != fb.size()) return w + "output " + std::to_string(t) + " fanout count differs";
            for (size_t k = 0; k < fa.size(); ++k)
                if (live_index(fa[k]->get_owner(), ia) != live_index(fb[k]->get_owner(), ib) ||
                    fa[k]->get_owner()->get_input_port_number(fa[k]) != fb[k]->get_owner()->get_input_port_number(fb[k]))
                    return w + "output " + std::to_string(t) + " fanout order differs";
        }
        if (x->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM) {
            auto* cx = static_cast<const CDB_SGATE_COMPONENT*>(x);
            auto* cy = static_cast<const CDB_SGATE_COMPONENT*>(y);
            // The double negation compares only whether a child is there, as the pointers
            // themselves always belong to different netlists.
            if (!cx->get_child_netlist() != !cy->get_child_netlist()) return w + "child netlist present in one only";
            if (cx->get_child_netlist()) {
                std::string d = compare_netlists(*cx->get_child_netlist(), *cy->get_child_netlist(), w + "child: ");
                if (!d.empty()) return d;
            }
        }
    }
    auto& ma = ha.get_machines();
    auto& mb = hb.get_machines();
    if (ma.size() != mb.size()) return where + "state machine counts differ";
    for (size_t k = 0; k < ma.size(); ++k) {
        const CDB_STATE_MACHINE& x = *ma[k];
        const CDB_STATE_MACHINE& y = *mb[k];
        std::string w = where + "state machine " + std::to_string(k) + ": ";
        if (x.get_string_name() != y.get_string_name() || id(x.get_instance_name()) != id(y.get_instance_name()) ||
            x.get_num_user_bits() != y.get_num_user_bits() || x.get_num_states() != y.get_num_states() ||
            x.get_orig_reset_position_in_seq_encoding() != y.get_orig_reset_position_in_seq_encoding())
            return w + "fields differ";
        if (x.get_states().size() != y.get_states().size()) return w + "states differ";
        for (size_t s = 0; s < x.get_states().size(); ++s)
            if (live_index(x.get_states()[s], ia) != live_index(y.get_states()[s], ib)) return w + "states differ";
        if (live_index(x.get_reset_state(), ia) != live_index(y.get_reset_state(), ib)) return w + "reset state differs";
        // Packs node index and output port into one number, so node 3 port 2 gives 3 * 65536 + 2 =
        // 196610. A missing term is -1.
        auto term = [](const CDB_SGATE_OTERM* t, auto& idx) {
            return t ? live_index(t->get_owner(), idx) * 65536 + t->get_owner()->get_output_port_number(t) : -1LL;
        };
        if (term(x.get_clk(), ia) != term(y.get_clk(), ib) || x.clk_is_inverted() != y.clk_is_inverted() ||
            term(x.get_clk_en(), ia) != term(y.get_clk_en(), ib) || x.clk_en_is_inverted() != y.clk_en_is_inverted() ||
            term(x.get_reset(), ia) != term(y.get_reset(), ib) || x.reset_is_inverted() != y.reset_is_inverted())
            return w + "control signals differ";
        if (x.registers().size() != y.registers().size()) return w + "registers differ";
        // The order of the registers counts, as it does for the states above.
        for (size_t s = 0; s < x.registers().size(); ++s)
            if (live_index(x.registers()[s], ia) != live_index(y.registers()[s], ib)) return w + "registers differ";
    }
    return {};
}

}  // namespace

std::string cdb_sgate_compare(const CDB_SGATE_HIERARCHY& a, const CDB_SGATE_HIERARCHY& b) {
    return compare_netlists(a, b, "");
}

// Reads with names going through resolve instead of ns, which still becomes the namespace of the
// new hierarchy. The resolver is held by address and used only during this call. The previous one
// is put back afterwards, so a mapped read started from within another does not disturb it.
std::unique_ptr<CDB_SGATE_HIERARCHY> cdb_sgate_read_hierarchy_mapped(LOMB_READER& r, HDB_NAMESPACE* ns,
                                                                     const CDB_SGATE_NAME_RESOLVER& resolve,
                                                                     std::string* error) {
    const CDB_SGATE_NAME_RESOLVER* outer = t_resolver;
    t_resolver = &resolve;
    auto h = cdb_sgate_read_hierarchy(r, ns, error);
    t_resolver = outer;
    return h;
}
