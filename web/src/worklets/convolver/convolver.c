// Partitioned overlap-save convolution of a two-channel signal, built to WebAssembly with SIMD
// (scripts/make-wasm). The processor splits a response into levels of growing block size (128
// frames for its start, longer blocks further out), so a long tail costs a few large transforms
// instead of hundreds of small multiply-adds per quantum. Both channels share one complex
// transform (left real, right imaginary). The caller owns every buffer in linear memory; no libc.

#include <wasm_simd128.h>

#include "../wasm-shims.h"

// In-place complex transform of n points (a power of two, at least 8). reversed holds the
// bit-reversed index of each point of the largest transform; shifted right by `shift` it serves
// this one. The tables hold, for each stage of half-size h, e^(−iπk/h) for k < h at offset h − 1,
// so every stage reads them contiguously, four at a time.
static void fft(float *re, float *im, int n, const int *reversed, int shift, const float *twRe,
                const float *twIm, int inverse) {
  for (int i = 0; i < n; i++) {
    int j = reversed[i] >> shift;
    if (i < j) {
      float t = re[i];
      re[i] = re[j];
      re[j] = t;
      t = im[i];
      im[i] = im[j];
      im[j] = t;
    }
  }
  float sign = inverse ? -1.0f : 1.0f;
  // The first two stages at once: their twiddles are 1 and ∓i.
  for (int s = 0; s < n; s += 4) {
    float r0 = re[s] + re[s + 1], i0 = im[s] + im[s + 1];
    float r1 = re[s] - re[s + 1], i1 = im[s] - im[s + 1];
    float r2 = re[s + 2] + re[s + 3], i2 = im[s + 2] + im[s + 3];
    float r3 = re[s + 2] - re[s + 3], i3 = im[s + 2] - im[s + 3];
    // (r3 + i·i3) · (∓i): forward multiplies by −i, inverse by +i.
    float t3r = sign * i3, t3i = -sign * r3;
    re[s] = r0 + r2;
    im[s] = i0 + i2;
    re[s + 2] = r0 - r2;
    im[s + 2] = i0 - i2;
    re[s + 1] = r1 + t3r;
    im[s + 1] = i1 + t3i;
    re[s + 3] = r1 - t3r;
    im[s + 3] = i1 - t3i;
  }
  v128_t signs = wasm_f32x4_splat(sign);
  for (int half = 4; half < n; half <<= 1) {
    const float *wRe = twRe + half - 1;
    const float *wIm = twIm + half - 1;
    for (int start = 0; start < n; start += 2 * half) {
      float *aRe = re + start;
      float *aIm = im + start;
      float *bRe = aRe + half;
      float *bIm = aIm + half;
      for (int k = 0; k < half; k += 4) {
        v128_t wr = wasm_v128_load(wRe + k);
        v128_t wi = wasm_f32x4_mul(wasm_v128_load(wIm + k), signs);
        v128_t br = wasm_v128_load(bRe + k);
        v128_t bi = wasm_v128_load(bIm + k);
        v128_t tr = wasm_f32x4_sub(wasm_f32x4_mul(br, wr), wasm_f32x4_mul(bi, wi));
        v128_t ti = wasm_f32x4_add(wasm_f32x4_mul(br, wi), wasm_f32x4_mul(bi, wr));
        v128_t ar = wasm_v128_load(aRe + k);
        v128_t ai = wasm_v128_load(aIm + k);
        wasm_v128_store(bRe + k, wasm_f32x4_sub(ar, tr));
        wasm_v128_store(bIm + k, wasm_f32x4_sub(ai, ti));
        wasm_v128_store(aRe + k, wasm_f32x4_add(ar, tr));
        wasm_v128_store(aIm + k, wasm_f32x4_add(ai, ti));
      }
    }
  }
}

// The spectra of n real frames of each channel, `bins` bins each (n / 2 + 1, padded), from one
// transform of left + i·right. work holds 2 × n floats.
__attribute__((export_name("spectra"))) void spectra(const float *left, const float *right, int n,
                                                     float *lRe, float *lIm, float *rRe,
                                                     float *rIm, int bins, float *work,
                                                     const int *reversed, int shift,
                                                     const float *twRe, const float *twIm,
                                                     float scale) {
  float *re = work;
  float *im = work + n;
  for (int i = 0; i < n; i++) {
    re[i] = left[i] * scale;
    im[i] = right[i] * scale;
  }
  fft(re, im, n, reversed, shift, twRe, twIm, 0);
  for (int k = 0; k <= n / 2; k++) {
    int m = k == 0 ? 0 : n - k;
    float ar = re[k], ai = im[k], br = re[m], bi = im[m];
    lRe[k] = 0.5f * (ar + br);
    lIm[k] = 0.5f * (ai - bi);
    rRe[k] = 0.5f * (ai + bi);
    rIm[k] = 0.5f * (br - ar);
  }
  for (int k = n / 2 + 1; k < bins; k++) lRe[k] = lIm[k] = rRe[k] = rIm[k] = 0;
}

static void multiplyAdd(float *restrict accRe, float *restrict accIm, const float *restrict xRe,
                        const float *restrict xIm, const float *restrict hRe,
                        const float *restrict hIm, int bins) {
  for (int k = 0; k < bins; k++) {
    accRe[k] += xRe[k] * hRe[k] - xIm[k] * hIm[k];
    accIm[k] += xRe[k] * hIm[k] + xIm[k] * hRe[k];
  }
}

// One block of one level, block size n / 2. history holds each channel's last n input frames
// (older half first) and takes the block from inLeft/inRight; the block's spectra go to ring
// slot `slot` of `partitions`; outLeft/outRight receive n / 2 frames. The response spectra carry
// the 1/n of the inverse transform. work holds 2 × n + 4 × bins floats.
static void processBlock(
    int n, int bins, float *histLeft, float *histRight, const float *inLeft,
    const float *inRight, float *outLeft, float *outRight, float *ringLRe, float *ringLIm,
    float *ringRRe, float *ringRIm, const float *respLRe, const float *respLIm,
    const float *respRRe, const float *respRIm, int partitions, int slot, float *work,
    const int *reversed, int shift, const float *twRe, const float *twIm) {
  int block = n / 2;
  for (int i = 0; i < block; i++) {
    histLeft[i] = histLeft[i + block];
    histLeft[i + block] = inLeft[i];
    histRight[i] = histRight[i + block];
    histRight[i + block] = inRight[i];
  }
  int at = slot * bins;
  spectra(histLeft, histRight, n, ringLRe + at, ringLIm + at, ringRRe + at, ringRIm + at, bins,
          work, reversed, shift, twRe, twIm, 1.0f);
  float *re = work;
  float *im = work + n;
  float *lRe = work + 2 * n;
  float *lIm = lRe + bins;
  float *rRe = lIm + bins;
  float *rIm = rRe + bins;
  for (int k = 0; k < 4 * bins; k++) lRe[k] = 0;
  int from = slot;
  for (int p = 0; p < partitions; p++) {
    int x = from * bins;
    int h = p * bins;
    multiplyAdd(lRe, lIm, ringLRe + x, ringLIm + x, respLRe + h, respLIm + h, bins);
    multiplyAdd(rRe, rIm, ringRRe + x, ringRIm + x, respRRe + h, respRIm + h, bins);
    from = from == 0 ? partitions - 1 : from - 1;
  }
  // Left + i·right over the whole circle; each real channel's upper bins mirror its lower ones.
  for (int k = 0; k <= n / 2; k++) {
    re[k] = lRe[k] - rIm[k];
    im[k] = lIm[k] + rRe[k];
  }
  for (int k = 1; k < n / 2; k++) {
    re[n - k] = lRe[k] + rIm[k];
    im[n - k] = rRe[k] - lIm[k];
  }
  fft(re, im, n, reversed, shift, twRe, twIm, 1);
  for (int i = 0; i < block; i++) {
    outLeft[i] = re[block + i];
    outRight[i] = im[block + i];
  }
}

// A level of the response, as the processor lays it out: blocks of `block` frames covering
// `partitions` parts of the response, heard from `block` frames in (the first level from 0).
typedef struct {
  int block, shift, bins, partitions, blocks;
  float *histLeft, *histRight, *inLeft, *inRight, *outLeft, *outRight;
  float *ringLRe, *ringLIm, *ringRRe, *ringRIm;
  const float *respLRe, *respLIm, *respRRe, *respRIm;
} Level;

typedef struct {
  int levels, quanta;
  float *work;
  const float *twRe, *twIm;
  const int *reversed;
  const float *inLeft, *inRight;
  float *outLeft, *outRight;
  Level level[3];
} Convolver;

#define QUANTUM 128

static void runLevel(Convolver *c, Level *l) {
  processBlock(2 * l->block, l->bins, l->histLeft, l->histRight, l->inLeft, l->inRight,
               l->outLeft, l->outRight, l->ringLRe, l->ringLIm, l->ringRRe, l->ringRIm, l->respLRe,
               l->respLIm, l->respRRe, l->respRIm, l->partitions, l->blocks % l->partitions,
               c->work, c->reversed, l->shift, c->twRe, c->twIm);
  l->blocks++;
}

// One quantum: the first level's block is this quantum and is heard at once; a longer level's
// block, computed when its input block completed, plays out over the next.
__attribute__((export_name("processQuantum"))) void processQuantum(Convolver *c) {
  for (int i = 0; i < c->levels; i++) {
    Level *l = &c->level[i];
    int at = (c->quanta * QUANTUM) % l->block;
    for (int k = 0; k < QUANTUM; k++) {
      l->inLeft[at + k] = c->inLeft[k];
      l->inRight[at + k] = c->inRight[k];
    }
  }
  Level *head = &c->level[0];
  runLevel(c, head);
  for (int k = 0; k < QUANTUM; k++) {
    c->outLeft[k] = head->outLeft[k];
    c->outRight[k] = head->outRight[k];
  }
  for (int i = 1; i < c->levels; i++) {
    Level *l = &c->level[i];
    int at = (c->quanta * QUANTUM) % l->block;
    for (int k = 0; k < QUANTUM; k++) {
      c->outLeft[k] += l->outLeft[at + k];
      c->outRight[k] += l->outRight[at + k];
    }
    if (at + QUANTUM == l->block) runLevel(c, l);
  }
  c->quanta++;
}
