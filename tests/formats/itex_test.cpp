// ITEX files: the header and comment layout byte for byte, round trips through the dispatchers
// (also from a pipe), and malformed or unusual headers.
#include "helpers.h"

namespace formats_test {
namespace {

class ItexFiles : public ScratchDir {
 protected:
  // Calls the reader directly, so no format detection comes between the bytes and itextodaxo. The
  // stream is closed here once the reader returns; the image passes to the caller, who must
  // release it and may get nullptr for refused input.
  Image* readItex(const std::string& name, const Bytes& bytes, int verbose = 0) {
    const std::string path = file(name);
    writeFile(path, bytes);
    FILE* in = std::fopen(path.c_str(), "rb");
    Image* image = itextodaxo(path.c_str(), in, verbose);
    std::fclose(in);
    return image;
  }
};

// An ITEX file by hand: the header fields, the comment bytes as stored, the pixels.
Bytes itexFile(uint16_t cols, uint16_t rows, const Bytes& comment, const Bytes& pixels, uint8_t type = 0) {
  // The header is 63 bytes, zero wherever no field is set below, so the comment starts at offset
  // 63 and the pixels at 63 + comment.size().
  Bytes bytes(63, 0);
  bytes[0] = 'I';
  bytes[1] = 'M';
  // The 16-bit fields are stored low byte first: a 300-byte comment gives 0x2C, 0x01. The length
  // counts the comment's closing zero byte when the caller supplies one.
  bytes[2] = static_cast<unsigned char>(comment.size() & 0xFF);
  bytes[3] = static_cast<unsigned char>(comment.size() >> 8);
  bytes[4] = static_cast<unsigned char>(cols & 0xFF);
  bytes[5] = static_cast<unsigned char>(cols >> 8);
  bytes[6] = static_cast<unsigned char>(rows & 0xFF);
  bytes[7] = static_cast<unsigned char>(rows >> 8);
  bytes[12] = type;
  bytes.insert(bytes.end(), comment.begin(), comment.end());
  bytes.insert(bytes.end(), pixels.begin(), pixels.end());
  return bytes;
}

TEST_F(ItexFiles, HeaderCommentAndPixelsLieWhereTheLayoutSays) {
  const std::vector<int> samples = {1, 2, 3, 250, 251, 252};
  Image* image = makeImage(PGM, GRAY_SCALE, 2, 3, {samples});
  const std::string path = file("abc.itx");
  FILE* out = std::fopen(path.c_str(), "wb");
  testing::internal::CaptureStderr();
  EXPECT_EQ(daxotoitex(image, path.c_str(), out, "abc", 0), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  // Closing flushes the stream; without it readFile below could miss bytes still held in the
  // buffer.
  std::fclose(out);
  delete_Image(image);

  Bytes expected(63, 0);
  // Comment length 4 ("abc" and its zero byte), then 3 columns, then 2 rows. The unequal sides
  // make a swap of columns and rows show up.
  const unsigned char fields[] = {'I', 'M', 4, 0, 3, 0, 2, 0};
  std::copy(std::begin(fields), std::end(fields), expected.begin());
  // int{'a'} gives the list a single element type; mixing char and int would not compile as a
  // braced range.
  for (int b : {int{'a'}, int{'b'}, int{'c'}, 0, 1, 2, 3, 250, 251, 252}) expected.push_back(static_cast<unsigned char>(b));
  EXPECT_EQ(readFile(path), expected);
  // The writer's messages are on whatever the caller asked.
  EXPECT_NE(err.find("daxotoitex: opening binary ITEX output file as: " + path), std::string::npos) << err;
  EXPECT_NE(err.find("daxotoitex: image comment: abc"), std::string::npos) << err;
  EXPECT_NE(err.find("daxotoitex: writing 3x2 8-bit grayscale image"), std::string::npos) << err;
}

TEST_F(ItexFiles, WrittenFilesReadBackThroughTheDispatchers) {
  setQuiet_DAXO();
  // 300 columns need the high byte of the column field (300 = 0x012C), which the two smaller sizes
  // leave at 0.
  for (auto [rows, cols] : {std::pair{1u, 1u}, std::pair{3u, 7u}, std::pair{40u, 300u}}) {
    SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(cols));
    Image* image = patternImage(PGM, GRAY_SCALE, 1, rows, cols, [](int, int r, int c) { return (r * 31 + c * 7) % 256; });
    // Copied before the write, because the test does not touch image again once DAXOwriteimage has
    // had it.
    const std::vector<int> samples = band(image, 0);
    const std::string path = file("back.itx");
    testing::internal::CaptureStderr();
    ASSERT_EQ(DAXOwriteimage(image, path.c_str(), 0, 0, ITX, 0), 1);
    testing::internal::GetCapturedStderr();

    // The dispatcher's comment, with its zero byte, sits between header and pixels.
    const Bytes bytes = readFile(path);
    const std::string comment = kItexDefaultComment_DAXO;
    // The 1 is the zero byte that ends the comment; after it comes one byte per pixel.
    ASSERT_EQ(bytes.size(), 63 + comment.size() + 1 + rows * cols);
    EXPECT_EQ(std::string(bytes.begin() + 63, bytes.begin() + 63 + static_cast<long>(comment.size())), comment);

    // A pipe cannot be rewound, so the second pass shows that recognising the format and then
    // reading the picture works without seeking back. The name "-" selects standard input.
    for (bool pipe : {false, true}) {
      SCOPED_TRACE(pipe ? "from a pipe" : "from the file");
      if (pipe) feedStandardInputThroughPipe(bytes);
      ImageHolder back(read_Image(pipe ? "-" : path.c_str(), 0));
      ASSERT_NE(back.get(), nullptr);
      EXPECT_EQ(back->image_format, ITX);
      EXPECT_EQ(back->color_space, GRAY_SCALE);
      ASSERT_EQ(back->bands, 1u);
      EXPECT_EQ(back->image_ptr[0]->rows, rows);
      EXPECT_EQ(back->image_ptr[0]->cols, cols);
      EXPECT_EQ(band(back.get(), 0), samples);
    }
  }
}

TEST_F(ItexFiles, CommentsOfAnyLengthKeepThePixelsInPlace) {
  const Bytes pixels = {9, 8, 7, 6};
  struct Case {
    const char* label;
    // Counts the closing zero byte, so 4 prints three x's. The 300-byte comment holds 299 x's, of
    // which the message shows 255.
    size_t length;
    std::string shown;  // what the loading message prints
  } cases[] = {
      {"no comment", 0, "ITEX image file contains no comment\n"},
      {"short", 4, "the comment contained in the ITEX image file is: \n            xxx\n"},
      {"longer than the buffer", 300,
       "the comment contained in the ITEX image file is: \n            " + std::string(255, 'x') + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Bytes comment(c.length, 'x');
    if (!comment.empty()) comment.back() = 0;
    testing::internal::CaptureStderr();
    // Verbose is 1 here, because the messages checked below are those of a verbose load.
    ImageHolder image(readItex("comment.itx", itexFile(2, 2, comment, pixels), 1));
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(image.get(), nullptr);
    // The whole comment must be skipped, not just the part that is printed: stopping after 255
    // bytes would deliver x's as pixels.
    EXPECT_EQ(band(image.get(), 0), (std::vector<int>{9, 8, 7, 6}));
    EXPECT_NE(err.find("itextodaxo: " + c.shown), std::string::npos) << err;
    // rfind with position 0 matches at the very start, so these three lines must come first and in
    // this order; the comment message above may stand anywhere.
    EXPECT_EQ(err.rfind("itextodaxo: loading 2x2 ITEX image data - " + file("comment.itx") + "\n"
                        "itextodaxo: 8 bits per sample.\n"
                        "itextodaxo: 1 sample per pixel.\n", 0), 0u) << err;
  }
}

TEST_F(ItexFiles, MalformedHeadersAreRefusedOrReadAsFarAsTheyGo) {
  setQuiet_DAXO();
  // The explicit length 3 keeps the zero byte of "hi". The file is thus 63 + 3 + 6 = 72 bytes, and
  // the cuts below fall in the header (12, 40), in the comment (64) and in the pixels (68 leaves 2
  // of 6, 70 leaves 4 of 6).
  const Bytes good = itexFile(3, 2, bytesOf(std::string("hi", 3)), {1, 2, 3, 4, 5, 6});
  struct Case {
    const char* label;
    Bytes bytes;
    const char* message;        // part of what is reported; "" for nothing
    std::vector<int> samples;   // empty: no image
  } cases[] = {
      {"compressed", itexFile(3, 2, {}, {1, 2, 3, 4, 5, 6}, 1),
       "DAXO ERROR/itextodaxo: ITEX format appears to be compressed - can not handle this!", {}},
      {"not ITEX", [&] { Bytes b = good; b[0] = 'X'; return b; }(),
       "DAXO ERROR/itextodaxo: Attempted to Read Non ITEX Image File", {}},
      {"header ends early", Bytes(good.begin(), good.begin() + 12), "ends inside its ITEX header", {}},
      {"no columns", itexFile(0, 2, {}, {}), "has no pixels", {}},
      // Less than half of the pixels there: refused as truncated before anything is allocated.
      {"reserved section ends early", Bytes(good.begin(), good.begin() + 40), "bad.itx' is truncated", {}},
      {"comment ends early", Bytes(good.begin(), good.begin() + 64), "bad.itx' is truncated", {}},
      {"pixels end early", Bytes(good.begin(), good.end() - 4), "bad.itx' is truncated", {}},
      // More than half: the rest is 0, and the read is reported as incomplete.
      {"pixels end late", Bytes(good.begin(), good.end() - 2), "bad.itx' ends after 4 of 6 bytes", {1, 2, 3, 4, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The error count runs on from case to case, so each case is compared with the value just
    // before its own read.
    const unsigned long errorsBefore = errorsReported_DAXO();
    testing::internal::CaptureStderr();
    Image* image = readItex("bad.itx", c.bytes);
    const std::string err = testing::internal::GetCapturedStderr();
    // Every case is a damaged file: the caller can tell, also where a picture comes back.
    EXPECT_GT(errorsReported_DAXO(), errorsBefore);
    if (*c.message == '\0')
      EXPECT_EQ(err, "");
    else
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    if (c.samples.empty()) {
      EXPECT_EQ(image, nullptr);
    } else {
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(band(image, 0), c.samples);
    }
    // The file cut late in its pixels still yields an image, which has to be released here.
    if (image != nullptr) delete_Image(image);
  }
}

TEST_F(ItexFiles, PicturesBeyondTheSixteenBitFieldsAreNotWritten) {
  // 65536 is one more than a 16-bit field holds, and its low 16 bits are 0, so a header written
  // regardless would claim an empty picture. Each side is tried on its own.
  for (auto [rows, cols] : {std::pair{1u, 65536u}, std::pair{65536u, 1u}}) {
    Image* image = new_Image(PGM, GRAY_SCALE, 1, rows, cols, DAXO_BYTE, REAL);
    const std::string path = file("wide.itx");
    FILE* out = std::fopen(path.c_str(), "wb");
    testing::internal::CaptureStderr();
    EXPECT_EQ(daxotoitex(image, path.c_str(), out, "c", 0), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    std::fclose(out);
    delete_Image(image);
    EXPECT_NE(err.find("does not fit in an ITEX header"), std::string::npos) << err;
    // fopen has already created the file; a size of 0 shows that the refusal comes before the
    // first header byte is written.
    EXPECT_EQ(readFile(path).size(), 0u);
  }
}

}  // namespace
}  // namespace formats_test
