// The two C library functions a module built without libc needs: clang may turn plain loops
// into calls to them. Included once per module (scripts/make-wasm builds each C file alone).
#ifndef HUSHWAVE_WASM_SHIMS_H
#define HUSHWAVE_WASM_SHIMS_H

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

#endif
