// The decoder's kernel table (codec/decoder/kernel_table.h), filled once per process.
#include "codec/decoder/kernel_table.h"

#include "common/kernel_select.h"

// Binds the decoder's inverse DCT, upsampling and YCbCr conversion slots to one implementation
// set, so that callers reach a kernel through a table pointer instead of choosing a variant at
// each call. Two fill functions assign the same slots, one from the portable C kernels and one
// from the NEON kernels, and dec_kernels() hands both to the shared selector and keeps the
// resulting table for the process.
void dec_kernels_fill_c(DecKernels* t) {
  t->idct_islow = KESPJ_DoIdct_islow_c;
  t->idct_ifast = KESPJ_DoIdct_ifast_c;
  t->idct_4x4 = KESPJ_DoIdct_4x4_c;
  t->idct_2x2 = KESPJ_DoIdct_2x2_c;
  t->idct_islow_to_4x4 = KESPJ_DoIdct_islow_to_4x4_c;
  t->idct_islow_to_2x2 = KESPJ_DoIdct_islow_to_2x2_c;
  t->idct_islow_to_1x1 = KESPJ_DoIdct_islow_to_1x1_c;
  t->idct_4x4_reduced = KESPJ_DoIdct_4x4_reduced_c;
  t->idct_2x2_reduced = KESPJ_DoIdct_2x2_reduced_c;
  t->idct_4x4_to_2x2 = KESPJ_DoIdct_4x4_to_2x2_c;
  t->idct_2x2_to_1x1 = KESPJ_DoIdct_2x2_to_1x1_c;
  t->upsample_double_row = KESPJ_UpsampleDoubleRow_c;
  t->upsample_fancy_row = KESPJ_UpsampleFancyRow_c;
  t->upsample_fancy_row_2d = KESPJ_UpsampleFancyRow2D_c;
  t->ycbcr_to_rgba8888 = KESPJ_YcbcrToRGBA8888_c;
  t->ycbcr_to_bgra8888 = KESPJ_YcbcrToBGRA8888_c;
  t->ycbcr_to_argb8888 = KESPJ_YcbcrToARGB8888_c;
  // The subsampled h2v1 and h2v2 converters exist for RGBA and BGRA only; ARGB has just the
  // ycbcr_to_argb8888 slot above.
  t->ycbcr_h2v1_to_rgba8888 = KESPJ_YcbcrH2V1ToRGBA8888_c;
  t->ycbcr_h2v1_to_bgra8888 = KESPJ_YcbcrH2V1ToBGRA8888_c;
  t->ycbcr_h2v2_to_rgba8888 = KESPJ_YcbcrH2V2ToRGBA8888_c;
  t->ycbcr_h2v2_to_bgra8888 = KESPJ_YcbcrH2V2ToBGRA8888_c;
}

// Covers exactly the slots of the C fill, so a kernel added to one list must be added to the
// other, or its slot depends on which fills ran.
void dec_kernels_fill_neon(DecKernels* t) {
  t->idct_islow = KESPJ_DoIdct_islow_neon;
  t->idct_ifast = KESPJ_DoIdct_ifast_neon;
  t->idct_4x4 = KESPJ_DoIdct_4x4_neon;
  t->idct_2x2 = KESPJ_DoIdct_2x2_neon;
  t->idct_islow_to_4x4 = KESPJ_DoIdct_islow_to_4x4_neon;
  t->idct_islow_to_2x2 = KESPJ_DoIdct_islow_to_2x2_neon;
  t->idct_islow_to_1x1 = KESPJ_DoIdct_islow_to_1x1_neon;
  t->idct_4x4_reduced = KESPJ_DoIdct_4x4_reduced_neon;
  t->idct_2x2_reduced = KESPJ_DoIdct_2x2_reduced_neon;
  t->idct_4x4_to_2x2 = KESPJ_DoIdct_4x4_to_2x2_neon;
  t->idct_2x2_to_1x1 = KESPJ_DoIdct_2x2_to_1x1_neon;
  t->upsample_double_row = KESPJ_UpsampleDoubleRow_neon;
  t->upsample_fancy_row = KESPJ_UpsampleFancyRow_neon;
  t->upsample_fancy_row_2d = KESPJ_UpsampleFancyRow2D_neon;
  t->ycbcr_to_rgba8888 = KESPJ_YcbcrToRGBA8888_neon;
  t->ycbcr_to_bgra8888 = KESPJ_YcbcrToBGRA8888_neon;
  t->ycbcr_to_argb8888 = KESPJ_YcbcrToARGB8888_neon;
  t->ycbcr_h2v1_to_rgba8888 = KESPJ_YcbcrH2V1ToRGBA8888_neon;
  t->ycbcr_h2v1_to_bgra8888 = KESPJ_YcbcrH2V1ToBGRA8888_neon;
  t->ycbcr_h2v2_to_rgba8888 = KESPJ_YcbcrH2V2ToRGBA8888_neon;
  t->ycbcr_h2v2_to_bgra8888 = KESPJ_YcbcrH2V2ToBGRA8888_neon;
}

DecKernels& dec_kernels() {
  // A function-local static is built on the first call, and concurrent first callers wait for it.
  // The reference is mutable and shared, so later writes to a slot reach every caller without
  // synchronisation.
  static DecKernels table = orvane_make_kernel_table(dec_kernels_fill_c, dec_kernels_fill_neon);
  return table;
}
