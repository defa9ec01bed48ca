/*
 * Packs pictures into byte rows for libpng's row-based writer, and reads files back through its
 * simplified png_image interface. Both savers copy their pixels into one contiguous buffer, build
 * a table of pointers to its rows and pass that to a shared writer along with the channel count. A
 * libpng error while writing arrives there by longjmp; the writer then drops the partial file and
 * returns false, with the message already in the caller's string.
 */
#include "png_io.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace artwork {

namespace {

// The error pointer is the string that write_png gave to png_create_write_struct. libpng does not
// allow an error handler to return, so the message is stored first and control then jumps to the
// setjmp in write_png.
[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}

// Replaces libpng's default handler, which would print warnings to stderr.
void on_png_warning(png_structp, png_const_charp) {}

// rows hold w * channels bytes each; channels is 3 (RGB) or 4 (RGBA).
bool write_png(const std::string& path, int w, int h, int channels, const std::vector<png_bytep>& rows,
               std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_png_error, on_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // info is also null when png is, so one test covers both failures; png_destroy_write_struct
    // accepts a null png.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        error = "out of memory";
        return false;
    }
    // Everything setjmp can come back to was made above, so nothing leaks.
    if (setjmp(png_jmpbuf(png))) {
        // png, info and file are not modified between setjmp and a jump, so their values are still
        // defined here. error was filled by on_png_error.
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        std::remove(path.c_str());
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // fclose flushes the last buffered bytes, so a full disk may show up only here; its result
    // decides success like any earlier write.
    if (std::fclose(file) != 0) {
        error = std::strerror(errno);
        std::remove(path.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool save_png(const Image& img, const std::string& path, std::string& error) {
    std::vector<png_byte> bytes(static_cast<std::size_t>(img.w) * img.h * 3);
    std::vector<png_bytep> rows(static_cast<std::size_t>(img.h));
    for (int y = 0; y < img.h; ++y) {
        png_bytep row = rows[y] = bytes.data() + static_cast<std::size_t>(y) * img.w * 3;
        for (int x = 0; x < img.w; ++x) {
            const Rgb c = img.at(x, y);
            row[3 * x + 0] = c.r;
            row[3 * x + 1] = c.g;
            row[3 * x + 2] = c.b;
        }
    }
    return write_png(path, img.w, img.h, 3, rows, error);
}

bool save_png(const RgbaImage& img, const std::string& path, std::string& error) {
    std::vector<png_byte> bytes(static_cast<std::size_t>(img.w) * img.h * 4);
    std::vector<png_bytep> rows(static_cast<std::size_t>(img.h));
    for (int y = 0; y < img.h; ++y) {
        png_bytep row = rows[y] = bytes.data() + static_cast<std::size_t>(y) * img.w * 4;
        for (int x = 0; x < img.w; ++x) {
            const Rgba c = img.at(x, y);
            row[4 * x + 0] = c.r;
            row[4 * x + 1] = c.g;
            row[4 * x + 2] = c.b;
            row[4 * x + 3] = c.a;
        }
    }
    return write_png(path, img.w, img.h, 4, rows, error);
}

bool load_png(const std::string& path, RgbaImage& out, std::string& error, PngInfo* info) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    const PngInfo found{(image.format & PNG_FORMAT_FLAG_ALPHA) != 0, (image.format & PNG_FORMAT_FLAG_COLOR) != 0};
    // Asking for RGBA overwrites the format found in the file, so the flags for info have to be
    // taken before this.
    image.format = PNG_FORMAT_RGBA;
    RgbaImage pic(static_cast<int>(image.width), static_cast<int>(image.height), Rgba{});
    // A row stride of 0 means tightly packed rows, which matches px because an Rgba is exactly 4
    // bytes. Decoding goes into a local picture, so out is untouched on failure.
    if (!png_image_finish_read(&image, nullptr, pic.px.data(), 0, nullptr)) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    out = std::move(pic);
    if (info) *info = found;
    return true;
}

}  // namespace artwork
