/* Decodes a JPEG file into a binary PPM (RGB, 8 bits per sample) with the toolkit's decoder record, and
 * says why when it cannot. The decoder writes R, G, B, A bytes (LM_COLOR_RGBA8888); the PPM keeps R, G, B.
 *
 *   jpeg_to_ppm IN.jpg OUT.ppm
 *
 * Built against an installed prefix P:
 *   cc -std=c11 jpeg_to_ppm.c $(PKG_CONFIG_PATH=P/lib/pkgconfig pkg-config --cflags --libs orvane_lumvo)
 */
#include <stdio.h>
#include <stdlib.h>

#include <lumvo/codec/dec_info.h>
#include <lumvo/codec/os.h>
#include <lumvo/codec/parallel.h>
#include <lumvo/codec/parser.h>
#include <lumvo/image_util/lm_types.h>

/* The decoder's error values (gLUMVOKESP_Error) in words. */
static const char* reason(int32_t error) {
  switch (error) {
    case DEC_ERR_NONE: return "no error";
    case DEC_ERR_NULL_ARGUMENT: return "null argument";
    case DEC_ERR_DECODE: return "decode or parse failure";
    case DEC_ERR_ALLOC: return "out of memory";
    case DEC_ERR_HEADER: return "unreadable or invalid header";
    case DEC_ERR_INPUT_KIND: return "invalid input kind";
    case DEC_ERR_SIZE: return "empty input";
    case DEC_ERR_OPEN: return "the file cannot be opened";
    default: return "unknown error";
  }
}

static int fail(const char* path, const char* step) {
  const int32_t error = gLUMVOKESP_Error; /* read right after the failing call */
  fprintf(stderr, "jpeg_to_ppm: %s: %s failed: decoder error %d (%s)\n", path, step, (int)error, reason(error));
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: jpeg_to_ppm IN.jpg OUT.ppm\n");
    return 2;
  }
  DecInfo* dec = LUMVOKESP_CreateDecInfo(INPUT_KIND_PATH, argv[1], 0, LM_COLOR_RGBA8888, 0);
  if (dec == NULL) return fail(argv[1], "opening");
  HInfo header;
  if (LUMVOKESP_Parser(dec, &header) != IMAGE_TYPE_JPEG) {
    const int status = fail(argv[1], "reading the JPEG header");
    LUMVOKESP_DestroyDecInfo(dec);
    return status;
  }
  const uint32_t width = dec->imageWidth, height = dec->imageHeight;
  const size_t pixels = (size_t)width * height;
  unsigned char* rgb = malloc(pixels * 4);
  if (rgb == NULL) {
    LUMVOKESP_DestroyDecInfo(dec);
    fprintf(stderr, "jpeg_to_ppm: out of memory\n");
    return 1;
  }
  /* Whole image at full size (sample size 1), on several threads when it is large. */
  if (!LUMVOKESP_PDecodeJPEG(dec, rgb, (int)width, (int)height, 1)) {
    const int status = fail(argv[1], "decoding");
    free(rgb);
    LUMVOKESP_DestroyDecInfo(dec);
    return status;
  }
  LUMVOKESP_DestroyDecInfo(dec);
  for (size_t i = 0; i < pixels; ++i) { /* RGBA to RGB in place */
    rgb[3 * i] = rgb[4 * i];
    rgb[3 * i + 1] = rgb[4 * i + 1];
    rgb[3 * i + 2] = rgb[4 * i + 2];
  }

  FILE* out = fopen(argv[2], "wb");
  int ok = out != NULL && fprintf(out, "P6\n%u %u\n255\n", (unsigned)width, (unsigned)height) > 0 &&
           fwrite(rgb, 3, pixels, out) == pixels;
  if (out != NULL && fclose(out) != 0) ok = 0;
  free(rgb);
  if (!ok) {
    fprintf(stderr, "jpeg_to_ppm: cannot write %s\n", argv[2]);
    return 1;
  }
  printf("%s: %ux%u\n", argv[2], (unsigned)width, (unsigned)height);
  return 0;
}
