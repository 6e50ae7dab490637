// Full-size accurate inverse DCT, per block: the vector kernel against its scalar rule in the same run,
// on sparse blocks (typical of quantised photographs), dense blocks and DC-only blocks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "codec/decoder/idct/idct.h"

namespace {

// Each benchmark passes Run a kernel and a block kind. Run builds all coefficients before the
// timed loop, then sends every block through the kernel into one small, reused output strip. The
// generator's seed is fixed, so the vector and scalar runs of a kind get identical input.
constexpr int kBlocks = 4096;

enum class Kind { kDcOnly, kSparse, kDense };

struct Blocks {
  std::vector<int16_t> coef;
  uint16_t mult[64];
  Blocks(Kind kind) : coef(size_t(kBlocks) * 64, 0) {
    std::mt19937 rng(3);
    for (int k = 0; k < 64; ++k) mult[k] = static_cast<uint16_t>(2 + k / 4);
    for (int b = 0; b < kBlocks; ++b) {
      int16_t* c = &coef[size_t(b) * 64];
      c[0] = static_cast<int16_t>(int(rng() % 200) - 100);
      if (kind == Kind::kDcOnly) continue;
      // Draws can repeat a position or yield 0, so a sparse block holds at most nine non-zero
      // coefficients, counting the DC set above.
      const int nonZero = kind == Kind::kSparse ? 1 + int(rng() % 8) : 64;
      for (int i = 0; i < nonZero; ++i) {
        // sparse: low frequencies; dense: everywhere
        const int k = kind == Kind::kSparse ? int(rng() % 20) : i;
        // Index 0 is overwritten too: in dense blocks the DC ends up within -20..20, not -100..99.
        c[k] = static_cast<int16_t>(int(rng() % 41) - 20);
      }
    }
  }
};

using Kernel = void (*)(const void*, const int16_t*, uint8_t**, uint32_t);

void Run(benchmark::State& state, Kernel kernel, Kind kind) {
  const Blocks blocks(kind);
  std::vector<uint8_t> plane(size_t(8) * 8 * 64);  // 64 blocks wide, 8 rows
  uint8_t* rows[8];
  for (int r = 0; r < 8; ++r) rows[r] = plane.data() + size_t(r) * 8 * 64;
  for (auto _ : state) {
    for (int b = 0; b < kBlocks; ++b) {
      // The column wraps every 64 blocks: block 63 starts at sample 504 of the 512-wide rows,
      // block 64 at 0 again.
      kernel(blocks.mult, &blocks.coef[size_t(b) * 64], rows, uint32_t(b & 63) * 8);
    }
    benchmark::DoNotOptimize(plane.data());
    benchmark::ClobberMemory();
  }
  // Counts blocks, so the reported rate is blocks per second.
  state.SetItemsProcessed(state.iterations() * kBlocks);
}

void BM_IslowNeon_Sparse(benchmark::State& s) { Run(s, KESPJ_DoIdct_islow_neon, Kind::kSparse); }
void BM_IslowScalar_Sparse(benchmark::State& s) { Run(s, KESPJ_DoIdct_islow_c, Kind::kSparse); }
void BM_IslowNeon_Dense(benchmark::State& s) { Run(s, KESPJ_DoIdct_islow_neon, Kind::kDense); }
void BM_IslowScalar_Dense(benchmark::State& s) { Run(s, KESPJ_DoIdct_islow_c, Kind::kDense); }
void BM_IslowNeon_DcOnly(benchmark::State& s) { Run(s, KESPJ_DoIdct_islow_neon, Kind::kDcOnly); }
void BM_IslowScalar_DcOnly(benchmark::State& s) { Run(s, KESPJ_DoIdct_islow_c, Kind::kDcOnly); }

BENCHMARK(BM_IslowNeon_Sparse);
BENCHMARK(BM_IslowScalar_Sparse);
BENCHMARK(BM_IslowNeon_Dense);
BENCHMARK(BM_IslowScalar_Dense);
BENCHMARK(BM_IslowNeon_DcOnly);
BENCHMARK(BM_IslowScalar_DcOnly);

}  // namespace

BENCHMARK_MAIN();
