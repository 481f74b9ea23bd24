// The few hints whose spelling differs between compilers. Each falls back to nothing on a compiler that
// has no such hint: the code stays right, only the hint is lost.
#pragma once

#include <version>
#if defined(__cpp_lib_unreachable)
#include <utility>
#endif

// The few small steps of the move loops that the compiler must not leave as calls.
#if defined(__GNUC__) || defined(__clang__)
#define VONDREL_INLINE [[gnu::always_inline]] inline
#elif defined(_MSC_VER)
#define VONDREL_INLINE __forceinline
#else
#define VONDREL_INLINE inline
#endif

// A function the compiler must leave as a call, so that its body does not count against its caller's
// limits on inlining.
#if defined(__GNUC__) || defined(__clang__)
#define VONDREL_NOINLINE [[gnu::noinline]]
#elif defined(_MSC_VER)
#define VONDREL_NOINLINE __declspec(noinline)
#else
#define VONDREL_NOINLINE
#endif

// A function that runs rarely and must stay out of its callers, so that they save no registers for it.
#if defined(__GNUC__) || defined(__clang__)
#define VONDREL_COLD [[gnu::cold, gnu::noinline]]
#elif defined(_MSC_VER)
#define VONDREL_COLD __declspec(noinline)
#else
#define VONDREL_COLD
#endif

// Tells the compiler that a path never runs, so that it can drop the code for it. A macro, since a
// function that only says so would be a constexpr function that can never be evaluated.
#if defined(__cpp_lib_unreachable)
#define VONDREL_UNREACHABLE() std::unreachable()
#elif defined(__GNUC__) || defined(__clang__)
#define VONDREL_UNREACHABLE() __builtin_unreachable()
#elif defined(_MSC_VER)
#define VONDREL_UNREACHABLE() __assume(false)
#else
#define VONDREL_UNREACHABLE() static_cast<void>(0)
#endif
