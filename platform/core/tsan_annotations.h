#pragma once
// Hand-overs between threads that ThreadSanitizer cannot see: Debian's Qt, GLib and GStreamer are
// not built with it, and their queues and thread pools synchronise through futexes of their own.
// The thread that hands something over calls `handOver(token)` before it lets go (posts the
// event, starts the job, sets the pipeline playing); the thread that takes it calls
// `takeOver(token)` before it touches it. Any stable address shared by both serves as the token.
// Without ThreadSanitizer both compile to nothing.

#if defined(__SANITIZE_THREAD__)
#define VELMORA_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELMORA_THREAD_SANITIZER 1
#endif
#endif

#ifdef VELMORA_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace velmora::platform {

// ThreadSanitizer watches this build: tests that time a failure or count frames cannot keep
// their limits under its slowdown.
#ifdef VELMORA_THREAD_SANITIZER
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif

inline void handOver([[maybe_unused]] const void* token) {
#ifdef VELMORA_THREAD_SANITIZER
  __tsan_release(const_cast<void*>(token));
#endif
}

inline void takeOver([[maybe_unused]] const void* token) {
#ifdef VELMORA_THREAD_SANITIZER
  __tsan_acquire(const_cast<void*>(token));
#endif
}

}  // namespace velmora::platform
