/* The part of Android's log interface that this library uses. */
#ifndef ORVANE_PLATFORM_ANDROID_LOG_H
#define ORVANE_PLATFORM_ANDROID_LOG_H

#ifdef __cplusplus
extern "C" {
#endif

typedef enum android_LogPriority {
  ANDROID_LOG_UNKNOWN = 0,
  ANDROID_LOG_DEFAULT,
  ANDROID_LOG_VERBOSE,
  ANDROID_LOG_DEBUG,
  ANDROID_LOG_INFO,
  ANDROID_LOG_WARN,
  ANDROID_LOG_ERROR,
  ANDROID_LOG_FATAL,
  ANDROID_LOG_SILENT
} android_LogPriority;

int __android_log_print(int prio, const char* tag, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

/* The lowest priority written to standard error (Android's own names for the level controls). The level
   starts from the environment variable ORVANE_LOG_LEVEL (verbose, debug, info, warn, error, fatal or
   silent, or their first letters, in either case); without it, or with another value, warnings and
   errors only. Setting it returns the previous level. */
int __android_log_set_minimum_priority(int priority);
int __android_log_get_minimum_priority(void);
/* 1 when a line of this priority passes the level (the tag and the default are not consulted). */
int __android_log_is_loggable(int prio, const char* tag, int default_prio);

#ifdef __cplusplus
}
#endif

#endif
