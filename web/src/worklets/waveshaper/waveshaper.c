// A curve applied at four times the rate, one channel per call, built to WebAssembly with SIMD
// (scripts/make-wasm). The resampling is the browsers' own for a WaveShaperNode with oversample
// "4x" (twice up by a windowed-sinc interpolator, the curve, twice down by a half-band filter), so
// the output and its delay match theirs. The convolutions cost the most: here they run four frames
// at a time, each symmetric kernel folded in half. The caller owns every buffer in linear memory;
// no libc.
#include <wasm_simd128.h>

#define BLOCK 128
#define TAPS 128
// Frames kept before each stage's current block: the filters reach TAPS - 1 back, the centre tap
// of the half-band filter HISTORY.
#define HISTORY 128

// One channel's state, in floats from its start: each stage's input, history first.
#define UP1 0                                     /* the input, BLOCK frames */
#define UP2 (UP1 + HISTORY + BLOCK)               /* twice the rate, 2 × BLOCK */
#define SHAPED (UP2 + HISTORY + 2 * BLOCK)        /* four times, after the curve, 4 × BLOCK */
#define SHAPED_ODD (SHAPED + HISTORY + 4 * BLOCK) /* its odd frames, 2 × BLOCK */
#define DOWN2 (SHAPED_ODD + HISTORY + 2 * BLOCK)  /* back at twice the rate, 2 × BLOCK */
#define DOWN2_ODD (DOWN2 + HISTORY + 2 * BLOCK)   /* its odd frames, BLOCK */
#define CHANNEL_FLOATS (DOWN2_ODD + HISTORY + BLOCK)

#include "../wasm-shims.h"

// The floats of one channel's state, which the caller zeroes before the first block.
__attribute__((export_name("channelFloats"))) int channelFloats(void) { return CHANNEL_FLOATS; }

static inline v128_t tap(v128_t acc, v128_t k, const float *q, const float *r) {
  return wasm_f32x4_add(acc, wasm_f32x4_mul(k, wasm_f32x4_add(wasm_v128_load(q), wasm_v128_load(r))));
}

// out[i] = Σ kernel[j] · x[i − j] over TAPS taps, for `frames` (a multiple of 16); x has TAPS - 1
// frames of history before it. Both kernels are symmetric (linear phase), so each tap of the
// first half takes the sum of the two frames it shares with its mirror. Sixteen outputs at a time
// share each tap's broadcast.
static void convolve(const float *x, const float *kernel, float *out, int frames) {
  for (int i = 0; i < frames; i += 16) {
    const float *p = x + i;
    v128_t a0 = wasm_f32x4_splat(0), a1 = a0, a2 = a0, a3 = a0;
    for (int j = 0; j < TAPS / 2; j++) {
      v128_t k = wasm_v128_load32_splat(kernel + j);
      const float *q = p - j;
      const float *r = p - (TAPS - 1 - j);
      a0 = tap(a0, k, q, r);
      a1 = tap(a1, k, q + 4, r + 4);
      a2 = tap(a2, k, q + 8, r + 8);
      a3 = tap(a3, k, q + 12, r + 12);
    }
    wasm_v128_store(out + i, a0);
    wasm_v128_store(out + i + 4, a1);
    wasm_v128_store(out + i + 8, a2);
    wasm_v128_store(out + i + 12, a3);
  }
}

// Twice the rate: even frames are the input delayed by TAPS / 2, odd ones interpolated between.
static void upsample(const float *x, const float *kernel, float *out, float *odd, int frames) {
  convolve(x, kernel, odd, frames);
  for (int i = 0; i < frames; i++) {
    out[2 * i] = x[i - TAPS / 2];
    out[2 * i + 1] = odd[i];
  }
}

// Half the rate. The half-band filter's taps are zero at even distances from its centre, so only
// the odd source frames meet the stored taps, and the centre, 0.5, is a delay of HISTORY frames.
static void downsample(const float *x, const float *kernel, float *odd, float *out, int frames) {
  for (int i = 0; i < frames; i++) odd[i] = x[2 * i - 1];
  convolve(odd, kernel, out, frames);
  for (int i = 0; i < frames; i++) out[i] += 0.5f * x[2 * i - HISTORY];
}

// The curve of `points` values spans inputs −1 to 1, interpolated linearly, its ends held beyond.
// It holds one more value, a repeat of the last, so the top end needs no case of its own.
static void shape(float *x, const float *curve, int points, int frames) {
  const v128_t scale = wasm_f32x4_splat(0.5f * (float)(points - 1));
  const v128_t one = wasm_f32x4_splat(1.0f);
  const v128_t zero = wasm_f32x4_splat(0.0f);
  const v128_t last = wasm_f32x4_splat((float)(points - 1));
  for (int i = 0; i < frames; i += 4) {
    v128_t v = wasm_f32x4_mul(wasm_f32x4_add(wasm_v128_load(x + i), one), scale);
    // pmax and pmin give their first operand for a NaN, so it takes the first point.
    v = wasm_f32x4_pmin(last, wasm_f32x4_pmax(zero, v));
    v128_t k = wasm_i32x4_trunc_sat_f32x4(v);
    v128_t f = wasm_f32x4_sub(v, wasm_f32x4_convert_i32x4(k));
    int k0 = wasm_i32x4_extract_lane(k, 0), k1 = wasm_i32x4_extract_lane(k, 1);
    int k2 = wasm_i32x4_extract_lane(k, 2), k3 = wasm_i32x4_extract_lane(k, 3);
    v128_t low = wasm_f32x4_make(curve[k0], curve[k1], curve[k2], curve[k3]);
    v128_t high = wasm_f32x4_make(curve[k0 + 1], curve[k1 + 1], curve[k2 + 1], curve[k3 + 1]);
    wasm_v128_store(x + i, wasm_f32x4_add(low, wasm_f32x4_mul(f, wasm_f32x4_sub(high, low))));
  }
}

static void keepHistory(float *buffer, int frames) {
  for (int i = 0; i < HISTORY; i++) buffer[i] = buffer[frames + i];
}

// One block of BLOCK frames through one channel. upKernel and downKernel hold TAPS taps each,
// curve points + 1 values; scratch holds 2 × BLOCK floats.
__attribute__((export_name("processBlock"))) void processBlock(float *state, const float *input, float *output,
                                                               const float *upKernel, const float *downKernel,
                                                               const float *curve, int points, float *scratch) {
  float *up1 = state + UP1 + HISTORY;
  float *up2 = state + UP2 + HISTORY;
  float *shaped = state + SHAPED + HISTORY;
  float *shapedOdd = state + SHAPED_ODD + HISTORY;
  float *down2 = state + DOWN2 + HISTORY;
  float *down2Odd = state + DOWN2_ODD + HISTORY;
  for (int i = 0; i < BLOCK; i++) up1[i] = input[i];
  upsample(up1, upKernel, up2, scratch, BLOCK);
  upsample(up2, upKernel, shaped, scratch, 2 * BLOCK);
  shape(shaped, curve, points, 4 * BLOCK);
  downsample(shaped, downKernel, shapedOdd, down2, 2 * BLOCK);
  downsample(down2, downKernel, down2Odd, output, BLOCK);
  keepHistory(state + UP1, BLOCK);
  keepHistory(state + UP2, 2 * BLOCK);
  keepHistory(state + SHAPED, 4 * BLOCK);
  keepHistory(state + SHAPED_ODD, 2 * BLOCK);
  keepHistory(state + DOWN2, 2 * BLOCK);
  keepHistory(state + DOWN2_ODD, BLOCK);
}
