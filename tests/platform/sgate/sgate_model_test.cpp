// Gate netlist and names models: round trips through the design database
// and the handling of damaged model files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "acf/acf.h"
#include "hdb/hdb_model.h"
#include "sgate/sgate_model.h"

namespace fs = std::filesystem;

namespace {

// Members are destroyed in reverse order, so the hierarchy and its nodes go before the namespace
// that holds their names. Keep ns declared first. Returning a DESIGN moves the two pointers only,
// so raw pointers to the objects stay valid.
struct DESIGN {
    std::unique_ptr<HDB_NAMESPACE> ns{HDB_NAMESPACE::create()};
    std::unique_ptr<CDB_SGATE_HIERARCHY> hier = std::make_unique<CDB_SGATE_HIERARCHY>();
};

// One node of every kind, connected, with names, constants, inversions,
// a state machine, a component with a child netlist, and assignments.
DESIGN build_design() {
    // Works in stages: names and assignments, then loose nodes, then the child netlist, and only
    // then adding the nodes and wiring them. Several tests rely on the exact result, by node
    // position and by connection, so a change here has to be followed there.
    DESIGN d;
    HDB_NAMESPACE* ns = d.ns.get();
    HDB_INSTANCE_NAME* top = ns->create_instance_name_from_path("|top");
    HDB_SOURCE_COMPONENT* comp = ns->create_component("top_ent");
    top->set_source_component(comp);
    top->set_location("rtl/top.v", 3);
    ns->set_iname_library(top, "work");
    auto name = [&](const char* leaf) { return top->create_name(leaf); };
    ns->create_group_instance_name(top, "bus", HDB_RANGE(3, 0));
    // The target is given as text, before the name q_reg itself is created further down. The round
    // trip test later looks this option up through the loaded register's name.
    HDB_CREATE_ASGN_INFO info;
    info.variable = ACF_VARIABLE_TYPE_PRESERVE_REGISTER;
    info.value = "ON";
    info.target = "|top|q_reg";
    ns->get_global_section()->create_assignment(info);
    hdb_set_assignment(ns, ACF_VARIABLE_TYPE_FAMILY, "Fenwyr");

    d.hier->set_namespace(ns);
    d.hier->set_instance_name(top);
    auto* nl = new CDB_SGATE_NETLIST();
    d.hier->set_netlist(nl);

    auto* a = new CDB_SGATE_IO(name("a"), CDB_IO_INPUT);
    auto* b = new CDB_SGATE_IO(name("b"), CDB_IO_INPUT);
    auto* y = new CDB_SGATE_IO(name("y"), CDB_IO_OUTPUT);
    auto* io = new CDB_SGATE_IO(name("pad"), CDB_IO_BIDIR);
    io->set_default_value(2);
    auto* buf = new CDB_SGATE_BUFFER(name("buf"), CDB_BUFFER_LGCELL);
    auto* comb = new CDB_SGATE_COMB(name("and2"), CDB_COMB_XOR, 3);
    // A mask for 4 inputs has 16 bits. 0x8000 sets only bit 15, so the output is 1 just when all
    // four inputs are 1.
    auto* lut = new CDB_SGATE_LUT(name("lut"), 4, CDB_LUTMASK(0x8000, 4));
    auto* dff = new CDB_SGATE_DFF(name("q_reg"));
    dff->set_power_up_dc();
    auto* st0 = new CDB_SGATE_STATE(name("s0"));
    auto* st1 = new CDB_SGATE_STATE(name("s1"));
    auto* latch = new CDB_SGATE_LATCH(name("lat"));
    latch->set_emulation(3);
    auto* iobuf = new CDB_SGATE_IO_BUF(name("tri"), CDB_IO_BUF_OPDRN);
    auto* mux = new CDB_SGATE_MUX(name("mux"));
    auto* cs = new CDB_SGATE_CARRY_SUM(name("cs"));
    auto* tri = new CDB_SGATE_TRI_BUS(name("tbus"));
    auto* oper = new CDB_SGATE_OPERATOR(name("add"), CDB_OPER_ADDITION);
    // Two operands of 2 bits need a result of 3 bits: unsigned, the largest sum is 3 + 3 = 6.
    oper->add_port(CDB_OPER_PORT_DATA_A, false, 2);
    oper->add_port(CDB_OPER_PORT_DATA_B, false, 2);
    oper->add_port(CDB_OPER_PORT_OUT, true, 3);
    oper->set_signed(true);
    int widths[CDB_SGATE_RAM_BASE::NUM_WIDTHS] = {2, 3, 0, 0, 8, 0, 0, 0, 7, 8};
    auto* ram = new CDB_SGATE_SYNCHRONOUS_RAM(name("ram"), widths);
    ram->set_mif_file("init.mif");
    // Unknown bits, written x, are mixed with 0 and 1 so that a store which keeps only two values
    // per bit would be noticed. The round trip test compares this text exactly.
    ram->set_init("0110x1xx10010110");
    auto* aram = new CDB_SGATE_ASYNCHRONOUS_RAM(name("aram"), widths);
    auto* bnd = new CDB_SGATE_BOUNDARY(name("bnd"));
    bnd->set_output_boundary(true);
    auto* wys = CDB_SGATE_WYSIWYG_FACTORY::create_wysiwyg(nullptr, CDB_WYSIWYG_FENWYR_LOGIC_CELL, name("lc"));
    CDB_SGATE_WYSIWYG_FACTORY::initialize_input_blocks(wys, 20, 4);
    wys->add_output_term(3, 0);
    wys->set_mode(CDB_WYSIWYG_MODE_DONT_TOUCH);
    wys->set_lutmask(CDB_LUTMASK(0x6996, 4));
    wys->set_param_int(9393, 2);
    wys->set_param_str(8919, "content.mif");
    auto* ramblk = static_cast<CDB_SGATE_WYSIWYG_RAM_BLOCK*>(
        CDB_SGATE_WYSIWYG_FACTORY::create_wysiwyg(nullptr, CDB_WYSIWYG_FENWYR_RAM_BLOCK, name("rb")));
    ramblk->set_logical_name("mem0");
    ramblk->set_first_address(0);
    ramblk->set_last_address(255);
    auto* lutram = CDB_SGATE_WYSIWYG_FACTORY::create_wysiwyg(nullptr, CDB_WYSIWYG_FENWYR_LUTRAM, name("lr"));
    auto* gen = new CDB_SGATE_WYSIWYG_GENERIC(name("gen"), CDB_WYSIWYG_PLL);
    auto* dyn = new CDB_SGATE_DYNAMIC_ATOM("lgcell_comb", name("dyn"));
    dyn->set_parameters({{"lut_mask", "64'H000000000000F0F0"}});
    dyn->add_input_term(21, 0);
    auto* sub = new CDB_SGATE_COMPONENT(name("u_sub"));
    CDB_SGATE_ITERM* sub_in = nullptr;
    CDB_SGATE_OTERM* sub_out = nullptr;
    // The new component has neither port yet; these calls make them and hand back the term for the
    // direction asked, leaving the other pointer null. The two terms are wired up below, and the
    // round trip test expects exactly two port entries.
    sub->retrieve_known_port("din", CDB_SGATE_COMPONENT::PORT_INPUT, &sub_in, nullptr, true);
    sub->retrieve_known_port("dout", CDB_SGATE_COMPONENT::PORT_OUTPUT, nullptr, &sub_out, true);
    sub->set_parameter("WIDTH", "8", 531);
    sub->set_library_name("work");

    // Child netlist of the component.
    auto* child = new CDB_SGATE_HIERARCHY();
    child->set_namespace(ns);
    // The child's names are created under the component's own instance name, so its din is a
    // different name from anything directly under top.
    HDB_INSTANCE_NAME* sub_name = sub->get_instance_name();
    child->set_instance_name(sub_name);
    auto* cnl = new CDB_SGATE_NETLIST();
    child->set_netlist(cnl);
    auto* cin = new CDB_SGATE_IO(sub_name->create_name("din"), CDB_IO_INPUT);
    auto* cout = new CDB_SGATE_IO(sub_name->create_name("dout"), CDB_IO_OUTPUT);
    cnl->add_node(cin);
    cnl->add_node(cout);
    // An inverted connection inside the child gives the nested netlist something beyond plain
    // wiring to preserve.
    cin->get_oterm(0)->insert_fanout(cout->get_iterm(0), true);
    // The true hands the child over to the component, which is why nothing here deletes it.
    // Compare the false used for a child that lives elsewhere.
    sub->set_child_netlist(child, true);

    // The order of this list is the order of live_nodes(), and tests index into it: 5 is comb, 6
    // lut, 7 dff, 8 st0, 16 ram and 24 sub. Put a new node at the end and raise the expected count
    // of 25.
    for (CDB_SGATE_NODE* n : std::initializer_list<CDB_SGATE_NODE*>{
             a, b, y, io, buf, comb, lut, dff, st0, st1, latch, iobuf, mux, cs, tri, oper, ram, aram, bnd, wys,
             ramblk, lutram, gen, dyn, sub})
        nl->add_node(n);

    CDB_SGATE_OTERM* ao = a->get_preferred_oterm();
    CDB_SGATE_OTERM* bo = b->get_preferred_oterm();
    ao->insert_fanout(comb->get_iterm(0));
    // The true inverts this input. With the constant on the next line, the gate has one plain, one
    // inverted and one tied input, and the round trip test checks the last two.
    bo->insert_fanout(comb->get_iterm(1), true);
    comb->get_iterm(2)->set_vcc();
    comb->get_preferred_oterm()->insert_fanout(lut->get_iterm(0));
    ao->insert_fanout(lut->get_iterm(1));
    lut->get_iterm(2)->set_gnd();
    lut->get_preferred_oterm()->insert_fanout(dff->get_iterm(0));
    ao->insert_fanout(dff->get_iterm(1));
    dff->get_preferred_oterm()->insert_fanout(y->get_iterm(0));
    dff->get_preferred_oterm()->insert_fanout(sub_in);
    sub_out->insert_fanout(buf->get_iterm(0));
    buf->get_preferred_oterm()->set_instance_name(name("buf_out"));
    ao->insert_fanout(oper->get_iterm(CDB_OPER_PORT_DATA_A, 1));
    // The bus gets its input term by hand, and this must come before the connection below, which
    // asks for term 0.
    tri->insert_unordered_fanin_term(new CDB_SGATE_ITERM(tri, 0, 0));
    iobuf->get_preferred_oterm()->insert_fanout(tri->get_iterm(0));
    dff->set_flags(CDB_NODE_FLAG_PROCESSOR_MARK);
    dff->set_flag_byte(CDB_NODE_BYTE_FROM_USER);
    lut->set_hier_flattened();
    buf->set_string_name("buffer text");

    // The machine points at nodes and a net that are also in the netlist. After loading, it must
    // point at the loaded nodes, not at copies: the reset state has to be node 8 itself.
    CDB_STATE_MACHINE* m = d.hier->add_machine();
    m->set_string_name("fsm");
    m->set_instance_name(name("fsm"));
    m->set_states({st0, st1});
    m->set_reset_state(st0);
    m->set_clk(ao, true);
    m->registers().push_back(st0);
    st0->set_machine_name("fsm");
    return d;
}

// A scratch directory named after the process and the running test, so parallel runs do not meet.
// Construct it inside a test body, since there is no current test info elsewhere. The constructor
// clears leftovers but does not create the directory. Declared first in a test, it is removed
// after the objects that use it.
struct TEMP_DIR {
    fs::path path;
    TEMP_DIR() {
        path = fs::temp_directory_path() / ("tv_db_test_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
    }
    ~TEMP_DIR() { fs::remove_all(path); }
};

// Only the model name varies, so the names and the netlist of one design share all other fields of
// the path.
LOMB_PATH model_path(const char* model) {
    LOMB_PATH p;
    p.set_location("tv", "work", "top", "1");
    p.set_field(LOMB_PATH::SNAPSHOT, "synthesized");
    p.set_iteration(0);
    p.set_field(LOMB_PATH::MODEL, model);
    return p;
}

// Both handlers are needed: a service built here stores and loads netlists as well as names.
LOMB_SERVICE make_service(const fs::path& dir) {
    LOMB_SERVICE s((dir / "tv_db").string());
    s.register_model_handler(std::make_unique<CDB_SGATE_MODEL_HANDLER>());
    s.register_model_handler(std::make_unique<HDB_MODEL_HANDLER>());
    return s;
}

}  // namespace

TEST(SgateModel, EveryNodeKindRoundTripsThroughTheDatabase) {
    TEMP_DIR dir;
    DESIGN d = build_design();
    LOMB_SERVICE db = make_service(dir.path);

    // The false leaves ownership with d, whose smart pointers free the namespace and the
    // hierarchy; the same holds for the netlist model below.
    HDB_MODEL names(d.ns.get(), false);
    names.set_path(model_path("names"));
    CDB_SGATE_LOMB_MODEL netlist(d.hier.get(), false);
    netlist.set_path(model_path("top"));
    std::string err;
    ASSERT_TRUE(db.store_model(names, &err)) << err;
    ASSERT_TRUE(db.store_model(netlist, &err)) << err;

    auto names_back = db.load_model(model_path("names"), &err);
    ASSERT_TRUE(names_back) << err;
    HDB_MODEL* nm = lomb_model_cast<HDB_MODEL>(names_back.get());
    ASSERT_NE(nm, nullptr);
    EXPECT_EQ(hdb_compare_namespaces(*d.ns, *nm->get_namespace()), "");

    // Nodes refer to names, so the names model is loaded first and its namespace passed in.
    // names_back is declared before nl_back and so outlives it, which the loaded nodes need.
    LOMB_LOAD_CONTEXT ctx;
    ctx.ns = nm->get_namespace();
    auto nl_back = db.load_model(model_path("top"), &err, ctx);
    ASSERT_TRUE(nl_back) << err;
    auto* sm = lomb_model_cast<CDB_SGATE_LOMB_MODEL>(nl_back.get());
    ASSERT_NE(sm, nullptr);
    // A cast to the wrong model type gives null, so a caller can test what was loaded.
    EXPECT_EQ(lomb_model_cast<HDB_MODEL>(nl_back.get()), nullptr);
    EXPECT_EQ(cdb_sgate_compare(*d.hier, *sm->get_sgate_hierarchy()), "");

    // Spot checks that the comparison itself looks at what matters.
    CDB_SGATE_NETLIST* back = sm->get_sgate_netlist();
    auto nodes = back->live_nodes();
    ASSERT_EQ(nodes.size(), 25u);
    EXPECT_EQ(nodes[7]->get_string_hpath(), "|top|q_reg");
    EXPECT_TRUE(nodes[5]->get_iterm(1)->is_inverted());
    EXPECT_TRUE(nodes[5]->get_iterm(2)->is_vcc());
    auto* lut = static_cast<CDB_SGATE_LUT*>(nodes[6]);
    EXPECT_EQ(lut->get_lutmask().imask(), CDB_LUTMASK(0x8000, 4).imask());
    EXPECT_EQ(static_cast<CDB_SGATE_RAM_BASE*>(nodes[16])->get_init(), "0110x1xx10010110");
    auto* sub = static_cast<CDB_SGATE_COMPONENT*>(nodes[24]);
    ASSERT_NE(sub->get_child_netlist(), nullptr);
    EXPECT_EQ(sub->port_entries().size(), 2u);
    EXPECT_EQ(sub->port_entries()[0].input_port, sub->get_iterm(0));
    // Shows that the assignment came back and is reachable from the loaded node's name, which ties
    // the two files together.
    HDB_OPTION* opt = HDB_OPTION::get_option(nodes[7]->get_instance_name(), ACF_VARIABLE_TYPE_PRESERVE_REGISTER);
    ASSERT_NE(opt, nullptr);
    EXPECT_EQ(opt->get_value_str(), "ON");
    EXPECT_EQ(sm->get_sgate_hierarchy()->get_machines()[0]->get_reset_state(), nodes[8]);
}

TEST(SgateModel, ComparisonFindsAChangedConnection) {
    // Guards the comparison the other tests lean on: if it returned an empty string for
    // everything, they would pass without proving anything. The copy first compares equal, then
    // loses the one connection from a to and2, and must differ.
    DESIGN d = build_design();
    LOMB_WRITER w;
    ASSERT_TRUE(cdb_sgate_write_hierarchy(*d.hier, w, nullptr));
    LOMB_READER r(w.buffer().data(), w.buffer().size());
    std::string err;
    auto back = cdb_sgate_read_hierarchy(r, d.ns.get(), &err);
    ASSERT_TRUE(back) << err;
    ASSERT_EQ(cdb_sgate_compare(*d.hier, *back), "");
    auto nodes = back->get_netlist()->live_nodes();
    nodes[5]->get_iterm(0)->disconnect_from_source();
    EXPECT_NE(cdb_sgate_compare(*d.hier, *back), "");
}

// A netlist written in its hierarchy's place (a piece cut from it, stored
// while other pieces of the hierarchy are stored on other threads) makes
// the same model file as the hierarchy holding that netlist, and leaves
// the hierarchy with its own netlist.
TEST(SgateModel, NetlistWrittenInItsHierarchysPlaceStoresAsThatHierarchy) {
    DESIGN d = build_design();
    std::string held, error;
    CDB_SGATE_LOMB_MODEL holding(d.hier.get(), false);
    // These bytes are the reference: the encoding made while the hierarchy still holds its
    // netlist.
    ASSERT_TRUE(LOMB_SERVICE::encode(holding, held, &error)) << error;

    // Detaching gives the netlist to the caller, and the smart pointer frees it if an assertion
    // ends the test early.
    std::unique_ptr<CDB_SGATE_NETLIST> piece(d.hier->orphan_netlist());
    // Two starting points are tried: a hierarchy with no netlist, and one with an empty netlist
    // that must not be written in place of the piece.
    for (CDB_SGATE_NETLIST* own : {static_cast<CDB_SGATE_NETLIST*>(nullptr), new CDB_SGATE_NETLIST()}) {
        d.hier->set_netlist(own);
        std::string stood_in;
        CDB_SGATE_LOMB_MODEL in_place(d.hier.get(), piece.get());
        ASSERT_TRUE(LOMB_SERVICE::encode(in_place, stood_in, &error)) << error;
        EXPECT_EQ(stood_in, held) << (own ? "hierarchy with a netlist of its own" : "hierarchy without a netlist");
        EXPECT_EQ(d.hier->get_netlist(), own);
        EXPECT_EQ(piece->get_hierarchy(), d.hier.get());
    }
    // The model does not own what it wrote.
    d.hier->set_netlist(piece.release());
    EXPECT_EQ(d.hier->get_netlist()->live_nodes().size(), 25u);
}

TEST(SgateModel, DamagedFilesAreErrorsNamingTheFileAndKeepTheGoodOne) {
    TEMP_DIR dir;
    DESIGN d = build_design();
    LOMB_SERVICE db = make_service(dir.path);
    HDB_MODEL names(d.ns.get(), false);
    names.set_path(model_path("names"));
    std::string err;
    ASSERT_TRUE(db.store_model(names, &err)) << err;
    std::string file = db.path_to_file(model_path("names"));
    std::string good;
    {
        std::ifstream in(file, std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    struct CASE {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    // XOR with a nonzero value is certain to change the byte, and the length stays the same, so
    // only the checksum can tell.
    std::string flipped = good;
    flipped[flipped.size() / 2] ^= 0x55;
    std::string bad_magic = good;
    bad_magic[0] = 'X';
    std::string bad_version = good;
    bad_version[8] = 9;
    // The expected reasons fix which check speaks. The magic is tested before the length: an empty
    // file fails on it, while ten good bytes pass it and then run out. A changed byte 8 must be
    // reported as a version problem, not a checksum one.
    std::vector<CASE> cases = {
        {"truncated", good.substr(0, good.size() - 7), "truncated"},
        {"header only", good.substr(0, 10), "truncated"},
        {"empty", "", "bad magic"},
        {"flipped byte", flipped, "checksum"},
        {"bad magic", bad_magic, "bad magic"},
        {"bad version", bad_version, "version"},
    };
    for (const CASE& c : cases) {
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << c.bytes;
        }
        auto m = db.load_model(model_path("names"), &err);
        EXPECT_EQ(m, nullptr) << c.what;
        EXPECT_NE(err.find(file), std::string::npos) << c.what << ": " << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << c.what << ": " << err;
    }

    // A store that fails (the model cannot be encoded) leaves the old file alone.
    {
        // Puts the good bytes back after the last damaged case, so the load further down can show
        // that the failed store did not touch them.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << good;
    }
    HDB_MODEL empty;  // no namespace: cannot be written
    empty.set_path(model_path("names"));
    EXPECT_FALSE(db.store_model(empty, &err));
    EXPECT_NE(err.find(file), std::string::npos);
    EXPECT_TRUE(db.load_model(model_path("names"), &err)) << err;
    // A failed store must also leave no temporary file next to the model.
    for (auto& e : fs::directory_iterator(fs::path(file).parent_path()))
        EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
}

TEST(SgateModel, NetlistWithNamesNeedsItsNamespace) {
    DESIGN d = build_design();
    LOMB_WRITER w;
    ASSERT_TRUE(cdb_sgate_write_hierarchy(*d.hier, w, nullptr));
    LOMB_READER r(w.buffer().data(), w.buffer().size());
    std::string err;
    // Without a namespace the names in the bytes cannot be resolved, so the reader returns null
    // and says that names are the trouble.
    EXPECT_EQ(cdb_sgate_read_hierarchy(r, nullptr, &err), nullptr);
    EXPECT_NE(err.find("names"), std::string::npos);
    // Every truncation point decodes to an error, never a crash.
    const std::string& bytes = w.buffer();
    // cut runs 0, 7, 14 and so on, below the full size, so at least one byte is missing from the
    // end. Either a null result or a reader that is no longer ok counts as the error; callers must
    // look at both.
    for (size_t cut = 0; cut < bytes.size(); cut += 7) {
        LOMB_READER rr(bytes.data(), cut);
        std::string e2;
        auto h = cdb_sgate_read_hierarchy(rr, d.ns.get(), &e2);
        EXPECT_TRUE(!h || !rr.ok()) << cut;
    }
}

// A child partition's netlist is bound to its component in the parent but
// belongs to the child's own model and names: the parent's model leaves it
// out (link binds it again), so the parent's file reads back with its own
// names. A name from another namespace would read back as some other name
// of the parent's: the write refuses it, naming it.
TEST(SgateModel, ParentModelLeavesOutBoundChildNetlistsAndRefusesForeignNames) {
    auto child_ns = std::unique_ptr<HDB_NAMESPACE>(HDB_NAMESPACE::create());  // outlives the netlists
    DESIGN d = build_design();
    for (int k = 0; k < 40; ++k) child_ns->get_root()->create_name("n" + std::to_string(k));
    CDB_SGATE_HIERARCHY child;
    child.set_namespace(child_ns.get());
    child.set_netlist(new CDB_SGATE_NETLIST());
    child.get_netlist()->add_node(new CDB_SGATE_IO(child_ns->get_root()->create_name("din"), CDB_IO_INPUT));
    auto* part = new CDB_SGATE_COMPONENT(d.ns->create_instance_name_from_path("|top|u_part"));
    d.hier->get_netlist()->add_node(part);
    // The false keeps ownership here: child is a local object, and the component must not delete
    // it.
    part->set_child_netlist(&child, false);

    LOMB_WRITER w;
    std::string err;
    ASSERT_TRUE(cdb_sgate_write_hierarchy(*d.hier, w, &err)) << err;
    // Unbound for two reasons. The copy read back has no child at this component, and the two are
    // compared next. Also, child is declared after d and is destroyed first, so the component must
    // not go on pointing at it.
    part->set_child_netlist(nullptr, false);
    LOMB_READER r(w.buffer().data(), w.buffer().size());
    auto back = cdb_sgate_read_hierarchy(r, d.ns.get(), &err);
    ASSERT_TRUE(back) << err;
    EXPECT_EQ(cdb_sgate_compare(*d.hier, *back), "");
    auto nodes = back->get_netlist()->live_nodes();
    // The part was added last, so it is at the back, and u_sub keeps its position 24.
    EXPECT_EQ(nodes.back()->get_string_hpath(), "|top|u_part");
    EXPECT_EQ(static_cast<CDB_SGATE_COMPONENT*>(nodes.back())->get_child_netlist(), nullptr);
    // The owned child netlist of build_design's component is still written.
    EXPECT_NE(static_cast<CDB_SGATE_COMPONENT*>(nodes[24])->get_child_netlist(), nullptr);

    // The register sits in the parent's netlist but carries a name from child_ns. Unlike a bound
    // child, it cannot be left out, so the whole write has to fail.
    d.hier->get_netlist()->add_node(new CDB_SGATE_DFF(child_ns->get_root()->create_name("stray")));
    LOMB_WRITER w2;
    EXPECT_FALSE(cdb_sgate_write_hierarchy(*d.hier, w2, &err));
    EXPECT_NE(err.find("|stray"), std::string::npos) << err;
}
