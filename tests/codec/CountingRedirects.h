#pragma once

// A redirect set for tests that counts what its five operations are asked and passes each call
// on to an inner set. Whether a set under test still holds these operations is told by
// behaviour: Probe() calls each operation once and looks at the counters.

#include "host/Redirects.h"

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace Pixmora::Tests {

struct OwnOperations {
    bool open = false, read = false, write = false, seek = false, close = false;
    bool operator==(const OwnOperations&) const = default;
    static OwnOperations All() { return {true, true, true, true, true}; }
    static OwnOperations None() { return {}; }
};

inline std::ostream& operator<<(std::ostream& os, const OwnOperations& o) {
    return os << "{open " << o.open << ", read " << o.read << ", write " << o.write << ", seek "
              << o.seek << ", close " << o.close << "}";
}

class CountingRedirects {
public:
    using Set = Kernel::Codecs::KernelCodecsRedirects;
    using Stream = Kernel::KernelStream;

    struct Counts {
        int open = 0, read = 0, write = 0, seek = 0, close = 0;
        int strayClose = 0; // Close of a stream that this set did not open or already closed
        std::map<std::string, int> opensByName, closesByName;
        std::map<Stream*, std::string> openStreams;
        std::vector<std::pair<int64_t, int32_t>> seeks; // (offset, origin) passed on
    };

    explicit CountingRedirects(Set inner)
        : inner_(std::make_shared<Set>(std::move(inner))), counts_(std::make_shared<Counts>()) {
        auto in = inner_;
        auto c = counts_;
        set.Open = [in, c](const std::string& name, int32_t mode, int32_t access, int32_t share) {
            ++c->open;
            Stream* stream = in->Open(name, mode, access, share);
            if (stream != nullptr) {
                ++c->opensByName[name];
                c->openStreams[stream] = name;
            }
            return stream;
        };
        set.Read = [in, c](Stream* stream, uint8_t* buffer, int32_t count) {
            ++c->read;
            return in->Read(stream, buffer, count);
        };
        set.Write = [in, c](Stream* stream, const uint8_t* buffer, int32_t count) {
            ++c->write;
            return in->Write(stream, buffer, count);
        };
        set.Seek = [in, c](Stream* stream, int64_t offset, int32_t origin) {
            ++c->seek;
            c->seeks.emplace_back(offset, origin);
            return in->Seek(stream, offset, origin);
        };
        set.Close = [in, c](Stream* stream) {
            ++c->close;
            auto it = c->openStreams.find(stream);
            if (it == c->openStreams.end()) {
                ++c->strayClose; // not passed on: a second close would free the stream twice
                return;
            }
            ++c->closesByName[it->second];
            c->openStreams.erase(it);
            in->Close(stream);
        };
    }
    CountingRedirects(const CountingRedirects&) = delete;
    CountingRedirects& operator=(const CountingRedirects&) = delete;
    ~CountingRedirects() {
        // Streams a test left open are released through the inner set.
        for (auto& [stream, name] : counts_->openStreams) {
            inner_->Close(stream);
        }
    }

    // The set under test; it starts with the counting operations.
    Set set;

    const Counts& counts() const { return *counts_; }

    // Which of `target`'s five operations are still this wrapper's: each is called once, on no
    // stream, and the counters are put back as they were.
    OwnOperations Probe(Set& target) {
        const Counts before = *counts_;
        OwnOperations own;
        Stream* opened = target.Open("/nonexistent/probe", Kernel::Codecs::OPEN_MODE_OPEN,
                                     Kernel::Codecs::ACCESS_READ, Kernel::Codecs::SHARE_READ);
        own.open = counts_->open == before.open + 1;
        uint8_t byte = 0;
        target.Read(nullptr, &byte, 0);
        own.read = counts_->read == before.read + 1;
        target.Write(nullptr, &byte, 0);
        own.write = counts_->write == before.write + 1;
        target.Seek(nullptr, 0, Kernel::Codecs::SEEK_FROM_CURRENT);
        own.seek = counts_->seek == before.seek + 1;
        if (opened == nullptr) {
            target.Close(nullptr);
            own.close = counts_->close == before.close + 1;
        }
        *counts_ = before;
        return own;
    }
    OwnOperations Probe() { return Probe(set); }

private:
    std::shared_ptr<Set> inner_;
    std::shared_ptr<Counts> counts_;
};

} // namespace Pixmora::Tests
