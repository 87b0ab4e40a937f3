#include "png_out.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/frame.h"
#include "base/palette.h"

namespace {

constexpr int screen_width = 640;
constexpr int screen_height = 480;
constexpr int band_top = 60;

struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

}  // namespace

bool write_screen_png(const std::string& path, const uint8_t* frame, std::string& error) {
  std::vector<uint8_t> screen(screen_width * screen_height, 0);
  std::memcpy(screen.data() + band_top * screen_width, frame, frame_bytes);

  PaletteEntry entries[palette_size];
  display_build_palette(entries);
  png_color colours[palette_size];
  for (int i = 0; i < palette_size; ++i) {
    colours[i].red = entries[i].red;
    colours[i].green = entries[i].green;
    colours[i].blue = entries[i].blue;
  }

  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  PngWriter writer;
  writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (writer.png != nullptr) writer.info = png_create_info_struct(writer.png);
  if (writer.png == nullptr || writer.info == nullptr) {
    std::fclose(file);
    error = path + ": cannot set up the PNG encoder";
    return false;
  }
  std::vector<png_bytep> rows(screen_height);
  for (int r = 0; r < screen_height; ++r) rows[r] = screen.data() + r * screen_width;
  if (setjmp(png_jmpbuf(writer.png))) {
    std::fclose(file);
    error = path + ": write failed";
    return false;
  }
  png_init_io(writer.png, file);
  png_set_IHDR(writer.png, writer.info, screen_width, screen_height, 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(writer.png, writer.info, colours, palette_size);
  png_write_info(writer.png, writer.info);
  png_write_image(writer.png, rows.data());
  png_write_end(writer.png, writer.info);
  if (std::fclose(file) != 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}
