#include "png_out.h"

#include <png.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "base/frame.h"
#include "base/palette.h"
#include "base/screen.h"
#include "output_file.h"

namespace {


struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  OutputFile out;
  std::string encoder_error;  // the encoder's own message, when it stops for a reason of its own
  ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

// The encoded bytes go to the output file; a failed write stops the encoder,
// with the system's reason kept in the output file.
void png_out_write(png_structp png, png_bytep data, png_size_t size) {
  auto* writer = static_cast<PngWriter*>(png_get_io_ptr(png));
  if (!output_write(writer->out, data, size)) png_error(png, "write failed");
}

void png_out_flush(png_structp) {}

// The encoder's errors come back here instead of being printed.
void png_out_error(png_structp png, png_const_charp message) {
  auto* writer = static_cast<PngWriter*>(png_get_error_ptr(png));
  writer->encoder_error = message;
  png_longjmp(png, 1);
}

void png_out_warning(png_structp, png_const_charp) {}

}  // namespace

bool write_screen_png(const std::string& path, const uint8_t* frame, std::string& error) {
  std::vector<uint8_t> screen(screen_width * screen_height, 0);
  std::memcpy(screen.data() + screen_band_top * screen_width, frame, frame_bytes);

  PaletteEntry entries[palette_size];
  display_build_palette(entries);
  png_color colours[palette_size];
  for (int i = 0; i < palette_size; ++i) {
    colours[i].red = entries[i].red;
    colours[i].green = entries[i].green;
    colours[i].blue = entries[i].blue;
  }

  PngWriter writer;
  writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &writer, png_out_error, png_out_warning);
  if (writer.png != nullptr) writer.info = png_create_info_struct(writer.png);
  if (writer.png == nullptr || writer.info == nullptr) {
    error = "cannot set up the PNG encoder";
    return false;
  }
  if (!output_open(writer.out, path)) {
    error = std::strerror(writer.out.fault);
    return false;
  }
  std::vector<png_bytep> rows(screen_height);
  for (int r = 0; r < screen_height; ++r) rows[r] = screen.data() + r * screen_width;
  if (setjmp(png_jmpbuf(writer.png))) {
    error = writer.out.fault != 0 ? std::strerror(writer.out.fault) : "PNG encoder: " + writer.encoder_error;
    output_discard(writer.out);
    return false;
  }
  png_set_write_fn(writer.png, &writer, png_out_write, png_out_flush);
  png_set_IHDR(writer.png, writer.info, screen_width, screen_height, 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(writer.png, writer.info, colours, palette_size);
  // Run-length matching at the fastest level packs these frames (the title's
  // noise, the sphere on black) about as small as the default level, several
  // times faster; the larger buffer hands each file over in a few writes.
  png_set_compression_level(writer.png, 1);
  png_set_compression_strategy(writer.png, Z_RLE);
  png_set_compression_buffer_size(writer.png, 1 << 16);
  png_write_info(writer.png, writer.info);
  png_write_image(writer.png, rows.data());
  png_write_end(writer.png, writer.info);
  if (!output_commit(writer.out)) {
    error = std::strerror(writer.out.fault);
    return false;
  }
  return true;
}
