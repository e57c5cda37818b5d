/*
 * Holds the one ordered source list of the process, which callers create, look up and destroy
 * through static calls.
 */
#include "sfv/sfv_source_file_list.h"

#include <memory>

namespace SYNTH::SFV {
namespace {
std::unique_ptr<SOURCE_FILE_ORDERED_LIST>& instance() {
    static std::unique_ptr<SOURCE_FILE_ORDERED_LIST> list;
    return list;
}
}  // namespace

SOURCE_FILE_ORDERED_LIST* SOURCE_FILE_ORDERED_LIST::get_instance() { return instance().get(); }

SOURCE_FILE_ORDERED_LIST* SOURCE_FILE_ORDERED_LIST::create_instance() {
    // A second call returns the existing list with its files and state.
    if (!instance()) instance() = std::make_unique<SOURCE_FILE_ORDERED_LIST>();
    return instance().get();
}

void SOURCE_FILE_ORDERED_LIST::destroy_instance() { instance().reset(); }

}  // namespace SYNTH::SFV
