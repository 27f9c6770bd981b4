#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace PixmoraCli {

// The number of jobs when none is asked for: the processor count, at least 1, at most MAX_JOBS.
unsigned DefaultJobs();
inline constexpr unsigned MAX_JOBS = 128;

// When the waiting thread calls `tick`: also whenever a task finishes (for output that follows
// the tasks as they finish), or only every interval and at the end (for a progress line, so that
// short tasks do not each wake it).
enum class Ticks { EachTask, Interval };

// Runs task(i) for every i in [0, count), in order of i, on `jobs` worker threads (1 runs them
// on a worker too, so that the calling thread stays free). The calling thread waits, and calls
// `tick` at least every `interval` and, with Ticks::EachTask, whenever a task finishes (tasks
// that finish together may share one call); it stops handing out tasks once `stop` answers true
// (tasks already running finish). Returns how many tasks were started. A task must not throw.
size_t RunInParallel(size_t count, unsigned jobs, const std::function<void(size_t)>& task,
                     const std::function<bool()>& stop, const std::function<void()>& tick,
                     std::chrono::milliseconds interval, Ticks ticks = Ticks::EachTask);

// Wakes the thread in RunInParallel from another thread (a signal watcher), so that it asks
// `stop` again at once.
void WakeParallelRun();

} // namespace PixmoraCli
