/* Test hook of the log stand-in: route log lines to a function instead of standard error. */
#ifndef ORVANE_PLATFORM_ANDROID_LOG_CAPTURE_H
#define ORVANE_PLATFORM_ANDROID_LOG_CAPTURE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Called once per log line with the formatted message (no trailing newline added or removed). */
typedef void (*android_log_sink_fn)(void* user, int prio, const char* tag, const char* message);

/* Installs a sink (null restores standard error). Safe to call while other threads log. */
void __android_log_set_sink(android_log_sink_fn sink, void* user);

#ifdef __cplusplus
}
#endif

#endif
