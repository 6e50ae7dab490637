/*
 * Binds the encoder's kernel pointers to their scalar and NEON forms in two fill functions, which
 * the accessor passes to the shared selector to build one table.
 */
#include "codec/encoder/kernel_table.h"

#include "common/kernel_select.h"

// A member added to EncKernels needs its scalar form here, because the NEON fill may not run.
void enc_kernels_fill_c(EncKernels* t) {
  t->convsamp = __vek_jpeg_enc_convsamp_c;
  t->fdct_islow = __vek_jpeg_enc_fdct_islow_c;
  t->quantize = __vek_jpeg_enc_quantize_c;
  t->forward_block = enc_forward_block_c;
  t->encode_one_block = __vek_jpeg_enc_encode_one_block_c;
  t->rgba8888_to_ycbcr = __vek_jpeg_enc_rgba8888_to_ycbcr_c;
  t->bgra8888_to_ycbcr = __vek_jpeg_enc_bgra8888_to_ycbcr_c;
  t->h2v2_downsample = __vek_jpeg_enc_h2v2_downsample_c;
}

void enc_kernels_fill_neon(EncKernels* t) {
  t->convsamp = __vek_jpeg_enc_convsamp_neon;
  t->fdct_islow = __vek_jpeg_enc_fdct_islow_neon;
  t->quantize = __vek_jpeg_enc_quantize_neon;
  t->forward_block = enc_forward_block_neon;
  t->encode_one_block = __vek_jpeg_enc_encode_one_block_neon;
  t->rgba8888_to_ycbcr = __vek_jpeg_enc_rgba8888_to_ycbcr_neon;
  t->bgra8888_to_ycbcr = __vek_jpeg_enc_bgra8888_to_ycbcr_neon;
  t->h2v2_downsample = __vek_jpeg_enc_h2v2_downsample_neon;
}

EncKernels& enc_kernels() {
  // C++ initialises this local static once, even if threads race on the first call; later writes
  // through the returned reference have no such protection.
  static EncKernels table = orvane_make_kernel_table(enc_kernels_fill_c, enc_kernels_fill_neon);
  return table;
}
