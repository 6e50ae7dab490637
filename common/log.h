// Thin wrappers over the platform log, shared by the subsystems' own log headers.
#ifndef ORVANE_COMMON_LOG_H
#define ORVANE_COMMON_LOG_H

#include <android/log.h>

#define ORV_LOG_DEBUG(tag, ...) __android_log_print(ANDROID_LOG_DEBUG, tag, __VA_ARGS__)
#define ORV_LOG_INFO(tag, ...) __android_log_print(ANDROID_LOG_INFO, tag, __VA_ARGS__)

#endif
