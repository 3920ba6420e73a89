/* The peer of a replay run's shot: a plain C program that writes the same PNG with libpng from
 * the 64,000 bytes of video memory and the 768 DAC bytes that replay's `shot FILE.raw` and
 * `palette FILE` write, in the same form (8-bit palette, pHYs 6:5, rows unfiltered).
 *   tiledemo-shot-png SCREEN.raw PALETTE.bin OUT.png */
#include <png.h>
#include <stdio.h>
#include <stdlib.h>

enum { kWidth = 320, kHeight = 200 };

static int ReadExactly(const char* path, unsigned char* data, size_t size) {
  FILE* in = fopen(path, "rb");
  if (!in) return 0;
  const size_t got = fread(data, 1, size, in);
  fclose(in);
  return got == size;
}

int main(int argc, char** argv) {
  static unsigned char pixels[kWidth * kHeight], dac[768];
  if (argc != 4 || !ReadExactly(argv[1], pixels, sizeof pixels) ||
      !ReadExactly(argv[2], dac, sizeof dac)) {
    fprintf(stderr, "usage: tiledemo-shot-png SCREEN.raw PALETTE.bin OUT.png\n");
    return 64;
  }
  png_color colours[256];
  for (int i = 0; i < 256; ++i) {
    unsigned char* c = &colours[i].red;
    for (int k = 0; k < 3; ++k) {
      const unsigned six = dac[i * 3 + k] & 0x3F; /* the DAC's 6 bits widened to 8 */
      c[k] = (unsigned char)(six << 2 | six >> 4);
    }
  }
  FILE* out = fopen(argv[3], "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
  png_infop info = png ? png_create_info_struct(png) : NULL;
  if (!out || !info || setjmp(png_jmpbuf(png))) {
    fprintf(stderr, "tiledemo-shot-png: cannot write %s\n", argv[3]);
    return 74;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, colours, 256);
  png_set_pHYs(png, info, 6, 5, PNG_RESOLUTION_UNKNOWN);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  for (int y = 0; y < kHeight; ++y) png_write_row(png, pixels + y * kWidth);
  png_write_end(png, NULL);
  png_destroy_write_struct(&png, &info);
  return fclose(out) == 0 ? 0 : 74;
}
