/*
 * Saves partition states into the design database and loads them back. A save writes a partition's
 * models and a state.meta listing them into a new numbered iteration folder; commit() then writes
 * the design manifest, which names the iteration that counts for each partition, and removes the
 * others. Loading follows the same chain: manifest, iteration, state.meta, models. A digest kept
 * in both files shows that partitions belong to one design, and the manifest's tree lets a new
 * process make the child partitions again. Names are handled before the netlists that point into
 * them, and are dropped after them.
 */
#include "tarn/tarn_partition_snapshot.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "fio/fio_atomic.h"
#include "fio/fio_beside.h"
#include "hdb/hdb.h"
#include "hdb/hdb_model.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* META_FILE = "state.meta";
constexpr const char* META_HEADER = "torvane-state-meta 1";
constexpr const char* MANIFEST_FILE = "design.manifest";
constexpr const char* MANIFEST_HEADER = "torvane-design-manifest 2";
// Accepted when reading; a manifest with this header holds no "child" lines, so it places no
// partitions.
constexpr const char* MANIFEST_HEADER_WITHOUT_TREE = "torvane-design-manifest 1";

// The model name "m" just fills the last path field: the parent of the file's path is the
// iteration's folder, whatever the model is called.
fs::path iteration_dir(const LOMB_SERVICE& db, const TARN_PARTITION& p, TARN_SNAPSHOT_BASE::TYPE s, int iteration) {
    return fs::path(db.path_to_file(p.model_path(s, iteration, "m"))).parent_path();
}

// Iteration 0 need not exist; it serves to build a path whose parent is the snapshot's folder.
fs::path snapshot_dir(const LOMB_SERVICE& db, const TARN_PARTITION& p, TARN_SNAPSHOT_BASE::TYPE s) {
    return iteration_dir(db, p, s, 0).parent_path();
}

// Iteration numbers present on disk, finished or not, ascending.
std::vector<int> iterations_on_disk(const fs::path& dir) {
    std::vector<int> out;
    std::error_code ec;
    // A folder that does not exist sets ec, which ends the loop at once and gives an empty list.
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        // Fewer than 9 digits keeps std::stoi in range: the largest number taken is 99999999.
        if (it->is_directory() && LOMB_PATH::is_numeric(name) && name.size() < 9) out.push_back(std::stoi(name));
    }
    // Sorted as numbers, so 10 comes after 9; callers take the last element as the newest
    // iteration.
    std::sort(out.begin(), out.end());
    return out;
}

// Nullopt for a missing file, another header or an unknown line, so a half-understood state is not
// used. The models keep the order of the file, which is the order they are loaded in.
std::optional<TARN_SAVED_STATE> read_meta(const fs::path& dir, int iteration) {
    std::ifstream in(dir / META_FILE);
    std::string line;
    if (!in || !std::getline(in, line) || line != META_HEADER) return std::nullopt;
    TARN_SAVED_STATE state;
    state.iteration = iteration;
    while (std::getline(in, line)) {
        // The substr offsets are the lengths of the prefixes: "emptied " has 8 characters, "design
        // " 7 and "model " 6. Everything after the prefix is the value, spaces included.
        if (line.rfind("emptied ", 0) == 0) state.emptied = line.substr(8) == "1";
        else if (line.rfind("design ", 0) == 0) state.design = line.substr(7);
        else if (line.rfind("model ", 0) == 0) state.models.push_back(line.substr(6));
        else return std::nullopt;
    }
    return state;
}

// Writes the format read_meta reads, so the two must change together. An empty design gets no line
// and reads back as empty.
std::string meta_text(const std::vector<std::string>& models, bool emptied, const std::string& design) {
    std::string text = std::string(META_HEADER) + "\nemptied " + (emptied ? "1" : "0") + "\n";
    if (!design.empty()) text += "design " + design + "\n";
    for (const std::string& m : models) text += "model " + m + "\n";
    return text;
}

// Names first: readers need them before the netlists.
std::vector<std::string> models_to_write(const TARN_STATE& st, const std::vector<std::string>& leave_out) {
    std::vector<std::string> names;
    for (const std::string& n : st.list())
        if (std::find(leave_out.begin(), leave_out.end(), n) == leave_out.end()) names.push_back(n);
    // Stable, so the models after the names keep the state's own order.
    std::stable_partition(names.begin(), names.end(), [](auto& n) { return n == TARN_PARTITION::NAMES_MODEL; });
    return names;
}

// A digest no other save of the design has: time, process and chance.
std::string new_design_digest() {
    std::random_device chance;
    const auto now = std::chrono::system_clock::now().time_since_epoch().count();
    uint64_t h = 1469598103934665603ull;
    for (uint64_t part : {static_cast<uint64_t>(now), static_cast<uint64_t>(::getpid()),
                          (static_cast<uint64_t>(chance()) << 32) ^ chance()}) {
        // Each 64-bit part goes in byte by byte, lowest byte first. The product overflows and
        // wraps, which is well defined for unsigned numbers.
        for (int i = 0; i < 8; ++i) h = (h ^ ((part >> (8 * i)) & 0xff)) * 1099511628211ull;
    }
    // Sixteen hex digits and the terminator. The zero padding keeps the length fixed, and the
    // digest is not empty, which would stand for "no digest yet" in TARN_SNAPSHOT_SAVE.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// Climbs to the root of the partition tree, since one manifest in the top's folder serves all its
// partitions.
const TARN_PARTITION& top_of(const TARN_PARTITION& p) {
    const TARN_PARTITION* t = &p;
    while (t->get_parent() != nullptr) t = t->get_parent();
    return *t;
}

// A field of a "child" line: what would split the line or the path is escaped.
std::string encode_place_field(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that a byte above 0x7F gives a shift result of at most 15 as the index into
    // hex; such bytes are then written unchanged.
    for (unsigned char c : text) {
        // White space would end the field when the line is read, "|" separates instance levels and
        // "%" starts an escape. The text "a b|c" becomes "a%20b%7Cc".
        if (c <= 0x20 || c == 0x7F || c == '%' || c == '|') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::optional<std::string> decode_place_field(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Two hex digits must follow the "%": "%20" gives a space, while "%2" or a "%" at the end
        // makes the field malformed.
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return std::nullopt;
        out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
        // Steps over the two digits; the loop's own increment then leaves the escape.
        i += 2;
    }
    return out;
}

// "child <user> <parent> <instance> <name>" read into place; false when malformed.
bool read_place(const std::string& line, TARN_SNAPSHOT_MANIFEST::PLACE& place) {
    std::istringstream in(line.substr(6));
    std::string user, parent, instance;
    // The single space after the instance is consumed here, so the rest of the line is the name as
    // written. The name comes last because it is not escaped and may hold spaces.
    if (!(in >> user >> parent >> instance) || (user != "0" && user != "1") || in.get() != ' ') return false;
    std::getline(in, place.name);
    if (place.name.empty()) return false;
    std::optional<std::string> decoded = decode_place_field(parent);
    if (!decoded) return false;
    place.parent = *decoded;
    place.user = user == "1";
    // A leading "|" means the path starts in the design's names: "|u1|ram" gives {u1, ram} there,
    // "u1|ram" the same levels in the parent's names. A lone "|" fails below, as its first level
    // is empty.
    place.in_design_names = instance.size() > 1 && instance[0] == '|';
    size_t from = place.in_design_names ? 1 : 0;
    for (;;) {
        const size_t bar = instance.find('|', from);
        decoded =
            decode_place_field(std::string_view(instance).substr(from, bar == std::string::npos ? bar : bar - from));
        // An empty level, as in "u1||ram", rejects the whole line.
        if (!decoded || decoded->empty()) return false;
        place.instance.push_back(*decoded);
        if (bar == std::string::npos) return true;
        from = bar + 1;
    }
}

// Writes the header with the tree even when the manifest was read from one without it. A user
// partition "alu" under "top" on instance u1, ram of the design's names becomes "child 1 top
// |u1|ram alu".
std::string manifest_text(const TARN_SNAPSHOT_MANIFEST& m) {
    std::string text = std::string(MANIFEST_HEADER) + "\ndesign " + m.design + "\n";
    for (const auto& [name, iteration] : m.partitions)
        text += "partition " + std::to_string(iteration) + " " + name + "\n";
    for (const TARN_SNAPSHOT_MANIFEST::PLACE& place : m.tree) {
        text += place.user ? "child 1 " : "child 0 ";
        text += encode_place_field(place.parent);
        text += ' ';
        for (size_t i = 0; i < place.instance.size(); ++i) {
            if (i > 0 || place.in_design_names) text += '|';
            text += encode_place_field(place.instance[i]);
        }
        text += ' ';
        text += place.name;
        text += '\n';
    }
    return text;
}

// Where the partition sits below its parent; nullopt for the top and for a
// partition without an instance.
std::optional<TARN_SNAPSHOT_MANIFEST::PLACE> place_of(const TARN_PARTITION& p) {
    const HDB_INSTANCE_NAME* iname = p.get_root_iname();
    // A root instance has no levels to write, and read_place rejects an empty path, so it gets no
    // place either.
    if (p.get_parent() == nullptr || iname == nullptr || iname->is_root()) return std::nullopt;
    TARN_SNAPSHOT_MANIFEST::PLACE place;
    place.name = p.get_name();
    place.parent = p.get_parent()->get_name();
    place.user = p.is_user_partition();
    // Its instance is a name of the design's own names (those of the top's
    // instance) or of the parent's names.
    const TARN_PARTITION& top = top_of(p);
    place.in_design_names =
        top.get_root_iname() != nullptr && top.get_root_iname()->get_namespace() == iname->get_namespace();
    // Collects the leaf names while climbing and leaves out the root; the reverse below puts the
    // outermost level first, as the tree line needs it.
    for (; !iname->is_root(); iname = iname->get_parent()) place.instance.emplace_back(iname->name());
    std::reverse(place.instance.begin(), place.instance.end());
    return place;
}

}  // namespace

// Gives the first entry of that name; commit() removes the old entry before it adds a new one.
// Nullopt means the partition is not part of the snapshot, which differs from iteration 0.
std::optional<int> TARN_SNAPSHOT_MANIFEST::iteration_of(const std::string& partition) const {
    for (const auto& [name, iteration] : partitions)
        if (name == partition) return iteration;
    return std::nullopt;
}

// Handles the direct children of parent: it finds the instance each one sits on, then attaches an
// existing partition or makes a new one. Deeper levels need a further call with the child as
// parent, after its names are loaded. On failure, children already made stay in the design.
bool tarn_place_saved_children(TARN_DESIGN& design, const TARN_SNAPSHOT_MANIFEST& manifest, TARN_PARTITION& parent,
                               HDB_NAMESPACE* parent_names, std::vector<TARN_PARTITION*>* made, std::string* error) {
    for (const TARN_SNAPSHOT_MANIFEST::PLACE& place : manifest.tree) {
        if (place.parent != parent.get_name()) continue;
        HDB_INSTANCE_NAME* top_instance = top_of(parent).get_root_iname();
        HDB_INSTANCE_NAME* iname = nullptr;
        // The walk starts at the root of the parent's names or of the design's names; without that
        // namespace iname stays null and the error below is given.
        if (!place.in_design_names) iname = parent_names != nullptr ? parent_names->get_root() : nullptr;
        else if (top_instance != nullptr) iname = top_instance->get_namespace()->get_root();
        std::string path;
        // The design's names of a new process hold only what the project
        // names; the saved instance joins them, as elaboration made it.
        for (const std::string& leaf : place.instance) {
            // The path goes on growing after the walk has failed, so that the error shows the
            // whole instance path.
            path += "|" + leaf;
            if (iname == nullptr) continue;
            HDB_INSTANCE_NAME* child = iname->find_in_children(leaf);
            // A missing level is created in the design's names alone. The parent's names were
            // saved with the design, so a level missing there is an error.
            iname = child != nullptr || !place.in_design_names ? child : iname->create_name(leaf);
        }
        if (iname == nullptr) {
            if (error)
                *error = "the saved partition \"" + place.name + "\" sits on instance \"" + path + "\" of " +
                         (place.in_design_names
                              ? std::string("the design, which has no names")
                              : "partition \"" + parent.get_name() + "\", which its saved names do not hold");
            return false;
        }
        if (TARN_PARTITION* existing = design.get_partition(place.name)) {
            // The name already belongs to a partition under another parent; the call fails instead
            // of moving it.
            if (existing->get_parent() != &parent) {
                if (error)
                    *error = "the saved partition \"" + place.name + "\" belongs under partition \"" +
                             parent.get_name() + "\", but the design has a partition of that name elsewhere";
                return false;
            }
            // Loading the parent may have replaced its names, so the instance is set anew. The
            // partition is not added to made, which lists just those created here.
            existing->set_root_iname(iname);
            continue;
        }
        TARN_PARTITION* child = design.create_partition(&parent, place.name, iname);
        if (child == nullptr) {
            if (error) *error = "the saved partition \"" + place.name + "\" cannot be made again";
            return false;
        }
        // The child takes the top's identity with its own name put in, so its files lie beside the
        // top's, where tarn_list_stored_partitions looks.
        LOMB_VLNV identity = top_of(parent).get_vlnv();
        identity.name = place.name;
        child->set_vlnv(identity);
        child->set_user_partition(place.user);
        // load_design passes its work list here, which is how the new child gets loaded in turn.
        if (made) made->push_back(child);
    }
    return true;
}

std::string tarn_snapshot_manifest_path(const LOMB_SERVICE& db, const TARN_PARTITION& partition,
                                        TARN_SNAPSHOT_BASE::TYPE snapshot) {
    return (snapshot_dir(db, top_of(partition), snapshot) / MANIFEST_FILE).string();
}

std::optional<TARN_SNAPSHOT_MANIFEST> tarn_read_snapshot_manifest(const LOMB_SERVICE& db,
                                                                  const TARN_PARTITION& partition,
                                                                  TARN_SNAPSHOT_BASE::TYPE snapshot) {
    std::ifstream in(tarn_snapshot_manifest_path(db, partition, snapshot));
    std::string line;
    // One bad line makes the whole manifest unreadable: callers get a complete manifest or none.
    if (!in || !std::getline(in, line) || (line != MANIFEST_HEADER && line != MANIFEST_HEADER_WITHOUT_TREE))
        return std::nullopt;
    const bool with_tree = line == MANIFEST_HEADER;
    if (!std::getline(in, line) || line.rfind("design ", 0) != 0) return std::nullopt;
    TARN_SNAPSHOT_MANIFEST m;
    m.design = line.substr(7);
    while (std::getline(in, line)) {
        // Without the tree header a "child" line falls through to the partition test below and is
        // rejected.
        if (with_tree && line.rfind("child ", 0) == 0) {
            TARN_SNAPSHOT_MANIFEST::PLACE place;
            if (!read_place(line, place)) return std::nullopt;
            m.tree.push_back(std::move(place));
            continue;
        }
        // The number starts at 10, the length of "partition ". For "partition 3 my core" the space
        // is found at 11, which gives iteration 3 and the name "my core".
        const size_t space = line.find(' ', 10);
        if (line.rfind("partition ", 0) != 0 || space == std::string::npos) return std::nullopt;
        const std::string number = line.substr(10, space - 10);
        // At most 8 digits, the same limit as in iterations_on_disk, which keeps std::stoi in
        // range.
        if (!LOMB_PATH::is_numeric(number) || number.size() > 8) return std::nullopt;
        m.partitions.emplace_back(line.substr(space + 1), std::stoi(number));
    }
    return m;
}

TARN_SNAPSHOT_SAVE::TARN_SNAPSHOT_SAVE(LOMB_SERVICE& db, const TARN_PARTITION& top, TARN_SNAPSHOT_BASE::TYPE snapshot,
                                       bool keep_others)
    : m_db(db), m_top(top_of(top)), m_snapshot(snapshot) {
    // Keeping the others carries over the present manifest with its digest, so partitions saved
    // earlier still match the one saved now. Without it the manifest starts empty and names just
    // what this object saves.
    if (keep_others) {
        if (auto current = tarn_read_snapshot_manifest(db, m_top, snapshot)) m_manifest = *current;
    }
    // Reached with an empty digest when the save starts afresh or no manifest could be read.
    if (m_manifest.design.empty()) m_manifest.design = new_design_digest();
}

// An uncommitted save takes back the iterations it wrote. The manifest on disk does not name them,
// so the snapshot stays as it was before.
TARN_SNAPSHOT_SAVE::~TARN_SNAPSHOT_SAVE() {
    if (m_committed) return;
    std::error_code ec;
    for (const WRITTEN& w : m_written) fs::remove_all(iteration_dir(m_db, *w.partition, m_snapshot, w.iteration), ec);
}

bool TARN_SNAPSHOT_SAVE::save(TARN_PARTITION& partition, const std::vector<std::string>& leave_out, bool emptied,
                              std::string* error) {
    const fs::path snap_dir = snapshot_dir(m_db, partition, m_snapshot);
    std::vector<int> before = iterations_on_disk(snap_dir);
    // One past the highest number on disk, finished or not, so no existing folder is written into:
    // 0 and 2 on disk give 3, an empty folder gives 0.
    const int iteration = before.empty() ? 0 : before.back() + 1;
    const fs::path dir = iteration_dir(m_db, partition, m_snapshot, iteration);
    std::error_code ec;
    auto undo = [&] { fs::remove_all(dir, ec); };

    TARN_STATE& st = partition.get_state(TARN_PARTITION::s_unspecified);
    std::vector<std::string> names = models_to_write(st, leave_out);
    // The netlists' names must be those of the names model written with
    // them: the loader resolves them there.
    LOMB_STORE_CONTEXT ctx;
    if (auto* hdb = lomb_model_cast<HDB_MODEL>(st.find(TARN_PARTITION::NAMES_MODEL))) ctx.ns = hdb->get_namespace();
    // The files of the iteration are synced together, not one after another:
    // nothing reads them before the manifest names the iteration, and that
    // is written once they are all on disk.
    std::vector<std::string> not_landed;
    bool ok = true;
    {
        FIO_COMMITS_BESIDE together([&](const std::string& why) { not_landed.push_back(why); });
        for (const std::string& n : names) {
            LOMB_MODEL* m = st.find(n);
            // The model held in memory takes the path of the new iteration, which tells
            // store_model where to write.
            m->set_path(partition.model_path(m_snapshot, iteration, n));
            // A failed store leaves ok false and ends the loop, so state.meta is not written for
            // an incomplete set of models.
            if (!(ok = m_db.store_model(*m, error, ctx))) break;
        }
        if (ok) {
            // Needed when there is no model to write, as no earlier step of this save has then
            // made the folder.
            fs::create_directories(dir, ec);
            ok = fio_write_file_atomically((dir / META_FILE).string(), meta_text(names, emptied, m_manifest.design),
                                           error);
        }
    }
    // Must come before not_landed is looked at: a file can still fail to land after its store call
    // has returned true.
    fio_finish_commits_beside();
    if (ok && !not_landed.empty()) {
        ok = false;
        if (error) *error = not_landed.front();
    }
    if (!ok) {
        undo();
        return false;
    }
    // Keeps a pointer to the partition, which must therefore outlive this object: commit() and the
    // destructor both use it.
    m_written.push_back({&partition, iteration});
    return true;
}

// Puts the written iterations into the manifest, writes it, and cleans up last. Up to the manifest
// write the former snapshot is untouched.
bool TARN_SNAPSHOT_SAVE::commit(std::string* error) {
    for (const WRITTEN& w : m_written) {
        auto& entries = m_manifest.partitions;
        // The old entry goes before the new one is added, so a name appears once and points to the
        // new iteration.
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const auto& e) { return e.first == w.partition->get_name(); }),
                      entries.end());
        entries.emplace_back(w.partition->get_name(), w.iteration);
        auto& tree = m_manifest.tree;
        // The place is worked out again from the present tree. A partition that has none, such as
        // the top, loses an old line and gets no new one.
        tree.erase(
            std::remove_if(tree.begin(), tree.end(), [&](const auto& e) { return e.name == w.partition->get_name(); }),
            tree.end());
        if (std::optional<TARN_SNAPSHOT_MANIFEST::PLACE> place = place_of(*w.partition))
            tree.push_back(std::move(*place));
    }
    const std::string path = tarn_snapshot_manifest_path(m_db, m_top, m_snapshot);
    std::error_code ec;
    // The top's snapshot folder may be missing when just a child partition has been saved.
    fs::create_directories(fs::path(path).parent_path(), ec);
    // This atomic write is the moment the snapshot changes. If it fails, m_committed stays false
    // and the destructor removes the new iterations.
    if (!fio_write_file_atomically(path, manifest_text(m_manifest), error)) return false;
    // Set before the cleanup: from here on the manifest names the new iterations, and the
    // destructor must leave them alone.
    m_committed = true;
    // The snapshot is now the new one: other iterations of the saved
    // partitions (older ones, and those of saves cut short) go.
    for (const WRITTEN& w : m_written) {
        const fs::path snap_dir = snapshot_dir(m_db, *w.partition, m_snapshot);
        // Errors are ignored here. A folder that cannot be removed is not named by the manifest,
        // and the next commit of this partition tries again.
        for (int old : iterations_on_disk(snap_dir))
            if (old != w.iteration) fs::remove_all(snap_dir / std::to_string(old), ec);
    }
    return true;
}

bool tarn_save_partition_state(LOMB_SERVICE& db, TARN_PARTITION& partition, TARN_SNAPSHOT_BASE::TYPE snapshot,
                               const std::vector<std::string>& leave_out, bool emptied, std::string* error) {
    // Keeps the other partitions' entries, so saving one partition does not drop the rest from the
    // snapshot. If either step below fails, the destructor of this object takes the iteration
    // back.
    TARN_SNAPSHOT_SAVE save(db, partition, snapshot, true);
    return save.save(partition, leave_out, emptied, error) && save.commit(error);
}

std::optional<TARN_SAVED_STATE> tarn_find_saved_state(const LOMB_SERVICE& db, const TARN_PARTITION& partition,
                                                      TARN_SNAPSHOT_BASE::TYPE snapshot) {
    const fs::path snap_dir = snapshot_dir(db, partition, snapshot);
    std::vector<int> found = iterations_on_disk(snap_dir);
    // Goes from the newest iteration down and stops at the first with a readable state.meta: with
    // 0, 1 and 2 on disk and none in 2, it returns 1. The manifest is not asked, unlike in
    // tarn_snapshot_state_to_load.
    for (auto it = found.rbegin(); it != found.rend(); ++it)
        if (auto state = read_meta(snap_dir / std::to_string(*it), *it)) return state;
    return std::nullopt;
}

// Works on the state tarn_find_saved_state gives. False when there is no such state, when the
// model is not listed in it or when the new listing cannot be written.
bool tarn_remove_saved_model(const LOMB_SERVICE& db, const TARN_PARTITION& partition,
                             TARN_SNAPSHOT_BASE::TYPE snapshot, const std::string& model) {
    std::optional<TARN_SAVED_STATE> saved = tarn_find_saved_state(db, partition, snapshot);
    if (!saved) return false;
    auto it = std::find(saved->models.begin(), saved->models.end(), model);
    if (it == saved->models.end()) return false;
    saved->models.erase(it);
    // The listing goes first: a model file that state.meta no longer names is never read.
    const fs::path dir = iteration_dir(db, partition, snapshot, saved->iteration);
    if (!fio_write_file_atomically((dir / META_FILE).string(), meta_text(saved->models, saved->emptied, saved->design), nullptr))
        return false;
    std::error_code ec;
    // A failure to delete is ignored, since the model is already out of the listing.
    fs::remove(db.path_to_file(partition.model_path(snapshot, saved->iteration, model)), ec);
    return true;
}

// Checks the chain link by link: the manifest, its entry for the partition, that iteration's
// state.meta and the digest. The first broken link gives the error; no model is opened yet.
std::optional<TARN_SAVED_STATE> tarn_snapshot_state_to_load(const LOMB_SERVICE& db, const TARN_PARTITION& partition,
                                              TARN_SNAPSHOT_BASE::TYPE snapshot, std::string* error) {
    const std::string name = TARN_SNAPSHOT::to_string(snapshot);
    auto fail = [&](const std::string& why) -> std::optional<TARN_SAVED_STATE> {
        if (error) *error = why;
        return std::nullopt;
    };
    std::optional<TARN_SNAPSHOT_MANIFEST> manifest = tarn_read_snapshot_manifest(db, partition, snapshot);
    if (!manifest) {
        // Tells two cases apart for the message: models are there but no usable manifest, or
        // nothing was saved at all.
        const bool any = tarn_find_saved_state(db, partition, snapshot).has_value();
        return fail(any ? "snapshot \"" + name + "\" of the design was never saved whole (its manifest \"" +
                              tarn_snapshot_manifest_path(db, partition, snapshot) +
                              "\" is missing or unreadable); save the design again"
                        : "partition \"" + partition.get_name() + "\" has no saved snapshot \"" + name + "\"");
    }
    std::optional<int> iteration = manifest->iteration_of(partition.get_name());
    if (!iteration)
        return fail("partition \"" + partition.get_name() + "\" is not part of the saved snapshot \"" + name + "\"");
    std::optional<TARN_SAVED_STATE> saved =
        read_meta(snapshot_dir(db, partition, snapshot) / std::to_string(*iteration), *iteration);
    if (!saved)
        return fail("the saved models of partition \"" + partition.get_name() + "\" in snapshot \"" + name +
                    "\" (iteration " + std::to_string(*iteration) + ") are missing or unfinished");
    // The digest in state.meta must equal the manifest's, or models of different saves would be
    // mixed. A state without a digest is shown as "unknown".
    if (saved->design != manifest->design)
        return fail("partition \"" + partition.get_name() + "\" was saved from another version of the design (design " +
                    (saved->design.empty() ? std::string("unknown") : saved->design) + ", snapshot \"" + name +
                    "\" is design " + manifest->design +
                    "): the saved partitions do not belong together; save the design again");
    return saved;
}

// Loads the whole state into a separate TARN_STATE first and swaps it in at the end, so a model
// that cannot be read leaves the partition as it was. With replaced given, the old models are
// handed over there instead of being destroyed.
bool tarn_load_partition_state(const LOMB_SERVICE& db, TARN_PARTITION& partition, TARN_SNAPSHOT_BASE::TYPE snapshot,
                               std::string* error, TARN_STATE* replaced) {
    std::optional<TARN_SAVED_STATE> saved = tarn_snapshot_state_to_load(db, partition, snapshot, error);
    if (!saved) return false;
    std::vector<LOMB_PATH> paths;
    for (const std::string& name : saved->models)
        paths.push_back(partition.model_path(snapshot, saved->iteration, name));
    db.prepare_loads(paths);
    TARN_STATE fresh;
    LOMB_LOAD_CONTEXT ctx;
    for (const std::string& name : saved->models) {
        auto m = db.load_model(partition.model_path(snapshot, saved->iteration, name), error, ctx);
        if (!m) {
            // Netlists point into the names: drop them before the names go.
            for (const std::string& n : fresh.list())
                if (n != TARN_PARTITION::NAMES_MODEL) fresh.remove(n);
            return false;
        }
        // The names model comes first in the listing, so the netlists loaded after it resolve
        // their names in this namespace.
        if (auto* names = lomb_model_cast<HDB_MODEL>(m.get())) ctx.ns = names->get_namespace();
        fresh.add(name, std::move(m));
    }
    TARN_STATE& st = partition.get_state(TARN_PARTITION::s_unspecified);
    // A state saved without names leaves the partition's present names in place.
    const bool new_names = fresh.find(TARN_PARTITION::NAMES_MODEL) != nullptr;
    auto take_out = [&](const std::string& n) {
        if (replaced != nullptr) replaced->add(n, st.release(n));
        else st.remove(n);
    };
    // The models that may point into the old names leave first; the names themselves follow below.
    for (const std::string& n : st.list())
        if (n != TARN_PARTITION::NAMES_MODEL) take_out(n);
    if (new_names && st.find(TARN_PARTITION::NAMES_MODEL) != nullptr) take_out(TARN_PARTITION::NAMES_MODEL);
    for (const std::string& n : fresh.list()) st.add(n, fresh.release(n));
    // Must run before the next line, which overwrites the flag that replaced is to receive.
    if (replaced != nullptr) replaced->set_emptied(st.is_emptied());
    st.set_emptied(saved->emptied);
    return true;
}

size_t tarn_remove_unfinished_writes(const LOMB_SERVICE& db) {
    return fio_remove_abandoned_temporary_files(db.get_root_dir(), true);
}

namespace {

fs::path design_location_dir(const LOMB_SERVICE& db, const TARN_PARTITION& top) {
    // <root>/<f0>/<f1>/<f2>/<f3>/...: the folder of field 1.
    return fs::path(db.path_to_file(top.model_path(TARN_SNAPSHOT_BASE::NONE, 0, "m")))
        .parent_path().parent_path().parent_path().parent_path().parent_path();
}

}  // namespace

std::vector<std::string> tarn_list_stored_partitions(const LOMB_SERVICE& db, const TARN_PARTITION& top) {
    std::vector<std::string> out;
    std::error_code ec;
    const std::string version = lomb_encode_field(top.get_vlnv().version);
    for (auto it = fs::directory_iterator(design_location_dir(db, top), ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        // A partition counts when it has a folder for the top's version, so one stored for other
        // versions alone is left out.
        if (!it->is_directory() || !fs::is_directory(it->path() / version, ec)) continue;
        // Folder names are encoded fields; decoding gives back the partition name that
        // tarn_remove_stored_partition takes.
        out.push_back(lomb_decode_field(it->path().filename().string()));
    }
    std::sort(out.begin(), out.end());
    return out;
}

size_t tarn_remove_stored_partition(LOMB_SERVICE& db, const TARN_PARTITION& top, const std::string& name) {
    std::error_code ec;
    // Covers the top's version of the partition, with all snapshots and iterations below it; its
    // other versions stay.
    fs::path dir = design_location_dir(db, top) / lomb_encode_field(name) / lomb_encode_field(top.get_vlnv().version);
    auto n = fs::remove_all(dir, ec);
    fs::remove(dir.parent_path(), ec);  // only when empty
    return ec ? 0 : static_cast<size_t>(n);
}
