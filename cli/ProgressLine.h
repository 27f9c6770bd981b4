#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

namespace PixmoraCli {

// "12/2000 files, 340 files/s, 0:05 left" on one line of a terminal, redrawn in place.
class ProgressLine {
public:
    ProgressLine(std::FILE* terminal, size_t total);

    // Redraws the line when `done` changed, at most a few times a second.
    void Show(size_t done);
    // Clears the line, so that what follows starts on an empty one.
    void Clear();

    // The text for `done` of `total` after `elapsed` seconds.
    static std::string Text(size_t done, size_t total, double elapsed);

private:
    std::FILE* terminal_;
    size_t total_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastDrawn_{};
    size_t lastDone_ = static_cast<size_t>(-1);
    bool drawn_ = false;
};

} // namespace PixmoraCli
