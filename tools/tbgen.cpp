// corvantis-tbgen: writes fixture table files for the tests. The three-man tables are solved
// exactly; kqkr and kpkp hold synthetic bytes that follow from each position's index.
//   corvantis-tbgen DIR [TABLES...] [--compress stored|literals|matches] [--fault NAME]
// Plain files (kqk.nbw, kqk.nbb) by default; compressed files (kqk.nbw.emd) with --compress; a
// fault plants one defect in every compressed file written. DIR is made when it is missing.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/io.h"
#include "board/bitboard.h"
#include "tablebase/descriptors.h"
#include "tablebase/indexscheme.h"
#include "tests/tablebase/compressedwriter.h"
#include "tools/common/toolarguments.h"
#include "tools/tbgen/solver.h"

namespace {

using compressedwriter::Fault;
using compressedwriter::Form;

// Turns the command line into a list of table ids and a set of compression options, then writes
// two files for each id, one per side to move. Three-man ids go through the solver and share one
// vector of solved tables; the two four-man ids are filled fresh each time. Nothing is created on
// disk until the whole command line has been accepted. The first failure ends the run with status
// 1 and leaves the files already written in place.
struct FaultName {
    const char* name;
    Fault fault;
};
// The last entry maps to Fault::none because its defect is not a writer fault: main recognises the
// name and changes the block size instead.
const FaultName faultNames[] = {
    {"tag", Fault::wrongTag},
    {"length83", Fault::shortHeader},
    {"distances23", Fault::distanceCount23},
    {"checksum", Fault::changedTableByte},
    {"truncated-tables", Fault::truncatedTables},
    {"truncated-blocks", Fault::truncatedBlocks},
    {"overrun", Fault::overrunningSizes},
    {"incomplete", Fault::incompleteCode},
    {"oversubscribed", Fault::oversubscribedCode},
    {"before-start", Fault::matchBeforeStart},
    {"blocksize12", Fault::none},
};

// Ids start at 1, so 0 is free to mean that no table has this name.
int32_t tableId(const char* name) {
    for (int32_t id = 1; id <= tablebaseCount; id++)
        if (strcmp(tablebaseNames[id], name) == 0) return id;
    return 0;
}

const char* const usage = "usage: corvantis-tbgen DIR [kqk krk kbk knk kpk kqkr kpkp] "
                          "[--compress stored|literals|matches] [--fault NAME]\n";

} // namespace

int main(int argc, char** argv) {
    // The tool keeps no log file: an engine in this directory keeps its own.
    keepNoLogFile(stdout);
    ToolArguments arguments = startToolArguments(argc, argv, "corvantis-tbgen", usage);
    if (isHelpRequested(&arguments)) return 0;
    const char* directory = nullptr;
    std::vector<int32_t> tables;
    // The options are read only when this is set, so --fault without --compress still writes
    // plain, unchanged files.
    bool compress = false;
    compressedwriter::Options options;
    while (const char* argument = nextArgument(&arguments)) {
        if (strcmp(argument, "--compress") == 0) {
            static const char* const formNames[] = {"stored", "literals", "matches"};
            // Must stay in the same order as formNames: the index of the chosen name picks the
            // form.
            static const Form forms[] = {Form::stored, Form::literals, Form::matches};
            const int form = readChoiceOption(&arguments, argument, formNames, 3);
            if (form < 0) return refusedCommandLineStatus;
            compress = true;
            options.form = forms[form];
        } else if (strcmp(argument, "--fault") == 0) {
            const char* name = optionValue(&arguments, argument);
            if (name == nullptr) return refusedCommandLineStatus;
            bool known = false;
            for (const FaultName& fault : faultNames) {
                if (strcmp(fault.name, name) != 0) continue;
                options.fault = fault.fault;
                // A base-2 logarithm, so 12 asks for blocks of 4096.
                if (strcmp(name, "blocksize12") == 0) options.log2BlockSize = 12;
                known = true;
            }
            if (!known) return refuseCommandLine(&arguments, "--fault has no defect named %s", name);
        } else if (isOptionWord(argument)) {
            return refuseArgument(&arguments, argument);
        } else if (directory == nullptr) {
            // The first word that is not an option is the directory, even if it spells a table:
            // "corvantis-tbgen kqk" writes the default tables into a directory kqk.
            directory = argument;
        } else {
            const int32_t id = tableId(argument);
            // Also refuses the 0 of an unknown name, and names the engine knows but this tool
            // cannot fill.
            if (!(id >= 1 && id <= 5) && id != 6 && id != 19)
                return refuseCommandLine(&arguments, "no table named %s", argument);
            tables.push_back(id);
        }
    }
    if (directory == nullptr) return refuseCommandLine(&arguments, "no DIR given");
    // The solver lays its tables out with the engine's index functions, so this setup comes before
    // any solving.
    initDistanceTables();
    initBitboards();
    initIndexTables();
    if (tables.empty()) tables = {5, 4, 3, 2, 1, 19, 6};
    std::error_code error;
    // A directory that already exists sets no error.
    std::filesystem::create_directories(directory, error);
    if (error) {
        fprintf(stderr, "cannot make the directory %s: %s\n", directory, error.message().c_str());
        return 1;
    }

    // Indexed by table id and kept across the loop, so tables solved for one id remain available
    // to later calls.
    std::vector<SolvedTable> solved;
    for (int32_t id : tables) {
        SolvedTable synthetic;
        const SolvedTable* table = &synthetic;
        if (id <= 5) {
            if (!solveThreeManTable(id, solved)) return 1;
            // Taken anew after each solve, because a call that grows the vector would move its
            // elements.
            table = &solved[id];
        } else {
            fillSyntheticTable(id, &synthetic);
        }
        for (int32_t side = 0; side < 2; side++) {
            const std::vector<int8_t>& bytes = table->bytes[side];
            // Same bytes, seen as unsigned: a stored -1 is written as 255.
            const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
            std::string path =
                std::string(directory) + "/" + tablebaseNames[id] + (side == 0 ? ".nbw" : ".nbb");
            std::vector<uint8_t> file;
            if (compress) {
                file = compressedwriter::compressTable(data, bytes.size(), options);
                path += ".emd";
            } else {
                file.assign(data, data + bytes.size());
            }
            if (!compressedwriter::writeFile(path, file)) {
                fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
        }
        // Synthetic bytes come from the index rather than from play, so they have no longest win
        // to report.
        if (id <= 5) printf("%s: longest win %d moves\n", tablebaseNames[id], table->longestWin);
    }
    return 0;
}
