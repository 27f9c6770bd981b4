#pragma once

#include "host/Export.h"

namespace Pixmora::Kernel {

// The polymorphic base of every object that a module creates (PxmCreateObject).
class PXM_API KernelObject {
public:
    KernelObject() = default;
    KernelObject(const KernelObject&) = default;
    KernelObject& operator=(const KernelObject&) = default;
    virtual ~KernelObject();
};

// The polymorphic base of every record the kernel hands to a codec. An entry point takes a
// pointer to it and dynamic_casts: null or another type counts as no record.
class PXM_API KernelRecord {
public:
    KernelRecord() = default;
    KernelRecord(const KernelRecord&) = default;
    KernelRecord& operator=(const KernelRecord&) = default;
    virtual ~KernelRecord();
};

// The kernel's seekable byte stream. Codecs treat it as an opaque handle that only a redirect
// set interprets (kernel/Streams.h defines the kernel's own).
class KernelStream;

} // namespace Pixmora::Kernel
