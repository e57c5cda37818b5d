#include "hdl/hdl_elaborate.h"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <fstream>
#include <unordered_map>
#include <unordered_set>

#include "dbs/dbs_primitive_tables.h"
#include "dcl/dcl.h"
#include "hdl/ddm_yosys_json.h"
#include "hdb/hdb.h"
#include "hdl/hdl_elab_front.h"
#include "hdl/hdl_msg.h"
#include "hdl/hdl_tools.h"
#include "hdl/hdl_yosys_json.h"
#include "hdl/hdl_yosys_rtlil.h"
#include "hdl/hdl_yosys_session.h"
#include "ipc/ipc_tool.h"
#include "sgate/sgate.h"

namespace {

void add_error(HDL_ELAB_RESULT* r, const std::string& text, HDL_ELAB_LOCATION loc = {}) {
    if (r) r->messages.push_back({HDL_ELAB_MESSAGE::ERROR, text, std::move(loc)});
}

// Some yosys errors come at line 0 of a file ("Can't find object for
// defparam `W`"): the first line of the file holding the name the message
// quotes as a word stands for it; 0 when none does.
int line_naming(const std::string& file, const std::string& text) {
    size_t open = text.find('`');
    size_t close = open == std::string::npos ? open : text.find_first_of("`'", open + 1);
    if (close == std::string::npos) return 0;
    std::string name = text.substr(open + 1, close - open - 1);
    if (!name.empty() && name[0] == '\\') name.erase(0, 1);
    if (!hdl_is_plain_identifier(name)) return 0;
    std::ifstream in(file);
    std::string line;
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; };
    for (int n = 1; std::getline(in, line); ++n)
        for (size_t at = line.find(name); at != std::string::npos; at = line.find(name, at + 1))
            if ((at == 0 || !word(line[at - 1])) && (at + name.size() >= line.size() || !word(line[at + name.size()])))
                return n;
    return 0;
}

// The errors of a failed yosys run as messages at their file and line; its
// log when it named none, or how it ended when it wrote nothing (a crash,
// as on a module that instantiates itself).
void add_yosys_errors(const IPC_TOOL_RESULT& run, const std::string& top, HDL_ELAB_RESULT* r) {
    size_t before = r ? r->messages.size() : 0;
    for (const IPC_DIAGNOSTIC& d : run.diagnostics)
        if (d.is_error())
            add_error(r, hdl_syntax_error_in_words(d.text), {d.file, d.line > 0 ? d.line : line_naming(d.file, d.text)});
    if (!r || r->messages.size() != before) return;
    std::string log = run.process.err + run.process.out;
    if (log.find_first_not_of(" \t\r\n") != std::string::npos) {
        add_error(r, "yosys failed elaborating \"" + top + "\": " + log.substr(0, 2000));
        return;
    }
    const IPC_RESULT& p = run.process;
    std::string how = p.signaled ? "was ended by signal " + std::to_string(p.exit_code) + " (" +
                                       strsignal(p.exit_code) + ")"
                                 : "ended with exit status " + std::to_string(p.exit_code);
    add_error(r, "yosys " + how + " while elaborating \"" + top + "\", without a message; it ends so on a module "
                 "that instantiates itself, directly or through other modules");
}

bool yosys_installed(HDL_ELAB_RESULT* r) {
    if (ipc_tool_installed(IPC_TOOL_YOSYS)) return true;
    add_error(r, ipc_tool_missing_text(IPC_TOOL_YOSYS));
    return false;
}

bool top_and_sources_given(const HDL_ELAB_REQUEST& request, HDL_ELAB_RESULT* r) {
    if (!hdl_is_plain_identifier(request.top)) {
        add_error(r, "top-level entity name \"" + request.top + "\" is not a plain Verilog identifier");
        return false;
    }
    if (request.sources.empty()) {
        add_error(r, "no source files given for entity \"" + request.top + "\"");
        return false;
    }
    return true;
}

bool elaboration_script(const HDL_ELAB_REQUEST& request, std::string* script, HDL_ELAB_RESULT* r) {
    std::string error;
    if (hdl_elab_script(request, request.passes, script, &error)) return true;
    add_error(r, error);
    return false;
}

bool existing_sources(const HDL_ELAB_REQUEST& request, std::vector<std::string>* args, HDL_ELAB_RESULT* r) {
    for (const auto& s : request.sources) {
        if (!std::filesystem::exists(s)) {
            add_error(r, "source file \"" + s + "\" does not exist");
            return false;
        }
        args->push_back(hdl_file_argument(s));
    }
    return true;
}

// The primitives a design may instantiate, declared as black boxes in a
// file of their own next to the netlist, read before the sources (a module
// of the design with a primitive's name replaces its declaration). yosys
// keeps every black box it reads in the netlist it writes and pays for each
// declaration, so only the primitives the sources spell as a word are
// declared (a macro spells the name as well); a source that includes
// another file may reach names it does not spell, and gets them all.
std::string primitive_declarations_path(const std::string& folder) { return folder + "/torvane_primitives.v"; }

bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

// The name after "module " on a declaration line ("" when none).
std::string_view declared_module_name(std::string_view line) {
    size_t at = line.find("module ");
    if (at == std::string_view::npos) return {};
    line.remove_prefix(at + 7);
    size_t end = 0;
    while (end < line.size() && word_char(line[end])) ++end;
    return line.substr(0, end);
}

// Calls f on each line of text (without its line break).
template <typename F>
void each_line(std::string_view text, F f) {
    for (size_t at = 0; at < text.size();) {
        size_t end = std::min(text.find('\n', at), text.size());
        f(text.substr(at, end - at));
        at = end + 1;
    }
}

// The sources of a request, each mapped once for the scans that decide how
// it is elaborated (the primitives it names, whether RTLIL carries it).
using SOURCE_TEXTS = std::vector<std::unique_ptr<HDL_YOSYS_TEXT>>;

SOURCE_TEXTS map_sources(const std::vector<std::string>& sources) {
    SOURCE_TEXTS texts;
    for (const std::string& s : sources) texts.push_back(std::make_unique<HDL_YOSYS_TEXT>(s));
    return texts;
}

// The primitives' declarations, one a line, with the name each declares and
// what a word must look like to be one of those names: its first character
// and its length (most words of a source are not looked up at all).
struct PRIMITIVE_NAMES {
    std::vector<std::pair<std::string_view, size_t>> lines;  // a line and its name's number
    std::unordered_map<std::string_view, size_t> numbers;
    std::array<bool, 256> first{};
    size_t shortest = std::string_view::npos;
    size_t longest = 0;

    PRIMITIVE_NAMES() {
        each_line(db_primitive_verilog_declarations(), [&](std::string_view line) {
            std::string_view name = declared_module_name(line);
            auto [it, fresh] = numbers.emplace(name, numbers.size());
            if (!line.empty()) lines.emplace_back(line, it->second);
            if (!fresh || name.empty()) return;
            first[static_cast<unsigned char>(name[0])] = true;
            shortest = std::min(shortest, name.size());
            longest = std::max(longest, name.size());
        });
    }

    // The number of the primitive a word names, npos for none.
    size_t number(std::string_view word) const {
        if (word.size() < shortest || word.size() > longest || !first[static_cast<unsigned char>(word[0])])
            return std::string_view::npos;
        auto it = numbers.find(word);
        return it == numbers.end() ? std::string_view::npos : it->second;
    }
};

std::string used_primitive_declarations(const SOURCE_TEXTS& sources) {
    static const PRIMITIVE_NAMES names;
    std::vector<bool> spelled(names.numbers.size(), false);
    for (const auto& file : sources) {
        std::string_view text = file->text();
        if (text.find("`include") != std::string_view::npos) return db_primitive_verilog_declarations();
        for (size_t i = 0; i < text.size();) {
            if (!word_char(text[i])) {
                ++i;
                continue;
            }
            size_t start = i;
            while (i < text.size() && word_char(text[i])) ++i;
            size_t number = names.number(text.substr(start, i - start));
            if (number != std::string_view::npos) spelled[number] = true;
        }
    }
    std::string text;
    for (auto [line, number] : names.lines)
        if (spelled[number]) (text += line) += '\n';
    return text;
}

// Writes the declarations text; *any is false when the sources name no primitive.
bool primitive_declarations(const std::string& text, const std::string& folder, std::vector<std::string>* args,
                            bool* any, HDL_ELAB_RESULT* r) {
    std::string path = primitive_declarations_path(folder);
    *any = !text.empty();
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    if (!out) {
        add_error(r, "cannot write the primitive declarations in the temporary folder \"" + folder + "\"");
        return false;
    }
    args->push_back(hdl_file_argument(path));
    return true;
}

// yosys declares a net for any undeclared name and warns; the uses the
// language (or `default_nettype none) does not allow become errors at their line.
bool implicit_nets_allowed(const IPC_TOOL_RESULT& run, HDL_ELAB_RESULT* r) {
    std::vector<HDL_IMPLICIT_NET_ERROR> errors = hdl_implicit_net_errors(run.diagnostics);
    for (HDL_IMPLICIT_NET_ERROR& e : errors) add_error(r, e.text, {std::move(e.file), e.line});
    return errors.empty();
}

// yosys does not notice that writing its netlist failed (a full TMPDIR):
// a netlist cut short, which ends without its closing brace (RTLIL:
// without the "end" of its last module), is the write error it is, naming
// the folder.
bool netlist_written(std::string_view text, bool rtlil, const std::string& folder, HDL_ELAB_RESULT* r) {
    size_t last = text.find_last_not_of(" \t\r\n");
    if (last != std::string::npos && !rtlil && text[last] == '}') return true;
    if (last != std::string::npos && rtlil && text.substr(0, last + 1).ends_with("\nend")) return true;
    std::error_code ec;
    std::filesystem::space_info space = std::filesystem::space(folder, ec);
    std::string why = !ec && space.available < (1u << 20) ? "no space is left on its device"
                                                          : "the file yosys wrote is cut short";
    add_error(r, "cannot write the elaborated netlist in the temporary folder \"" + folder + "\": " + why);
    return false;
}

// The elaborated netlist of Verilog sources into path, written by yosys'
// write (write_json or write_rtlil; a run of its own picks the writer from
// the file name's extension, .json or .il); true in *shared (when given)
// when the run's shared process wrote it. primitives: the declarations the
// sources need, when the caller has them already.
bool write_netlist(const HDL_ELAB_REQUEST& request, const std::string& write, const std::string& path,
                   HDL_ELAB_RESULT* result, IPC_TOOL_RUNNER* runner, bool* shared = nullptr,
                   const std::string* primitives = nullptr) {
    HDL_ELAB_JOB job;
    job.write = write;
    job.path = path;
    job.may_share = true;
    bool any_primitive = false;
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty()) folder.push_back('.');  // (a literal assigned here trips GCC 12's -Wrestrict at -O3)
    if (!yosys_installed(result) || !top_and_sources_given(request, result) ||
        !elaboration_script(request, &job.script, result) ||
        !primitive_declarations(primitives ? *primitives : used_primitive_declarations(map_sources(request.sources)),
                                folder, &job.files, &any_primitive, result) ||
        !existing_sources(request, &job.files, result))
        return false;
    // The shared process goes on from the analysis's hierarchy with the
    // passes asked for.
    if (request.passes != HDL_ELAB_FOR_GATE_NETLIST) job.after_analysis = job.script;
    if (any_primitive) job.primitives = primitive_declarations_path(folder);
    IPC_TOOL_RESULT run = hdl_elab_run(request, job, runner, shared);
    if (std::string stop = run.stop_text("elaborating \"" + request.top + "\""); !stop.empty()) {
        add_error(result, stop);
        return false;
    }
    if (!run.ok()) {
        implicit_nets_allowed(run, result);
        add_yosys_errors(run, request.top, result);
        return false;
    }
    return implicit_nets_allowed(run, result);
}

// RTLIL writes a constant of only x and z bits as all x: the netlist is read
// from RTLIL only when no source, parameter value or primitive declaration
// may hold a z constant (JSON keeps them). VHDL requests go through JSON.
bool rtlil_exact(const HDL_ELAB_REQUEST& request, const SOURCE_TEXTS& sources) {
    static const bool primitives_hold_z = hdl_verilog_may_hold_z(db_primitive_verilog_declarations());
    if (!request.vhdl_sources.empty() || primitives_hold_z) return false;
    for (const auto& [name, value] : request.parameters)
        if (hdl_verilog_may_hold_z(value)) return false;
    for (const auto& file : sources)
        if (!file->ok() || hdl_verilog_may_hold_z(file->text())) return false;
    return true;
}

}  // namespace

size_t HDL_ELAB_RESULT::error_count() const {
    return static_cast<size_t>(std::count_if(messages.begin(), messages.end(),
                                             [](const HDL_ELAB_MESSAGE& m) { return m.kind == HDL_ELAB_MESSAGE::ERROR; }));
}

std::string HDL_ELAB_RESULT::messages_text() const {
    std::string out;
    for (const auto& m : messages) {
        out += m.kind == HDL_ELAB_MESSAGE::ERROR ? "Error" : m.kind == HDL_ELAB_MESSAGE::WARNING ? "Warning" : "Info";
        if (!m.location.empty()) out += " (" + m.location.file + ":" + std::to_string(m.location.line) + ")";
        out += ": " + m.text + "\n";
    }
    return out;
}

bool hdl_elaborate_write_json(const HDL_ELAB_REQUEST& request, const std::string& json_path, HDL_ELAB_RESULT* result,
                              IPC_TOOL_RUNNER* runner) {
    if (!request.vhdl_sources.empty()) return hdl_elaborate_vhdl_write_json(request, json_path, result, runner);
    return write_netlist(request, "write_json", json_path, result, runner);
}

namespace {

// The netlist yosys wrote, read into *doc: by the follower that read it as
// it was written when it read that very file, else from its text.
bool read_rtlil_netlist(const HDL_ELAB_NETLIST& netlist, std::string_view text, HDL_RTLIL_FOLLOWER* follower,
                        HDL_YOSYS_DOC* doc, HDL_ELAB_RESULT* result) {
    std::string why;
    HDL_RTLIL_FOLLOWER::OUTCOME outcome = follower ? follower->finish(netlist.path, &why) : HDL_RTLIL_FOLLOWER::NOT_READ;
    if (outcome == HDL_RTLIL_FOLLOWER::NOT_READ)
        outcome = hdl_yosys_read_rtlil(text, doc, true, &why) ? HDL_RTLIL_FOLLOWER::READ : HDL_RTLIL_FOLLOWER::REFUSED;
    if (outcome == HDL_RTLIL_FOLLOWER::READ) return true;
    add_error(result, "cannot read the elaborated netlist " + netlist.path + ": " + why);
    return false;
}

// The gate netlist of the netlist yosys wrote; follower (when not null)
// has read it as it was written into *doc, which the RTLIL netlist is read
// into.
bool build_sgate_from_netlist(const HDL_ELAB_REQUEST& request, const HDL_ELAB_NETLIST& netlist,
                              HDL_RTLIL_FOLLOWER* follower, HDL_YOSYS_DOC* doc, HDB_INSTANCE_NAME* root,
                              CDB_SGATE_HIERARCHY* hierarchy, HDL_ELAB_RESULT* result) {
    auto text = std::make_unique<HDL_YOSYS_TEXT>(netlist.path);
    if (!text->ok()) {
        add_error(result, "cannot read the elaborated netlist " + netlist.path);
        return false;
    }
    std::string folder = std::filesystem::path(netlist.path).parent_path().string();
    if (!netlist_written(text->text(), netlist.rtlil, folder.empty() ? "." : folder, result)) return false;
    const HDL_ELAB_REQUEST built = hdl_vhdl_netlist_request(request);
    if (!netlist.rtlil) return hdl_build_sgate_from_json(text->text(), built, root, hierarchy, result);
    if (!read_rtlil_netlist(netlist, text->text(), follower, doc, result)) return false;
    // The document holds its own strings: the text goes before the netlist
    // is built, and so do the reader's tables, given back to the system:
    // they lie below the document in the heap, where the netlist's own
    // blocks would not reuse them.
    text.reset();
    ::malloc_trim(0);
    return hdl_build_sgate_from_doc(*doc, built, root, hierarchy, result);
}

// The shared yosys process may be writing the gate netlist already (a
// request sent ahead): the file it writes, "" when none.
std::string netlist_written_ahead(const HDL_ELAB_REQUEST& request) {
    if (request.passes != HDL_ELAB_FOR_GATE_NETLIST || !request.vhdl_sources.empty() || !hdl_yosys_session_enabled())
        return {};
    return hdl_yosys_session_ahead_file(hdl_elab_gate_passes, hdl_elab_rtlil_writer);
}

}  // namespace

bool hdl_build_sgate_from_netlist(const HDL_ELAB_REQUEST& request, const HDL_ELAB_NETLIST& netlist,
                                  HDB_INSTANCE_NAME* root, CDB_SGATE_HIERARCHY* hierarchy, HDL_ELAB_RESULT* result) {
    HDL_YOSYS_DOC doc;
    return build_sgate_from_netlist(request, netlist, nullptr, &doc, root, hierarchy, result);
}

void hdl_elaborate_send_ahead(const std::vector<std::string>& sources, const std::string& top) {
    if (!hdl_yosys_session_enabled()) return;
    const SOURCE_TEXTS texts = map_sources(sources);
    if (!used_primitive_declarations(texts).empty()) return;
    HDL_ELAB_REQUEST request;
    request.sources = sources;
    const bool rtlil = rtlil_exact(request, texts);
    if (DCL_ENV::is_dni_mode()) {
        ddm_yosys_send_ahead(top, rtlil);
        return;
    }
    hdl_yosys_session_send_ahead(hdl_elab_gate_passes, rtlil ? hdl_elab_rtlil_writer : "write_json",
                                 rtlil ? ".il" : ".json");
}

bool hdl_elaborate_write_netlist(const HDL_ELAB_REQUEST& request, const std::string& folder, HDL_ELAB_NETLIST* netlist,
                                 HDL_ELAB_RESULT* result, IPC_TOOL_RUNNER* runner) {
    if (!request.vhdl_sources.empty()) {
        netlist->rtlil = false;
        netlist->path = folder + "/netlist.json";
        return hdl_elaborate_vhdl_write_json(request, netlist->path, result, runner);
    }
    std::string primitives;
    {
        const SOURCE_TEXTS texts = map_sources(request.sources);
        netlist->rtlil = rtlil_exact(request, texts);
        primitives = used_primitive_declarations(texts);
    }
    netlist->path = folder + (netlist->rtlil ? "/netlist.il" : "/netlist.json");
    return write_netlist(request, netlist->rtlil ? hdl_elab_rtlil_writer : "write_json", netlist->path, result, runner,
                         &netlist->shared, &primitives);
}

bool hdl_elaborate(const HDL_ELAB_REQUEST& request, HDB_INSTANCE_NAME* root, CDB_SGATE_HIERARCHY* hierarchy,
                   HDL_ELAB_RESULT* result) {
    HDL_ELAB_RESULT local;
    HDL_ELAB_RESULT& res = result ? *result : local;
    IPC_TOOL_RUNNER tools(request.time_limit_seconds);
    std::string folder = tools.scratch_folder("torvane_elab_");
    if (folder.empty()) {
        add_error(&res, "cannot create a temporary file for the elaborated netlist");
        return false;
    }
    HDL_ELAB_NETLIST netlist;
    // An RTLIL netlist yosys is writing already is read as it is written;
    // the reading counts only when that request, and it alone, wrote the
    // netlist (yosys then only appended to the file).
    HDL_YOSYS_DOC doc;
    std::optional<HDL_RTLIL_FOLLOWER> follower;
    if (std::string ahead = netlist_written_ahead(request); !ahead.empty()) follower.emplace(ahead, &doc, true);
    bool ok = hdl_elaborate_write_netlist(request, folder, &netlist, &res, &tools);
    if (follower && !(ok && netlist.shared && netlist.rtlil)) follower.reset();
    // The shared yosys process that wrote the netlist holds nothing a later
    // elaboration can use (it runs apart): it ends while the gate netlist is
    // built.
    if (netlist.shared) hdl_yosys_session_end_soon();
    ok = ok && build_sgate_from_netlist(request, netlist, follower ? &*follower : nullptr, &doc, root, hierarchy, &res);
    res.success = ok && res.error_count() == 0;
    return res.success;
}

size_t hdl_create_instance_names(CDB_SGATE_HIERARCHY* hierarchy, HDB_INSTANCE_NAME* root,
                                 const std::vector<HDL_ELAB_GROUP>& groups,
                                 const std::unordered_map<std::string, HDL_ELAB_LOCATION>* locations,
                                 bool locations_on_derived_names) {
    std::function<HDL_ELAB_PLACE(std::string_view)> place_of;
    if (locations) {
        place_of = [locations](std::string_view name) {
            auto it = locations->find(std::string(name));
            return it == locations->end() ? HDL_ELAB_PLACE{} : HDL_ELAB_PLACE{&it->second.file, it->second.line};
        };
    }
    return hdl_create_located_instance_names(hierarchy, root, groups, place_of, locations_on_derived_names);
}

size_t hdl_create_located_instance_names(CDB_SGATE_HIERARCHY* hierarchy, HDB_INSTANCE_NAME* root,
                                         const std::vector<HDL_ELAB_GROUP>& groups,
                                         const std::function<HDL_ELAB_PLACE(std::string_view)>& place_of,
                                         bool locations_on_derived_names) {
    HDB_NAMESPACE* ns = root->get_namespace();
    const bool locations = static_cast<bool>(place_of);
    auto locate = [&](HDB_INSTANCE_NAME* n, std::string_view name) {
        if (!locations || !n) return;
        const HDL_ELAB_PLACE place = place_of(name);
        if (place.file != nullptr && !place.file->empty()) n->set_location(*place.file, place.line);
    };
    auto parent_of = [&](const std::vector<std::string>& levels) {
        HDB_INSTANCE_NAME* p = root;
        for (size_t i = 0; i + 1 < levels.size(); ++i) p = p->create_name(levels[i]);
        return p;
    };
    for (const HDL_ELAB_GROUP& g : groups) {
        std::vector<std::string> levels = hdb_split_path(g.name);
        if (levels.empty()) continue;
        HDB_INSTANCE_NAME* p = parent_of(levels);
        HDB_INSTANCE_NAME* existing = p->find_in_children(levels.back(), HDB_SCOPE_LOCAL);
        if (existing && existing->is_group()) continue;
        locate(ns->create_group_instance_name(p, levels.back(), HDB_RANGE(g.left, g.right)), g.name);
    }
    size_t named = 0;
    // Names given to a node so far, by id: a node whose name another took
    // gets a "~k" one.
    std::vector<bool> taken;
    auto take = [&](const HDB_INSTANCE_NAME* n) {
        const size_t id = n->get_id();
        if (id >= taken.size()) taken.resize(std::max(id + 1, 2 * taken.size()), false);
        if (taken[id]) return false;
        taken[id] = true;
        return true;
    };
    // Nodes of one instance come one after another: the level a node goes
    // below is kept with the path text above its last level, and found
    // again without a walk down while that text stays the same.
    std::string parent_text;
    HDB_INSTANCE_NAME* parent = nullptr;
    std::string own_text, leaf_text;
    for (CDB_SGATE_NODE* node : hierarchy->get_netlist()->nodes()) {
        if (!node) continue;
        std::string_view name;
        if (node->has_string_name()) {
            name = node->get_string_name_view();
        } else {
            own_text = node->get_string_name();
            name = own_text;
        }
        const size_t from = !name.empty() && name[0] == '|' ? 1 : 0;
        if (from >= name.size()) continue;  // no level
        // The last bar that parts levels (hdb_split_path's escapes skipped).
        size_t bar = std::string_view::npos;
        bool escaped = false;
        for (size_t k = from; k < name.size(); ++k) {
            if (name[k] == '\\' && k + 1 < name.size() && (name[k + 1] == '|' || name[k + 1] == '\\')) {
                ++k;
                escaped = true;
            } else if (name[k] == '|') {
                bar = k;
            }
        }
        HDB_INSTANCE_NAME* p = root;
        std::string_view leaf;
        if (bar == std::string_view::npos && !escaped) {
            leaf = name.substr(from);
        } else if (bar != std::string_view::npos && parent && name.substr(0, bar) == parent_text &&
                   name.find('\\', bar) == std::string_view::npos) {
            p = parent;
            leaf = name.substr(bar + 1);
        } else {
            std::vector<std::string> levels = hdb_split_path(name);
            p = parent_of(levels);
            leaf_text = std::move(levels.back());
            leaf = leaf_text;
            if (bar != std::string_view::npos) {
                parent_text = name.substr(0, bar);
                parent = p;
            }
        }
        HDB_INSTANCE_NAME* n = p->create_name(leaf);
        for (int k = 1; !take(n); ++k) n = p->create_name(std::string(leaf) + "~" + std::to_string(k));
        node->set_instance_name(n);
        if (CDB_SGATE_OTERM* o = node->get_preferred_oterm()) o->set_instance_name(n);
        // A bus member or a derived name keeps the place of its group or base.
        if (locations && (locations_on_derived_names || (!n->is_group_member() && !n->get_base_name())))
            locate(n, name);
        ++named;
    }
    return named;
}

void hdl_post_messages(const HDL_ELAB_RESULT& result) {
    static const int types[] = {MSG_POST_TYPE_ERROR, MSG_POST_TYPE_WARNING, MSG_POST_TYPE_INFO};  // by kind
    for (const HDL_ELAB_MESSAGE& m : result.messages)
        hdl_post_at(hdl_message(types[m.kind], "EHDL_ELABORATION", m.text), m.location.file, m.location.line);
}

std::string hdl_used_primitive_declarations(const std::vector<std::string>& sources) {
    return used_primitive_declarations(map_sources(sources));
}
