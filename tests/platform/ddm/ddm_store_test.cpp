#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ddm/ddm.h"
#include "ddm/ddm_store.h"

// This program's fsync and rename stand in front of the C library's: they
// note, while a save is watched, which file was synced and which renamed,
// in order, and then do the real call.
namespace {
bool watching = false;
std::vector<std::string> events;

std::string fd_path(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n < 0 ? std::string() : std::string(target, static_cast<size_t>(n));
}

std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
}  // namespace

extern "C" int fsync(int fd) {
    static auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    if (watching) events.push_back("sync " + fd_path(fd));
    return real(fd);
}

extern "C" int rename(const char* from, const char* to) {
    static auto real = reinterpret_cast<int (*)(const char*, const char*)>(::dlsym(RTLD_NEXT, "rename"));
    if (watching) events.push_back("rename " + std::string(from) + " " + to);
    return real(from, to);
}

// A saved database replaces the file under its name whole, from a temporary
// file that was synced before it took the name; a save that cannot be made
// leaves no file and says which one.
TEST(DdmStore, SaveSyncsTheNewFileBeforeItTakesTheName) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("ddm_store_test." + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string target = fs::canonical(dir).string() + "/viewer.json";
    { std::ofstream(target) << "an older, longer file that the save replaces whole\n"; }

    DDM_DB db("d");
    DDM_MODULE* top = DDM_MODULE::allocate(&db, "top");
    db.set_top_module(top);
    std::string error;
    watching = true;
    const bool saved = ddm_save_db(db, target, &error);
    watching = false;
    ASSERT_TRUE(saved) << error;
    EXPECT_EQ(read(target), ddm_db_to_json(db));

    // The last rename put a temporary file under the name; that file was
    // synced before it.
    std::string temp;
    size_t renamed_at = events.size();
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].starts_with("rename ") && events[i].ends_with(" " + target)) {
            temp = events[i].substr(7, events[i].size() - 7 - target.size() - 1);
            renamed_at = i;
        }
    ASSERT_FALSE(temp.empty()) << "the save renamed nothing onto " << target;
    bool synced = false;
    for (size_t i = 0; i < renamed_at; ++i) synced = synced || events[i] == "sync " + temp;
    EXPECT_TRUE(synced) << "the file renamed onto " << target << " was not synced before";
    EXPECT_FALSE(fs::exists(temp));

    const std::string nowhere = (dir / "no" / "such" / "folder" / "viewer.json").string();
    EXPECT_FALSE(ddm_save_db(db, nowhere, &error));
    EXPECT_NE(error.find(nowhere), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(nowhere));
    fs::remove_all(dir);
}
