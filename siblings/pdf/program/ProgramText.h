#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Pixmora::Kernel::Codecs {
class StreamReader;
}

namespace Pixmora::Kernel::Codecs::Siblings::Program {

// The bytes the tokenizer reads: the program's file, or a string that `token` scans. Positions are
// the stream's own; Get returns -1 at the end.
class ProgramText {
public:
    virtual ~ProgramText() = default;
    virtual int Get() = 0;
    virtual int Peek() = 0;
    virtual uint64_t Position() const = 0;
    virtual void Seek(uint64_t position) = 0;
};

// The file through a block buffer, read with positioned reads so that Seek is free.
class FileText final : public ProgramText {
public:
    explicit FileText(StreamReader& reader);
    int Get() override;
    int Peek() override;
    uint64_t Position() const override { return position_; }
    void Seek(uint64_t position) override { position_ = position; }

private:
    bool Fill();

    StreamReader& reader_;
    uint64_t position_ = 0;
    std::vector<uint8_t> block_;
    uint64_t blockStart_ = 0;
    size_t blockSize_ = 0;
};

class StringText final : public ProgramText {
public:
    StringText(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    int Get() override { return position_ < size_ ? data_[position_++] : -1; }
    int Peek() override { return position_ < size_ ? data_[position_] : -1; }
    uint64_t Position() const override { return position_; }
    void Seek(uint64_t position) override { position_ = position < size_ ? position : size_; }

private:
    const uint8_t* data_;
    size_t size_;
    uint64_t position_ = 0;
};

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
