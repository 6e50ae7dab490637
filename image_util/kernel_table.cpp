/*
 * Binds each kernel pointer of an LmKernels table to a concrete routine, once from the scalar set
 * and once from the NEON set. Both fill functions only store addresses; they run no kernel and
 * test no processor feature. lm_kernels() hands the two of them to orvane_make_kernel_table, keeps
 * the resulting table in a function-local static and gives out a reference to it. Callers
 * therefore share one mutable table, and an assignment through that reference changes which kernel
 * later readers pick up.
 */
#include "image_util/kernel_table.h"

#include "common/kernel_select.h"

// Assigns each member of the struct, so a table that was never initialised is complete afterwards.
// A member added to LmKernels needs a line here, or it has no scalar form to fall back on. k is
// written without a null check.
void lm_kernels_fill_c(LmKernels* k) {
  // The ten nv12 and nv21 members share the type csc_row_kernel, so a swapped pair, such as 1row
  // for 2rows, still compiles and shows only in the pixels.
  k->nv12_to_rgba8888_2rows = _nv12_to_rgba8888_c_2rows;
  k->nv12_to_rgba8888_1row = _nv12_to_rgba8888_c_1row;
  k->nv12_to_rgba8888_709_2rows = _nv12_to_rgba8888_709_c_2rows;
  k->nv12_to_rgba8888_709_1row = _nv12_to_rgba8888_709_c_1row;
  k->nv21_to_rgba8888_2rows = _nv21_to_rgba8888_c_2rows;
  k->nv21_to_rgba8888_1row = _nv21_to_rgba8888_c_1row;
  k->nv21_to_bgra8888_2rows = _nv21_to_bgra8888_c_2rows;
  k->nv21_to_bgra8888_1row = _nv21_to_bgra8888_c_1row;
  k->nv21_to_rgba8888_709_2rows = _nv21_to_rgba8888_709_c_2rows;
  k->nv21_to_rgba8888_709_1row = _nv21_to_rgba8888_709_c_1row;
  k->yuv420_to_rgba8888_row = _yuv420_to_rgba8888_c_row;
  k->yuv420_to_bgra8888_row = _yuv420_to_bgra8888_c_row;
  k->yuv420_to_rgba8888_709_row = _yuv420_to_rgba8888_709_c_row;
  k->summed_rgba8888_rows = lm_csc_summed_rgba8888_rows_c;
  k->summed_bgra8888_rows = lm_csc_summed_bgra8888_rows_c;
  k->summed_rgb888_rows = lm_csc_summed_rgb888_rows_c;

  k->rgba_to_y_601_row = lm_rgba_to_y_601_row_c;
  k->rgba_to_y_709_row = lm_rgba_to_y_709_row_c;
  k->rgba_to_y_jfif_row = lm_rgba_to_y_jfif_row_c;
  k->rgba_to_uv_601_row = lm_rgba_to_uv_601_row_c;
  k->rgba_to_uv_709_row = lm_rgba_to_uv_709_row_c;
  k->rgba_to_uv_jfif_row = lm_rgba_to_uv_jfif_row_c;

  k->rotate_8888_block_90 = lumvo_rotate_8888_c_block_90;
  k->rotate_8888_block_180 = lumvo_rotate_8888_c_block_180;
  k->rotate_8888_block_270 = lumvo_rotate_8888_c_block_270;

  k->halve_split_top_1 = lm_halve_split_top_1_c;
  k->halve_split_bottom_1 = lm_halve_split_bottom_1_c;
  k->halve_split_top_2 = lm_halve_split_top_2_c;
  k->halve_split_bottom_2 = lm_halve_split_bottom_2_c;
  k->halve_mean_1 = lm_halve_mean_1_c;
  k->halve_mean_2 = lm_halve_mean_2_c;
  k->halve_quarters_4 = lm_halve_quarters_4_c;
  k->halve_split_pair_1 = lm_halve_split_pair_1_c;
  k->halve_split_pair_2 = lm_halve_split_pair_2_c;
  k->halve_mean_pair_1 = lm_halve_mean_pair_1_c;
  k->halve_mean_pair_2 = lm_halve_mean_pair_2_c;
  k->halve_quarters_pair_4 = lm_halve_quarters_pair_4_c;
  k->mean_words_to_bytes = lm_mean_words_to_bytes_c;
}

// Overwrites the same members that the scalar fill sets, so after both have run no scalar pointer
// is left. A kernel without a NEON form can simply be omitted here, provided the scalar fill ran
// first.
void lm_kernels_fill_neon(LmKernels* k) {
  k->nv12_to_rgba8888_2rows = _nv12_to_rgba8888_neon_2rows;
  k->nv12_to_rgba8888_1row = _nv12_to_rgba8888_neon_1row;
  k->nv12_to_rgba8888_709_2rows = _nv12_to_rgba8888_709_neon_2rows;
  k->nv12_to_rgba8888_709_1row = _nv12_to_rgba8888_709_neon_1row;
  k->nv21_to_rgba8888_2rows = _nv21_to_rgba8888_neon_2rows;
  k->nv21_to_rgba8888_1row = _nv21_to_rgba8888_neon_1row;
  k->nv21_to_bgra8888_2rows = _nv21_to_bgra8888_neon_2rows;
  k->nv21_to_bgra8888_1row = _nv21_to_bgra8888_neon_1row;
  k->nv21_to_rgba8888_709_2rows = _nv21_to_rgba8888_709_neon_2rows;
  k->nv21_to_rgba8888_709_1row = _nv21_to_rgba8888_709_neon_1row;
  k->yuv420_to_rgba8888_row = _yuv420_to_rgba8888_neon_row;
  k->yuv420_to_bgra8888_row = _yuv420_to_bgra8888_neon_row;
  k->yuv420_to_rgba8888_709_row = _yuv420_to_rgba8888_709_neon_row;
  k->summed_rgba8888_rows = lm_csc_summed_rgba8888_rows_neon;
  k->summed_bgra8888_rows = lm_csc_summed_bgra8888_rows_neon;
  k->summed_rgb888_rows = lm_csc_summed_rgb888_rows_neon;

  k->rgba_to_y_601_row = lm_rgba_to_y_601_row_neon;
  k->rgba_to_y_709_row = lm_rgba_to_y_709_row_neon;
  k->rgba_to_y_jfif_row = lm_rgba_to_y_jfif_row_neon;
  k->rgba_to_uv_601_row = lm_rgba_to_uv_601_row_neon;
  k->rgba_to_uv_709_row = lm_rgba_to_uv_709_row_neon;
  k->rgba_to_uv_jfif_row = lm_rgba_to_uv_jfif_row_neon;

  k->rotate_8888_block_90 = lumvo_rotate_8888_neon_block_90;
  k->rotate_8888_block_180 = lumvo_rotate_8888_neon_block_180;
  k->rotate_8888_block_270 = lumvo_rotate_8888_neon_block_270;

  // Seven of these members have the type lm_halve_fn; the compiler cannot tell a top row from a
  // bottom row or a _1 from a _2.
  k->halve_split_top_1 = lm_halve_split_top_1_neon;
  k->halve_split_bottom_1 = lm_halve_split_bottom_1_neon;
  k->halve_split_top_2 = lm_halve_split_top_2_neon;
  k->halve_split_bottom_2 = lm_halve_split_bottom_2_neon;
  k->halve_mean_1 = lm_halve_mean_1_neon;
  k->halve_mean_2 = lm_halve_mean_2_neon;
  k->halve_quarters_4 = lm_halve_quarters_4_neon;
  k->halve_split_pair_1 = lm_halve_split_pair_1_neon;
  k->halve_split_pair_2 = lm_halve_split_pair_2_neon;
  k->halve_mean_pair_1 = lm_halve_mean_pair_1_neon;
  k->halve_mean_pair_2 = lm_halve_mean_pair_2_neon;
  k->halve_quarters_pair_4 = lm_halve_quarters_pair_4_neon;
  k->mean_words_to_bytes = lm_mean_words_to_bytes_neon;
}

LmKernels& lm_kernels() {
  // C++ runs this initialiser once even when several threads make the first call together. Later
  // writes through the returned reference have no such protection, so a member should not be
  // switched while another thread may be reading it.
  static LmKernels table = orvane_make_kernel_table(lm_kernels_fill_c, lm_kernels_fill_neon);
  return table;
}
