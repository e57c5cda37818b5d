// A scratch folder that is the working folder while it lives: the flows
// under test write their files into the working folder.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

struct VESK_SCRATCH_DIR {
    explicit VESK_SCRATCH_DIR(const std::string& name)
        : old(std::filesystem::current_path()),
          path(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path);
        std::filesystem::current_path(path);
    }
    ~VESK_SCRATCH_DIR() {
        std::filesystem::current_path(old);
        std::filesystem::remove_all(path);
    }
    VESK_SCRATCH_DIR(const VESK_SCRATCH_DIR&) = delete;
    VESK_SCRATCH_DIR& operator=(const VESK_SCRATCH_DIR&) = delete;

    std::filesystem::path old, path;
};
