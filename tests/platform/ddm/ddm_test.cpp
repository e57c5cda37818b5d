#include <gtest/gtest.h>

#include "ddm/ddm.h"
#include "ddmt/ddmt.h"
#include "ddmunf/ddmunf.h"
#include "msg/msg.h"

namespace {
DDM_INSTANCE* cell(DDM_MODULE* m, const char* type, const std::string& name, DDM_PARAM_VALUES p = {}) {
    return dms_get_lib_manager()->create_prim_instance(1, m, name, type, p, false, 0);
}
}  // namespace

TEST(DdmModel, WalksSurviveDeletionAndKeepOrder) {
    DDM_DB db("t");
    DDM_MODULE* m = DDM_MODULE::allocate(&db, "m");
    std::vector<DDM_INSTANCE*> all;
    for (int k = 0; k < 200; ++k) all.push_back(cell(m, "DFFE", "r" + std::to_string(k)));
    std::vector<std::string> seen;
    for (DDM_INSTANCE* i : m->iter_instances()) {
        seen.push_back(i->get_name());
        // Delete the current instance and the next one while walking.
        std::string name = i->get_name();
        int k = std::stoi(name.substr(1));
        if (k % 3 == 0) {
            if (k + 1 < 200) m->find_instance("r" + std::to_string(k + 1))->deallocate();
            i->deallocate();
        }
    }
    ASSERT_EQ(seen.size(), 133u);
    EXPECT_EQ(seen[0], "r0");
    EXPECT_EQ(seen[1], "r2");
    EXPECT_EQ(seen[2], "r3");
    EXPECT_EQ(m->num_instances(), 66u);
    // A later walk (after compaction) sees the survivors in the same order.
    std::vector<std::string> again;
    for (DDM_INSTANCE* i : m->iter_instances()) again.push_back(i->get_name());
    EXPECT_EQ(again.front(), "r2");
    EXPECT_EQ(again[1], "r5");
}

// The newest objects deleted, their slots go with the last of them: the
// next object comes right after the survivors, in order. Not while a walk
// is open: an object added during the walk is still visited by it.
TEST(DdmModel, DeletedNewestObjectsGiveBackTheirSlots) {
    for (bool walking : {false, true}) {
        SCOPED_TRACE(walking ? "during a walk" : "no walk");
        DDM_DB db("t");
        DDM_MODULE* m = DDM_MODULE::allocate(&db, "m");
        std::vector<DDM_INSTANCE*> all;
        for (int k = 0; k < 100; ++k) all.push_back(cell(m, "DFFE", "r" + std::to_string(k)));
        for (int k = 50; k < 99; ++k) all[k]->deallocate();
        std::vector<std::string> seen;
        DDM_INSTANCE* added = nullptr;
        if (walking) {
            for (DDM_INSTANCE* i : m->iter_instances()) {
                seen.push_back(i->get_name());
                if (!added && i == all[99]) {
                    i->deallocate();
                    added = cell(m, "DFFE", "x");
                }
            }
            EXPECT_EQ(seen.size(), 52u);
            EXPECT_EQ(seen.back(), "x");
        } else {
            all[99]->deallocate();
            added = cell(m, "DFFE", "x");
            EXPECT_EQ(added->get_slot(), 50u);
        }
        ASSERT_NE(added, nullptr);
        seen.clear();
        for (DDM_INSTANCE* i : m->iter_instances()) seen.push_back(i->get_name());
        ASSERT_EQ(seen.size(), 51u);
        EXPECT_EQ(seen[49], "r49");
        EXPECT_EQ(seen[50], "x");
        EXPECT_EQ(m->find_instance("x"), added);
        // Each live instance keeps a slot of its own.
        std::set<uint32_t> slots;
        for (DDM_INSTANCE* i : m->iter_instances()) EXPECT_TRUE(slots.insert(i->get_slot()).second) << i->get_name();
    }
}

TEST(DdmModel, ConnectionsMergeAndReshape) {
    DDM_DB db("t");
    DDM_MODULE* m = DDM_MODULE::allocate(&db, "m");
    DDM_NET* a = DDM_NET::allocate(m, "a");
    DDM_NET* b = DDM_NET::allocate(m, "b");
    DDM_PARAM_VALUES p;
    p.set("sgate_subtype", 0u);
    p.set("num_inputs", 4);
    DDM_INSTANCE* g = cell(m, "COMB", "g", p);
    DDM_INSTANCE* h = cell(m, "COMB", "h", p);
    EXPECT_EQ(g->get_module(), h->get_module());  // one cell per parameter set
    g->get_inst_port_by_index(1)->connect(a);
    g->get_inst_port_by_index(2)->connect(b);
    h->get_inst_port_by_index(1)->connect(b);
    DDM_PORT* port = DDM_PORT::allocate(m, "p", 0, b, DDM_PORT::OUTPUT);
    a->merge(b);
    ASSERT_EQ(a->inst_ports().size(), 3u);
    EXPECT_EQ(a->inst_ports()[1], g->get_inst_port_by_index(2));
    EXPECT_EQ(port->get_net(), a);
    EXPECT_EQ(m->find_net("b"), nullptr);

    // Narrowing keeps the connections of the ports that remain.
    g->get_inst_port_by_index(3)->deallocate();
    g->get_inst_port_by_index(4)->deallocate();
    DDM_PARAM_VALUES q;
    q.set("num_inputs", 2);
    q.set("sgate_subtype", 1u);
    g->change_params(q);
    EXPECT_EQ(g->get_module()->get_sgate_sub_type(), 1);
    EXPECT_EQ(g->num_inst_ports(), 3u);
    EXPECT_EQ(g->get_inst_port_by_index(2)->get_net(), a);
    EXPECT_EQ(g->get_inst_port_by_index(2)->get_inst(), g);
    EXPECT_EQ(a->inst_ports()[1], g->get_inst_port_by_index(2));
    // A connected port cannot be dropped.
    EXPECT_THROW(g->get_inst_port_by_index(2)->deallocate(), MSG_INTERNAL_ERROR_EXCEPTION);
}

TEST(DdmModel, BusesPropertiesAndCells) {
    DDM_DB db("t");
    DDM_MODULE* m = DDM_MODULE::allocate(&db, "m");
    DDM_NET_BUS* bus = DDM_NET_BUS::allocate(m, "n", 7, 4);
    DDM_NET* x = DDM_NET::allocate(m, "x");
    bus->set_net(6, x);
    EXPECT_EQ(bus->get_size(), 4);
    EXPECT_EQ((*bus)[6], x);
    EXPECT_EQ(bus->members()[1], x);
    EXPECT_EQ((*bus)[3], nullptr);
    EXPECT_EQ(x->get_bus(), bus);
    x->deallocate();
    EXPECT_EQ((*bus)[6], nullptr);

    m->set_property("GTN:LIB:num_inputs", 3);
    EXPECT_THROW(m->set_property("GTN:LIB:num_inputs", true), MSG_INTERNAL_ERROR_EXCEPTION);
    m->set_property("my:own", std::string("free"));
    EXPECT_EQ(std::get<std::string>(*m->find_property("my:own")), "free");

    std::string error;
    DDM_PARAM_VALUES bad;
    bad.set("num_outputs", 1 << 20);
    bad.set("sgate_subtype", 9u);
    EXPECT_EQ(dms_get_lib_manager()->create_prim_instance(1, m, "o", "OPER", bad, false, 0, &error), nullptr);
    EXPECT_NE(error.find("out of range"), std::string::npos);
    EXPECT_EQ(dms_get_lib_manager()->create_prim_instance(1, m, "o", "NOPE", {}, false, 0, &error), nullptr);
}

TEST(DdmModel, CloneAndUnfolding) {
    DDM_DB db("t");
    DDM_MODULE* top = DDM_MODULE::allocate(&db, "top");
    db.set_top_module(top);
    DDM_MODULE* m = DDM_MODULE::allocate(&db, "m");
    DDM_NET* n = DDM_NET::allocate(m, "n");
    DDM_PORT::allocate(m, "i", 0, n, DDM_PORT::INPUT);
    DDM_INSTANCE* r = cell(m, "DFFE", "r");
    r->get_inst_port_by_index(1)->connect(n);
    r->get_inst_port_by_index(2)->set_inverted(true);
    DDM_INSTANCE::allocate(top, m, "u0");
    DDM_INSTANCE::allocate(top, m, "u1");

    DDM_MODULE* c = DDM_HOLM_HIER().clone_module(m, true, "clone");
    EXPECT_EQ(c->get_name(), "m_clone");
    EXPECT_EQ(DDM_HOLM_HIER().clone_module(m, true, "clone")->get_name(), "m_clone_1");
    ASSERT_EQ(c->num_instances(), 1u);
    DDM_INSTANCE* cr = *c->iter_instances().begin();
    EXPECT_EQ(cr->get_inst_port_by_index(1)->get_net(), c->get_port_by_index(0)->get_net());
    EXPECT_TRUE(cr->get_inst_port_by_index(2)->is_inverted());

    DDM_UNFOLDING_UTIL unf(&db);
    EXPECT_EQ(unf.get_one_full_path_name(r), "u0|r");
    std::vector<std::string> paths;
    unf.foreach_unfolded_instance(m, [&](const DDM_UNFOLDING_PATH& p) {
        paths.push_back(ddm_unfolding_path_get_name(p));
        return true;
    });
    EXPECT_EQ(paths, (std::vector<std::string>{"u0", "u1"}));
    EXPECT_EQ(ddm_join_escaping_separator({"a|b", "c"}, "|"), "a\\|b|c");
}

// Every inst port reads its direction from its own record: it must follow the
// module port through every change of the port, the port list and the module.
TEST(DdmModel, InstPortDirectionFollowsModulePort) {
    DDM_DB db("t");
    DDM_MODULE* top = DDM_MODULE::allocate(&db, "top");
    DDM_MODULE* child = DDM_MODULE::allocate(&db, "child");
    DDM_PORT* a = DDM_PORT::allocate(child, "a", 0, nullptr, DDM_PORT::INPUT);
    DDM_PORT* y = DDM_PORT::allocate(child, "y", 1, nullptr, DDM_PORT::OUTPUT);
    DDM_INSTANCE* u0 = DDM_INSTANCE::allocate(top, child, "u0");
    DDM_INSTANCE* u1 = DDM_INSTANCE::allocate(top, child, "u1");
    DDM_NET* n = DDM_NET::allocate(top, "n");
    u0->get_inst_port_for_port(y)->connect(n);

    // Directions of every instance's inst ports against its module's ports.
    auto check = [&](const char* step) {
        for (DDM_INSTANCE* u : {u0, u1}) {
            SCOPED_TRACE(std::string(step) + " " + u->get_name());
            DDM_MODULE* m = u->get_module();
            ASSERT_EQ(u->num_inst_ports(), static_cast<uint32_t>(m->get_num_ports()));
            for (DDM_PORT* p : m->iter_ports()) {
                DDM_INST_PORT* ip = u->get_inst_port_for_port(p);
                ASSERT_NE(ip, nullptr);
                EXPECT_EQ(ip->get_dir(), p->get_dir()) << p->get_name();
                EXPECT_EQ(ip->is_input(), p->is_input()) << p->get_name();
                EXPECT_EQ(ip->is_output(), p->is_output()) << p->get_name();
                EXPECT_EQ(ip->is_bidir(), p->is_bidir()) << p->get_name();
            }
        }
    };
    check("made");
    a->set_output();
    y->set_bidir();
    check("directions changed");
    EXPECT_TRUE(u1->get_inst_port_for_port(a)->is_output());
    y->set_dir(DDM_PORT::INPUT);
    check("set_dir");
    // A port inserted in front moves the others up; one added at the end
    // reaches the existing instances as well.
    DDM_PORT::allocate(child, "c", 0, nullptr, DDM_PORT::BIDIR);
    DDM_PORT::allocate(child, "e", child->get_num_ports(), nullptr, DDM_PORT::UNSET);
    check("ports added");
    EXPECT_EQ(u0->get_inst_port_for_port(y)->get_net(), n);
    EXPECT_TRUE(u0->find_inst_port("c")->is_bidir());
    EXPECT_EQ(u0->find_inst_port("e")->get_dir(), DDM_PORT::UNSET);

    // Moving to a module whose ports of the same names point the other way.
    DDM_MODULE* other = DDM_MODULE::allocate(&db, "other");
    DDM_PORT::allocate(other, "y", 0, nullptr, DDM_PORT::OUTPUT);
    DDM_PORT::allocate(other, "a", 1, nullptr, DDM_PORT::INPUT);
    DDM_PORT::allocate(other, "c", 2, nullptr, DDM_PORT::INPUT);
    DDM_PORT::allocate(other, "e", 3, nullptr, DDM_PORT::OUTPUT);
    u0->set_module(other);
    check("module changed");
    EXPECT_TRUE(u0->find_inst_port("y")->is_output());
    EXPECT_EQ(u0->find_inst_port("y")->get_net(), n);
    // The module left behind no longer changes the moved instance.
    a->set_bidir();
    check("old module changed");
    EXPECT_TRUE(u0->find_inst_port("a")->is_input());

    // A primitive moved to another cell by its parameters: output first, inputs after.
    DDM_PARAM_VALUES p;
    p.set("sgate_subtype", 0u);
    p.set("num_inputs", 2);
    DDM_INSTANCE* g = cell(top, "COMB", "g", p);
    DDM_PARAM_VALUES wider;
    wider.set("num_inputs", 3);
    g->change_params(wider);
    ASSERT_EQ(g->num_inst_ports(), 4u);
    EXPECT_TRUE(g->get_inst_port_by_index(0)->is_output());
    for (uint32_t i = 1; i < 4; ++i) EXPECT_TRUE(g->get_inst_port_by_index(i)->is_input()) << i;
}

// The sweep's once-loaded mark is kept in the object itself rather than in
// the side record; it must read, change, list and copy like any property,
// on every kind of object, next to properties of the side record.
TEST(DdmModel, ObjectBitPropertyActsLikeAnyProperty) {
    const std::string loaded = "synth::assignments_loaded";
    DDM_DB db("t");
    DDM_MODULE* m = DDM_MODULE::allocate(&db, "m");
    DDM_NET* n = DDM_NET::allocate(m, "n");
    DDM_PORT* p = DDM_PORT::allocate(m, "p", 0, n, DDM_PORT::INPUT);
    DDM_INSTANCE* g = cell(m, "COMB", "g");
    auto names = [](const DDM_OBJECT* o) {
        std::string out;
        for (const auto& [name, value] : o->iter_properties()) {
            out += name + "=";
            if (const bool* b = std::get_if<bool>(&value)) out += *b ? "1" : "0";
            else if (const std::string* s = std::get_if<std::string>(&value)) out += *s;
            out += ";";
        }
        return out;
    };
    for (DDM_OBJECT* o : std::initializer_list<DDM_OBJECT*>{n, p, g, m}) {
        EXPECT_FALSE(o->has_property(loaded));
        EXPECT_FALSE(o->remove_property(loaded));
        o->set_property("my:first", std::string("a"));
        o->set_property(loaded, false);
        ASSERT_TRUE(o->has_property(loaded));
        EXPECT_FALSE(std::get<bool>(*o->find_property(loaded)));
        o->set_property(loaded, true);
        EXPECT_TRUE(std::get<bool>(*o->find_property_ptr(loaded)));
        EXPECT_EQ(names(o), "my:first=a;" + loaded + "=1;");
        // A value of another type replaces the bool, and back again.
        o->set_property(loaded, std::string("text"));
        EXPECT_EQ(std::get<std::string>(*o->find_property(loaded)), "text");
        EXPECT_EQ(names(o), "my:first=a;" + loaded + "=text;");
        o->set_property(loaded, true);
        EXPECT_EQ(names(o), "my:first=a;" + loaded + "=1;");
        // Copying through the listing keeps it.
        DDM_NET* copy = DDM_NET::allocate(m, "copy");
        for (const auto& [name, value] : o->iter_properties()) copy->set_property(name, value);
        EXPECT_EQ(names(copy), names(o));
        copy->deallocate();
        EXPECT_TRUE(o->remove_property(loaded));
        EXPECT_FALSE(o->has_property(loaded));
        EXPECT_EQ(names(o), "my:first=a;");
        // Read and set by number, the mark is the same property: a value of
        // another type under its name is no bit, and setting the bit
        // replaces that value.
        const auto bit = DDM_OBJECT::BIT_ASSIGNMENTS_LOADED;
        EXPECT_EQ(o->bit_property(bit), -1);
        o->set_property(loaded, std::string("text"));
        EXPECT_EQ(o->bit_property(bit), -1);
        o->set_bit_property(bit, false);
        EXPECT_EQ(o->bit_property(bit), 0);
        EXPECT_EQ(names(o), "my:first=a;" + loaded + "=0;");
        o->set_bit_property(bit, true);
        EXPECT_TRUE(std::get<bool>(*o->find_property(loaded)));
        EXPECT_TRUE(o->remove_property(loaded));
        EXPECT_TRUE(o->remove_property("my:first"));
        // With no other property held.
        o->set_bit_property(bit, true);
        EXPECT_EQ(o->bit_property(bit), 1);
        EXPECT_EQ(names(o), loaded + "=1;");
        EXPECT_TRUE(o->remove_property(loaded));
        EXPECT_FALSE(o->has_property(loaded));
    }
    // Objects stay within one pool slot with the mark.
    EXPECT_LE(sizeof(DDM_NET), 64u);
    EXPECT_LE(sizeof(DDM_INSTANCE), 64u);
}

// An instance's kept node data lies outside the side record while it can;
// it must read, list, change and go like the app-data property it stands
// for, in the place that property would take among the others.
TEST(DdmModel, KeptDataActsLikeItsProperty) {
    const std::string key = DDM_INSTANCE::k_kept_data_property;
    const std::string loaded = "synth::assignments_loaded";
    DDM_DB db("t");
    DDM_MODULE* m = DDM_MODULE::allocate(&db, "m");
    auto listing = [](const DDM_OBJECT* o) {
        std::string out;
        for (const auto& [name, value] : o->iter_properties()) {
            out += name + "=";
            if (const DDM_APP_DATA* d = std::get_if<DDM_APP_DATA>(&value)) out += std::to_string(d->bytes.size()) + "b";
            else if (const bool* b = std::get_if<bool>(&value)) out += *b ? "1" : "0";
            out += ";";
        }
        return out;
    };
    auto keep = [](DDM_INSTANCE* i, size_t n, uint8_t seed) {
        uint8_t* out = i->set_kept_data(n);
        for (size_t k = 0; k < n; ++k) out[k] = static_cast<uint8_t>(seed + k);
    };
    auto holds = [](const DDM_INSTANCE* i, size_t n, uint8_t seed) {
        std::span<const uint8_t> d = i->kept_data();
        if (!d.data() || d.size() != n) return false;
        for (size_t k = 0; k < n; ++k)
            if (d[k] != static_cast<uint8_t>(seed + k)) return false;
        return true;
    };
    // Each case: properties set before, the data's size, what the
    // instance then does; the listing that must follow.
    struct CASE {
        bool other_before;
        size_t bytes;
        int then;  // 0 nothing, 1 another property, 2 read by pointer, 3 remove, 4 replace by a longer blob
        std::string listing;
    };
    const CASE cases[] = {
        {false, 24, 0, key + "=24b;" + loaded + "=1;"},
        {false, 0, 0, key + "=0b;" + loaded + "=1;"},
        {false, 24, 1, key + "=24b;my:after=0;" + loaded + "=1;"},
        {false, 24, 2, key + "=24b;" + loaded + "=1;"},
        {false, 24, 3, loaded + "=1;"},
        {false, 24, 4, key + "=1500b;" + loaded + "=1;"},
        {true, 24, 0, "my:before=1;" + key + "=24b;" + loaded + "=1;"},
        {true, 24, 3, "my:before=1;" + loaded + "=1;"},
        {true, 24, 4, "my:before=1;" + key + "=1500b;" + loaded + "=1;"},
    };
    int c = 0;
    for (const CASE& t : cases) {
        SCOPED_TRACE(c);
        DDM_INSTANCE* g = cell(m, "COMB", "g" + std::to_string(c++));
        EXPECT_FALSE(g->kept_data().data());
        g->set_bit_property(DDM_OBJECT::BIT_ASSIGNMENTS_LOADED, true);
        if (t.other_before) g->set_property("my:before", true);
        keep(g, t.bytes, 7);
        ASSERT_TRUE(holds(g, t.bytes, 7));
        const DDM_PROP_VALUE* read = nullptr;
        switch (t.then) {
        case 1: g->set_property("my:after", false); break;
        case 2: read = g->find_property_ptr(key); break;
        case 3: EXPECT_TRUE(g->remove_property(key)); EXPECT_FALSE(g->remove_property(key)); break;
        case 4: keep(g, 1500, 3); break;
        }
        EXPECT_EQ(listing(g), t.listing);
        if (t.then == 3) {
            EXPECT_FALSE(g->kept_data().data());
            EXPECT_FALSE(g->has_property(key));
            continue;
        }
        const size_t n = t.then == 4 ? 1500 : t.bytes;
        const uint8_t seed = t.then == 4 ? 3 : 7;
        EXPECT_TRUE(holds(g, n, seed));
        std::optional<DDM_PROP_VALUE> v = g->find_property(key);
        ASSERT_TRUE(v && std::holds_alternative<DDM_APP_DATA>(*v));
        EXPECT_EQ(std::get<DDM_APP_DATA>(*v).bytes.size(), n);
        // A pointer read once stays valid and unchanged.
        if (read) {
            EXPECT_EQ(std::get<DDM_APP_DATA>(*read).bytes, std::get<DDM_APP_DATA>(*v).bytes);
        }
        // Copying through the listing gives the same data.
        DDM_INSTANCE* copy = cell(m, "COMB", "copy");
        for (const auto& [name, value] : g->iter_properties()) copy->set_property(name, value);
        EXPECT_TRUE(holds(copy, n, seed));
        copy->deallocate();
    }
    // Set as an ordinary property, it reads as kept data.
    DDM_INSTANCE* h = cell(m, "COMB", "h");
    h->set_property(key, DDM_APP_DATA{{7, 8, 9}});
    EXPECT_TRUE(holds(h, 3, 7));
    // Many instances dropped and made again: each keeps its own bytes.
    std::vector<DDM_INSTANCE*> insts;
    for (int i = 0; i < 3000; ++i) {
        insts.push_back(cell(m, "COMB", "k" + std::to_string(i)));
        keep(insts.back(), static_cast<size_t>(i % 40) * 31, static_cast<uint8_t>(i));
    }
    for (int i = 0; i < 3000; i += 2) insts[i]->deallocate();
    for (int i = 0; i < 3000; i += 2) {
        insts[i] = cell(m, "COMB", "r" + std::to_string(i));
        keep(insts[i], static_cast<size_t>(i % 37) * 29, static_cast<uint8_t>(i + 1));
    }
    for (int i = 0; i < 3000; ++i) {
        const bool again = i % 2 == 0;
        EXPECT_TRUE(holds(insts[i], static_cast<size_t>(again ? i % 37 * 29 : i % 40 * 31),
                          static_cast<uint8_t>(again ? i + 1 : i)))
            << i;
    }
}

TEST(DdmModel, LargeDesignsKeepEveryObjectIntact) {
    // Past the first megabytes the pools take their memory in large chunks:
    // objects on both sides of the change, freed and made again, keep their
    // names and connections.
    DDM_DB db("t");
    DDM_MODULE* m = DDM_MODULE::allocate(&db, "m");
    const int n = 100000;
    std::vector<DDM_NET*> nets;
    std::vector<DDM_INSTANCE*> gates;
    nets.push_back(DDM_NET::allocate(m, "n0"));
    for (int k = 1; k <= n; ++k) {
        nets.push_back(DDM_NET::allocate(m, "n" + std::to_string(k)));
        gates.push_back(cell(m, "DFFE", "g" + std::to_string(k)));
        gates.back()->find_inst_port("d")->connect(nets[k - 1]);
        gates.back()->find_inst_port("q")->connect(nets[k]);
    }
    const size_t bytes = db.memory_bytes();
    EXPECT_GE(bytes, size_t(n) * 2 * 64);
    EXPECT_LT(bytes, size_t(n) * 2 * 64 * 3);
    for (int k = 0; k < n; k += 2) gates[k]->deallocate();
    for (int k = 0; k < n; k += 2) {
        gates[k] = cell(m, "DFFE", "h" + std::to_string(k));
        gates[k]->find_inst_port("d")->connect(nets[k]);
        gates[k]->find_inst_port("q")->connect(nets[k + 1]);
    }
    // The freed room is taken again: only the new names take more.
    EXPECT_LT(db.memory_bytes(), bytes + (size_t(1) << 20));
    for (int k = 0; k < n; ++k) {
        ASSERT_EQ(gates[k]->get_name(), (k % 2 ? "g" + std::to_string(k + 1) : "h" + std::to_string(k)));
        ASSERT_EQ(gates[k]->find_inst_port("d")->get_net(), nets[k]);
        ASSERT_EQ(nets[k + 1]->inst_ports().size(), k + 1 < n ? 2u : 1u);
        ASSERT_EQ(nets[k + 1]->get_name(), "n" + std::to_string(k + 1));
    }
    // The cell's list of its instances, squeezed once most are gone, lists
    // the survivors in order, and each can still be removed from it.
    DDM_MODULE* dffe = gates[0]->get_module();
    auto ours = [&] {
        std::vector<DDM_INSTANCE*> out;
        for (DDM_INSTANCE* i : dffe->iter_instances_of())
            if (i->get_parent() == m) out.push_back(i);
        return out;
    };
    std::vector<DDM_INSTANCE*> kept;
    for (int k = 0; k < n; ++k) {
        if (k % 10) gates[k]->deallocate();
        else kept.push_back(gates[k]);
    }
    EXPECT_EQ(ours(), kept);
    for (size_t k = 0; k < kept.size(); k += 2) kept[k]->deallocate();
    std::vector<DDM_INSTANCE*> odd;
    for (size_t k = 1; k < kept.size(); k += 2) odd.push_back(kept[k]);
    EXPECT_EQ(ours(), odd);
}

TEST(DdmModel, NetOfManyLoadsAndNamesPastTheSmallBlocks) {
    // Names long enough to fill the small name blocks and go on in large
    // ones; a module list long enough to grow by itself; one clock net
    // with a load on every register.
    DDM_DB db("t");
    DDM_MODULE* m = DDM_MODULE::allocate(&db, "m");
    DDM_NET* clk = DDM_NET::allocate(m, "clk");
    const std::string stem(150, 'x');
    const int n = 20000;
    std::vector<DDM_INSTANCE*> regs;
    std::vector<DDM_NET*> outs;
    for (int k = 0; k < n; ++k) {
        regs.push_back(cell(m, "DFFE", stem + "_r" + std::to_string(k)));
        outs.push_back(DDM_NET::allocate(m, stem + "_q" + std::to_string(k)));
        regs.back()->find_inst_port("clk")->connect(clk);
        regs.back()->find_inst_port("q")->connect(outs.back());
        if (k) regs.back()->find_inst_port("d")->connect(outs[k - 1]);
    }
    EXPECT_GE(db.memory_bytes(), size_t(n) * 2 * (stem.size() + 4));
    ASSERT_EQ(clk->inst_ports().size(), size_t(n));
    int k = 0;
    for (DDM_INSTANCE* i : m->iter_instances()) {
        ASSERT_EQ(i, regs[k]);
        ASSERT_EQ(i->get_name(), stem + "_r" + std::to_string(k));
        ASSERT_EQ(clk->inst_ports()[k], i->find_inst_port("clk"));
        ++k;
    }
    ASSERT_EQ(k, n);

    // The clock goes: every register is off it, nothing else moves.
    clk->deallocate();
    EXPECT_EQ(m->find_net("clk"), nullptr);
    EXPECT_EQ(m->num_nets(), size_t(n));
    for (int r = 0; r < n; ++r) {
        ASSERT_EQ(regs[r]->find_inst_port("clk")->get_net(), nullptr);
        ASSERT_EQ(regs[r]->find_inst_port("q")->get_net(), outs[r]);
        ASSERT_EQ(outs[r]->get_name(), stem + "_q" + std::to_string(r));
        ASSERT_EQ(outs[r]->inst_ports().size(), r + 1 < n ? 2u : 1u);
    }
    // A register can still be connected and removed afterwards.
    DDM_NET* again = DDM_NET::allocate(m, "clk");
    regs[7]->find_inst_port("clk")->connect(again);
    EXPECT_EQ(again->inst_ports().size(), 1u);
    regs[7]->deallocate();
    EXPECT_TRUE(again->inst_ports().empty());
    EXPECT_EQ(outs[6]->inst_ports().size(), 1u);

    // The module goes with every net and instance, whatever their loads.
    DDM_NET* wide = DDM_NET::allocate(m, "wide");
    for (int r = 0; r < n; r += 3)
        if (r != 7) regs[r]->find_inst_port("ena")->connect(wide);
    m->deallocate();
    EXPECT_EQ(db.find_local_module("m"), nullptr);
}

// Each integer alternative of a parameter value has its attribute type; a
// 64-bit unsigned value reads back whole as text and as a flag, and as a
// number only while the number holds it.
TEST(DdmModel, ParameterAttributeTypesAndSixtyFourBitUnsignedValues) {
    const std::pair<DDM_PARAM_VALUE, DDM_PARAM_ATTRIBUTE_TYPE> cases[] = {
        {-1, DDM_PARAM_ATTRIBUTE_INT},
        {1u, DDM_PARAM_ATTRIBUTE_UINT},
        {int64_t{-1}, DDM_PARAM_ATTRIBUTE_INT64},
        {uint64_t{1}, DDM_PARAM_ATTRIBUTE_UINT64},
        {std::string("1"), DDM_PARAM_ATTRIBUTE_OTHER},
        {true, DDM_PARAM_ATTRIBUTE_OTHER},
        {1.5, DDM_PARAM_ATTRIBUTE_OTHER},
    };
    for (const auto& [value, type] : cases)
        EXPECT_EQ(ddm_param_attribute_type(value), type) << ddm_param_value_to_string(value);

    DDM_DB db("d");
    DDM_MODULE* top = DDM_MODULE::allocate(&db, "top");
    DDM_MODULE* m = DDM_MODULE::allocate(&db, "m");
    m->declare_param("big", uint64_t{0xFFFFFFFFFFFFFFFFull});
    m->declare_param("small", uint64_t{42});
    m->declare_param("zero", uint64_t{0});
    DDM_INSTANCE* i = DDM_INSTANCE::allocate(top, m, "i");
    const DDM_PARAM_HANDLE big = i->get_param_handle("big");
    EXPECT_EQ(big.get_as_string().value_or(""), "18446744073709551615");
    EXPECT_EQ(big.get_as_bool(), std::optional<bool>(true));
    EXPECT_FALSE(big.get_as_int().has_value());
    EXPECT_FALSE(big.get_as_uint().has_value());
    EXPECT_TRUE(big.value_is_default());
    EXPECT_EQ(i->get_param_handle("small").get_as_uint(), std::optional<unsigned>(42));
    EXPECT_EQ(i->get_param_handle("zero").get_as_bool(), std::optional<bool>(false));
    i->set_param("big", uint64_t{0xFFFFFFFFFFFFFFFEull});
    EXPECT_FALSE(i->get_param_handle("big").value_is_default());
    EXPECT_EQ(i->get_param_handle("big").get_as_string().value_or(""), "18446744073709551614");
    EXPECT_TRUE(m->remove_param("zero"));
    EXPECT_FALSE(m->remove_param("zero"));
    EXPECT_FALSE(m->param_is_valid("zero"));
}

// A net named by another object's stored text reads that text whatever
// becomes of the object; a connection list made big at once keeps its
// order as it fills, grows past its room, shrinks and merges, and a smaller
// ask later changes nothing.
TEST(DdmModel, NetsOnStoredNamesAndListsSizedAhead) {
    DDM_DB db("t");
    DDM_MODULE* m = DDM_MODULE::allocate(&db, "m");
    DDM_PARAM_VALUES p;
    p.set("sgate_subtype", 0u);
    p.set("num_inputs", 2);
    DDM_INSTANCE* driver = cell(m, "COMB", "drv", p);
    DDM_NET* out = DDM_NET::allocate_with_stored_name(m, driver->name_cstr());
    EXPECT_EQ(out->get_name(), "drv");
    EXPECT_EQ(m->find_net("drv"), out);
    driver->get_inst_port_by_index(0)->connect(out);

    std::vector<DDM_INSTANCE*> loads;
    std::vector<DDM_INST_PORT*> expected{driver->get_inst_port_by_index(0)};
    out->reserve_inst_ports(3);
    for (int k = 0; k < 9; ++k) {
        loads.push_back(cell(m, "COMB", "l" + std::to_string(k), p));
        DDM_INST_PORT* in = loads.back()->get_inst_port_by_index(1 + k % 2);
        in->connect(out);
        expected.push_back(in);
        if (k == 1) out->reserve_inst_ports(2);  // less than it holds: nothing changes
        ASSERT_EQ(std::vector<DDM_INST_PORT*>(out->inst_ports().begin(), out->inst_ports().end()), expected);
    }
    // Off the middle, then onto a net whose list was sized for one.
    loads[4]->get_inst_port_by_index(1)->disconnect();
    expected.erase(expected.begin() + 5);
    ASSERT_EQ(std::vector<DDM_INST_PORT*>(out->inst_ports().begin(), out->inst_ports().end()), expected);
    DDM_NET* other = DDM_NET::allocate(m, "other");
    other->reserve_inst_ports(1);
    loads[4]->get_inst_port_by_index(1)->connect(other);
    other->merge(out);
    expected.insert(expected.begin(), loads[4]->get_inst_port_by_index(1));
    ASSERT_EQ(std::vector<DDM_INST_PORT*>(other->inst_ports().begin(), other->inst_ports().end()), expected);
    for (DDM_INST_PORT* q : expected) EXPECT_EQ(q->get_net(), other);

    // The driver renamed, then gone: the net that shared its first name
    // keeps it; a second net on the new name is its own.
    DDM_NET* second = DDM_NET::allocate_with_stored_name(m, driver->name_cstr());
    driver->set_name("renamed");
    DDM_NET* third = DDM_NET::allocate_with_stored_name(m, driver->name_cstr());
    driver->deallocate();
    EXPECT_EQ(second->get_name(), "drv");
    EXPECT_EQ(third->get_name(), "renamed");
    EXPECT_EQ(m->find_net("renamed"), third);
    EXPECT_EQ(other->inst_ports().size(), expected.size() - 1);
    // Lists of every size go back to the database's small blocks and come out again whole.
    other->deallocate();
    DDM_NET* again = DDM_NET::allocate(m, "again");
    again->reserve_inst_ports(5);
    for (DDM_INSTANCE* l : loads) l->get_inst_port_by_index(1)->connect(again);
    EXPECT_EQ(again->inst_ports().size(), loads.size());
    EXPECT_EQ(again->inst_ports().back(), loads.back()->get_inst_port_by_index(1));
}

// The connection of a writer that has placed its instances in the net's
// module does what connect does to the port and the nets' lists: it leaves
// a former net, makes no second entry on the same net, and refuses a port
// that was removed. connect itself still refuses a net of another module.
TEST(DdmModel, ConnectInModuleActsLikeConnect) {
    DDM_DB db("t");
    DDM_MODULE* m = DDM_MODULE::allocate(&db, "m");
    DDM_MODULE* other = DDM_MODULE::allocate(&db, "other");
    DDM_PARAM_VALUES p;
    p.set("sgate_subtype", 0u);
    p.set("num_inputs", 3);
    DDM_INSTANCE* g = cell(m, "COMB", "g", p);
    DDM_NET* a = DDM_NET::allocate(m, "a");
    DDM_NET* b = DDM_NET::allocate(m, "b");
    auto list = [](const DDM_NET* n) { return std::vector<DDM_INST_PORT*>(n->inst_ports().begin(), n->inst_ports().end()); };
    DDM_INST_PORT* in1 = g->get_inst_port_by_index(1);
    DDM_INST_PORT* in2 = g->get_inst_port_by_index(2);
    DDM_INST_PORT* in3 = g->get_inst_port_by_index(3);
    // Each step: the port, the net (null: leave), then what a and b hold.
    struct STEP {
        DDM_INST_PORT* port;
        DDM_NET* net;
        std::vector<DDM_INST_PORT*> on_a, on_b;
    };
    const std::vector<STEP> steps = {
        {in1, a, {in1}, {}},
        {in2, a, {in1, in2}, {}},
        {in1, a, {in1, in2}, {}},      // the same net again: one entry
        {in1, b, {in2}, {in1}},        // moves over, the other entry keeps its place
        {in3, b, {in2}, {in1, in3}},
        {in2, nullptr, {}, {in1, in3}},
    };
    for (size_t k = 0; k < steps.size(); ++k) {
        steps[k].port->connect_in_module(steps[k].net);
        EXPECT_EQ(steps[k].port->get_net(), steps[k].net) << "step " << k;
        EXPECT_EQ(list(a), steps[k].on_a) << "step " << k;
        EXPECT_EQ(list(b), steps[k].on_b) << "step " << k;
    }
    // The list is whole for a merge and for the net's removal.
    a->merge(b);
    EXPECT_EQ(list(a), (std::vector<DDM_INST_PORT*>{in1, in3}));
    a->deallocate();
    EXPECT_EQ(in1->get_net(), nullptr);
    EXPECT_EQ(in3->get_net(), nullptr);
    DDM_NET* c = DDM_NET::allocate(m, "c");
    in2->deallocate();
    EXPECT_THROW(in2->connect_in_module(c), MSG_INTERNAL_ERROR_EXCEPTION);
    EXPECT_THROW(in1->connect(DDM_NET::allocate(other, "x")), MSG_INTERNAL_ERROR_EXCEPTION);
    EXPECT_EQ(in1->get_net(), nullptr);
}
