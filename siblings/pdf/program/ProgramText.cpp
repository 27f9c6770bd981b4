/*
 * Serves the program's bytes one at a time from a 64 KiB window, which is read again from the
 * current position whenever that position lies outside it, in either direction.
 */
#include "siblings/pdf/program/ProgramText.h"

#include "support/StreamReader.h"

namespace Pixmora::Kernel::Codecs::Siblings::Program {

namespace {
constexpr size_t kBlock = 64 * 1024;
}

FileText::FileText(StreamReader& reader) : reader_(reader), block_(kBlock) {}

bool FileText::Fill() {
    if (position_ >= blockStart_ && position_ < blockStart_ + blockSize_) {
        return true;
    }
    blockStart_ = position_;
    // Nothing read leaves the window empty, which Peek reports as -1.
    blockSize_ = reader_.ReadAt(position_, block_.data(), block_.size());
    return blockSize_ > 0;
}

int FileText::Get() {
    const int c = Peek();
    if (c >= 0) {
        ++position_;
    }
    return c;
}

int FileText::Peek() {
    if (!Fill()) {
        return -1;
    }
    return block_[position_ - blockStart_];
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
