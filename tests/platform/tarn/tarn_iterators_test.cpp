// Partition-tree, sibling and atom iteration; file streams.
#include <gtest/gtest.h>

#include "internal_error_of.h"

#include <filesystem>
#include <fstream>

#include "atom/atom.h"
#include "fio/fio.h"
#include "tarn/tarn.h"

namespace {

// Compares the order in which iterators visit partitions and atoms with lists written out by hand,
// and checks the internal errors raised when an iterator is used past its end. Small helpers turn
// a walk into a vector of names or type numbers, so a whole traversal is one comparison. The atom
// tests share one fixture, which is also written to a buffer and read back. A last test covers
// file streams that are opened twice or on a missing file.
std::vector<std::string> walk(TARN_PARTITION* root) {
    std::vector<std::string> out;
    for (auto it = root->begin_tree(); it != root->end_tree(); ++it) out.push_back((*it)->get_name());
    return out;
}

}  // namespace

TEST(TarnTreeIter, PreOrderWalks) {
    TARN_DESIGN single("d1");
    TARN_PARTITION* leaf = single.create_partition(nullptr, "root");
    EXPECT_EQ(walk(leaf), std::vector<std::string>{"root"});
    auto it = leaf->begin_tree();
    // A root without children is the whole walk, so a single step must reach the end.
    ++it;
    EXPECT_FALSE(it != leaf->end_tree());

    TARN_DESIGN d("d2");
    TARN_PARTITION* root = d.create_partition(nullptr, "root");
    TARN_PARTITION* a = d.create_partition(root, "A");
    d.create_partition(root, "B");
    d.create_partition(a, "C");
    // A partition comes before its children, and its whole subtree before its next sibling: C, the
    // child of A, is visited before B although it was created later.
    EXPECT_EQ(walk(root), (std::vector<std::string>{"root", "A", "C", "B"}));
    // A walk started at A stays in A's subtree and does not go on to its sibling B.
    EXPECT_EQ(walk(a), (std::vector<std::string>{"A", "C"}));
    std::vector<std::string> kids;
    for (TARN_PARTITION* p : root->children()) kids.push_back(p->get_name());
    EXPECT_EQ(kids, (std::vector<std::string>{"A", "B"}));
    std::vector<std::string> all;
    // Unlike begin_tree, tree() covers the whole design whichever partition it is called on: from
    // A it still yields root, A, B and C.
    for (TARN_PARTITION* p : a->tree()) all.push_back(p->get_name());
    EXPECT_EQ(all.size(), 4u);
}

TEST(TarnTreeIter, PastTheEndIsAnInternalError) {
    // Default-made tree iterators stand at the end and compare equal to each other.
    TARN_TREE_ITER<TARN_PARTITION> end1, end2;
    EXPECT_FALSE(end1 != end2);
    // The expected text holds both the message and a source location, so a change to either one
    // breaks the comparison.
    EXPECT_EQ(internal_error_of([&] { ++end1; }),
              "Increment operator called on past-the-end iterator! @h/tarn_partition_sys:293");
    EXPECT_EQ(internal_error_of([&] { (void)*end1; }), "!m_level_iters.empty() @h/tarn_partition_sys:308");
    TARN_SIBLING_ITER<TARN_PARTITION> s;
    EXPECT_EQ(internal_error_of([&] { (void)*s; }), "m_current_sibling != nullptr @h/tarn_partition_sys:211");
    EXPECT_EQ(internal_error_of([&] { ++s; }), "m_current_sibling != nullptr @h/tarn_partition_sys:189");
}

namespace {

// top: n0, bb1 (child: port, x, y), n2, bb3 (empty child), n4 (skip mark), bb5 (no child)
std::unique_ptr<CDB_ATOM_NETLIST> atom_fixture() {
    // Each atom gets a distinct type number, which the tests use as its identity. In the top
    // netlist that number is also the atom's position.
    auto n = std::make_unique<CDB_ATOM_NETLIST>();
    n->add_node(std::make_unique<CDB_ATOM_NODE>(0, nullptr));
    auto bb = std::make_unique<CDB_ATOM_BLACKBOX>(1, nullptr);
    auto child = std::make_unique<CDB_ATOM_NETLIST>();
    // The port is marked as a boundary so that a walk into the child has something to pass over.
    child->add_node(std::make_unique<CDB_ATOM_NODE>(10, nullptr))->set_boundary(CDB_ATOM_NODE::BOUNDARY_INPUT);
    child->add_node(std::make_unique<CDB_ATOM_NODE>(11, nullptr));
    child->add_node(std::make_unique<CDB_ATOM_NODE>(12, nullptr));
    bb->set_child_netlist(std::move(child));
    n->add_node(std::move(bb));
    n->add_node(std::make_unique<CDB_ATOM_NODE>(2, nullptr));
    auto empty_bb = std::make_unique<CDB_ATOM_BLACKBOX>(3, nullptr);
    // An empty child netlist and no child at all are different states, so the fixture holds a box
    // for each: 3 and 5.
    empty_bb->set_child_netlist(std::make_unique<CDB_ATOM_NETLIST>());
    n->add_node(std::move(empty_bb));
    n->add_node(std::make_unique<CDB_ATOM_NODE>(4, nullptr))->set_skip_mark(true);
    n->add_node(std::make_unique<CDB_ATOM_BLACKBOX>(5, nullptr));
    return n;
}

// With keep set, atoms carrying the skip mark are listed too. With bb_list set, only the black
// boxes are.
std::vector<int> types(const CDB_ATOM_NETLIST& n, CDB_TRAVERSE mode, bool keep = false, bool bb_list = false) {
    std::vector<int> v;
    for (CDB_ATOM_NODE* a : n.nodes(mode, keep, bb_list)) v.push_back(a->get_atom_type());
    return v;
}

}  // namespace

TEST(AtomIterator, ModesBlackBoxesAndSkipMarks) {
    auto n = atom_fixture();
    // Atom 4 is missing because of its skip mark, and box 1 stands for itself without its
    // contents.
    EXPECT_EQ(types(*n, CDB_TRAVERSE_FLAT), (std::vector<int>{0, 1, 2, 3, 5}));
    // Mode 1: the box with a non-empty child is replaced by its child's atoms
    // (boundary ports of the child passed over); empty or missing children keep the box.
    EXPECT_EQ(types(*n, CDB_TRAVERSE_BLACKBOX), (std::vector<int>{0, 11, 12, 2, 3, 5}));
    EXPECT_EQ(types(*n, CDB_TRAVERSE_FLAT, true), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // This mode lists the skip-marked atom without being asked to keep it, and it does not enter
    // box 1.
    EXPECT_EQ(types(*n, CDB_TRAVERSE_ALL), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    n->set_modifiable(false);
    // Boxes are listed whether their child netlist is filled, empty or missing.
    EXPECT_EQ(types(*n, CDB_TRAVERSE_FLAT, false, true), (std::vector<int>{1, 3, 5}));
    auto end = n->end_node_list();
    EXPECT_EQ(internal_error_of([&] { (void)*end; }),
              "m_current.it != get_atom_iterator_end(m_current.netlist) @h/cdb_atom_netlist_sys:859");
}

TEST(AtomModel, RoundTripWithBlackBoxChildren) {
    auto n = atom_fixture();
    CDB_ATOM_NODE* a = n->raw_nodes()[0];
    // Atom 0 now drives a new input of atom 2, so the round trip has a connection to restore as
    // well as atoms and a parameter.
    a->add_oterm(1)->connect(n->raw_nodes()[2]->add_iterm(3, 1));
    a->add_parameter("lut_mask", "64'H00000000000000F0");
    LOMB_WRITER w;
    ASSERT_TRUE(cdb_atom_write_netlist(*n, w));
    // The reader works on the writer's own buffer, so the writer has to stay alive while the
    // netlist is read.
    LOMB_READER r(w.buffer().data(), w.buffer().size());
    std::string err;
    auto back = cdb_atom_read_netlist(r, nullptr, &err);
    ASSERT_TRUE(back) << err;
    // An empty string means that no difference was found; otherwise the text shows up in the
    // failure message.
    EXPECT_EQ(cdb_atom_compare(*n, *back), "");
    // This mode walks into box 1, so equal lists also show that its child netlist came back with
    // its boundary mark.
    EXPECT_EQ(types(*back, CDB_TRAVERSE_BLACKBOX), types(*n, CDB_TRAVERSE_BLACKBOX));
    ASSERT_EQ(back->raw_nodes()[2]->iterms().size(), 1u);
    // The restored input must be driven by atom 0 of the new netlist, not by the atom of the
    // netlist it was written from.
    EXPECT_EQ(back->raw_nodes()[2]->iterms()[0]->get_source()->get_owner(), back->raw_nodes()[0]);
}

TEST(BrennicStream, SecondOpenKeepsTheFirstFile) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test runs at the same time out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("tv_stream_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::brennic_ofstream out((dir / "first.txt").string());
    ASSERT_TRUE(out.good());
    // The stream is still open on the first file, so this call must neither switch to the second
    // file nor create it. The test checks which files exist, not where the text went.
    out.open((dir / "second.txt").string());
    out << "text";
    out.close();
    EXPECT_TRUE(fs::exists(dir / "first.txt"));
    EXPECT_FALSE(fs::exists(dir / "second.txt"));
    // Opening a missing file for reading does not throw; the stream reports it through its fail
    // state.
    std::brennic_ifstream missing((dir / "none.txt").c_str());
    EXPECT_TRUE(missing.fail());
    fs::remove_all(dir);
}
