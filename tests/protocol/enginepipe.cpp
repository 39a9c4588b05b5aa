// Pipe plumbing for process tests.
#include "enginepipe.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/base/scratchdirectory.h"

// Runs a program as a child process whose standard input and output are pipes, and lets a test
// talk to it in whole lines under time limits. The state lives in EngineProcess: bytes that arrive
// beyond the wanted line wait in pending, and the reading functions look there before they touch
// the pipe. A session starts with startEngine and ends with waitForExit, which closes both pipe
// ends and turns the wait status into one number.
bool startEngine(EngineProcess& engine, const std::string& program,
                 const std::vector<std::string>& arguments) {
    // A write to an engine that has already died then fails with an error instead of killing the
    // test process.
    signal(SIGPIPE, SIG_IGN);
    if (engine.workDirectory.empty()) engine.workDirectory = makeWorkDirectory();
    if (engine.workDirectory.empty()) return false;
    int input[2], output[2];
    if (pipe(input) != 0 || pipe(output) != 0) return false;
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        dup2(input[0], 0);
        dup2(output[1], 1);
        // The child must not keep input[1]: as long as it held a write end of its own input, it
        // would never see end of input.
        close(input[0]), close(input[1]), close(output[0]), close(output[1]);
        // The directory changes before execv, so a relative program path is looked up from the
        // work directory. Failures here come after startEngine has returned true in the parent;
        // they show up as exit status 126 or 127 from waitForExit.
        if (chdir(engine.workDirectory.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(input[0]);
    // With this copy left open, readLine would run into its timeout instead of seeing end of
    // output when the engine ends.
    close(output[1]);
    watchScratchProcess(pid);
    engine.pid = pid;
    engine.toEngine = input[1];
    engine.fromEngine = output[0];
    return true;
}

bool startEngine(EngineProcess& engine) {
    return startEngine(engine, CORVANTIS_ENGINE_PATH, {});
}

void sendLine(EngineProcess& engine, const std::string& line) {
    std::string text = line + "\n";
    size_t done = 0;
    // A pipe may take only part of the text per call. On an error the rest is dropped silently, so
    // the caller notices only through later reads.
    while (done < text.size()) {
        ssize_t written = write(engine.toEngine, text.data() + done, text.size() - done);
        if (written <= 0) return;
        done += static_cast<size_t>(written);
    }
}

// A complete line in pending is returned before the clock is checked: "a\nb" gives "a" and leaves
// "b". A last line without a line end is never returned and stays in pending.
bool readLine(EngineProcess& engine, std::string& line, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        size_t end = engine.pending.find('\n');
        if (end != std::string::npos) {
            line = engine.pending.substr(0, end);
            engine.pending.erase(0, end + 1);
            return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd wanted{engine.fromEngine, POLLIN, 0};
        int ready = poll(&wanted, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char buffer[4096];
        ssize_t count = read(engine.fromEngine, buffer, sizeof buffer);
        if (count <= 0) return false;
        engine.pending.append(buffer, static_cast<size_t>(count));
    }
}

// One deadline covers all the lines, so steady chatter can't stretch the wait. Lines are appended
// without clearing the vector, and on false it still holds those read so far.
bool readUntil(EngineProcess& engine, const std::string& prefix, std::vector<std::string>& lines,
               int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        std::string line;
        if (left.count() <= 0 || !readLine(engine, line, static_cast<int>(left.count()))) return false;
        lines.push_back(line);
        if (line.compare(0, prefix.size(), prefix) == 0) return true;
    }
}

bool staysSilent(EngineProcess& engine, int ms) {
    std::string line;
    if (!engine.pending.empty()) return false;
    pollfd wanted{engine.fromEngine, POLLIN, 0};
    int ready = poll(&wanted, 1, ms);
    if (ready <= 0) return true;
    char buffer[256];
    ssize_t count = read(engine.fromEngine, buffer, sizeof buffer);
    // The bytes that broke the silence are kept for the next readLine.
    if (count > 0) engine.pending.append(buffer, static_cast<size_t>(count));
    return count == 0; // end of output is silence too
}

void closeInput(EngineProcess& engine) {
    if (engine.toEngine >= 0) close(engine.toEngine);
    engine.toEngine = -1;
}

int waitForExit(EngineProcess& engine, int timeoutMs) {
    // A program that reads until end of input can now finish by itself.
    closeInput(engine);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    for (;;) {
        pid_t done = waitpid(engine.pid, &status, WNOHANG);
        if (done == engine.pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(engine.pid, SIGKILL);
            waitpid(engine.pid, &status, 0);
            releaseScratchProcess(engine.pid);
            close(engine.fromEngine);
            engine.fromEngine = -1;
            return -1;
        }
        usleep(2000);
    }
    releaseScratchProcess(engine.pid);
    close(engine.fromEngine);
    engine.fromEngine = -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // An abort (signal 6) gives 134, for example.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

std::string readWorkFile(const EngineProcess& engine, const std::string& name) {
    std::ifstream file(engine.workDirectory + "/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Compares whole words and takes the first match: in "info depth 12 score cp 34", "depth" gives
// "12" and "score" gives "cp 34".
std::string infoValue(const std::string& line, const std::string& key) {
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        if (word != key) continue;
        std::string value, number;
        words >> value;
        if (key == "score" && words >> number) value += " " + number;
        return value;
    }
    return "";
}

std::string makeWorkDirectory() {
    return newScratchDirectory("work");
}

// Lines without the prefix are consumed and lost. End of output stops the wait early and counts as
// silence.
bool staysSilentOf(EngineProcess& engine, const std::string& prefix, int ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::string kept;
    bool silent = true;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        std::string line;
        if (left.count() <= 0 || !readLine(engine, line, static_cast<int>(left.count()))) break;
        if (line.compare(0, prefix.size(), prefix) == 0) {
            silent = false;
            kept += line + "\n";
            break;
        }
    }
    // The match goes back in front of the unread bytes, with the line end readLine removed, so
    // later reads see the original order.
    engine.pending = kept + engine.pending;
    return silent;
}
