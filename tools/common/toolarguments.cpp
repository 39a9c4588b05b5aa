// Command-line reading shared by the test tools: "--help", refusals with the usage, and the
// option values they read (numbers in a range, one of a few words).
#include "tools/common/toolarguments.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Reads a command line through one cursor, next, which starts at 1 to skip the program name and
// which nextArgument alone moves on. The option readers take their word through it, so each must
// be called right after its option was read. The struct keeps the caller's pointers without
// copying the text, so argv, name and usage must outlive it.
ToolArguments startToolArguments(int argc, char** argv, const char* name, const char* usage) {
    return ToolArguments{argc, argv, 1, name, usage};
}

bool isHelpRequested(const ToolArguments* arguments) {
    // Scans from the first argument whatever next holds and leaves the cursor alone, so "--help"
    // counts even after a bad option or in the place of a value.
    for (int i = 1; i < arguments->count; i++) {
        if (strcmp(arguments->values[i], "--help") != 0) continue;
        fputs(arguments->usage, stdout);
        return true;
    }
    return false;
}

const char* nextArgument(ToolArguments* arguments) {
    return arguments->next < arguments->count ? arguments->values[arguments->next++] : nullptr;
}

bool isOptionWord(const char* text) {
    return text[0] == '-' && text[1] != '\0';
}

const char* optionValue(ToolArguments* arguments, const char* option) {
    const char* value = nextArgument(arguments);
    // Only a double dash marks a missing value; "-5" passes here and is left to the caller's own
    // check.
    if (value == nullptr || strncmp(value, "--", 2) == 0) {
        refuseCommandLine(arguments, "%s needs a value", option);
        return nullptr;
    }
    return value;
}

bool readNumber(const char* text, uint64_t minimum, uint64_t maximum, uint64_t* value) {
    // Without a first digit an empty text would pass as 0 when minimum is 0.
    if (*text < '0' || *text > '9') return false;
    uint64_t number = 0;
    for (; *text >= '0' && *text <= '9'; text++) {
        const uint64_t digit = static_cast<uint64_t>(*text - '0');
        // Tests before multiplying, so number never exceeds maximum or wraps. With maximum 64,
        // "65" stops at digit 5, as 6 > (64 - 5) / 10 = 5, while "64" passes, as (64 - 4) / 10 =
        // 6. Testing digit first keeps maximum - digit from wrapping.
        if (digit > maximum || number > (maximum - digit) / 10) return false;
        number = number * 10 + digit;
    }
    if (*text != '\0' || number < minimum) return false;
    *value = number;
    return true;
}

bool readNumberOption(ToolArguments* arguments, const char* option, uint64_t minimum, uint64_t maximum,
                      uint64_t* value) {
    const char* text = optionValue(arguments, option);
    if (text == nullptr) return false;
    if (readNumber(text, minimum, maximum, value)) return true;
    if (maximum == UINT64_MAX)
        refuseCommandLine(arguments, "%s must be a number of at least %" PRIu64 ": %s", option, minimum,
                          text);
    else
        refuseCommandLine(arguments, "%s must be a number from %" PRIu64 " to %" PRIu64 ": %s", option,
                          minimum, maximum, text);
    return false;
}

bool readCountOption(ToolArguments* arguments, const char* option, int minimum, int maximum, int* value) {
    uint64_t number = 0;
    // Both bounds must be non-negative, since a negative one would turn into a huge unsigned
    // number. On failure *value keeps the caller's default.
    if (!readNumberOption(arguments, option, static_cast<uint64_t>(minimum), static_cast<uint64_t>(maximum),
                          &number))
        return false;
    *value = static_cast<int>(number);
    return true;
}

int readChoiceOption(ToolArguments* arguments, const char* option, const char* const* choices, int count) {
    const char* text = optionValue(arguments, option);
    if (text == nullptr) return -1;
    for (int i = 0; i < count; i++)
        if (strcmp(text, choices[i]) == 0) return i;
    char list[256] = "";
    // Each pass appends at the current end; a list too long for the buffer is cut short but stays
    // terminated.
    for (int i = 0; i < count; i++)
        snprintf(list + strlen(list), sizeof list - strlen(list), "%s%s", i > 0 ? ", " : "", choices[i]);
    refuseCommandLine(arguments, "%s must be one of %s: %s", option, list, text);
    return -1;
}

int refuseCommandLine(const ToolArguments* arguments, const char* format, ...) {
    fprintf(stderr, "%s: ", arguments->name);
    va_list list;
    va_start(list, format);
    vfprintf(stderr, format, list);
    va_end(list);
    fprintf(stderr, "\n%s", arguments->usage);
    return refusedCommandLineStatus;
}

int refuseArgument(const ToolArguments* arguments, const char* argument) {
    return refuseCommandLine(
        arguments, isOptionWord(argument) ? "unknown option %s" : "unexpected argument %s", argument);
}
