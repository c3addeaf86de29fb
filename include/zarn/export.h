#pragma once
// Marks what the shared library exports. The library is built with hidden visibility, so only
// declarations marked ZARN_API (classes, free functions and the C functions) are visible to
// programs that link it.

// ZARN_NO_EXPORT keeps an internal type nested in an exported class (its State or Impl)
// out of the exports, which it would otherwise share with the enclosing class.

#if defined(_WIN32)
#define ZARN_API __declspec(dllexport)
#define ZARN_NO_EXPORT
#else
#define ZARN_API __attribute__((visibility("default")))
#define ZARN_NO_EXPORT __attribute__((visibility("hidden")))
#endif
