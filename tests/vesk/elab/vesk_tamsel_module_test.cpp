// IP generation for a design-model module: the generator hears how the
// module's first instance uses each port, the parameters it reports become
// parameters of the module, and only the files its run created are
// registered as the design's sources.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "basex/basex.h"
#include "ddm/ddm.h"
#include "elab/vesk_elab_support.h"
#include "acf/acf.h"
#include "gtn/gtn.h"
#include "hdb/hdb.h"
#include "quiet_messages.h"
#include "mirv/mirv.h"
#include "sutil/sutil_flow_support.h"
#include "tamxi/tamxi.h"
#include "vesk_rtl_stage_fixture.h"

namespace fs = std::filesystem;

namespace {

class GENERATED_UNIT : public BASEX_ENTITY {
public:
    explicit GENERATED_UNIT(BASEX_SRC_FILE* file) : m_file(file) {}
    HDB_ENTITY* get_hdb_entity() const override { return nullptr; }
    int get_type() const override { return BASEX_DESIGN_UNIT_VERILOG; }
    std::string get_name() const override { return "gen_ip"; }
    std::string get_library() const override { return "work"; }
    BASEX_SRC_FILE* get_file() const override { return m_file; }

private:
    BASEX_SRC_FILE* m_file;
};

DDM_INSTANCE* gate(DDM_MODULE* parent, const std::string& name, unsigned sub_type, int inputs) {
    DDM_PARAM_VALUES p;
    p.set("sgate_subtype", sub_type);
    p.set("num_inputs", inputs);
    return dms_get_lib_manager()->create_prim_instance(1, parent, name, "COMB", p, false, 0);
}

class VeskTamselModule : public ::testing::Test {
protected:
    void SetUp() override {
        SYNTH::VESK::vesk_set_exe_interface(&exe);
        dir = fs::temp_directory_path() / ("vesk_tamsel_" + std::to_string(getpid()));
        fs::create_directories(dir);
        ns.reset(HDB_NAMESPACE::create());
        std::ofstream((dir / "ip.gen").string()) << "generated ip\n";
        design_file = BASEX_DDM_WRAPPER::create_and_add_source_file(ns.get(), (dir / "ip.gen").string(), 0, "", "",
                                                                    "", 0);
        ASSERT_NE(design_file, nullptr);
        entity = std::make_unique<GENERATED_UNIT>(design_file);
        build_design();
    }
    void TearDown() override {
        SYNTH::VESK::vesk_set_exe_interface(nullptr);
        tamxi_clear_generators();
        tamxi_clear_project_settings();
        MIRV_FRAMEWORK::reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // ip's ports, as its one instance in top connects them:
    //   a        driven by top's input          used
    //   hi[1:0]  both bits VCC                  VCC, listed once
    //   lo       GND                            GND
    //   mix[1:0] one bit VCC, one GND           used
    //   buf_lo   through a one-input AND of GND GND
    //   inv_hi   through a NOT of GND           VCC
    //   wide     through a two-input AND        used
    //   open     not connected                  in no list
    //   y        an output with a net           used
    void build_design() {
        ip = DDM_MODULE::allocate(&db, "ip");
        auto port = [&](const std::string& name, DDM_PORT::DIR_TYPE dir) {
            return DDM_PORT::allocate(ip, name, ip->get_num_ports(), nullptr, dir);
        };
        auto bus = [&](const std::string& name) {
            DDM_PORT_BUS* b = DDM_PORT_BUS::allocate(ip, name, 1, 0);
            for (int k = 0; k < 2; ++k) b->set_port(k, port(name + "[" + std::to_string(k) + "]", DDM_PORT::INPUT));
        };
        for (const char* name : {"a", "lo", "buf_lo", "inv_hi", "wide", "open"}) port(name, DDM_PORT::INPUT);
        bus("hi");
        bus("mix");
        port("y", DDM_PORT::OUTPUT);

        DDM_MODULE* top = DDM_MODULE::allocate(&db, "top");
        DDM_NET* vcc = DDM_NET::allocate(top, "vcc");
        vcc->set_is_power(true);
        DDM_NET* gnd = DDM_NET::allocate(top, "gnd");
        gnd->set_is_ground(true);
        DDM_NET* in = DDM_NET::allocate(top, "in");
        DDM_PORT::allocate(top, "in", 0, in, DDM_PORT::INPUT);
        DDM_INSTANCE* u = DDM_INSTANCE::allocate(top, ip, "u");
        auto connect = [&](const char* name, DDM_NET* net) { u->find_inst_port(name)->connect(net); };
        connect("a", in);
        connect("hi[0]", vcc);
        connect("hi[1]", vcc);
        connect("lo", gnd);
        connect("mix[0]", vcc);
        connect("mix[1]", gnd);
        auto through = [&](const char* name, unsigned sub_type, int inputs) {
            DDM_INSTANCE* g = gate(top, std::string("g_") + name, sub_type, inputs);
            ASSERT_NE(g, nullptr);
            for (int k = 1; k <= inputs; ++k) g->get_inst_port_by_index(k)->connect(gnd);
            DDM_NET* net = DDM_NET::allocate(top, std::string("n_") + name);
            g->get_inst_port_by_index(0)->connect(net);
            connect(name, net);
        };
        through("buf_lo", 0, 1);
        through("inv_hi", 3, 1);
        through("wide", 0, 2);
        connect("y", DDM_NET::allocate(top, "out"));
    }

    bool generate(std::vector<std::string>& files, const fs::path& parent = {}) {
        return SYNTH::VESK::generate_tamsel_files(entity.get(), nullptr, nullptr, nullptr, ip,
                                                  (parent.empty() ? dir : parent).string(), files,
                                                  VESK_RTL_STAGE::PARTITION_STATE::NONE, ns.get());
    }

    QUIET_MESSAGES quiet;
    VESK_TEST_EXE exe;
    fs::path dir;
    std::unique_ptr<HDB_NAMESPACE> ns;
    BASEX_SRC_FILE* design_file = nullptr;
    std::unique_ptr<GENERATED_UNIT> entity;
    DDM_DB db{"design"};
    DDM_MODULE* ip = nullptr;
};

// A port is tied only when every bit is tied alike, seen directly or
// through one gate that passes a constant on (an inverter flips it).
TEST_F(VeskTamselModule, GeneratorHearsHowTheFirstInstanceUsesThePorts) {
    TAMXI_INFO seen;
    tamxi_register_generator(".gen", "module_gen",
                             [&](const std::string&, const TAMXI_INFO& info, std::vector<std::string>&,
                                 std::vector<TAMXI_PARAMETER_ENTRY>&) {
                                 seen = info;
                                 return true;
                             });
    std::vector<std::string> files;
    EXPECT_FALSE(generate(files));
    EXPECT_EQ(seen.used_ports, (std::vector<std::string>{"a", "mix", "wide", "y"}));
    EXPECT_EQ(seen.gnd_ports, (std::vector<std::string>{"buf_lo", "lo"}));
    EXPECT_EQ(seen.vcc_ports, (std::vector<std::string>{"hi", "inv_hi"}));
    EXPECT_TRUE(seen.instance_name.empty());
    // Nothing reported: the module is marked as generated all the same.
    EXPECT_EQ(gtn_get_parameter_kind(ip, "TAMXI_PARAMETER"), 531);
    EXPECT_TRUE(files.empty());
}

// The reported parameters land on the module; the second run writes into
// the first one's directory (the project's generated-IP folder for the first
// parent, then the process id), whatever parent it names, and registers only
// the file it created. The generator works for the facade's project.
TEST_F(VeskTamselModule, ParametersAndOnlyNewFilesAreKept) {
    CMP_FACADE* facade = MIRV_FRAMEWORK::get_mirv_instance()->get_facade();
    facade->set_device_family(DEV_FAMILY_FENWYR);
    facade->set_project_name("proj");
    facade->set_revision_name("rev_a");
    int run = 0;
    TAMXI_PROJECT_SETTINGS seen;
    tamxi_register_generator(".gen", "module_gen",
                             [&](const std::string&, const TAMXI_INFO& info, std::vector<std::string>& written,
                                 std::vector<TAMXI_PARAMETER_ENTRY>& parameters) {
                                 seen = tamxi_get_project_settings();
                                 ++run;
                                 const std::string file = info.directory + "run" + std::to_string(run) + ".v";
                                 std::ofstream(file) << "module run(); endmodule\n";
                                 std::ofstream(info.directory + "notes.txt") << "not a design file\n";
                                 written.push_back(file);
                                 parameters.emplace_back("DEPTH", std::to_string(8 * run));
                                 return true;
                             });
    std::vector<std::string> first, second;
    EXPECT_FALSE(generate(first));
    EXPECT_FALSE(generate(second, dir / "elsewhere"));
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(fs::path(second[0]).parent_path(), fs::path(first[0]).parent_path());
    EXPECT_EQ(fs::path(first[0]).parent_path(),
              fs::path(sutil_get_tamsel_dir(facade, dir.string()) + std::to_string(getpid())));
    EXPECT_TRUE(seen.initialized);
    EXPECT_EQ(seen.family, static_cast<int>(DEV_FAMILY_FENWYR));
    EXPECT_EQ(seen.project, "proj");
    EXPECT_EQ(seen.revision, "rev_a");
    EXPECT_EQ(fs::path(first[0]).filename(), "run1.v");
    EXPECT_EQ(fs::path(second[0]).filename(), "run2.v");
    EXPECT_EQ(gtn_get_parameter_kind(ip, "DEPTH"), 531);
    ASSERT_TRUE(gtn_get_parameter(ip, "DEPTH").has_value());
    EXPECT_FALSE(gtn_get_parameter(ip, "TAMXI_PARAMETER").has_value()) << "no placeholder when parameters came";
    int registered = 0;
    for (const auto& f : ns->source_files())
        if (f->get_filename() == first[0] || f->get_filename() == second[0]) {
            ++registered;
            EXPECT_TRUE(f->test_flag(static_cast<HDB_SOURCE_FILE::FLAG_ENUM>(12))) << f->get_filename();
        }
    EXPECT_EQ(registered, 2);
}

}  // namespace

namespace {

// The init_file parameter of an instance is looked up beside the design
// file that instantiates it: a file found there replaces the value by its
// full path; an absolute path that exists, and a file found nowhere, leave
// the value as it was.
TEST_F(VeskTamselModule, InitFileIsResolvedBesideTheInstantiatingFile) {
    fs::create_directories(dir / "mif");
    std::ofstream((dir / "mif" / "ram.mif").string()) << "DEPTH = 4;\n";
    struct CASE {
        std::string value;
        std::string want;
    };
    const std::string found = (dir / "mif" / "ram.mif").string();
    const CASE cases[] = {
        {"mif/ram.mif", found},
        {found, found},
        {"mif/none.mif", "mif/none.mif"},
    };
    HDB_INSTANCE_NAME* root = ns->get_root();
    int n = 0;
    for (const CASE& c : cases) {
        HDB_INSTANCE_NAME* u = ns->create_instance_name(root, "u" + std::to_string(n++));
        HDB_CREATE_ASGN_INFO info;
        info.section_kind = ACF_SECTION_TYPE_ENTITY;
        info.variable = ACF_VARIABLE_TYPE_INSTANTIATION_PARAMETER;
        info.parameter_name = "INIT_FILE";
        info.is_parameter = true;
        info.value = c.value;
        HDB_ASSIGNMENT* a = ns->get_global_section()->create_assignment(info);
        a->create_option(nullptr, u);
        vesk_resolve_init_file_parameter(u, entity.get());
        EXPECT_EQ(a->get_value_str(), c.want) << c.value;
    }
    // An instance without the parameter is left alone.
    vesk_resolve_init_file_parameter(ns->create_instance_name(root, "plain"), entity.get());
}

}  // namespace
