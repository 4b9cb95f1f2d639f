#pragma once

// Whether this build runs under AddressSanitizer, which reserves terabytes of address space for its shadow memory
// and keeps memory of its own beside the program's: tests of the program's memory skip themselves there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif
