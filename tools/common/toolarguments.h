// Command-line reading shared by the test tools: "--help" prints a tool's usage on standard output,
// and a command line the tool cannot carry out (an unknown option, a missing or bad value, a stray
// argument) is refused with the reason and the usage on standard error before anything is written.
#pragma once

#include <cstdint>

// The exit status of a refused command line.
constexpr int refusedCommandLineStatus = 2;

struct ToolArguments {
    int count;         // argc
    char** values;     // argv
    int next;          // the argument read next
    const char* name;  // the tool's program name, at the start of every refusal
    const char* usage; // its usage lines, each ending with a line end
};

// A reader of the command line from its first argument on.
ToolArguments startToolArguments(int argc, char** argv, const char* name, const char* usage);
// True, with the usage printed on standard output, when one of the arguments is "--help".
bool isHelpRequested(const ToolArguments* arguments);
// The next argument, or null after the last.
const char* nextArgument(ToolArguments* arguments);
// An option word ("-e", "--depth") rather than a value or a name ("-" alone is a name).
bool isOptionWord(const char* text);
// The value after the option just read; null, refused, when the line ends there or the next word
// is another option ("--...").
const char* optionValue(ToolArguments* arguments, const char* option);
// The decimal number after the option just read, minimum to maximum; false, refused, otherwise.
bool readNumberOption(ToolArguments* arguments, const char* option, uint64_t minimum, uint64_t maximum,
                      uint64_t* value);
bool readCountOption(ToolArguments* arguments, const char* option, int minimum, int maximum, int* value);
// The index of the value after the option just read among count choices; -1, refused, for a value
// that is none of them.
int readChoiceOption(ToolArguments* arguments, const char* option, const char* const* choices, int count);
// Decimal digits alone with a value from minimum to maximum; no sign, blank or other text.
bool readNumber(const char* text, uint64_t minimum, uint64_t maximum, uint64_t* value);
// Prints "NAME: reason" and the usage on standard error; answers refusedCommandLineStatus.
int refuseCommandLine(const ToolArguments* arguments, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// Refuses an argument the tool has no place for: an unknown option or a stray word.
int refuseArgument(const ToolArguments* arguments, const char* argument);
