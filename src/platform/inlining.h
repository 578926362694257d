// How a function asks the compiler to keep it whole or apart, where the compiler has a way.
#pragma once

/// Keeps a function out of line where the compiler would otherwise copy it into its callers.
#if defined(_MSC_VER) && !defined(__clang__)
#define SPLYX_OUT_OF_LINE __declspec(noinline)
#else
#define SPLYX_OUT_OF_LINE __attribute__((noinline))
#endif

/// Compiles everything a function calls into it, where the compiler can: a kernel then runs as
/// one function, with no call for each vector operation. MSVC has no such attribute; its
/// inlining decides alone.
#if defined(__GNUC__)
#define SPLYX_FLATTEN __attribute__((flatten))
#else
#define SPLYX_FLATTEN
#endif
