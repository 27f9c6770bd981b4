/*
 * Formats a progress text and redraws it in place with terminal control codes. Show decides
 * whether a redraw is due, Text builds the words from counts and elapsed time, and Clear erases
 * what was drawn.
 */
#include "cli/ProgressLine.h"

#include <cmath>

namespace PixmoraCli {

namespace {

// Rounds up, so a fraction of a second left still shows as 0:01. 83 gives "1:23" and 3725 gives
// "1:02:05".
std::string Duration(double seconds) {
    const auto whole = static_cast<long long>(std::ceil(seconds));
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    }
    return text;
}

} // namespace

ProgressLine::ProgressLine(std::FILE* terminal, size_t total)
    : terminal_(terminal), total_(total) {}

std::string ProgressLine::Text(size_t done, size_t total, double elapsed) {
    std::string text = std::to_string(done) + "/" + std::to_string(total) + " files";
    // Without a finished file or elapsed time there is no rate to divide by, so only the count is
    // shown. With 12 of 2000 done in 0.5 s the rate is 24 files/s, and 1988 / 24 rounds up to 83
    // s, "1:23 left".
    if (done > 0 && elapsed > 0) {
        const double rate = static_cast<double>(done) / elapsed;
        char number[32];
        std::snprintf(number, sizeof number, rate >= 10 ? "%.0f" : "%.1f", rate);
        text += std::string(", ") + number + " files/s";
        if (done < total) {
            text += ", " + Duration(static_cast<double>(total - done) / rate) + " left";
        }
    }
    return text;
}

void ProgressLine::Show(size_t done) {
    const auto now = std::chrono::steady_clock::now();
    // A skipped call leaves lastDone_ alone, so the same count can still be drawn later. The
    // initial lastDone_ is the largest size_t, which lets a first Show(0) draw.
    if (done == lastDone_ || (drawn_ && now - lastDrawn_ < std::chrono::milliseconds(100))) {
        return;
    }
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    // Carriage return, the text, then erase to the end of the line.
    std::fprintf(terminal_, "\r%s\033[K", Text(done, total_, elapsed).c_str());
    std::fflush(terminal_);
    lastDone_ = done;
    lastDrawn_ = now;
    drawn_ = true;
}

void ProgressLine::Clear() {
    if (drawn_) {
        std::fputs("\r\033[K", terminal_);
        std::fflush(terminal_);
        drawn_ = false;
    }
}

} // namespace PixmoraCli
