/*
 * Turns result codes and file names into the exit statuses and text the command shows. The longer
 * ResultPhrase builds on the shorter one, and its phrase can serve as the `what` of
 * FailureMessage, which adds the program, file and result code around it.
 */
#include "cli/Messages.h"

#include "host/Results.h"
#include "kernel/ResultNames.h"

#include <cctype>

namespace PixmoraCli {

using namespace Pixmora::Kernel;

int ExitStatusFor(int32_t result) {
    if (result >= RESULT_SUCCESS) {
        return 0;
    }
    return result == RESULT_NOT_RECOGNISED ? 1 : 2;
}

std::string DisplayName(std::string_view name) {
    std::string shown(name);
    for (char& c : shown) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and become
        // '?', spoiling UTF-8 names.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            c = '?';
        }
    }
    return shown;
}

std::string FailureMessage(std::string_view file, std::string_view what, int32_t result) {
    std::string message = PROGRAM_NAME;
    message += ": ";
    if (!file.empty()) {
        message += DisplayName(file);
        message += ": ";
    }
    // Unlike the file name, `what` is added unfiltered.
    message += what;
    message += " (";
    message += ResultName(result);
    message += ' ';
    message += std::to_string(result);
    message += ')';
    return message;
}

std::string ResultPhrase(int32_t result) {
    // The one result every user meets gets the short words; the others the kernel's sentence.
    if (result == RESULT_NOT_RECOGNISED) {
        return "not recognised";
    }
    std::string phrase = ResultDescription(result);
    // The phrase lands inside a longer line, so "Some text." becomes "some text".
    if (!phrase.empty() && phrase.back() == '.') {
        phrase.pop_back();
    }
    if (!phrase.empty()) {
        phrase[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(phrase[0])));
    }
    return phrase;
}

std::string ResultPhrase(int32_t result, std::string_view nativeDecline) {
    std::string phrase = ResultPhrase(result);
    if (result == RESULT_RENDERER_DISABLED && !nativeDecline.empty()) {
        phrase += " (the page needs the renderer: " + DisplayName(nativeDecline) + ")";
    }
    return phrase;
}

} // namespace PixmoraCli
