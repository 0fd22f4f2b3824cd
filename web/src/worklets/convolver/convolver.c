// Uniformly partitioned overlap-save convolution in 128-frame blocks, one channel per call, built
// to WebAssembly with SIMD (scripts/make-wasm). The caller owns every buffer in linear memory; no
// libc. Spectra are split into real and imaginary arrays of BINS floats, so the multiply-add that
// dominates the cost runs four bins at a time.
#define BLOCK 128
#define SIZE 256
#define BINS 132 /* the 129 bins of a 256-point real transform, padded to a multiple of 4 */

// clang may turn plain loops into calls to these.
void *memset(void *to, int value, unsigned long count) {
  unsigned char *p = to;
  while (count--) *p++ = (unsigned char)value;
  return to;
}

void *memcpy(void *restrict to, const void *restrict from, unsigned long count) {
  unsigned char *p = to;
  const unsigned char *q = from;
  while (count--) *p++ = *q++;
  return to;
}

// The tables: cos and sin of 2πk/SIZE for k < SIZE/2, and the bit-reversed index of each frame.
static void fft(float *re, float *im, const float *cosine, const float *sine, const int *reversed,
                int inverse) {
  for (int i = 0; i < SIZE; i++) {
    int j = reversed[i];
    if (i < j) {
      float t = re[i];
      re[i] = re[j];
      re[j] = t;
      t = im[i];
      im[i] = im[j];
      im[j] = t;
    }
  }
  for (int size = 2; size <= SIZE; size <<= 1) {
    int half = size >> 1;
    int step = SIZE / size;
    for (int start = 0; start < SIZE; start += size) {
      for (int k = 0; k < half; k++) {
        float wr = cosine[k * step];
        float wi = inverse ? sine[k * step] : -sine[k * step];
        int a = start + k;
        int b = a + half;
        float tr = re[b] * wr - im[b] * wi;
        float ti = re[b] * wi + im[b] * wr;
        re[b] = re[a] - tr;
        im[b] = im[a] - ti;
        re[a] += tr;
        im[a] += ti;
      }
    }
  }
}

// The spectrum of SIZE real frames into BINS bins. scratch holds 2 × SIZE floats.
__attribute__((export_name("spectrum"))) void spectrum(const float *frames, float *outRe, float *outIm, float *scratch, const float *cosine,
              const float *sine, const int *reversed, float scale) {
  float *re = scratch;
  float *im = scratch + SIZE;
  for (int i = 0; i < SIZE; i++) {
    re[i] = frames[i] * scale;
    im[i] = 0;
  }
  fft(re, im, cosine, sine, reversed, 0);
  for (int k = 0; k < BINS; k++) {
    outRe[k] = k <= SIZE / 2 ? re[k] : 0;
    outIm[k] = k <= SIZE / 2 ? im[k] : 0;
  }
}

static void multiplyAdd(float *restrict accRe, float *restrict accIm, const float *restrict xRe,
                        const float *restrict xIm, const float *restrict hRe,
                        const float *restrict hIm) {
  for (int k = 0; k < BINS; k++) {
    accRe[k] += xRe[k] * hRe[k] - xIm[k] * hIm[k];
    accIm[k] += xRe[k] * hIm[k] + xIm[k] * hRe[k];
  }
}

// One block: history holds the last SIZE input frames (older half first) and takes `input`; the
// block's spectrum goes to ring slot `slot` of `partitions`; `output` receives BLOCK frames. The
// response spectra carry the 1/SIZE of the inverse transform. work holds 2 × SIZE floats.
__attribute__((export_name("processBlock"))) void processBlock(float *history, const float *input, float *output, float *ringRe, float *ringIm,
                  const float *responseRe, const float *responseIm, int partitions, int slot,
                  float *work, const float *cosine, const float *sine, const int *reversed) {
  for (int i = 0; i < BLOCK; i++) {
    history[i] = history[i + BLOCK];
    history[i + BLOCK] = input[i];
  }
  spectrum(history, ringRe + slot * BINS, ringIm + slot * BINS, work, cosine, sine, reversed, 1);
  float *accRe = work;
  float *accIm = work + SIZE;
  for (int k = 0; k < SIZE; k++) {
    accRe[k] = 0;
    accIm[k] = 0;
  }
  int from = slot;
  for (int p = 0; p < partitions; p++) {
    multiplyAdd(accRe, accIm, ringRe + from * BINS, ringIm + from * BINS, responseRe + p * BINS,
                responseIm + p * BINS);
    from = from == 0 ? partitions - 1 : from - 1;
  }
  // A real signal's spectrum: the upper bins mirror the lower ones, conjugated.
  for (int k = 1; k < SIZE / 2; k++) {
    accRe[SIZE - k] = accRe[k];
    accIm[SIZE - k] = -accIm[k];
  }
  fft(accRe, accIm, cosine, sine, reversed, 1);
  for (int i = 0; i < BLOCK; i++) output[i] = accRe[BLOCK + i];
}
