// Build tool: paints the application's mark (the About view's icon: a record with a sound wave
// across it, in the default theme's colours) as a SIZE × SIZE PNG for the desktop's icon theme.
//
//   make_icon SIZE OUT.png
#include <cairo.h>

#include <cstdlib>
#include <iostream>
#include <numbers>
#include <string>

namespace {

constexpr double kGrid = 48;  // the mark is drawn on a 48-unit grid
constexpr double kPi = std::numbers::pi;

void set_hex(cairo_t* cr, unsigned rgb, double alpha = 1) {
  cairo_set_source_rgba(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, alpha);
}

void rounded_square(cairo_t* cr, double side, double radius) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, side - radius, radius, radius, -kPi / 2, 0);
  cairo_arc(cr, side - radius, side - radius, radius, 0, kPi / 2);
  cairo_arc(cr, radius, side - radius, radius, kPi / 2, kPi);
  cairo_arc(cr, radius, radius, radius, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

void paint(cairo_t* cr) {
  constexpr unsigned kAccent = 0xb84860;
  constexpr unsigned kSurface = 0xfff5f5;
  rounded_square(cr, kGrid, 12);
  set_hex(cr, kAccent);
  cairo_fill(cr);

  cairo_arc(cr, 24, 24, 15, 0, 2 * kPi);
  set_hex(cr, kSurface, 0.16);
  cairo_fill(cr);

  cairo_arc(cr, 24, 24, 10.5, 0, 2 * kPi);
  set_hex(cr, kSurface, 0.35);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);

  // The wave: M9 24 h5 l3-7 4 14 4-18 4 16 3-9 2 4 h5.
  const double wave[][2] = {{9, 24}, {14, 24}, {17, 17}, {21, 31}, {25, 13}, {29, 29}, {32, 20}, {34, 24}, {39, 24}};
  cairo_move_to(cr, wave[0][0], wave[0][1]);
  for (const auto& point : wave) cairo_line_to(cr, point[0], point[1]);
  set_hex(cr, kSurface);
  cairo_set_line_width(cr, 2.6);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_icon SIZE OUT.png\n";
    return 2;
  }
  int size = std::atoi(argv[1]);
  if (size < 8 || size > 1024) {
    std::cerr << "make_icon: SIZE must be between 8 and 1024\n";
    return 2;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, size / kGrid, size / kGrid);
  paint(cr);
  cairo_destroy(cr);
  cairo_status_t written = cairo_surface_write_to_png(surface, argv[2]);
  cairo_surface_destroy(surface);
  if (written != CAIRO_STATUS_SUCCESS) {
    std::cerr << "make_icon: cannot write " << argv[2] << ": " << cairo_status_to_string(written) << '\n';
    return 1;
  }
  return 0;
}
