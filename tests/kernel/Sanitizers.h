#pragma once

// AddressSanitizer aborts on a throwing allocation it cannot serve instead of throwing
// std::bad_alloc, so tests of that path only run without it.
#if defined(__SANITIZE_ADDRESS__)
#define PIXMORA_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PIXMORA_TEST_UNDER_ASAN 1
#endif
#endif
#ifndef PIXMORA_TEST_UNDER_ASAN
#define PIXMORA_TEST_UNDER_ASAN 0
#endif
