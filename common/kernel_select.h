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

#endif
