/* Versions of liborvane.lumvo.so, for C and C++ callers.
 *
 * The library's version is the frame-rate engine's: orvane_getVersion answers ORVANE_VERSION_STRING
 * without a handle, and that text, a point and ORVANE_VERSION_BUILD with one ("0.9.9.7da710d6"). The
 * package files (CMake and pkg-config) carry ORVANE_VERSION_STRING.
 *
 * The JPEG codec keeps a version of its own: get_lumvo_decoder_version answers major, minor, patch and
 * build joined with points ("3.75.45.20211214"). */
#ifndef ORVANE_VERSION_H
#define ORVANE_VERSION_H

#define ORVANE_VERSION_MAJOR 0
#define ORVANE_VERSION_MINOR 9
#define ORVANE_VERSION_PATCH 9
#define ORVANE_VERSION_BUILD "7da710d6"
#define ORVANE_VERSION_STRING "0.9.9"

#define LUMVO_CODEC_VERSION_MAJOR 3
#define LUMVO_CODEC_VERSION_MINOR 75
#define LUMVO_CODEC_VERSION_PATCH 45
#define LUMVO_CODEC_VERSION_BUILD 20211214

#endif
