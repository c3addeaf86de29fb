#pragma once
// Marks what the shared library exports. The library is built with hidden visibility, so only
// declarations marked ZARN_API (classes, free functions and the C functions) are visible to
// programs that link it.

#if defined(_WIN32)
#define ZARN_API __declspec(dllexport)
#else
#define ZARN_API __attribute__((visibility("default")))
#endif
