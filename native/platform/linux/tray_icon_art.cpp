/*
 * Paints one fixed picture into an off-screen cairo surface, then copies it out as plain pixel
 * bytes. The background is filled in pixel units first; the transform set after it applies to the
 * symbol alone. The surface and its context live only within the call, and the returned image
 * holds its own bytes.
 */
#include "platform/linux/tray_icon_art.h"

#include <cairo.h>

#include <cstdint>
#include <numbers>
#include <vector>

namespace hushwave::platform::linux_gtk {
namespace {

constexpr int kSide = 44;
constexpr double kCorner = 10;

void set_hex(cairo_t* cr, unsigned rgb) {
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0);
}

// A quadratic curve from the current point, as cairo's cubic.
void quad_to(cairo_t* cr, double cx, double cy, double x, double y) {
  double x0 = 0;
  double y0 = 0;
  cairo_get_current_point(cr, &x0, &y0);
  // Each cubic control point lies two thirds of the way from an end to the quadratic's control
  // point. The first corner, from (34, 0) by (44, 0) to (44, 10), gets controls (40.67, 0) and
  // (44, 3.33).
  cairo_curve_to(cr, x0 + 2.0 / 3 * (cx - x0), y0 + 2.0 / 3 * (cy - y0), x + 2.0 / 3 * (cx - x), y + 2.0 / 3 * (cy - y),
                 x, y);
}

}  // namespace

RgbaImage paint_default_tray_icon() {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
  cairo_t* cr = cairo_create(surface);
  // The square, its corners made of quadratic curves through the square's corners.
  cairo_move_to(cr, kCorner, 0);
  cairo_line_to(cr, kSide - kCorner, 0);
  quad_to(cr, kSide, 0, kSide, kCorner);
  cairo_line_to(cr, kSide, kSide - kCorner);
  quad_to(cr, kSide, kSide, kSide - kCorner, kSide);
  cairo_line_to(cr, kCorner, kSide);
  quad_to(cr, 0, kSide, 0, kSide - kCorner);
  cairo_line_to(cr, 0, kCorner);
  quad_to(cr, 0, 0, kCorner, 0);
  cairo_close_path(cr);
  set_hex(cr, 0xfff5f5);
  cairo_fill(cr);

  // The symbol in a 24-unit grid, moved by (4, 4) and scaled by 1.5.
  cairo_translate(cr, 4, 4);
  // Scaling after the move keeps the offset in pixels: the grid's centre 12 lands at 12 × 1.5 + 4
  // = 22, the middle of 44.
  cairo_scale(cr, 1.5, 1.5);
  set_hex(cr, 0xb84860);
  cairo_set_line_width(cr, 1.5);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  const double arcs[4][8] = {
      {4.9, 19.1, 1, 15.2, 1, 8.8, 4.9, 4.9},
      {19.1, 4.9, 23, 8.8, 23, 15.2, 19.1, 19.1},
      {7.8, 16.2, 5.5, 13.9, 5.5, 10.1, 7.8, 7.7},
      {16.2, 7.8, 18.5, 10.1, 18.5, 13.9, 16.2, 16.3},
  };
  for (const auto& a : arcs) {
    cairo_move_to(cr, a[0], a[1]);
    cairo_curve_to(cr, a[2], a[3], a[4], a[5], a[6], a[7]);
    cairo_stroke(cr);
  }
  cairo_arc(cr, 12, 12, 2, 0, 2 * std::numbers::pi);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);

  // Cairo keeps premultiplied native-endian ARGB words; the tray takes straight RGBA bytes.
  RgbaImage image{kSide, kSide, std::vector<std::uint8_t>(kSide * kSide * 4)};
  const unsigned char* data = cairo_image_surface_get_data(surface);
  // A row may be padded, so rows are stepped by cairo's stride and not by width × 4.
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < kSide; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    for (int x = 0; x < kSide; ++x) {
      const std::uint32_t argb = row[x];
      const unsigned a = argb >> 24;
      // Divides the alpha back out, rounding to nearest: c = 64 at a = 128 gives (16320 + 64) /
      // 128 = 128. Alpha 0 would divide by zero and gives 0.
      auto straight = [a](unsigned c) { return static_cast<std::uint8_t>(a ? (c * 255 + a / 2) / a : 0); };
      std::uint8_t* out = &image.pixels[(y * kSide + x) * 4];
      out[0] = straight((argb >> 16) & 0xff);
      out[1] = straight((argb >> 8) & 0xff);
      out[2] = straight(argb & 0xff);
      out[3] = static_cast<std::uint8_t>(a);
    }
  }
  cairo_surface_destroy(surface);
  return image;
}

}  // namespace hushwave::platform::linux_gtk
