// Shared by the codec tests: a scratch folder, pictures made in code, encoding to a file and
// decoding from the open file, the error of a decoded picture, and streams patched by hand.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "daxo_internal.h"
#include "core/byteorder.h"

namespace codecs_test {

using Bytes = std::vector<unsigned char>;

inline Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// An 8-bit picture of rows x cols with value(band, row, col).
inline Image* picture(uint32_t bands, uint32_t rows, uint32_t cols,
                      const std::function<double(uint32_t, uint32_t, uint32_t)>& value) {
  Image* image = new_Image(bands == 3 ? PPM : PGM, bands == 3 ? RGB : GRAY_SCALE, static_cast<int>(bands), rows, cols,
                           DAXO_BYTE, REAL);
  for (uint32_t b = 0; b < bands; ++b)
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t c = 0; c < cols; ++c) {
        double v = std::round(value(b, r, c));
        elementRow<uint8_t>(image->image_ptr[b], r)[c] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
  return image;
}

// Smooth shading with a different phase per band.
inline double smooth(uint32_t b, uint32_t r, uint32_t c) {
  return 128 + 60 * std::sin(r / 7.0 + b) * std::cos(c / 9.0) + 30 * std::sin((r + c) / 23.0);
}

inline Image* smoothPicture(uint32_t bands, uint32_t rows, uint32_t cols) { return picture(bands, rows, cols, smooth); }

// Peak signal-to-noise ratio of decoded against original (same size), in dB; 99 when equal.
inline double psnr(const Image* original, const Image* decoded) {
  double squares = 0;
  size_t count = 0;
  for (uint32_t b = 0; b < original->bands; ++b)
    for (uint32_t r = 0; r < original->image_ptr[0]->rows; ++r)
      for (uint32_t c = 0; c < original->image_ptr[0]->cols; ++c) {
        const double d = double(elementRow<uint8_t>(original->image_ptr[b], r)[c]) -
                         elementRow<uint8_t>(decoded->image_ptr[b], r)[c];
        squares += d * d;
        ++count;
      }
  if (squares == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 / (squares / count));
}

inline bool samePixels(const Image* a, const Image* b) { return psnr(a, b) == 99; }

// Decodes the file at path with decoder, from the open file.
inline Image* decodeFile(Image* (*decoder)(FILE*), const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return nullptr;
  Image* image = decoder(file);
  std::fclose(file);
  return image;
}

// A scratch folder per test; the verbose flag and the pixel limit are restored afterwards.
class CodecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/codecs_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    setQuiet_DAXO();
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    setVerbose_DAXO();
  }
  std::string file(const std::string& name) const { return dir_ + "/" + name; }

  // Decodes bytes written to a file; err receives what the decoder printed on the error stream.
  Image* decodeBytes(Image* (*decoder)(FILE*), const Bytes& bytes, std::string* err) {
    const std::string path = file("stream");
    writeFile(path, bytes);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    Image* image = decodeFile(decoder, path);
    testing::internal::GetCapturedStdout();
    *err = testing::internal::GetCapturedStderr();
    return image;
  }

  // Runs body with the standard output captured (the transforms print their progress there).
  template <typename Body>
  auto quietly(Body&& body) {
    testing::internal::CaptureStdout();
    auto result = body();
    testing::internal::GetCapturedStdout();
    return result;
  }

  std::string dir_;
};

// Big-endian numbers in a stream, for patching headers.
inline void putBE32(Bytes& bytes, size_t at, uint32_t v) { daxo::storeBE32(&bytes[at], v); }
inline uint32_t getBE32(const Bytes& bytes, size_t at) { return daxo::loadBE32(&bytes[at]); }

// A malformed stream: a valid one changed by patch, and the message the decoder must give.
struct Malformed {
  const char* name;
  std::function<void(Bytes&)> patch;
  const char* message;
};

}  // namespace codecs_test

namespace codecs_test {

// Decodes bytes from a memory stream, which can not tell its size: the decoder meets the end of
// the data while reading instead of refusing beforehand.
inline Image* decodeMemory(Image* (*decoder)(FILE*), Bytes bytes, std::string* err) {
  FILE* stream = fmemopen(bytes.data(), bytes.size(), "rb");
  if (stream == nullptr) return nullptr;
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  Image* image = decoder(stream);
  testing::internal::GetCapturedStdout();
  *err = testing::internal::GetCapturedStderr();
  std::fclose(stream);
  return image;
}

}  // namespace codecs_test
