// Drives a built program through pipes, as a GUI does: lines in, lines out, with time limits
// so that a hanging engine fails the test instead of blocking it.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct EngineProcess {
    pid_t pid = -1;
    int toEngine = -1;   // the engine's standard input
    int fromEngine = -1; // the engine's standard output
    std::string pending; // read but not yet returned
    std::string workDirectory;
};

// Starts program with arguments in engine.workDirectory, or when that is empty in a fresh work
// directory (so that its log file is its own). Returns false when it cannot be started. A program
// still running when the test process ends is killed then.
bool startEngine(EngineProcess& engine, const std::string& program,
                 const std::vector<std::string>& arguments);
bool startEngine(EngineProcess& engine); // the engine itself, no arguments
// A fresh scratch directory, removed with all it holds when the test process ends.
std::string makeWorkDirectory();
void sendLine(EngineProcess& engine, const std::string& line);
// Next output line without its line end; false at end of output or after timeoutMs.
bool readLine(EngineProcess& engine, std::string& line, int timeoutMs = 10000);
// Reads lines until one starts with prefix; all lines read (that one last) go to lines.
bool readUntil(EngineProcess& engine, const std::string& prefix, std::vector<std::string>& lines,
               int timeoutMs = 10000);
// True when no output arrives within ms.
bool staysSilent(EngineProcess& engine, int ms);
void closeInput(EngineProcess& engine);
// Exit status after the process ended (-1 on a timeout, when it is killed; 128 + n for signal n).
int waitForExit(EngineProcess& engine, int timeoutMs = 10000);
// Contents of a file in the engine's working directory.
std::string readWorkFile(const EngineProcess& engine, const std::string& name);
// The word after key in an info line, or ""; for "score" its kind and number ("mate 3").
std::string infoValue(const std::string& line, const std::string& key);
// Reads lines for ms; false when one of them starts with prefix (it is kept for later reads).
bool staysSilentOf(EngineProcess& engine, const std::string& prefix, int ms);
