// QLIB_TSAN_UNWATCHED marks a function that ThreadSanitizer leaves unwatched: a loop of
// plain arithmetic over a buffer of the calling thread's own and data that no longer
// changes, where the sanitizer's look at each read or write makes the work take many
// times as long (a large file's cipher seconds) without anything shared to watch. Such a
// function is called only on data the thread alone touches while it runs; what it calls
// (written inline, or marked too) is left unwatched with it. Elsewhere it is nothing.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define QLIB_TSAN_UNWATCHED __attribute__((no_sanitize("thread")))
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QLIB_TSAN_UNWATCHED __attribute__((no_sanitize("thread")))
#endif
#endif
#ifndef QLIB_TSAN_UNWATCHED
#define QLIB_TSAN_UNWATCHED
#endif
