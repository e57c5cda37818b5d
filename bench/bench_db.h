// The design database of a save/load benchmark: a scratch folder of the
// process, the path of a model of the partition "top" in its synthesized
// snapshot, and a database service with the names handler and the handler
// of the model kind under test.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "hdb/hdb_model.h"
#include "lomb/lomb.h"

inline std::filesystem::path bench_db_dir(const std::string& tag) {
    return std::filesystem::temp_directory_path() / ("tv_" + tag + "_bench_" + std::to_string(::getpid()));
}

inline LOMB_PATH bench_db_path(const char* model) {
    LOMB_PATH p;
    p.set_location("tv", "work", "top", "1");
    p.set_field(LOMB_PATH::SNAPSHOT, "synthesized");
    p.set_iteration(0);
    p.set_field(LOMB_PATH::MODEL, model);
    return p;
}

template <typename HANDLER>
LOMB_SERVICE bench_db(const std::string& tag) {
    LOMB_SERVICE db(bench_db_dir(tag).string());
    db.register_model_handler(std::make_unique<HDB_MODEL_HANDLER>());
    db.register_model_handler(std::make_unique<HANDLER>());
    return db;
}
