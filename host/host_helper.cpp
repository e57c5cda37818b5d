/*
 * Turns the argument vector of a parallel-synthesis helper process into HOST_HELPER_OPTIONS,
 * builds from them the Tcl script that does the helper's work, and names and writes its
 * regression-test values file. Parsing has to succeed first: the script and the file name are put
 * together from the fields it fills, without checks of their own. No state is kept here; the
 * regression-test mode, the results file name and the values come from tst.
 */
#include "host_helper.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "tst/tst.h"

namespace {

// The value of "--name=value" when word is that option.
bool option_value(std::string_view word, std::string_view name, std::string& value) {
    // The '=' must stand right after the name, so "--parallel" does not match
    // "--parallel_stage=S", which has '_' there. "--partition=" does match and gives an empty
    // value, which the parser's last check turns down.
    if (word.size() <= name.size() || word.substr(0, name.size()) != name || word[name.size()] != '=') return false;
    value = std::string(word.substr(name.size() + 1));
    return true;
}

}  // namespace

bool host_is_helper_command_line(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--parallel_synthesis") == 0) return true;
    return false;
}

bool host_parse_helper_command_line(int argc, char** argv, HOST_HELPER_OPTIONS& options, std::string* problem) {
    std::string id;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        std::string ignored;
        if (word == "--ipc_mode" || word == "--disable_all_banners" || word == "--parallel_synthesis" ||
            option_value(word, "--parallel", ignored))
            continue;
        if (option_value(word, "--parallel_stage", options.stage) || option_value(word, "--process_id", id) ||
            option_value(word, "--partition", options.partition) ||
            option_value(word, "--dl_named_pipe", options.down_link) ||
            option_value(word, "--ul_named_pipe", options.up_link))
            continue;
        if (word == "-r") {
            options.regression = true;
            continue;
        }
        if (word == "-c") {
            if (i + 1 >= argc) {
                *problem = "-c needs a revision name";
                return false;
            }
            // Takes the next word as it stands, even one starting with '-'; moving i on keeps the
            // loop from reading it again as the project.
            options.revision = argv[++i];
            continue;
        }
        // Only the first bare word becomes the project; a second one falls through to the
        // unknown-argument problem.
        if (options.project.empty() && !word.empty() && word[0] != '-') {
            options.project = word;
            continue;
        }
        *problem = "unknown argument \"" + std::string(word) + "\" for a parallel-synthesis helper";
        return false;
    }
    const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), options.process_id);
    // The whole text must be a number that fits an int: "12x" stops short of its end, and "-3"
    // parses but is refused as negative.
    if (id.empty() || error != std::errc() || end != id.data() + id.size() || options.process_id < 0) {
        *problem = "a parallel-synthesis helper needs --process_id=N with a number N";
        return false;
    }
    // The revision is not among the required values: without -c the command line is still accepted
    // and the revision stays empty.
    for (const auto& [value, name] : {std::pair{&options.stage, "--parallel_stage"},
                                      {&options.partition, "--partition"},
                                      {&options.down_link, "--dl_named_pipe"},
                                      {&options.up_link, "--ul_named_pipe"},
                                      {&options.project, "the project folder"}})
        if (value->empty()) {
            *problem = std::string("a parallel-synthesis helper needs ") + name;
            return false;
        }
    return true;
}

std::string host_helper_script(const HOST_HELPER_OPTIONS& options, std::string (*quote)(const std::string&)) {
    return "package require ::torvane::interactive_synthesis 1.0\nsynthesize_parallel -partition " +
           quote(options.partition) + " -process_id " + std::to_string(options.process_id) + " -dl_named_pipe " +
           quote(options.down_link) + " -ul_named_pipe " + quote(options.up_link) + " -parallel_stage " +
           quote(options.stage) + "\n";
}

std::string host_helper_regtest_values_file(const HOST_HELPER_OPTIONS& options) {
    if (!tst_is_regtest_mode()) return {};
    const std::string rout = tst_get_rout_filename();
    if (rout.empty()) return {};
    // With results file "out", stage "s" and process id 3 this gives "out.s_3".
    return rout + "." + options.stage + "_" + std::to_string(options.process_id);
}

bool host_helper_write_regtest_values(const HOST_HELPER_OPTIONS& options, std::string* problem) {
    const std::string file = host_helper_regtest_values_file(options);
    // Having nothing to write counts as success, so false means only that the write itself failed.
    if (file.empty() || tst_dump_values().empty()) return true;
    if (tst_dump_values(file)) return true;
    *problem = "cannot write the regression-test values to \"" + file + "\"";
    return false;
}
