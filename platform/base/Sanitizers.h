// Whether this unit is compiled under AddressSanitizer, told alike by GCC (__SANITIZE_ADDRESS__) and by
// clang (__has_feature): code that pools its memory hands each object to the heap instead, where the
// sanitizer sees it.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TZ_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TZ_ADDRESS_SANITIZER 1
#endif
#endif
