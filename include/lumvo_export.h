/* Export markers of liborvane.lumvo.so.
 *
 * The library is built with hidden visibility; a name is exported only when its declaration in a
 * header of this folder starts with LUMVO_API (the image toolkit's C functions and data) or ORVANE_API
 * (the frame-rate engine). One declaration per line: the build derives the export list from these
 * lines. */
#ifndef LUMVO_EXPORT_H
#define LUMVO_EXPORT_H

#define LUMVO_API __attribute__((visibility("default")))
#define ORVANE_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define LUMVO_EXTERN_C_BEGIN extern "C" {
#define LUMVO_EXTERN_C_END }
#else
#define LUMVO_EXTERN_C_BEGIN
#define LUMVO_EXTERN_C_END
#endif

#endif
