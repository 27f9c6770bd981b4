#include "kernel/FileReading.h"

#include "host/ReadingBytes.h"
#include "host/ReadingSerial.h"
#include "kernel/PageAdvice.h"
#include "kernel/Streams.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace Pixmora::Kernel {

namespace {

std::atomic<uint64_t> readingsMade{0};

constexpr size_t kKeepChunk = 256 * 1024;
constexpr int32_t kMostPerRead = 1 << 30;

} // namespace

// The open file and what is kept of it: bytes [0, kept) of the file, in a buffer allocated
// once, at most the file's size or KEEP_LIMIT. `position` is where the caller's stream stands,
// so that reading on where the last read ended needs no seek.
struct FileReading::Shared {
    Codecs::KernelCodecsRedirects* redirects = nullptr;
    KernelStream* stream = nullptr;
    uint64_t serial = 0;
    int64_t position = 0;
    bool keeping = true;
    bool inMemory = false; // the caller's stream is a MemoryStream
    LargeBlock keep;
    size_t capacity = 0;
    size_t kept = 0;
    bool keepTried = false;
    int64_t fileSize = -1; // as the keeping found it
    // The views alive, few at a time: telling one of them from another stream of the caller's
    // set is a comparison of pointers.
    std::vector<const KernelStream*> views;

    bool IsView(const KernelStream* stream) const {
        return std::find(views.begin(), views.end(), stream) != views.end();
    }

    ~Shared() {
        try {
            redirects->Close(stream);
        } catch (...) {
            // A set's Close that fails has nobody to tell from here.
        }
    }

    int64_t End() {
        const int64_t end = redirects->Seek(stream, 0, Codecs::SEEK_FROM_END);
        position = end; // a failed seek leaves the position unknown
        return end;
    }

    // Straight from the file: `count` bytes at `at`, fewer at its end.
    size_t FromFile(int64_t at, uint8_t* buffer, size_t count) {
        if (position != at) {
            position = redirects->Seek(stream, at, Codecs::SEEK_FROM_START);
            if (position != at) {
                position = -1;
                return 0;
            }
        }
        size_t done = 0;
        while (done < count) {
            const auto piece =
                static_cast<int32_t>(std::min<size_t>(count - done, size_t{kMostPerRead}));
            const uint32_t got = redirects->Read(stream, buffer + done, piece);
            done += got;
            position += got;
            if (got < static_cast<uint32_t>(piece)) {
                break;
            }
        }
        return done;
    }

    bool CanKeepMore(int64_t at) {
        if (!keeping || at != static_cast<int64_t>(kept)) {
            return false;
        }
        if (!keepTried) {
            keepTried = true;
            const int64_t end = End();
            fileSize = end;
            if (end > 0) {
                capacity = static_cast<size_t>(
                    std::min<int64_t>(end, static_cast<int64_t>(FileReading::KEEP_LIMIT)));
                keep = AllocateLargeBlock(capacity);
                if (keep == nullptr) {
                    capacity = 0;
                }
            }
        }
        return kept < capacity;
    }

    // Keeps the next `wanted` bytes of the file (a chunk at least, at most what is left of the
    // capacity) after what is kept: the bytes added, 0 at the end of the file or on failure.
    size_t KeepMore(size_t wanted) {
        const size_t want = std::min(std::max(wanted, kKeepChunk), capacity - kept);
        PrefaultForWriting(keep.get() + kept, want);
        const size_t got = FromFile(static_cast<int64_t>(kept), keep.get() + kept, want);
        kept += got;
        return got;
    }

    size_t ReadAt(int64_t at, uint8_t* buffer, size_t count) {
        size_t done = 0;
        while (done < count) {
            const int64_t here = at + static_cast<int64_t>(done);
            if (here < static_cast<int64_t>(kept)) {
                const size_t n = std::min(count - done, kept - static_cast<size_t>(here));
                std::memcpy(buffer + done, keep.get() + here, n);
                done += n;
                continue;
            }
            if (CanKeepMore(here)) {
                if (KeepMore(count - done) == 0) {
                    break;
                }
                continue;
            }
            done += FromFile(here, buffer + done, count - done);
            break;
        }
        return done;
    }

    // Bytes [at, at + count) as kept, keeping more of the file as far as they go: null where the
    // reading does not keep them (past what it keeps, or not keeping at all).
    const uint8_t* Held(uint64_t at, size_t count, size_t& got) {
        got = 0;
        if (at > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ||
            count > std::numeric_limits<uint64_t>::max() - at) {
            return nullptr;
        }
        const uint64_t end = at + count;
        while (kept < end && CanKeepMore(static_cast<int64_t>(kept))) {
            if (KeepMore(static_cast<size_t>(end - kept)) == 0) {
                break;
            }
        }
        // Short of `end` only where the file ends: everything of it is kept then.
        if (kept < end &&
            !(keepTried && kept == capacity && static_cast<int64_t>(capacity) == fileSize)) {
            return nullptr;
        }
        if (at >= kept) {
            return nullptr;
        }
        got = static_cast<size_t>(std::min<uint64_t>(end, kept) - at);
        return keep.get() + at;
    }
};

namespace {

// One codec's stream over the reading.
class ReadingView final : public KernelStream {
public:
    explicit ReadingView(std::shared_ptr<FileReading::Shared> shared) : shared_(std::move(shared)) {
        shared_->views.push_back(this);
    }
    ~ReadingView() override {
        auto& views = shared_->views;
        views.erase(std::remove(views.begin(), views.end(), this), views.end());
    }
    ReadingView(const ReadingView&) = delete;
    ReadingView& operator=(const ReadingView&) = delete;

    uint32_t Read(uint8_t* buffer, int32_t count) override {
        if (buffer == nullptr || count <= 0) {
            return 0;
        }
        // Byte-sized reads of what is kept (a reader that looks one byte at a time) without
        // the general path.
        const FileReading::Shared& s = *shared_;
        if (static_cast<uint64_t>(position_) + static_cast<uint64_t>(count) <= s.kept) {
            std::memcpy(buffer, s.keep.get() + position_, static_cast<size_t>(count));
            position_ += count;
            return static_cast<uint32_t>(count);
        }
        const size_t got = shared_->ReadAt(position_, buffer, static_cast<size_t>(count));
        position_ += static_cast<int64_t>(got);
        return static_cast<uint32_t>(got);
    }
    uint32_t Write(const uint8_t*, int32_t) override { return 0; }
    int64_t Seek(int64_t offset, int32_t origin) override {
        const int64_t target =
            SeekTarget(offset, origin, position_, std::numeric_limits<int64_t>::max(),
                       [this] { return shared_->End(); });
        if (target >= 0) {
            position_ = target;
        }
        return target;
    }
    bool Flush() override { return true; }

    uint64_t Serial() const { return shared_->serial; }
    const uint8_t* Held(size_t count, size_t& got) {
        return position_ < 0 ? nullptr
                             : shared_->Held(static_cast<uint64_t>(position_), count, got);
    }

private:
    std::shared_ptr<FileReading::Shared> shared_;
    int64_t position_ = 0;
};

} // namespace

std::unique_ptr<FileReading> FileReading::Open(Codecs::KernelCodecsRedirects& redirects,
                                               const std::string& name) {
    if (!redirects.Open) {
        return nullptr;
    }
    KernelStream* stream =
        redirects.Open(name, Codecs::OPEN_MODE_OPEN, Codecs::ACCESS_READ, Codecs::SHARE_READ);
    if (stream == nullptr) {
        return nullptr;
    }
    auto shared = std::make_shared<Shared>();
    shared->redirects = &redirects;
    shared->stream = stream;
    shared->serial = readingsMade.fetch_add(1, std::memory_order_relaxed) + 1;
    shared->position = -1; // whatever the set's Open left it at
    // Bytes in memory already are read for nothing: keeping them would only copy them.
    shared->inMemory = dynamic_cast<MemoryStream*>(stream) != nullptr;
    shared->keeping = !shared->inMemory;
    std::unique_ptr<FileReading> reading(new FileReading(std::move(shared), name));
    reading->caller_ = &redirects;
    return reading;
}

FileReading::FileReading(std::shared_ptr<Shared> shared, std::string name)
    : shared_(std::move(shared)), name_(std::move(name)) {}

FileReading::~FileReading() = default;

std::unique_ptr<KernelStream> FileReading::View() {
    return std::make_unique<ReadingView>(shared_);
}

std::span<const uint8_t> FileReading::FirstBytes(size_t count) {
    if (!firstRead_) {
        firstRead_ = true;
        first_.resize(count);
        first_.resize(shared_->ReadAt(0, first_.data(), count));
    }
    return {first_.data(), std::min(count, first_.size())};
}

void FileReading::Keep(bool keep) {
    shared_->keeping = keep && !shared_->inMemory;
}

Codecs::KernelCodecsRedirects FileReading::Redirects() {
    Codecs::KernelCodecsRedirects& caller = *caller_;
    Codecs::KernelCodecsRedirects set = caller;
    set.Open = [shared = shared_, name = name_, &caller](const std::string& asked, int32_t mode,
                                                         int32_t access,
                                                         int32_t share) -> KernelStream* {
        if (asked == name && mode == Codecs::OPEN_MODE_OPEN && access == Codecs::ACCESS_READ) {
            return new (std::nothrow) ReadingView(shared);
        }
        return caller.Open(asked, mode, access, share);
    };
    // A view's handle is one of the reading's views (a pointer among a few); any other is the
    // caller's.
    Shared* views = shared_.get();
    set.Read = [views, &caller](KernelStream* stream, uint8_t* buffer, int32_t count) -> uint32_t {
        return views->IsView(stream) ? stream->Read(buffer, count)
                                     : caller.Read(stream, buffer, count);
    };
    set.Write = [views, &caller](KernelStream* stream, const uint8_t* buffer,
                                 int32_t count) -> uint32_t {
        return views->IsView(stream) ? 0 : caller.Write(stream, buffer, count);
    };
    set.Seek = [views, &caller](KernelStream* stream, int64_t offset, int32_t origin) -> int64_t {
        return views->IsView(stream) ? stream->Seek(offset, origin)
                                     : caller.Seek(stream, offset, origin);
    };
    set.Close = [views, &caller](KernelStream* stream) {
        if (views->IsView(stream)) {
            delete stream;
            return;
        }
        caller.Close(stream);
    };
    return set;
}

const uint8_t* Codecs::ReadingBytes(KernelStream* stream, size_t count, size_t& got) {
    got = 0;
    auto* view = dynamic_cast<ReadingView*>(stream);
    return view != nullptr ? view->Held(count, got) : nullptr;
}

uint64_t Codecs::ReadingSerial(const KernelStream* stream) {
    // Rarely asked (once for a plan): the general test is cheap enough.
    const auto* view = dynamic_cast<const ReadingView*>(stream);
    return view != nullptr ? view->Serial() : 0;
}

} // namespace Pixmora::Kernel
