// The kernel table of the image utilities: one pointer per kernel that has a vector form.
//
// The process table (lm_kernels()) is filled once, on first use: every member with its scalar form
// (lm_kernels_fill_c), then the vector forms (lm_kernels_fill_neon) when orvane_vector_kernels_enabled()
// allows them. Set-up and drivers read the table; no call site names a _neon routine. A test may switch
// one member by assigning it and restoring it afterwards.
#ifndef ORVANE_IMAGE_UTIL_KERNEL_TABLE_H
#define ORVANE_IMAGE_UTIL_KERNEL_TABLE_H

#include "image_util/csc_kernels.h"
#include "image_util/csc_rgb_kernels.h"
#include "image_util/resize_kernels.h"
#include "image_util/rotate_internal.h"

struct LmKernels {
  // YUV to RGB rows by the rounded-terms rule (csc_kernels.h).
  csc_row_kernel nv12_to_rgba8888_2rows;
  csc_row_kernel nv12_to_rgba8888_1row;
  csc_row_kernel nv12_to_rgba8888_709_2rows;
  csc_row_kernel nv12_to_rgba8888_709_1row;
  csc_row_kernel nv21_to_rgba8888_2rows;
  csc_row_kernel nv21_to_rgba8888_1row;
  csc_row_kernel nv21_to_bgra8888_2rows;
  csc_row_kernel nv21_to_bgra8888_1row;
  csc_row_kernel nv21_to_rgba8888_709_2rows;
  csc_row_kernel nv21_to_rgba8888_709_1row;
  csc_planar_kernel yuv420_to_rgba8888_row;
  csc_planar_kernel yuv420_to_bgra8888_row;
  csc_planar_kernel yuv420_to_rgba8888_709_row;
  // Semi-planar YUV to RGB rows by the summed rule (csc_kernels.h).
  csc_summed_rows summed_rgba8888_rows;
  csc_summed_rows summed_bgra8888_rows;
  csc_summed_rows summed_rgb888_rows;

  // RGBA8888 to YUV rows (csc_rgb_kernels.h).
  csc_rgba_y_row rgba_to_y_601_row;
  csc_rgba_y_row rgba_to_y_709_row;
  csc_rgba_y_row rgba_to_y_jfif_row;
  csc_rgba_uv_row rgba_to_uv_601_row;
  csc_rgba_uv_row rgba_to_uv_709_row;
  csc_rgba_uv_row rgba_to_uv_jfif_row;

  // 4x4 blocks of the rotation of 32-bit pixels (rotate_internal.h).
  lm_rotate_block_fn rotate_8888_block_90;
  lm_rotate_block_fn rotate_8888_block_180;
  lm_rotate_block_fn rotate_8888_block_270;

  // Rows of the supersampling resizers at a 2:1 column reduction (resize_kernels.h).
  lm_halve_fn halve_split_top_1;
  lm_halve_fn halve_split_bottom_1;
  lm_halve_fn halve_split_top_2;
  lm_halve_fn halve_split_bottom_2;
  lm_halve_acc_fn halve_mean_1;
  lm_halve_acc_fn halve_mean_2;
  lm_halve_fn halve_quarters_4;
  lm_halve_pair_fn halve_split_pair_1;
  lm_halve_pair_fn halve_split_pair_2;
  lm_halve_pair_acc_fn halve_mean_pair_1;
  lm_halve_pair_acc_fn halve_mean_pair_2;
  lm_halve_pair_fn halve_quarters_pair_4;
  lm_mean_bytes_fn mean_words_to_bytes;
};

// The process table.
LmKernels& lm_kernels();

// Every member its scalar form.
void lm_kernels_fill_c(LmKernels* k);
// The members that have a vector form get it; the others are left as they are.
void lm_kernels_fill_neon(LmKernels* k);

#endif
