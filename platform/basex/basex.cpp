/*
 * Puts one wrapper interface over two sets of design objects, the HDB ones of the hierarchy flow
 * and the GTN ones of the design-model flow. A flag in one shared state picks the flow, and the
 * switchboard methods look up or create objects there and return wrappers cached by object
 * address. The same object therefore gives the same wrapper until it is forgotten or
 * cleanup_wrappers runs. The switchboard methods that touch the shared state do so under one
 * recursive mutex.
 */
#include "basex/basex.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "fio/fio.h"
#include "gen/gen.h"
#include "gtn/gtn_entity.h"
#include "gtn/gtn_source_file.h"
#include "hdb/hdb.h"

// Inserting a text that is already present yields the stored element, so equal texts give the same
// pointer. The characters belong to the table, not to the caller.
const char* BASEX_STRING_TABLE::find_string(const std::string& text) {
    return m_strings.insert(text).first->c_str();
}

// ---------------------------------------------------------------------------
// Source-file wrapper
// ---------------------------------------------------------------------------

bool BASEX_HDB_SRC_FILE::get_argument_value(int kind, std::string& out) const {
    if (!m_file) return false;
    std::string v = m_file->get_argument_value(kind);
    // An empty value counts as absent, and out is then left as it was.
    if (v.empty()) return false;
    out = v;
    return true;
}

std::string BASEX_HDB_SRC_FILE::get_filename() const {
    if (!m_file) return {};
    const std::string& name = m_file->get_filename();
    if (name.empty()) return name;
    FIO_PATH p(name);
    if (p.absolute()) return name;
    // A relative name is taken from the project directory, not from the process's current one. The
    // result is only joined here; get_fullpath does the further resolving.
    return (FIO_PATH(gen_get_project_dir_path()) / name).to_string();
}

bool BASEX_HDB_SRC_FILE::get_fullpath(std::string& out) const {
    std::string name = get_filename();
    if (name.empty()) return false;
    out = FIO_PATH(name).fullpath();
    return true;
}

std::string BASEX_HDB_SRC_FILE::get_unmodified_filename() const {
    if (!m_file) return {};
    const char* u = m_file->get_unmodified_filename();
    // Without a recorded unmodified name the stored file name is returned as it is, without the
    // project directory in front.
    return u ? std::string(u) : m_file->get_filename();
}

int BASEX_HDB_SRC_FILE::get_type() const { return m_file ? static_cast<int>(m_file->get_type()) : 0; }

std::string BASEX_HDB_SRC_FILE::get_library() const {
    return m_file ? m_file->get_argument_value(BASEX_ARGUMENT_LIBRARY) : std::string{};
}

// This kind is derived from the file name, while get_fio_user_type converts the type stored in the
// file object. The two can differ for the same file.
int BASEX_HDB_SRC_FILE::get_fio_type() const { return m_file ? fio_get_file_type(m_file->get_filename()) : 0; }

int BASEX_HDB_SRC_FILE::get_fio_user_type() const { return m_file ? hdb_type_to_fio_type(m_file->get_type()) : 0; }

bool BASEX_HDB_SRC_FILE::test_flag(int flag) const {
    // The range check comes before the cast to the enumeration: flag 31 is passed on, while 32 or
    // -1 reads as not set. set_flag and clear_flag ignore such numbers in the same way.
    return m_file && flag >= 0 && flag < 32 && m_file->test_flag(static_cast<HDB_SOURCE_FILE::FLAG_ENUM>(flag));
}

void BASEX_HDB_SRC_FILE::set_flag(int flag) {
    if (m_file && flag >= 0 && flag < 32) m_file->set_flag(static_cast<HDB_SOURCE_FILE::FLAG_ENUM>(flag), true);
}

void BASEX_HDB_SRC_FILE::clear_flag(int flag) {
    if (m_file && flag >= 0 && flag < 32) m_file->set_flag(static_cast<HDB_SOURCE_FILE::FLAG_ENUM>(flag), false);
}

bool BASEX_HDB_SRC_FILE::is_compiler_file() const {
    std::string full;
    if (!get_fullpath(full)) return false;
    std::string lib = FIO_PATH(gen_get_torvane_path() + "/libraries/").fullpath();
    // The closing slash keeps the prefix test on a directory boundary. With "/t/libraries/" a file
    // "/t/libraries/a.v" matches, but "/t/libraries2/a.v" does not.
    if (!lib.empty() && lib.back() != '/') lib += '/';
    return full.compare(0, lib.size(), lib) == 0;
}

// ---------------------------------------------------------------------------
// Design-model source-file wrapper
// ---------------------------------------------------------------------------

namespace {
// Declared ahead because get_type below needs it; the definition follows in the switchboard part,
// in the same unnamed namespace.
HDB_SOURCE_FILE::TYPE type_for_fio(int fio_type, const std::string& path);
bool is_below_libraries(const std::string& full) {
    std::string lib = FIO_PATH(gen_get_torvane_path() + "/libraries/").fullpath();
    if (!lib.empty() && lib.back() != '/') lib += '/';
    return full.compare(0, lib.size(), lib) == 0;
}
}  // namespace

bool BASEX_GTN_SRC_FILE::get_argument_value(int kind, std::string& out) const {
    if (!m_file) return false;
    std::string v = m_file->get_argument_value(kind);
    if (v.empty()) return false;
    out = v;
    return true;
}

std::string BASEX_GTN_SRC_FILE::get_filename() const {
    if (!m_file || m_file->get_name().empty()) return {};
    const std::string& name = m_file->get_name();
    if (FIO_PATH(name).absolute()) return name;
    return (FIO_PATH(gen_get_project_dir_path()) / name).to_string();
}

bool BASEX_GTN_SRC_FILE::get_fullpath(std::string& out) const {
    if (!m_file || m_file->get_name().empty()) return false;
    // The model file supplies its own full name, so nothing is joined here as it is in
    // get_filename.
    out = m_file->get_full_name();
    return true;
}

std::string BASEX_GTN_SRC_FILE::get_unmodified_filename() const { return m_file ? m_file->get_name() : std::string(); }

int BASEX_GTN_SRC_FILE::get_type() const {
    // The model stores a file-library kind, which is converted to the HDB type code so that both
    // wrapper classes answer get_type in the same codes.
    return m_file ? static_cast<int>(type_for_fio(m_file->get_file_type(), m_file->get_name())) : 0;
}

std::string BASEX_GTN_SRC_FILE::get_library() const { return m_file ? m_file->get_library() : std::string(); }

int BASEX_GTN_SRC_FILE::get_fio_type() const { return m_file ? fio_get_file_type(m_file->get_name()) : 0; }

int BASEX_GTN_SRC_FILE::get_fio_user_type() const { return m_file ? m_file->get_file_type() : 0; }

bool BASEX_GTN_SRC_FILE::test_flag(int flag) const { return m_file && m_file->test_flag(flag); }

void BASEX_GTN_SRC_FILE::set_flag(int flag) {
    if (m_file) m_file->set_flag(flag);
}

void BASEX_GTN_SRC_FILE::clear_flag(int flag) {
    if (m_file) m_file->clear_flag(flag);
}

bool BASEX_GTN_SRC_FILE::is_compiler_file() const {
    std::string full;
    return get_fullpath(full) && is_below_libraries(full);
}

// ---------------------------------------------------------------------------
// Entity wrapper
// ---------------------------------------------------------------------------

namespace {
// Maps an entity's address to its elaborator. It holds plain pointers and owns neither side, and
// cleanup_wrappers does not empty it.
std::unordered_map<const HDB_ENTITY*, BASEX_ELABORATOR*>& attached_elaborators() {
    static std::unordered_map<const HDB_ENTITY*, BASEX_ELABORATOR*> elaborators;
    return elaborators;
}
}  // namespace

void basex_attach_elaborator(const HDB_ENTITY* entity, BASEX_ELABORATOR* elaborator) {
    // Attaching again replaces the earlier elaborator; a null one detaches the entity.
    if (elaborator) attached_elaborators()[entity] = elaborator;
    else attached_elaborators().erase(entity);
}

BASEX_ELABORATOR* BASEX_HDB_ENTITY::get_elaborator() const {
    auto it = attached_elaborators().find(m_entity);
    // The test of m_entity makes a wrapper without an entity answer null, even if an elaborator
    // was attached under a null key.
    return m_entity && it != attached_elaborators().end() ? it->second : nullptr;
}

int BASEX_HDB_ENTITY::get_type() const { return m_entity ? m_entity->get_kind() : 0; }
std::string BASEX_HDB_ENTITY::get_name() const { return m_entity ? m_entity->get_name() : std::string{}; }
std::string BASEX_HDB_ENTITY::get_library() const { return m_entity ? m_entity->get_library() : std::string{}; }

BASEX_SRC_FILE* BASEX_HDB_ENTITY::get_file() const {
    if (!m_entity || !m_entity->get_file()) return nullptr;
    // The wrapper comes from the shared cache, so the caller must not delete it, and entities in
    // the same file get the same one.
    return BASEX_DDM_WRAPPER::get_src_file_wrapper(m_entity->get_file());
}

void BASEX_HDB_ENTITY::set_source_file(HDB_SOURCE_FILE* file) {
    if (m_entity) m_entity->set_file(file);
}

void BASEX_HDB_ENTITY::set_location(int line) {
    if (m_entity) m_entity->set_line(line);
}

int BASEX_GTN_ENTITY::get_type() const { return m_entity ? m_entity->get_type() : 0; }
std::string BASEX_GTN_ENTITY::get_name() const { return m_entity ? m_entity->get_name() : std::string{}; }
std::string BASEX_GTN_ENTITY::get_library() const { return m_entity ? m_entity->get_library() : std::string{}; }

BASEX_SRC_FILE* BASEX_GTN_ENTITY::get_file() const {
    if (!m_entity || !m_entity->get_source_file()) return nullptr;
    return BASEX_DDM_WRAPPER::get_src_file_wrapper(m_entity->get_source_file());
}

// ---------------------------------------------------------------------------
// Switchboard
// ---------------------------------------------------------------------------

namespace {

struct BASEX_STATE {
    // Recursive because locked methods call others that lock again, for example get_entity calling
    // get_hdb_entity_wrapper.
    std::recursive_mutex mutex;
    bool ddm_flow = false;
    DMS_DESIGN_HANDLE design;
    HDB_NAMESPACE* top = nullptr;
    std::unordered_map<const HDB_SOURCE_FILE*, std::unique_ptr<BASEX_HDB_SRC_FILE>> files;
    // Only wrappers of entities not yet forgotten are found through this index; ownership lies in
    // the entities list.
    std::unordered_map<const HDB_ENTITY*, BASEX_HDB_ENTITY*> entity_index;
    std::vector<std::unique_ptr<BASEX_HDB_ENTITY>> entities;  // also the forgotten ones
    std::vector<std::unique_ptr<BASEX_SRC_FILE>> adopted;
    // Entities owned here for the time being, each keyed by its own address. See
    // basex_hold_entity.
    std::unordered_map<const HDB_ENTITY*, std::unique_ptr<HDB_ENTITY>> held;
    std::unordered_map<const GTN_SOURCE_FILE*, std::unique_ptr<BASEX_GTN_SRC_FILE>> gtn_files;
    std::unordered_map<const GTN_ENTITY*, std::unique_ptr<BASEX_GTN_ENTITY>> gtn_entities;
    // The source files of one namespace by full path, in file order, kept
    // up as files are added, so that a lookup does not work out every
    // file's full path again.
    struct FULL_PATH_INDEX {
        // The namespace, base folder, count, first and last file describe what the index was built
        // from. files_by_full_path compares them to decide between extending and rebuilding.
        const HDB_NAMESPACE* ns = nullptr;
        std::string base;
        size_t count = 0;
        const HDB_SOURCE_FILE* first = nullptr;
        const HDB_SOURCE_FILE* last = nullptr;
        // A list per path, since files with the same full path can differ in library.
        std::unordered_map<std::string, std::vector<HDB_SOURCE_FILE*>> by_full;
    } full_paths;
};

BASEX_STATE& state() {
    static BASEX_STATE s;
    return s;
}

// The design-model database of the current design in the design-model
// flow; null in the hierarchy flow or without a design.
DDM_DB* model_db() {
    // Takes no lock itself; the callers in this file already hold the mutex.
    BASEX_STATE& s = state();
    return s.ddm_flow ? s.design.get_ddm_db() : nullptr;
}

// Library filter of the wrapper (null = any, "" = default) in the form of
// the design-model managers ("" = any).
std::string gtn_library_filter(const char* library) {
    if (!library) return {};
    return *library ? std::string(library) : std::string(BASEX_DEFAULT_LIBRARY);
}

bool same_library(const std::string& file_library, const char* wanted) {
    if (!wanted) return true;
    // A file without a library belongs to the default one, and so does an empty wanted name. A
    // file with "" therefore matches both "" and the default library's name in any letter case.
    std::string a = file_library.empty() ? std::string(BASEX_DEFAULT_LIBRARY) : file_library;
    std::string b = *wanted ? std::string(wanted) : std::string(BASEX_DEFAULT_LIBRARY);
    return fio_equal_nocase(a, b);
}

std::string full_of(const std::string& name) {
    FIO_PATH p(name);
    if (!p.absolute()) p = FIO_PATH(gen_get_project_dir_path()) / name;
    return p.fullpath();
}

// The namespace's files by full path (full_of), brought up to date: files
// are only ever added to a namespace, so only the new ones are looked at,
// unless the namespace or the folder names are relative to changed.
const std::unordered_map<std::string, std::vector<HDB_SOURCE_FILE*>>& files_by_full_path(const HDB_NAMESPACE* ns) {
    BASEX_STATE::FULL_PATH_INDEX& index = state().full_paths;
    const auto& files = ns->source_files();
    // The resolved project directory serves as a fingerprint: when it changes, every relative name
    // resolves differently and the index must be rebuilt.
    const std::string base = full_of(".");
    // The size test must stand before the element tests, since it keeps files[index.count - 1] in
    // range. With 3 files indexed and 5 present, files 0 and 2 are compared with the remembered
    // first and last, and if they match only files 3 and 4 are added below.
    if (index.ns != ns || index.base != base || files.size() < index.count ||
        (index.count > 0 && (files.front().get() != index.first || files[index.count - 1].get() != index.last))) {
        // This also sets the count back to 0, so the loop below starts again from the first file.
        index = {};
        index.ns = ns;
        index.base = base;
    }
    for (size_t i = index.count; i < files.size(); ++i)
        index.by_full[full_of(files[i]->get_filename())].push_back(files[i].get());
    index.count = files.size();
    index.first = files.empty() ? nullptr : files.front().get();
    index.last = files.empty() ? nullptr : files.back().get();
    return index.by_full;
}

// Source-file type code for a file-library kind (the inverse of hdb_type_to_fio_type).
HDB_SOURCE_FILE::TYPE type_for_fio(int fio_type, const std::string& path) {
    static const HDB_SOURCE_FILE::TYPE kinds[] = {
        HDB_SOURCE_FILE::VERILOG_FILE, HDB_SOURCE_FILE::SYSTEMVERILOG_FILE, HDB_SOURCE_FILE::VHDL_FILE,
        HDB_SOURCE_FILE::GDF_FILE,     HDB_SOURCE_FILE::TRELL_FILE,         HDB_SOURCE_FILE::BDF_FILE,
        HDB_SOURCE_FILE::MIF_FILE,     HDB_SOURCE_FILE::HEX_FILE,           HDB_SOURCE_FILE::IP_VARIATION_FILE,
        HDB_SOURCE_FILE::IP_FILE,
    };
    // This type is not in the table above and is passed through under its own number.
    if (fio_type == HDB_SOURCE_FILE::LOMB_FILE_TYPE) return HDB_SOURCE_FILE::LOMB_FILE_TYPE;
    // The first entry that converts to the wanted kind wins, so the order of the table decides if
    // two types share a kind. When none fits, the path decides.
    for (auto k : kinds)
        if (hdb_type_to_fio_type(k) == fio_type) return k;
    return HDB_SOURCE_FILE::path_to_file_type(path);
}

}  // namespace

// Nothing to prepare: the shared state is created on first use.
void BASEX_DDM_WRAPPER::init() {}

void BASEX_DDM_WRAPPER::enable_ddm_flow(bool on) {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    // Only the flag changes. Wrappers already made for the other flow stay cached and valid.
    state().ddm_flow = on;
}

bool BASEX_DDM_WRAPPER::is_ddm_flow() {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    return state().ddm_flow;
}

// Ends the life of every wrapper handed out by the caches, of adopted wrappers and of entities
// still held here, so callers must drop such pointers first. The flow flag, the design and the top
// namespace keep their values.
void BASEX_DDM_WRAPPER::cleanup_wrappers() {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    auto& s = state();
    s.files.clear();
    s.entity_index.clear();
    // Wrappers go before the held entities they may point to, which are destroyed further down.
    s.entities.clear();
    s.adopted.clear();
    s.held.clear();
    s.gtn_files.clear();
    s.gtn_entities.clear();
}

void BASEX_DDM_WRAPPER::set_dms_design(const DMS_DESIGN_HANDLE& design) {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    state().design = design;
}

DDM_DB* BASEX_DDM_WRAPPER::get_ddm_db() {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    // Answers in either flow, unlike model_db, which is null outside the design-model flow.
    return state().design.get_ddm_db();
}

void BASEX_DDM_WRAPPER::set_top_namespace(HDB_NAMESPACE* ns) {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    state().top = ns;
}

HDB_NAMESPACE* BASEX_DDM_WRAPPER::get_top_namespace() {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    return state().top;
}

BASEX_ENTITY* BASEX_DDM_WRAPPER::get_entity(const std::string& name, const std::string& library,
                                            bool case_insensitive) {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    if (state().ddm_flow) {
        std::vector<GTN_ENTITY*> found;
        // The finders take an exact-case switch, the opposite of this method's parameter, hence
        // the negation.
        GTN_ENTITY* e = GTN_ENTITY_MANAGER::get().find_entity(model_db(), name, !case_insensitive, library.c_str(), found);
        return e ? get_gtn_entity_wrapper(e) : nullptr;
    }
    HDB_NAMESPACE* ns = state().top;
    if (!ns) return nullptr;
    std::vector<HDB_ENTITY*> found;
    ns->find_entity(name, !case_insensitive, library.c_str(), found);
    if (found.empty()) return nullptr;
    // When several entities match, the first one reported by the namespace is used.
    return get_hdb_entity_wrapper(found.front());
}

std::vector<BASEX_ENTITY*> BASEX_DDM_WRAPPER::get_all_entities(HDB_NAMESPACE* ns, bool with_precompiled) {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    std::vector<BASEX_ENTITY*> out;
    if (state().ddm_flow) {
        // In this flow the ns argument plays no part; the entities come from the current design's
        // database.
        for (GTN_ENTITY* e : GTN_ENTITY_MANAGER::get().iter_entities(model_db())) {
            BASEX_ENTITY* w = get_gtn_entity_wrapper(e);
            // The type is read through the wrapper, so an entity that is left out of the result
            // has still been given a cached wrapper.
            if (with_precompiled || w->get_type() != BASEX_DESIGN_UNIT_LOMB) out.push_back(w);
        }
        return out;
    }
    if (!ns) ns = state().top;
    if (!ns) return out;
    for (auto it = ns->begin_entity(); it != ns->end_entity(); ++it) {
        BASEX_ENTITY* w = get_hdb_entity_wrapper(it->get());
        if (with_precompiled || w->get_type() != BASEX_DESIGN_UNIT_LOMB) out.push_back(w);
    }
    return out;
}

// Only looks up and never creates, so null means that the entity has no wrapper yet or was
// forgotten.
BASEX_ENTITY* BASEX_DDM_WRAPPER::find_base_ent_wrp(const HDB_ENTITY* entity) {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    auto it = state().entity_index.find(entity);
    return it == state().entity_index.end() ? nullptr : it->second;
}

BASEX_ENTITY* BASEX_DDM_WRAPPER::find_base_ent_wrp(const GTN_ENTITY* entity) {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    auto it = state().gtn_entities.find(entity);
    return it == state().gtn_entities.end() ? nullptr : it->second.get();
}

BASEX_GTN_ENTITY* BASEX_DDM_WRAPPER::get_gtn_entity_wrapper(GTN_ENTITY* entity) {
    if (!entity) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    // The subscript adds an empty slot for an entity seen for the first time, and the next line
    // fills it. Later calls find the slot filled and return the same wrapper.
    auto& slot = state().gtn_entities[entity];
    if (!slot) slot = std::make_unique<BASEX_GTN_ENTITY>(entity);
    return slot.get();
}

BASEX_HDB_ENTITY* BASEX_DDM_WRAPPER::get_hdb_entity_wrapper(HDB_ENTITY* entity) {
    if (!entity) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    auto& s = state();
    auto it = s.entity_index.find(entity);
    if (it != s.entity_index.end()) return it->second;
    // The list owns the wrappers through pointers, so its growth does not move them and the
    // address stored in the index stays good.
    s.entities.push_back(std::make_unique<BASEX_HDB_ENTITY>(entity));
    s.entity_index[entity] = s.entities.back().get();
    return s.entities.back().get();
}

void BASEX_DDM_WRAPPER::forget_entity(const HDB_ENTITY* entity) {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    auto& s = state();
    auto it = s.entity_index.find(entity);
    if (it == s.entity_index.end()) return;
    // The wrapper is told to let go of its entity but stays in the owning list, so pointers that
    // callers still hold remain valid until cleanup.
    it->second->forget_entity();
    // Without this, a new entity allocated at the same address would be given the forgotten
    // wrapper.
    s.entity_index.erase(it);
}

BASEX_SRC_FILE* BASEX_DDM_WRAPPER::source_file_exists(HDB_NAMESPACE* ns, const std::string& name,
                                                      const char* library) {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    if (state().ddm_flow) {
        GTN_SOURCE_FILE* f =
            GTN_SOURCE_FILE_MANAGER::get().find(model_db(), name, gtn_library_filter(library), "", true);
        return f ? get_src_file_wrapper(f) : nullptr;
    }
    if (!ns) ns = state().top;
    if (!ns || name.empty()) return nullptr;
    // Comparing full paths lets a relative and an absolute spelling of one file meet.
    const std::string full = full_of(name);
    auto found = files_by_full_path(ns).find(full);
    // This is the end of the very map that files_by_full_path returned, so the comparison is
    // between iterators of one container.
    if (found == state().full_paths.by_full.end()) return nullptr;
    // Files sharing the path are tried in file order, and the first in the wanted library is
    // returned; a null library accepts the first one.
    for (HDB_SOURCE_FILE* f : found->second)
        if (same_library(f->get_argument_value(BASEX_ARGUMENT_LIBRARY), library)) return get_src_file_wrapper(f);
    return nullptr;
}

// The two unnamed strings are not used. Null is returned when the underlying create call yields no
// file, and in the hierarchy flow also for an empty path or when there is no namespace.
BASEX_SRC_FILE* BASEX_DDM_WRAPPER::create_and_add_source_file(HDB_NAMESPACE* ns, const std::string& path,
                                                              int fio_type, const std::string&,
                                                              const std::string& library, const std::string&,
                                                              uint32_t flags) {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    if (state().ddm_flow) {
        GTN_SOURCE_FILE* f = GTN_SOURCE_FILE_MANAGER::get().find_or_create(model_db(), fio_type, path, library, "");
        if (!f) return nullptr;
        // Each set bit switches on the flag of that number: flags 5 sets flags 0 and 2. Clear bits
        // are skipped, so flags that the file already has are not removed.
        for (int bit = 0; bit < 32; ++bit)
            if (flags & (1u << bit)) f->set_flag(bit);
        return get_src_file_wrapper(f);
    }
    if (!ns) ns = state().top;
    if (!ns || path.empty()) return nullptr;
    HDB_SOURCE_FILE* f = ns->create_source_file(path, type_for_fio(fio_type, path));
    if (!f) return nullptr;
    // A name recorded earlier is kept; the path is only filled in when there is none.
    if (!f->get_unmodified_filename()) f->set_unmodified_filename(path);
    // With an empty library the argument is left alone, and same_library counts a file without one
    // as belonging to the default library.
    if (!library.empty()) f->set_argument_value(BASEX_ARGUMENT_LIBRARY, library);
    for (int bit = 0; bit < 32; ++bit)
        if (flags & (1u << bit)) f->set_flag(static_cast<HDB_SOURCE_FILE::FLAG_ENUM>(bit), true);
    return get_src_file_wrapper(f);
}

BASEX_SRC_FILE* BASEX_DDM_WRAPPER::get_src_file_wrapper(HDB_SOURCE_FILE* file) {
    if (!file) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    // Same slot scheme as for entities, so two requests for one file return the same wrapper, on
    // which callers may compare pointers.
    auto& slot = state().files[file];
    if (!slot) slot = std::make_unique<BASEX_HDB_SRC_FILE>(file);
    return slot.get();
}

BASEX_SRC_FILE* BASEX_DDM_WRAPPER::get_src_file_wrapper(GTN_SOURCE_FILE* file) {
    if (!file) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    auto& slot = state().gtn_files[file];
    if (!slot) slot = std::make_unique<BASEX_GTN_SRC_FILE>(file);
    return slot.get();
}

std::vector<BASEX_SRC_FILE*> BASEX_DDM_WRAPPER::get_all_source_files() {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    std::vector<BASEX_SRC_FILE*> out;
    if (state().ddm_flow) {
        for (GTN_SOURCE_FILE* f : GTN_SOURCE_FILE_MANAGER::get().iter_source_files(model_db()))
            out.push_back(get_src_file_wrapper(f));
        return out;
    }
    // In this flow only the top namespace is listed; without one the result is empty.
    HDB_NAMESPACE* ns = state().top;
    if (!ns) return out;
    for (auto it = ns->begin_source_file(); it != ns->end_source_file(); ++it)
        out.push_back(get_src_file_wrapper(it->get()));
    return out;
}

// Takes ownership of a wrapper the caller allocated with new; cleanup_wrappers deletes it. A
// wrapper from get_src_file_wrapper must not be passed, because the cache already owns it.
void BASEX_DDM_WRAPPER::adopt_source_file(BASEX_SRC_FILE* file) {
    if (!file) return;
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    // Adopting the same pointer twice would give it two owners and delete it twice, so a repeat is
    // ignored.
    for (auto& a : state().adopted)
        if (a.get() == file) return;
    state().adopted.emplace_back(file);
}

HDB_ENTITY* basex_hold_entity(std::unique_ptr<HDB_ENTITY> entity) {
    if (!entity) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    // The address is taken before the move, which leaves the parameter empty. It is both the key
    // and the return value, and stays valid until the entity is released or cleanup runs.
    HDB_ENTITY* raw = entity.get();
    state().held[raw] = std::move(entity);
    return raw;
}

// Hands ownership back to the caller, or returns an empty pointer if the entity is not held. A
// wrapper made for it stays in the index until forget_entity is called.
std::unique_ptr<HDB_ENTITY> basex_release_held_entity(HDB_ENTITY* entity) {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    auto it = state().held.find(entity);
    if (it == state().held.end()) return {};
    // The owner is moved out before the slot is erased; erasing first would destroy the entity.
    auto owned = std::move(it->second);
    state().held.erase(it);
    return owned;
}

bool basex_is_held_entity(const HDB_ENTITY* entity) {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    // Only the address is compared and the entity is not read, so null or an address not held here
    // simply gives false.
    return state().held.count(entity) != 0;
}
