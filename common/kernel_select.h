// Whether the vector forms of the kernels may run.
//
// Each module (decoder, encoder, image utilities) keeps one table of kernel pointers, filled once at
// start-up with the scalar forms (`_c`) and then overridden by the vector forms (`_neon`) when this
// answers true. It answers false in a build configured with ORVANE_SCALAR_KERNELS=ON, and on x86-64 when
// the processor lacks the instruction level the vector units (`*_neon.cpp`) are compiled for: SSE4.1,
// which ORVANE_VECTOR_X86_FLAGS in cmake/compiler.cmake names.
#ifndef ORVANE_COMMON_KERNEL_SELECT_H
#define ORVANE_COMMON_KERNEL_SELECT_H

bool orvane_vector_kernels_enabled();

// A module's kernel table: the scalar forms, then the vector forms over them where they may run.
template <typename Table>
Table orvane_make_kernel_table(void (*fill_c)(Table*), void (*fill_neon)(Table*)) {
  Table t;
  fill_c(&t);
  if (orvane_vector_kernels_enabled()) fill_neon(&t);
  return t;
}

#endif
