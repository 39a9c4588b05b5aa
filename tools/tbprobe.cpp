// corvantis-tbprobe: probes the tablebases for FEN lines read on standard input and prints, per
// line, the probe's score or "none"; --bench N times N probes of the positions read. A DIRS
// that names a missing directory or holds no table ends it with status 1, and so does a rejected
// FEN once every line has been read.
//   corvantis-tbprobe [-e DIRS] [--cache MB] [--bench N]
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "base/io.h"
#include "board/bitboard.h"
#include "board/fen.h"
#include "board/position.h"
#include "tablebase/blockcache.h"
#include "tablebase/probe.h"
#include "tablebase/registration.h"
#include "tools/common/toolarguments.h"

namespace {

// The largest block cache the tool asks for; the engine's own option goes to 64 MB.
constexpr int maximumCacheMegabytes = 4095;

// Each directory of the list (split as the registration splits it; an empty one is the current
// directory) exists, or a message names the first that does not.
bool allDirectoriesExist(const char* list) {
    for (const char* element = list;; element++) {
        const char* name;
        size_t length;
        element += findTablebaseDirectory(element, &name, &length);
        const std::string directory = length == 0 ? "." : std::string(name, length);
        struct stat status;
        if (stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            fprintf(stderr, "corvantis-tbprobe: no directory %s\n", directory.c_str());
            return false;
        }
        if (*element == '\0') return true;
    }
}

} // namespace

int main(int argc, char** argv) {
    // The tool keeps no log file: an engine in this directory keeps its own.
    keepNoLogFile(stdout);
    ToolArguments arguments =
        startToolArguments(argc, argv, "corvantis-tbprobe",
                           "usage: corvantis-tbprobe [-e DIRS] [--cache MB] [--bench N] < FENS\n");
    if (isHelpRequested(&arguments)) return 0;
    const char* directories = nullptr;
    int cacheMegabytes = -1;
    uint64_t benchProbes = 0;
    while (const char* argument = nextArgument(&arguments)) {
        bool isRead = false;
        if (strcmp(argument, "-e") == 0)
            isRead = (directories = optionValue(&arguments, argument)) != nullptr;
        else if (strcmp(argument, "--cache") == 0)
            isRead = readCountOption(&arguments, argument, 0, maximumCacheMegabytes, &cacheMegabytes);
        else if (strcmp(argument, "--bench") == 0)
            isRead = readNumberOption(&arguments, argument, 0, UINT64_MAX, &benchProbes);
        else
            return refuseArgument(&arguments, argument);
        if (!isRead) return refusedCommandLineStatus;
    }
    if (directories != nullptr && !allDirectoriesExist(directories)) return 1;
    commandLineOptions.uciMode = 0; // the registration's messages to the console, no log file
    initDistanceTables();
    initBitboards();
    initPositionTables();
    initFenLetters();
    commandLineOptions.tablebasePath = const_cast<char*>(directories);
    initTablebaseModule();
    if (directories != nullptr && !tablebasesAvailable.load()) {
        fprintf(stderr, "corvantis-tbprobe: no tablebase file in %s\n", directories);
        return 1;
    }
    if (cacheMegabytes >= 0) setTablebaseCacheSize(cacheMegabytes);

    std::vector<BoardPosition> positions;
    bool isFenRejected = false;
    char line[4096];
    while (fgets(line, sizeof line, stdin) != nullptr) {
        line[strcspn(line, "\r\n")] = '\0';
        if (line[0] == '\0') continue;
        BoardPosition position{};
        if (parseFen(line, &position) != 0) {
            fprintf(stderr, "corvantis-tbprobe: rejected FEN: %s\n", line);
            isFenRejected = true;
            continue;
        }
        derivePositionState(&position);
        int score = tablebasesAvailable.load() ? probeTablebase(&position) : noTablebaseValue;
        if (score == noTablebaseValue)
            printf("none\n");
        else
            printf("%d\n", score);
        positions.push_back(position);
    }
    if (benchProbes > 0 && !positions.empty()) {
        // Cold: the cache emptied (and the files closed) before every probe, so each probe opens its
        // file and reads, and for a compressed file decodes, one block. Warm: every block cached.
        for (int pass = 0; pass < 2; pass++) {
            resetTablebaseCache();
            if (pass == 1)
                for (const BoardPosition& position : positions) probeTablebase(&position);
            auto start = std::chrono::steady_clock::now();
            int64_t hits = 0;
            for (uint64_t i = 0; i < benchProbes; i++) {
                if (pass == 0) resetTablebaseCache();
                hits += probeTablebase(&positions[size_t(i % positions.size())]) != noTablebaseValue;
            }
            double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            double rate = seconds > 0 ? double(benchProbes) / seconds : 0.0;
            fprintf(stderr, "%s cache: %" PRIu64 " probes, %" PRId64 " with a value, %.0f probes per second",
                    pass == 0 ? "cold" : "warm", benchProbes, hits, rate);
            if (pass == 0) fprintf(stderr, " (%.1f MB of blocks per second)", rate * 8192 / 1048576);
            fprintf(stderr, "\n");
        }
    }
    return isFenRejected ? 1 : 0;
}
