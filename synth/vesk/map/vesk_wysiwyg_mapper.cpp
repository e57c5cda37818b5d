#include "map/vesk_wysiwyg_mapper.h"

VESK_WYSIWYG_MAPPER::~VESK_WYSIWYG_MAPPER() = default;

VESK_WYSIWYG_MAPPER* VESK_WYSIWYG_MAPPER::create(DEV_FAMILY_ENUM family, const std::string& directory,
                                                 BASEX_STRING_TABLE* strings) {
    return new VESK_WYSIWYG_MAPPER(family, directory, strings);
}
