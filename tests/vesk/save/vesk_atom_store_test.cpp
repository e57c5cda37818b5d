// The stored form of an atom netlist, on real mapped designs: written to
// the design database, read back into the same names and compared, node by
// node, with the netlist that was written.
#include <gtest/gtest.h>

#include <filesystem>

#include "atom/atom.h"
#include "engines/engines.h"
#include "hdl_elab_fixture.h"
#include "lomb/lomb.h"
#include "test_requirements.h"

namespace {

namespace fs = std::filesystem;

struct STORE_CASE {
    const char* name;
    const char* top;
    const char* text;  // empty: the corpus design <name>.v
};

// The inline design has registers with an asynchronous reset to a value that is not zero, an
// enable and an adder; the other two are read from the corpus by name.
const STORE_CASE store_cases[] = {
    {"registers", "top", R"(module top (input clk, input rst, input en, input [7:0] d, output reg [7:0] q,
  output [3:0] sum);
  always @(posedge clk or posedge rst) if (rst) q <= 8'h5a; else if (en) q <= d ^ q;
  assign sum = q[3:0] + d[7:4];
endmodule
)"},
    {"ctrl", "top", ""},
    {"int2float", "top", ""},
};

TEST(AtomNetlistStore, RoundTripsMappedDesigns) {
    TORVANE_REQUIRE_TOOLS("yosys", "berkeley-abc");
    for (const STORE_CASE& c : store_cases) {
        SCOPED_TRACE(c.name);
        fs::path dir = hdl_elab_fixture::scratch_dir("atom_store_", c.name);
        std::string source = fs::path(TORVANE_CORPUS) / "epfl" / (std::string(c.name) + ".v");
        if (*c.text) source = hdl_elab_fixture::write_file(dir / "top.v", c.text);
        HDL_ELAB_REQUEST req;
        req.sources = {source};
        req.top = c.top;
        // elab has to live through the whole pass: it owns the namespace that the loaded netlist
        // takes its names from, and nl refers to its netlist.
        auto elab = hdl_elab_fixture::elaborate(req);
        ASSERT_TRUE(elab->ok) << elab->r.messages_text();
        CDB_SGATE_NETLIST& nl = *elab->h.get_netlist();
        std::string error;
        // Memories and operators are expanded and the netlist cleaned up before mapping, which
        // works on what these steps leave in nl.
        ASSERT_TRUE(engines_expand_memories(nl, &error)) << error;
        ASSERT_TRUE(engines_expand_operators(nl, &error)) << error;
        engines_clean_up(nl);
        ENGINES_MAP_RESULT result;
        std::unique_ptr<CDB_ATOM_NETLIST> atoms = engines_map_to_atoms(elab->h, ENGINES_MAP_OPTIONS(), &result);
        ASSERT_NE(atoms, nullptr) << result.error;
        ASSERT_GT(atoms->size(), 0u);

        LOMB_SERVICE db((dir / "tv_db").string());
        db.register_model_handler(std::make_unique<CDB_ATOM_MODEL_HANDLER>());
        // atoms stays the owner of the netlist and is needed again for the comparison, so it has
        // to outlive this model.
        CDB_ATOM_LOMB_MODEL model(atoms.get(), false);
        LOMB_PATH path;
        path.set_location("tv", "work", "Top", "1");
        path.set_field(LOMB_PATH::SNAPSHOT, "synthesized");
        path.set_iteration(0);
        path.set_field(LOMB_PATH::MODEL, "netlist");
        model.set_path(path);
        ASSERT_TRUE(db.store_model(model, &error)) << error;

        LOMB_LOAD_CONTEXT ctx;
        // Loading into the namespace of the original lets both netlists share their names, so the
        // comparison is between nodes of the same namespace.
        ctx.ns = elab->ns.get();
        std::unique_ptr<LOMB_MODEL> back = db.load_model(path, &error, ctx);
        ASSERT_NE(back, nullptr) << error;
        // loaded points into the model that back owns, so back must be kept until the last
        // comparison.
        auto* loaded = lomb_model_cast<CDB_ATOM_LOMB_MODEL>(back.get());
        ASSERT_NE(loaded, nullptr);
        // An empty result means that no difference was found; otherwise the text shows up in the
        // failure message.
        EXPECT_EQ(cdb_atom_compare(*atoms, *loaded->get_atom_netlist()), "");
        // Written again, the netlist read back gives the same bytes.
        std::string first, second;
        ASSERT_TRUE(LOMB_SERVICE::encode(model, first, &error)) << error;
        ASSERT_TRUE(LOMB_SERVICE::encode(*loaded, second, &error)) << error;
        EXPECT_EQ(first, second);
        // The parent goes too, so the pass leaves neither its database nor its written source
        // behind.
        fs::remove_all(dir.parent_path());
    }
}

}  // namespace
