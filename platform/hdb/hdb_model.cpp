/*
 * Saves a whole HDB_NAMESPACE to a byte stream and rebuilds it, for HDB_MODEL and for comparing
 * two namespaces. HDB_MODEL_CODEC does both directions: location files and components come first,
 * then names, child lists, groups, libraries, files, entities, chip and status values, and
 * sections last, so that a reference mostly points back to something already read. In memory names
 * link by slot, while the stream uses ids, which the read maps to new slots. The read checks the
 * references and the shape of the tree before it returns the namespace.
 */
#include "hdb/hdb_model.h"

#include <cstdlib>
#include <functional>

#include "mem/mem_large.h"

// The stream carries no field tags, so a field is known only by its position. A change to what
// write puts out needs the same change in read, and in load_bytes when it comes before the names.
struct HDB_MODEL_CODEC {
    static constexpr uint32_t NONE = HDB_INSTANCE_NAME::NONE;
    // Names from which a read takes its memory in large blocks.
    static constexpr uint64_t LARGE_NAMES = 1 << 16;

    // References are stored plus one so that 0 can mean none: id 4 is written as 5, and get_ref
    // turns 5 back into 4.
    static void put_ref(LOMB_WRITER& w, uint32_t v) { w.uv(v == NONE ? 0 : uint64_t{v} + 1); }
    static uint32_t get_ref(LOMB_READER& r) {
        uint64_t v = r.uv();
        return v == 0 ? NONE : static_cast<uint32_t>(v - 1);
    }
    static uint32_t iname_ref(const HDB_INSTANCE_NAME* n) { return n ? n->m_id : NONE; }

    // The field order here must match read_info exactly, as must the choice of sv, uv, u8 or str
    // for each field.
    static void write_info(LOMB_WRITER& w, const HDB_CREATE_ASGN_INFO& i) {
        w.sv(i.section_kind);
        w.str(i.section_name);
        w.sv(i.variable);
        w.str(i.parameter_name);
        w.u8(i.is_parameter);
        w.str(i.value);
        w.str(i.target);
        w.str(i.source);
        w.str(i.origin);
        w.str(i.entity);
        w.str(i.extra1);
        w.str(i.extra2);
        w.uv(i.flags);
        w.sv(i.kind);
        w.uv(i.arguments.size());
        for (auto& [t, v] : i.arguments) {
            w.sv(t);
            w.str(v);
        }
    }

    static HDB_CREATE_ASGN_INFO read_info(LOMB_READER& r) {
        HDB_CREATE_ASGN_INFO i;
        i.section_kind = static_cast<int>(r.sv());
        i.section_name = r.str();
        i.variable = static_cast<int>(r.sv());
        i.parameter_name = r.str();
        i.is_parameter = r.u8() != 0;
        i.value = r.str();
        i.target = r.str();
        i.source = r.str();
        i.origin = r.str();
        i.entity = r.str();
        i.extra1 = r.str();
        i.extra2 = r.str();
        i.flags = static_cast<uint32_t>(r.uv());
        i.kind = static_cast<int>(r.sv());
        uint64_t n = r.count(2);
        for (uint64_t k = 0; k < n; ++k) {
            // The type is read into a variable first, because C++ does not fix the order in which
            // two reads in one argument list would run.
            int t = static_cast<int>(r.sv());
            i.arguments.emplace_back(t, r.str());
        }
        return i;
    }

    // Writes a section before its subsections, each assignment followed by its options. An option
    // is kept as the ids of its target and source names, 0 standing for an end that is no instance
    // name.
    static void write_section(LOMB_WRITER& w, const HDB_SECTION& s) {
        w.sv(s.get_kind());
        w.str(s.get_name());
        w.uv(s.all_assignments().size());
        for (auto& a : s.all_assignments()) {
            write_info(w, a->info());
            w.uv(a->options().size());
            for (auto& o : a->options()) {
                put_ref(w, iname_ref(o->cast_target_to_iname()));
                put_ref(w, iname_ref(o->cast_source_to_iname()));
            }
        }
        auto subs = s.subsections();
        w.uv(subs.size());
        for (HDB_SECTION* sub : subs) write_section(w, *sub);
    }

    // Mirrors write_section and calls itself for the subsections. A null parent makes the section
    // directly in the namespace. The names must be in place by now, since options are looked up by
    // id.
    static bool read_section(LOMB_READER& r, HDB_NAMESPACE& ns, HDB_SECTION* parent, std::string* error) {
        int kind = static_cast<int>(r.sv());
        std::string name = r.str();
        if (!r.ok()) return false;
        HDB_SECTION* s = parent ? parent->create_section(kind, name) : ns.create_section(kind, name);
        uint64_t na = r.count(8);
        for (uint64_t k = 0; k < na; ++k) {
            HDB_ASSIGNMENT* a = s->create_assignment(read_info(r));
            uint64_t no = r.count(2);
            for (uint64_t o = 0; o < no; ++o) {
                uint32_t t = get_ref(r), src = get_ref(r);
                HDB_INSTANCE_NAME* tn = t == NONE ? nullptr : ns.get_instance_name(t);
                HDB_INSTANCE_NAME* sn = src == NONE ? nullptr : ns.get_instance_name(src);
                // A stored reference whose name is not found is an error, unlike a stored none,
                // which gives a null end. The message set here survives, because read's fail
                // writes only into an empty error.
                if ((t != NONE && !tn) || (src != NONE && !sn)) {
                    if (error) *error = "option refers to a missing instance name";
                    return false;
                }
                // The stream holds the target first, but create_option takes the source first.
                a->create_option(sn, tn);
            }
            if (!r.ok()) return false;
        }
        uint64_t nsub = r.count(2);
        for (uint64_t k = 0; k < nsub; ++k)
            if (!read_section(r, ns, s, error)) return false;
        return r.ok();
    }

    static bool write(const HDB_NAMESPACE& ns, LOMB_WRITER& w) {
        // Location files and components first: names refer to them by index.
        w.uv(ns.m_location_files.size());
        for (auto& f : ns.m_location_files) w.str(f);
        w.uv(ns.m_components.size());
        for (auto& c : ns.m_components) {
            w.str(c->m_name);
            w.str(c->m_library);
            w.u8(c->m_case_sensitive);
            w.sv(c->m_type);
            // Tells a component without a schema from one whose schema has no parameters, so that
            // the read makes a schema only for the latter.
            w.u8(c->m_schema ? 1 : 0);
            if (c->m_schema) {
                w.uv(c->m_schema->size_parameter());
                for (auto it = c->m_schema->begin_parameter(); it != c->m_schema->end_parameter(); ++it) {
                    w.str((*it)->get_name());
                    w.str((*it)->get_value_str());
                }
            }
        }
        // Names in id order (removed slots kept, so ids survive); the root is id 0.
        w.uv(ns.m_names.size());
        // The names' own links, texts and side tables are read by slot here
        // (not through the names, which find their namespace first).
        const bool any_schema_flags = !ns.m_name_schema_flags.empty();
        // These two tests spare a lookup for each name when the side table is empty.
        const bool any_components = !ns.m_name_components.empty();
        for (uint32_t slot : ns.m_names) {
            w.u8(slot != NONE ? 1 : 0);
            // A removed name is a single 0 byte, which still takes its place in the id count, so
            // the ids after it do not shift.
            if (slot == NONE) continue;
            const HDB_INSTANCE_NAME* n = ns.at_slot(slot);
            // m_parent holds a slot, which is of no use after a reload, so the parent's id is
            // stored: a parent in slot 7 with id 3 is written as 4.
            put_ref(w, n->m_parent == NONE ? NONE : ns.at_slot(n->m_parent)->m_id);
            std::string_view text = ns.name_text(n->m_text);
            w.uv(text.size());
            w.raw(text.data(), text.size());
            w.uv(n->m_flags);
            // Missing schema flags are written as 0 and the read makes no table entry for 0, so an
            // absent entry and a zero entry give the same bytes.
            uint32_t schema_flags = 0;
            if (any_schema_flags) {
                auto it = ns.m_name_schema_flags.find(slot);
                if (it != ns.m_name_schema_flags.end()) schema_flags = it->second;
            }
            w.uv(schema_flags);
            const HDB_SOURCE_COMPONENT* c = nullptr;
            if (any_components) {
                auto it = ns.m_name_components.find(slot);
                if (it != ns.m_name_components.end()) c = ns.get_component_by_id(it->second);
            }
            put_ref(w, c ? c->get_id() : NONE);
            const HDB_NAMESPACE::LOCATION* loc = ns.location_of(slot);
            put_ref(w, loc == nullptr ? NONE : loc->file);
            w.uv(loc == nullptr ? 0 : loc->line);
        }
        // Child order of every name: round the circle from the last child.
        for (uint32_t slot : ns.m_names) {
            if (slot == NONE) continue;
            const HDB_INSTANCE_NAME* n = ns.at_slot(slot);
            if (n->m_last_child == NONE) {
                w.uv(0);
                continue;
            }
            // The siblings form a ring and m_last_child points at its last one, whose next is the
            // first child. With children a, b, c the count starts at 1 for c and adds a and b,
            // giving 3; the second walk then writes a, b, c, the order in which the read links
            // them.
            const HDB_INSTANCE_NAME* last = ns.at_slot(n->m_last_child);
            uint64_t count = 1;
            for (const HDB_INSTANCE_NAME* c = ns.at_slot(last->m_next_sibling); c != last; c = ns.at_slot(c->m_next_sibling))
                ++count;
            w.uv(count);
            const HDB_INSTANCE_NAME* c = last;
            do {
                c = ns.at_slot(c->m_next_sibling);
                w.uv(c->m_id);
            } while (c != last);
        }
        w.uv(ns.m_groups.size());
        std::map<uint32_t, const HDB_NAMESPACE::GROUP_INFO*> groups;  // sorted: stable files
        for (auto& [g, gi] : ns.m_groups) groups[g] = &gi;
        for (auto& [g, gi] : groups) {
            w.uv(g);
            w.sv(gi->range.left);
            w.sv(gi->range.right);
            w.uv(gi->members.size());
            for (auto* m : gi->members) w.uv(m->m_id);
        }
        // Copied into an ordered map, so that the bytes depend on the entries and not on the order
        // of the container. hdb_compare_namespaces relies on this.
        std::map<uint32_t, std::string> libs(ns.m_iname_library.begin(), ns.m_iname_library.end());
        w.uv(libs.size());
        for (auto& [id, lib] : libs) {
            w.uv(id);
            w.str(lib);
        }
        w.uv(ns.m_files.size());
        for (auto& f : ns.m_files) {
            w.str(f->get_filename());
            w.sv(f->get_type());
            w.sv(f->get_number());
            w.uv(f->get_flags());
            w.str(f->get_md5_digest());
            w.sv(f->get_date());
            w.uv(f->get_attribute());
            // Says whether an unmodified file name follows, since the pointer may be null.
            w.u8(f->get_unmodified_filename() ? 1 : 0);
            if (f->get_unmodified_filename()) w.str(f->get_unmodified_filename());
        }
        w.uv(ns.m_entities.size());
        for (auto& e : ns.m_entities) {
            w.str(e->get_name());
            w.str(e->get_library());
            w.str(e->get_architecture());
            w.u8(e->is_case_sensitive());
            w.sv(e->get_line());
            // The file is stored by its number, with -1 for an entity that has none.
            w.sv(e->get_file() ? e->get_file()->get_number() : -1);
        }
        w.u8(ns.m_chip ? 1 : 0);
        if (ns.m_chip) {
            w.sv(ns.m_chip->get_type());
            w.str(ns.m_chip->get_device());
            w.str(ns.m_chip->get_short_name());
        }
        w.str(ns.m_checksum);
        w.sv(ns.m_compile_status);
        w.sv(ns.m_completion);
        w.uv(ns.m_synth_counter);
        w.uv(ns.m_sections.size());
        // Sections come after the names because their options refer to names by id.
        for (auto& s : ns.m_sections) write_section(w, *s);
        return true;
    }

    // The large blocks a read of nn names takes (none below LARGE_NAMES):
    // the names, and apart from them their texts, which come to less than
    // half the stored bytes left after the count.
    static uint64_t names_bytes(uint64_t nn, uint64_t rest) {
        // 65535 names give 0, while 65536 give two blocks, each rounded up to whole large pages:
        // one byte over a page takes two pages.
        if (nn < LARGE_NAMES) return 0;
        // The two areas are rounded one by one, since they are taken as separate blocks.
        auto blocks = [](uint64_t b) { return (b + MEM_LARGE_PAGE - 1) / MEM_LARGE_PAGE * MEM_LARGE_PAGE; };
        return blocks(nn * sizeof(HDB_INSTANCE_NAME)) + blocks(rest / 2);
    }

    // names_bytes of the payload at r, read up to the count of names.
    static uint64_t load_bytes(LOMB_READER& r) {
        // Strings and parameters vary in length, so the only way to the name count is to walk over
        // the files and components in the layout of write. The loops stop once the reader fails,
        // and a failed reader yields 0. The reader is moved on by this.
        uint64_t nf = r.count(1);
        for (uint64_t k = 0; k < nf && r.ok(); ++k) r.view(r.uv());
        uint64_t nc = r.count(4);
        for (uint64_t k = 0; k < nc && r.ok(); ++k) {
            r.view(r.uv());
            r.view(r.uv());
            r.u8();
            r.sv();
            if (r.u8()) {
                uint64_t np = r.count(2);
                for (uint64_t p = 0; p < np && r.ok(); ++p) {
                    r.view(r.uv());
                    r.view(r.uv());
                }
            }
        }
        uint64_t nn = r.count(1);
        // Uses the bytes left right after the name count, as read does, so the figure given
        // beforehand equals the one read asks for.
        return r.ok() ? names_bytes(nn, r.remaining()) : 0;
    }

    // Rebuilds the namespace in stream order. A problem found on the way ends in fail, and the
    // half-built namespace is freed with its unique_ptr.
    static std::unique_ptr<HDB_NAMESPACE> read(LOMB_READER& r, std::string* error) {
        auto fail = [&](const char* why) -> std::unique_ptr<HDB_NAMESPACE> {
            // An error text already there is kept, so a more exact message from read_section is
            // not overwritten. The reader is marked as failed too, so its owner sees the failure.
            if (error && error->empty()) *error = why;
            r.fail();
            return nullptr;
        };
        auto ns = std::make_unique<HDB_NAMESPACE>();
        HDB_NAMESPACE& s = *ns;
        uint64_t nf = r.count(1);
        for (uint64_t k = 0; k < nf; ++k) s.intern_location_file(r.str());
        uint64_t nc = r.count(4);
        for (uint64_t k = 0; k < nc; ++k) {
            std::string name = r.str();
            std::string lib = r.str();
            auto* c = s.create_component(name, lib);
            // Names refer to components by position, so the k-th one read must get id k; otherwise
            // later references would reach the wrong component.
            if (c->get_id() != k) return fail("duplicate component in names model");
            c->m_case_sensitive = r.u8() != 0;
            c->m_type = static_cast<HDB_SOURCE_COMPONENT::TYPE>(r.sv());
            if (r.u8()) {
                HDB_COMPONENT_SCHEMA* sc = c->add_component_schema();
                uint64_t np = r.count(2);
                for (uint64_t p = 0; p < np; ++p) {
                    // Read ahead of the call for the same reason as in read_info: the name must
                    // leave the stream before the value.
                    std::string pn = r.str();
                    sc->create_instantiation_parameter(pn, r.str());
                }
            }
            if (!r.ok()) return fail("names model is truncated");
        }
        uint64_t nn = r.count(1);
        // Id 0 is the root, so an empty name list cannot make a namespace. This also allows the
        // later look at m_names[0].
        if (nn == 0) return fail("names model has no root");
        // Rebuild the names by id; the namespace's own root is replaced by id 0.
        s.free_name_chunks();
        // Chunk room is names divided by names per chunk, plus one for the rest: at 100 names a
        // chunk, 250 names reserve 3.
        s.m_name_chunks.reserve(nn / (HDB_NAME_CHUNK / sizeof(HDB_INSTANCE_NAME)) + 1);
        s.m_slots_used = 0;
        s.m_name_texts.clear();
        s.m_name_text_owned.clear();
        s.m_name_text_block = HDB_NAMESPACE::NONE_BLOCK;
        s.m_name_text_used = 0;
        s.m_live_names = 0;
        // Memory made at once for very many names comes by huge pages; what
        // only checks the load is zero at first (parents are kept plus one).
        // Their blocks are made ahead on threads of their own while the
        // names are read.
        if (nn >= LARGE_NAMES) {
            s.take_names_from_large_blocks();
            mem_prefault_large(names_bytes(nn, r.remaining()));
        }
        // The slots by id and the parents are filled in id order as the
        // names are read; those threads fault them in ahead of the read.
        s.m_names.clear();
        // Room for all nn ids is taken at once, because the memory behind data() is advised and
        // faulted in below and must not move while names are appended.
        s.m_names.reserve(nn);
        mem_advise_huge_pages(s.m_names.data(), nn * sizeof(uint32_t));
        MEM_LARGE_ARRAY<uint32_t> parents(nn);
        s.m_name_locations.reserve(nn);
        if (nn >= LARGE_NAMES) {
            mem_prefault_range(s.m_names.data(), nn * sizeof(uint32_t));
            mem_prefault_range(parents.data(), nn * sizeof(uint32_t));
        }
        for (uint64_t id = 0; id < nn; ++id) {
            if (!r.u8()) {
                // The id of a removed name still takes an entry, so that position in m_names stays
                // equal to id.
                s.m_names.push_back(NONE);
                continue;
            }
            uint32_t parent = get_ref(r);
            uint64_t len = r.uv();
            // Checked while still 64 bits wide, before the length is narrowed to size_t and the
            // text is viewed.
            if (len > r.remaining()) return fail("names model is truncated");
            std::string_view text = r.view(static_cast<size_t>(len));
            HDB_INSTANCE_NAME* n = s.new_slot();
            // Slots are taken for present names only, so slot and id can part: with id 1 removed,
            // id 2 gets the second slot taken. Side tables are therefore keyed by slot, while
            // groups and libraries use ids.
            uint32_t slot = HDB_NAMESPACE::slot_of(n);
            n->m_text = s.store_name_text(text);
            n->m_id = static_cast<uint32_t>(id);
            n->m_flags = static_cast<uint32_t>(r.uv());
            uint32_t schema = static_cast<uint32_t>(r.uv());
            uint32_t component = get_ref(r);
            uint32_t src_file = get_ref(r);
            uint32_t src_line = static_cast<uint32_t>(r.uv());
            // Only the range can be checked here, since a parent may have a higher id and not be
            // read yet. The child lists settle whether it is there.
            if (parent != NONE && parent >= nn) return fail("name has a bad parent");
            // A name without a parent gets 0, which is what the root is checked for below; parent
            // 4 is kept as 5.
            parents[id] = parent + 1;
            if (component != NONE && component >= s.m_components.size()) return fail("name has a bad component");
            if (src_file != NONE && src_file >= s.m_location_files.size()) return fail("name has a bad location");
            if (schema) s.m_name_schema_flags[slot] = schema;
            if (component != NONE) s.m_name_components[slot] = component;
            if (src_file != NONE) s.location_room(slot) = HDB_NAMESPACE::LOCATION{src_file, src_line};
            s.m_names.push_back(slot);
            ++s.m_live_names;
            if (!r.ok()) return fail("names model is truncated");
        }
        if (s.m_names[0] == NONE) return fail("names model has no root");
        // With 0 here the root cannot match any id + 1, so no child list can claim it.
        if (parents[0] != 0) return fail("root name has a parent");
        s.m_root = s.at_slot(s.m_names[0]);
        // Child lists: every name but the root must be listed once, under its
        // parent (which sets its parent link, so a listed name's parent is
        // one that is there).
        MEM_LARGE_ARRAY<uint8_t> state(nn);  // bit 0: listed; then 2 on the current chain, 4 below the root
        for (uint64_t id = 0; id < nn; ++id) {
            if (s.m_names[id] == NONE) continue;
            HDB_INSTANCE_NAME* n = s.at_slot(s.m_names[id]);
            uint64_t count = r.count(1);
            for (uint64_t k = 0; k < count; ++k) {
                uint64_t c = r.uv();
                // A listed child must be in range, present, not listed before, and must itself
                // have named this parent. If id 4 lists 9, parents[9] has to be 5.
                if (c >= nn || s.m_names[c] == NONE || (state[c] & 1) || parents[c] != id + 1)
                    return fail("bad child list in names model");
                state[c] = 1;
                // Children are linked in stored order, which brings back the order of siblings.
                s.link_child(n, s.at_slot(s.m_names[c]));
            }
            if (!r.ok()) return fail("names model is truncated");
        }
        // The other half of the check: a present name that no list mentioned would be left
        // unlinked. The count starts at 1 because the root belongs to no list.
        for (uint64_t id = 1; id < nn; ++id)
            if (s.m_names[id] != NONE && !(state[id] & 1)) return fail("bad child list in names model");
        // Every name hangs below the root (no loops of names apart from it):
        // each chain of parents is walked once, up to a name known good.
        state[0] |= 4;
        std::vector<uint32_t> chain;
        for (uint64_t id = 1; id < nn; ++id) {
            if (s.m_names[id] == NONE || (state[id] & 4)) continue;
            chain.clear();
            uint32_t c = static_cast<uint32_t>(id);
            // Climbs from a name until it meets one marked 2 (on this chain) or 4 (known good). If
            // 1 hangs under 0 and 2 under 1, the climb from 1 stops at the root, and the one from
            // 2 stops at 1. If 3 and 4 are each other's parent, the climb from 3 comes back to 3,
            // which has 2 but not 4.
            while (!(state[c] & 6)) {
                state[c] |= 2;
                chain.push_back(c);
                c = parents[c] - 1;
            }
            if (!(state[c] & 4)) return fail("names model has names outside the tree");
            // Marking the whole chain as good keeps the total work in line with the number of
            // names, however deep the tree is.
            for (uint32_t k : chain) state[k] |= 4;
        }
        uint64_t ng = r.count(3);
        for (uint64_t k = 0; k < ng; ++k) {
            uint64_t g = r.uv();
            HDB_NAMESPACE::GROUP_INFO gi;
            gi.range.left = static_cast<int>(r.sv());
            gi.range.right = static_cast<int>(r.sv());
            uint64_t nm = r.count(1);
            // The group's key is itself a name id and must be a name that is present.
            if (g >= nn || s.m_names[g] == NONE) return fail("bad group in names model");
            for (uint64_t m = 0; m < nm; ++m) {
                uint64_t id = r.uv();
                if (id >= nn || s.m_names[id] == NONE) return fail("bad group member in names model");
                gi.members.push_back(s.at_slot(s.m_names[id]));
                // The way from member to group is not stored but rebuilt here; a name listed in
                // two groups ends up with the later one.
                s.m_member_group[static_cast<uint32_t>(id)] = static_cast<uint32_t>(g);
            }
            s.m_groups[static_cast<uint32_t>(g)] = std::move(gi);
        }
        uint64_t nl = r.count(2);
        for (uint64_t k = 0; k < nl; ++k) {
            uint64_t id = r.uv();
            std::string lib = r.str();
            if (id >= nn || s.m_names[id] == NONE) return fail("bad library entry in names model");
            s.m_iname_library[static_cast<uint32_t>(id)] = lib;
        }
        uint64_t nfiles = r.count(8);
        std::unordered_map<int64_t, HDB_SOURCE_FILE*> file_by_number;
        // Starts with the files a new namespace already holds, so entities can refer to those by
        // number as well. A file read later with the same number replaces the entry.
        for (auto& f : s.m_files) file_by_number[f->get_number()] = f.get();
        for (uint64_t k = 0; k < nfiles; ++k) {
            std::string name = r.str();
            auto type = static_cast<HDB_SOURCE_FILE::TYPE>(r.sv());
            int number = static_cast<int>(r.sv());
            uint32_t flags = static_cast<uint32_t>(r.uv());
            s.m_files.push_back(std::make_unique<HDB_SOURCE_FILE>(name, type, number, flags));
            HDB_SOURCE_FILE* f = s.m_files.back().get();
            s.m_file_by_name.emplace(name, f);
            file_by_number[number] = f;
            f->set_md5_digest(r.str());
            f->set_date(r.sv());
            f->set_attribute(static_cast<uint32_t>(r.uv()));
            if (r.u8()) f->set_unmodified_filename(r.str());
        }
        uint64_t ne = r.count(6);
        for (uint64_t k = 0; k < ne; ++k) {
            std::string name = r.str();
            std::string lib = r.str();
            std::string arch = r.str();
            bool cs = r.u8() != 0;
            auto e = std::make_unique<HDB_ENTITY>(name, lib, cs);
            e->set_architecture(arch);
            e->set_line(static_cast<int>(r.sv()));
            // A number with no file, such as the -1 of an entity without one, leaves the file
            // unset and is no error.
            int64_t fnum = r.sv();
            // The last file of that number, as a scan in file order would leave it.
            if (auto it = file_by_number.find(fnum); it != file_by_number.end()) e->set_file(it->second);
            s.insert_entity(std::move(e));
        }
        // A chip is made only when one was written, so a namespace without a chip comes back
        // without one.
        if (r.u8()) {
            auto* chip = s.create_chip(static_cast<HDB_CHIP_TYPE>(r.sv()));
            chip->set_device(r.str());
            chip->set_short_name(r.str());
        }
        s.m_checksum = r.str();
        s.m_compile_status = static_cast<int>(r.sv());
        s.m_completion = static_cast<int>(r.sv());
        s.m_synth_counter = static_cast<uint32_t>(r.uv());
        uint64_t nsec = r.count(2);
        for (uint64_t k = 0; k < nsec; ++k)
            if (!read_section(r, s, nullptr, error)) return fail("bad section in names model");
        // Groups, libraries, files, entities and status values are read above without a test for
        // truncation of their own, so this last one covers them.
        if (!r.ok()) return fail("names model is truncated");
        return ns;
    }
};

// The error text goes unused, since the write itself reports no failure.
bool hdb_write_namespace(const HDB_NAMESPACE& ns, LOMB_WRITER& w, std::string*) { return HDB_MODEL_CODEC::write(ns, w); }

std::unique_ptr<HDB_NAMESPACE> hdb_read_namespace(LOMB_READER& r, std::string* error) {
    return HDB_MODEL_CODEC::read(r, error);
}

bool HDB_MODEL::write_payload(LOMB_WRITER& w, std::string* error) const {
    if (!m_ns) {
        if (error) *error = "names model has no namespace";
        return false;
    }
    return hdb_write_namespace(*m_ns, w, error);
}

// Moves the reader forward while it measures, so a payload read afterwards has to start from a
// fresh position.
size_t HDB_MODEL::load_memory(LOMB_READER& r) const { return HDB_MODEL_CODEC::load_bytes(r); }

bool HDB_MODEL::read_payload(LOMB_READER& r, const LOMB_LOAD_CONTEXT&, std::string* error) {
    // The new namespace is complete before the old one is touched, so after a failed read the
    // model still holds what it had.
    auto ns = hdb_read_namespace(r, error);
    if (!ns) return false;
    // Only an owned namespace is deleted; one lent to the model is merely let go. From here on the
    // model owns what it read.
    if (m_own) delete m_ns;
    m_ns = ns.release();
    m_own = true;
    return true;
}

// Returns an empty text when the two are equal, else the first difference found.
std::string hdb_compare_namespaces(const HDB_NAMESPACE& a, const HDB_NAMESPACE& b) {
    // Byte images of both: the encoding covers every stored field in a fixed order.
    LOMB_WRITER wa, wb;
    hdb_write_namespace(a, wa, nullptr);
    hdb_write_namespace(b, wb, nullptr);
    // Equal bytes settle it. The steps below only look for a message that says where the two part.
    if (wa.buffer() == wb.buffer()) return {};
    if (a.get_name_count() != b.get_name_count()) return "name counts differ";
    for (uint32_t i = 0; i < a.get_name_count(); ++i) {
        auto* x = a.get_instance_name(i);
        auto* y = b.get_instance_name(i);
        // The double negation compares presence alone: an id removed in one namespace and present
        // in the other is a difference, while one removed in both is passed over.
        if (!x != !y) return "name " + std::to_string(i) + " present in one only";
        if (x && x->get_short_hpath() != y->get_short_hpath()) return "name " + std::to_string(i) + " differs";
    }
    // Only presence and path of names were compared above, so a difference in a name's flags,
    // location or child order also ends up here.
    return "namespaces differ (components, files, entities or assignments)";
}
