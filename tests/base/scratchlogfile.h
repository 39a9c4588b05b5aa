// The engine's log for a test that wants one: the test program keeps no log file, so this keeps
// "corvantis.log" for the record's life, in a scratch folder that is the working directory
// meanwhile; afterwards the log is kept as before (not at all) and the old working directory back.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/io.h"
#include "tests/base/scratchdirectory.h"

struct ScratchLogFile {
    std::filesystem::path before = std::filesystem::current_path();
    bool wasLogFileKept = isLogFileKept();
    std::string directory = newScratchDirectory("log"); // "" when none could be made

    ScratchLogFile() {
        if (directory.empty()) return;
        std::filesystem::current_path(directory);
        keepLogFile();
    }
    ~ScratchLogFile() {
        if (!wasLogFileKept) keepNoLogFile(stdout);
        std::filesystem::current_path(before);
        removeScratchDirectory(directory);
    }
    ScratchLogFile(const ScratchLogFile&) = delete;
    ScratchLogFile& operator=(const ScratchLogFile&) = delete;

    std::string contents() const {
        std::stringstream text;
        text << std::ifstream(directory + "/" + logFileName, std::ios::binary).rdbuf();
        return text.str();
    }
};
