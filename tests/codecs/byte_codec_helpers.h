// Shared by the tests of the block-truncation and run-length codecs: streams written by hand as
// bytes, and runs of an encoder or decoder with both standard streams captured.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

#include "codec_helpers.h"

namespace byte_codecs_test {

using codecs_test::Bytes;

inline void appendLE32(Bytes& bytes, int32_t v) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * i)));
}

inline void append(Bytes& bytes, std::initializer_list<int> values) {
  for (int v : values) bytes.push_back(static_cast<unsigned char>(v));
}

// Magic and the eight numbers of a block-truncation stream.
inline Bytes blockHeader(const std::string& magic, int32_t format, int32_t space, int32_t bands, int32_t rows,
                         int32_t cols, int32_t type, int32_t dataFormat, int32_t B) {
  Bytes bytes(magic.begin(), magic.end());
  for (int32_t v : {format, space, bands, rows, cols, type, dataFormat, B}) appendLE32(bytes, v);
  return bytes;
}

// Magic and the three numbers of a run-length stream.
inline Bytes runHeader(const std::string& magic, int32_t rows, int32_t cols, int32_t bands) {
  Bytes bytes(magic.begin(), magic.end());
  for (int32_t v : {rows, cols, bands}) appendLE32(bytes, v);
  return bytes;
}

inline Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// What a call printed and returned.
template <typename T>
struct Captured {
  T result;
  std::string out, err;
};

template <typename Body>
auto captured(Body&& body) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  auto result = body();
  std::fflush(stdout);
  Captured<decltype(result)> c{result, "", ""};
  c.out = testing::internal::GetCapturedStdout();
  c.err = testing::internal::GetCapturedStderr();
  return c;
}

// Decodes bytes from a file (whose size the decoder can check) or from memory (which it can not).
enum class Source { file, memory };

class ByteCodecTest : public codecs_test::CodecTest {
 protected:
  Captured<Image*> decode(Image* (*decoder)(FILE*), const Bytes& bytes, Source source = Source::file) {
    if (source == Source::memory) {
      Bytes copy = bytes;
      copy.push_back(0);  // fmemopen wants a buffer of at least one byte
      return captured([&] {
        FILE* stream = fmemopen(copy.data(), bytes.size(), "rb");
        Image* image = stream != nullptr ? decoder(stream) : nullptr;
        if (stream != nullptr) std::fclose(stream);
        return image;
      });
    }
    const std::string path = file("stream");
    codecs_test::writeFile(path, bytes);
    return captured([&] { return codecs_test::decodeFile(decoder, path); });
  }

  // Decodes a malformed stream and checks that it is refused: no image, exactly out on the
  // standard output and err within the error stream.
  void expectRefused(Image* (*decoder)(FILE*), const Bytes& bytes, Source source, const std::string& out,
                     const char* err) {
    const auto run = decode(decoder, bytes, source);
    EXPECT_EQ(run.result, nullptr);
    if (run.result != nullptr) delete_Image(run.result);
    EXPECT_EQ(run.out, out);
    EXPECT_NE(run.err.find(err), std::string::npos) << run.err;
  }

  // Writes a smooth picture as a compressed ZUM file at path, its codec file made first by
  // encode; returns the codec file's bytes.
  Bytes writeCompressedZum(const std::string& path, int format, int (*encode)(Image* image, const char* path),
                           uint32_t bands, uint32_t rows, uint32_t cols) {
    char* codecFile = codecOutputName_DAXO(path.c_str(), format);
    EXPECT_NE(codecFile, nullptr);
    if (codecFile == nullptr) return {};
    EXPECT_EQ(captured([&] { return encode(codecs_test::smoothPicture(bands, rows, cols), codecFile); }).result, 0);
    const Bytes payload = codecs_test::readFile(codecFile);
    std::free(codecFile);
    Image* image = codecs_test::smoothPicture(bands, rows, cols);
    image->image_format = static_cast<ImageFormat>(format);
    EXPECT_EQ(captured([&] { return DAXOwriteimage(image, path.c_str(), 0, 0, ZUM, 0); }).result, 1);
    return payload;
  }

  // Runs an encoder into a file of the scratch folder; returns its status and output.
  template <typename Encode>
  Captured<int> encodeTo(const std::string& name, Encode&& encode) {
    const std::string path = file(name);
    return captured([&] { return encode(path.c_str()); });
  }
};

// Owns a decoded image for the length of a test.
struct Owned {
  Image* image;
  explicit Owned(Image* i) : image(i) {}
  ~Owned() {
    if (image != nullptr) delete_Image(image);
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  Image* operator->() const { return image; }
  Image* get() const { return image; }
};

inline uint8_t pixel(const Image* image, uint32_t band, uint32_t row, uint32_t col) {
  return elementRow<uint8_t>(image->image_ptr[band], row)[col];
}

// The pixels of one band, row by row.
inline Bytes bandBytes(const Image* image, uint32_t band) {
  const Matrix* m = image->image_ptr[band];
  return Bytes(m->real_rows[0], m->real_rows[0] + static_cast<size_t>(m->rows) * m->cols);
}

// A one-band 8-bit picture of rows x cols holding values in raster order.
inline Image* grayPicture(uint32_t rows, uint32_t cols, const Bytes& values) {
  Image* image = new_Image(PGM, GRAY_SCALE, 1, rows, cols, DAXO_BYTE, REAL);
  for (size_t i = 0; i < values.size() && i < size_t{rows} * cols; ++i) image->image_ptr[0]->real_rows[0][i] = values[i];
  return image;
}

// The standard input reads text from a file at path (for the console prompts).
inline void feedAnswers(const std::string& path, const std::string& text) {
  codecs_test::writeFile(path, Bytes(text.begin(), text.end()));
  ASSERT_NE(std::freopen(path.c_str(), "rb", stdin), nullptr);
}

// Runs body in dir, then returns to the folder it was in.
template <typename Body>
auto inFolder(const std::string& dir, Body&& body) {
  char previous[4096];
  EXPECT_NE(getcwd(previous, sizeof previous), nullptr);
  EXPECT_EQ(chdir(dir.c_str()), 0);
  auto result = body();
  EXPECT_EQ(chdir(previous), 0);
  return result;
}

}  // namespace byte_codecs_test
