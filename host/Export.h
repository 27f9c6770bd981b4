#pragma once

// Symbols of the kernel interface are visible across modules; everything else in a module is
// hidden (-fvisibility=hidden), so each interface class and its type information exist once, in
// libPixmora.Kernel.so.
#define PXM_API __attribute__((visibility("default")))
