// The scratch root of a test process: made lazily, open for other users to pass through (a test
// may run the engine as "nobody"), and removed by a static object at the end of the process.
#include "tests/base/scratchdirectory.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

bool removeTree(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error, ignored;
    fs::remove_all(path, error);
    if (!error) return true;
    // A test may leave a directory it made read-only: open every directory to its owner and retry.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::recursive_directory_iterator walk(path, fs::directory_options::skip_permission_denied, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error))
        if (walk->is_directory(ignored) && !walk->is_symlink(ignored))
            fs::permissions(walk->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    error.clear();
    fs::remove_all(path, error);
    return !error;
}

struct ScratchRoot {
    std::string path;
    pid_t owner = 0;              // a forked child that runs the destructors leaves the root alone
    std::vector<pid_t> processes; // started and not yet reaped
    ~ScratchRoot() {
        if (owner != getpid()) return;
        for (pid_t pid : processes) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (!path.empty() && !keepsScratchDirectories() && !removeTree(path))
            fprintf(stderr, "could not remove the scratch directory %s\n", path.c_str());
    }
};

ScratchRoot& scratchRoot() {
    static ScratchRoot root;
    if (root.owner == 0) root.owner = getpid();
    return root;
}

const std::string& rootPath() {
    ScratchRoot& root = scratchRoot();
    if (!root.path.empty()) return root.path;
    const char* base = getenv("TMPDIR");
    if (base == nullptr || *base == '\0') base = P_tmpdir;
    std::error_code error;
    // Absolute, since the programs started here take paths into it from other directories.
    std::string pattern = std::filesystem::absolute(base, error).string() + "/corvantis-scratch-XXXXXX";
    if (error || mkdtemp(pattern.data()) == nullptr) return root.path;
    chmod(pattern.c_str(), 0711);
    root.path = pattern;
    if (keepsScratchDirectories()) fprintf(stderr, "scratch directories kept in %s\n", root.path.c_str());
    return root.path;
}

} // namespace

bool keepsScratchDirectories() {
    const char* keep = getenv("CORVANTIS_KEEP_SCRATCH");
    return keep != nullptr && *keep != '\0' && std::string(keep) != "0";
}

std::string newScratchDirectory(const std::string& prefix) {
    const std::string& root = rootPath();
    if (root.empty()) return "";
    std::string pattern = root + "/" + prefix + "-XXXXXX";
    return mkdtemp(pattern.data()) == nullptr ? "" : pattern;
}

bool removeScratchDirectory(const std::string& path) {
    return path.empty() || keepsScratchDirectories() || removeTree(path);
}

void watchScratchProcess(pid_t pid) {
    scratchRoot().processes.push_back(pid);
}

void releaseScratchProcess(pid_t pid) {
    std::vector<pid_t>& processes = scratchRoot().processes;
    processes.erase(std::remove(processes.begin(), processes.end(), pid), processes.end());
}
