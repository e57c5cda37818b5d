// A stage whose design is already split into UNIQUIFIED partitions, each
// with its "names" model, its stored "sgate_netlist" model and, below the
// top, its component in the parent's netlist: the input of post-uniquify.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hdb/hdb.h"
#include "hdb/hdb_model.h"
#include "msg/msg.h"
#include "quiet_messages.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "sgate/sgate_removed_regs.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_stage_internal.h"
#include "tarn/tarn.h"
#include "vesk_rtl_stage_fixture.h"

// Handles to one partition and the objects a test works on. The struct has no destructor and owns
// nothing, so copies refer to the same partition and may be made freely.
struct VESK_TEST_PARTITION {
    TARN_PARTITION* partition = nullptr;
    HDB_NAMESPACE* names = nullptr;     // the partition's own namespace
    CDB_SGATE_NETLIST* netlist = nullptr;
    CDB_SGATE_COMPONENT* component = nullptr;  // in the parent's netlist; null for the top

    // The path is relative to the partition, for example "u_sub|g", and is created in its own
    // namespace, not in the flat one.
    HDB_INSTANCE_NAME* name(const std::string& path) { return names->create_instance_name_from_path(path); }
    template <typename NODE, typename... A>
    NODE* add(A&&... args) {
        // The node is handed to the netlist and is not deleted here; the returned pointer serves
        // for wiring and checks.
        auto* n = new NODE(std::forward<A>(args)...);
        netlist->add_node(n);
        return n;
    }
    CDB_SGATE_IO* pin(const std::string& leaf, CDB_IO_TYPE type) { return add<CDB_SGATE_IO>(name(leaf), type); }
};

// SetUp opens a project and its stage and wraps the design's top partition. Tests then grow the
// tree with add_child, parents before children, and run the step through stage or its parts
// through impl.
class PostUniquifyTest : public ::testing::Test {
protected:
    using STATE = VESK_RTL_STAGE::PARTITION_STATE;

    void SetUp() override {
        SYNTH::VESK::vesk_set_exe_interface(&exe);
        project.open();
        stage = VESK_RTL_STAGE::get_current_rtl_stage(false, false, false);
        // A fatal failure returns from SetUp before stage is dereferenced, and gtest then skips
        // the test body.
        ASSERT_NE(stage, nullptr);
        impl = stage->get_impl();
        design = impl->get_current_design();
        // The manager is a singleton, so databases left by an earlier test would appear in
        // creation_order.
        CDB_SGATE_REMOVED_REGISTERS_MANAGER::get_instance()->reset();
        top = make(design->get_top_partition(), nullptr);
    }
    void TearDown() override {
        // The stage is deleted while the exe interface is still registered, the reverse of the
        // order in SetUp.
        delete vesk_current_rtl_stage();
        SYNTH::VESK::vesk_set_exe_interface(nullptr);
        CDB_SGATE_REMOVED_REGISTERS_MANAGER::get_instance()->reset();
    }

    HDB_NAMESPACE* flat() { return design->get_top_partition()->get_instance_name()->get_namespace(); }

    // A UNIQUIFIED child partition at the instance leaf below parent, with
    // its component in the parent's netlist.
    VESK_TEST_PARTITION add_child(VESK_TEST_PARTITION& parent, const std::string& leaf, bool user = true) {
        HDB_INSTANCE_NAME* iname = parent.partition->get_instance_name()->create_name(leaf);
        TARN_PARTITION* p = design->create_partition(parent.partition, leaf, iname);
        p->set_user_partition(user);
        VESK_TEST_PARTITION child = make(p, &parent);
        return child;
    }

    // Covers errors since the report was last cleared, in the order they were posted; other
    // message types are left out.
    std::vector<std::string> error_names() const {
        std::vector<std::string> out;
        for (const MSG_RECORD& r : msg_get_default_report()->records())
            if (r.type == MSG_POST_TYPE_ERROR) out.push_back(r.name);
        return out;
    }

    QUIET_MESSAGES quiet;
    VESK_TEST_EXE exe;
    VESK_TEST_PROJECT project;
    VESK_RTL_STAGE* stage = nullptr;
    VESK_RTL_STAGE::IMPL* impl = nullptr;
    TARN_DESIGN* design = nullptr;
    VESK_TEST_PARTITION top;

private:
    VESK_TEST_PARTITION make(TARN_PARTITION* p, VESK_TEST_PARTITION* parent) {
        VESK_TEST_PARTITION t;
        t.partition = p;
        bool is_top = parent == nullptr;
        // The top shares the flat namespace, while a child gets a new one. The flag !is_top passed
        // to HDB_MODEL below is true just for the namespaces created here.
        t.names = is_top ? flat() : HDB_NAMESPACE::create();
        p->get_state().add(TARN_PARTITION::NAMES_MODEL, std::make_unique<HDB_MODEL>(t.names, !is_top));
        auto* hier = new CDB_SGATE_HIERARCHY();
        hier->set_netlist(new CDB_SGATE_NETLIST());
        t.netlist = hier->get_netlist();
        auto* model = static_cast<CDB_SGATE_LOMB_MODEL*>(
            p->get_state().add("sgate_netlist", std::make_unique<CDB_SGATE_LOMB_MODEL>(hier)));
        impl->set_sgate_model_for_partition(p, model);
        if (parent) {
            // The component goes into the parent's netlist, so the parent must have been through
            // make already.
            t.component = parent->add<CDB_SGATE_COMPONENT>(p->get_instance_name());
            t.component->set_port_prototype_known(true);
            impl->set_sgate_component_for_partition(p, t.component);
        }
        impl->set_partition_state(p, STATE::UNIQUIFIED);
        return t;
    }
};
