// The BRC codec: row run records byte for byte, plane order, Gray decoding, the interactive
// plane-by-plane reader, and streams the decoder must refuse.
#include "byte_codec_helpers.h"

namespace {

using namespace byte_codecs_test;
using codecs_test::readFile;
using codecs_test::writeFile;

class Brc : public ByteCodecTest {};

// A whole file as the codec writes it: header, one byte with the mask of stored planes, then the
// run records.
Bytes stream(int32_t rows, int32_t cols, int32_t bands, int mask, const Bytes& runs) {
  Bytes bytes = runHeader("brc", rows, cols, bands);
  bytes.push_back(static_cast<unsigned char>(mask));
  return concat(bytes, runs);
}

// Spells out long rows as pairs of count and value: {255, 0}, {1, 128} is 255 zeros followed by
// one 128.
Bytes repeated(std::initializer_list<std::pair<size_t, unsigned char>> parts) {
  Bytes bytes;
  for (const auto& [count, value] : parts) bytes.insert(bytes.end(), count, value);
  return bytes;
}

TEST_F(Brc, RowsAreStoredAsAlternatingRuns) {
  struct Case {
    const char* name;
    Bytes row;
    Bytes runs;  // of plane 7
  };
  // A row begins with its run of zeros, so one starting with a set bit opens with length 0. A run
  // beyond 255 goes on after an empty run of the other bit: 300 zeros are 255, 0, 45. If the row
  // ends or the bit changes at exactly 255, no such 0 is written.
  const Case cases[] = {
      {"starts with zeros", {0, 0, 255, 255, 255, 0, 0, 0}, {2, 3, 3}},
      {"starts with a set bit", {255, 255, 0, 0}, {0, 2, 2}},
      {"300 zeros", repeated({{300, 0}}), {255, 0, 45}},
      {"255 zeros", repeated({{255, 0}}), {255}},
      {"255 zeros and a set bit", repeated({{255, 0}, {1, 128}}), {255, 1}},
      {"255 zeros and 255 ones", repeated({{255, 0}, {255, 128}}), {255, 255}},
      {"600 ones", repeated({{600, 200}}), {0, 255, 0, 255, 0, 90}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto cols = static_cast<uint32_t>(c.row.size());
    const auto run = encodeTo("r.brc", [&](const char* p) { return compressBRC(grayPicture(1, cols, c.row), p, 128); });
    ASSERT_EQ(run.result, 0) << run.out;
    const Bytes expected = stream(1, static_cast<int32_t>(cols), 1, 128, c.runs);
    EXPECT_EQ(readFile(file("r.brc")), expected);
    Owned decoded(decode(decompressBRC, expected).result);
    ASSERT_NE(decoded.get(), nullptr);
    Bytes plane7 = c.row;
    // Just plane 7 was stored, so a value such as 200 comes back as 128.
    for (auto& v : plane7) v &= 128;
    EXPECT_EQ(bandBytes(decoded.get(), 0), plane7);
  }
}

TEST_F(Brc, PlanesGoFromTheMostSignificantThenBandsThenRows) {
  Image* image = new_Image(PPM, RGB, 2, 2, 2, DAXO_BYTE, REAL);
  // Rows follow one another in these lists. With mask 0x81 the planes 7 and 0 are stored, and the
  // values differ in just those two bits, so the decoder can restore them exactly.
  const Bytes band0 = {0x81, 0x80, 0x01, 0x00}, band1 = {0x00, 0x01, 0x80, 0x81};
  std::memcpy(image->image_ptr[0]->real_rows[0], band0.data(), 4);
  std::memcpy(image->image_ptr[1]->real_rows[0], band1.data(), 4);
  const auto run = encodeTo("p.brc", [&](const char* p) { return compressBRC(image, p, 0x81); });
  ASSERT_EQ(run.result, 0);
  // Each row starts anew with its zeros, even when the row before ended in the same bit; runs do
  // not cross rows, bands or planes.
  const Bytes expected = stream(2, 2, 2, 0x81,
                                {0, 2, 2,     // plane 7, band 0: rows 1 1 and 0 0
                                 2, 0, 2,     //          band 1: rows 0 0 and 1 1
                                 0, 1, 1, 0, 1, 1,  // plane 0, band 0: rows 1 0 and 1 0
                                 1, 1, 1, 1});      //          band 1: rows 0 1 and 0 1
  EXPECT_EQ(readFile(file("p.brc")), expected);
  Owned decoded(decode(decompressBRC, expected).result);
  ASSERT_NE(decoded.get(), nullptr);
  EXPECT_EQ(decoded->image_format, BRC);
  EXPECT_EQ(decoded->color_space, RGB);
  EXPECT_EQ(bandBytes(decoded.get(), 0), band0);
  EXPECT_EQ(bandBytes(decoded.get(), 1), band1);
}

TEST_F(Brc, KeptPlanesRoundTripExactlyAndTheOthersAreZero) {
  for (int mask : {0xFF, 0xF0, 0x00}) {
    SCOPED_TRACE(mask);
    // The expected pixels come from a second, equal picture, so nothing here depends on the state
    // of the one handed to compressBRC.
    Image* original = codecs_test::smoothPicture(3, 21, 300);
    const auto run =
        encodeTo("s.brc", [&](const char* p) { return compressBRC(codecs_test::smoothPicture(3, 21, 300), p, mask); });
    ASSERT_EQ(run.result, 0);
    if (mask == 0) {
      // With no plane stored the file is three bytes of magic, three 4-byte sizes and the mask
      // byte: 3 + 12 + 1 = 16.
      EXPECT_EQ(readFile(file("s.brc")).size(), 16u);
    }
    Owned decoded(captured([&] { return decompressFileBRC(file("s.brc").c_str()); }).result);
    ASSERT_NE(decoded.get(), nullptr);
    for (uint32_t k = 0; k < 3; ++k) {
      Bytes kept = bandBytes(original, k);
      for (auto& v : kept) v &= static_cast<unsigned char>(mask);
      EXPECT_EQ(bandBytes(decoded.get(), k), kept) << "band " << k;
    }
    delete_Image(original);
  }
}

TEST_F(Brc, GrayDecodingInvertsGrayCoding) {
  Image* image = grayPicture(1, 256, {});
  // The shift binds tighter than the exclusive or: 2 becomes 2 ^ 1 = 3, which must decode to 2
  // again.
  for (unsigned b = 0; b < 256; ++b) image->image_ptr[0]->real_rows[0][b] = static_cast<unsigned char>(b ^ b >> 1);
  EXPECT_EQ(grayDecode_Image(image), image);
  for (unsigned b = 0; b < 256; ++b) EXPECT_EQ(image->image_ptr[0]->real_rows[0][b], b);
  delete_Image(image);
  Owned two(grayPicture(1, 2, {128, 192}));
  grayDecode_Image(two.get());
  // A decoded bit is the exclusive or of all Gray bits from the top down to it. The single top bit
  // of 128 therefore carries through to 255, while the second bit of 192 cancels it and leaves
  // 128.
  EXPECT_EQ(bandBytes(two.get(), 0), (Bytes{255, 128}));
}

TEST_F(Brc, MalformedStreamsAreRefusedWithoutEndingTheProgram) {
  struct Case {
    const char* name;
    Bytes stream;
    Source source;
    const char* out;
    const char* err;
  };
  // The cut header is 15 bytes, one short of the 16 needed. The picture of 2^20 x 2^20 pixels has
  // mask 0, so its size alone must get it refused. A hundred rows can not fit in two bytes, as
  // each takes at least one; runs of 2 and 3 fill five of eight columns; and 255, 0 still leaves
  // 345 of 600 open.
  const Case cases[] = {
      {"wrong magic", concat(Bytes{'b', 'r', 'x'}, Bytes(13, 1)), Source::file, "\n\n\t\tInvalid File format\n", ""},
      {"header cut", Bytes{'b', 'r', 'c', 1, 0, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0}, Source::file, "", "ends inside its header"},
      {"zero columns", stream(1, 0, 1, 128, {2}), Source::file, "", "nothing to decode"},
      {"beyond the pixel limit", stream(1 << 20, 1 << 20, 1, 0, {}), Source::file, "", "above the limit"},
      {"more rows than the file holds", stream(100, 8, 1, 128, {8, 8}), Source::file, "", "ends too soon"},
      {"ends inside a row", stream(1, 8, 1, 128, {2, 3}), Source::memory, "", "ends inside its run records"},
      {"ends after a continuing zero", stream(1, 600, 1, 1, {255, 0}), Source::memory, "", "ends inside its run records"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectRefused(decompressBRC, c.stream, c.source, c.out, c.err);
  }
  // A run longer than its row ends the row; the next row starts afresh.
  Owned cut(decode(decompressBRC, stream(2, 4, 1, 128, {0, 9, 3, 1})).result);
  ASSERT_NE(cut.get(), nullptr);
  // The run of 9 is cut to the four columns of the first row; 3 and 1 then make three zeros and a
  // set bit in the second.
  EXPECT_EQ(bandBytes(cut.get(), 0), (Bytes{128, 128, 128, 128, 0, 0, 0, 128}));
}

TEST_F(Brc, FilesThatCanNotBeOpenedAreReported) {
  EXPECT_EQ(decompressFileBRC(nullptr), nullptr);
  const auto read = captured([&] { return decompressFileBRC(file("missing").c_str()); });
  EXPECT_EQ(read.result, nullptr);
  EXPECT_EQ(read.out, "\nError opening the file\n");
  const std::string missing = file("no/such/folder/b.brc");
  const auto write = captured([&] { return compressBRC(grayPicture(2, 2, Bytes(4, 50)), missing.c_str(), 255); });
  EXPECT_EQ(write.result, -1);
  EXPECT_EQ(write.out, "\nError opening the file");
  // On Linux this device opens normally but fails writes for lack of space, so the error shows up
  // after the opening and must still give -1.
  const auto full = captured([] { return compressBRC(grayPicture(2, 2, Bytes(4, 50)), "/dev/full", 255); });
  EXPECT_EQ(full.result, -1);
}

TEST_F(Brc, MasksBeyondEightPlanesAreRefused) {
  // The mask is stored in one byte; -1 and 256 lie just outside 0 to 255.
  for (int mask : {-1, 256}) {
    SCOPED_TRACE(mask);
    const auto run = encodeTo("m.brc", [&](const char* p) { return compressBRC(grayPicture(2, 2, Bytes(4, 9)), p, mask); });
    EXPECT_EQ(run.result, -1);
    EXPECT_NE(run.err.find("plane mask"), std::string::npos) << run.err;
    // A refused mask must leave no file behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(file("m.brc")));
  }
}

class AddPlanes : public ByteCodecTest {
 protected:
  // A per-plane file of one row.
  void planeFile(int plane, int32_t cols, const Bytes& runs) {
    // Named like pic._7brc, and without the mask byte that stream() puts after the header: the
    // plane number is in the name alone.
    writeFile(file("pic._" + std::to_string(plane) + "brc"), concat(runHeader("brc", 1, cols, 1), runs));
  }
};

TEST_F(AddPlanes, AddsTheChosenPlanesAndGrayDecodes) {
  planeFile(7, 4, {0, 2, 2});     // 1 1 0 0
  planeFile(6, 4, {1, 1, 1, 1});  // 0 1 0 1
  // Both the plain name and that of the plane 7 file must lead to the same set of plane files.
  for (const char* path : {"pic.brc", "pic._7brc"}) {
    SCOPED_TRACE(path);
    // Two planes are added, 9 and x are turned down with a new question each, and 8 ends the
    // dialogue.
    feedAnswers(file("answers"), "7\n6\n9\nx\n8\n");
    const std::string full = file(path);
    const auto run = captured([&] { return addPlanesBRC(full.c_str()); });
    Owned image(run.result);
    ASSERT_NE(image.get(), nullptr) << run.out;
    // 128, 192, 0, 64 in Gray code.
    EXPECT_EQ(bandBytes(image.get(), 0), (Bytes{255, 128, 0, 127}));
    EXPECT_EQ(image->image_format, PGM);
    const std::string ask =
        "\n\nEnter the bitplane to add(0-7), Enter '8' to stop adding: "
        "\nDon't add the same bitplane twice --------------------------> ";
    const std::string decoding = "\nDecoding Image size: rows-> 1, cols-> 4\n";
    // Five answers give five questions. The decoding line follows the two valid planes, and Gray
    // decoding is announced once, after the 8.
    EXPECT_EQ(run.out, ask + decoding + ask + decoding + ask + "\nInvalid Bit Plane number" + ask +
                           "\nInvalid Bit Plane number" + ask + "\nConverting greycoded image into greylevel image....");
  }
}

TEST_F(AddPlanes, AddingAPlaneTwiceAddsItTwice) {
  planeFile(7, 2, {0, 1, 1});
  // Plane 5 is set in both pixels and is worth 32, so adding it twice gives 64 by plain addition;
  // combining bits would leave 32. Plane 7 is not chosen and adds nothing to the result.
  planeFile(5, 2, {0, 2});
  feedAnswers(file("answers"), "5\n5\n8\n");
  Owned image(captured([&] { return addPlanesBRC(file("pic.brc").c_str()); }).result);
  ASSERT_NE(image.get(), nullptr);
  // 64 in both pixels, Gray decoded.
  EXPECT_EQ(bandBytes(image.get(), 0), (Bytes{127, 127}));
}

TEST_F(AddPlanes, APlaneOfAnotherSizeIsNotAdded) {
  // Plane 7 sets the size of the picture, 1 x 4, although the answers do not choose it. Plane 3 is
  // five columns wide and is passed over with a message, so the result is all zeros rather than a
  // failure.
  planeFile(7, 4, {4});
  planeFile(3, 5, {0, 5});
  feedAnswers(file("answers"), "3\n8\n");
  const auto run = captured([&] { return addPlanesBRC(file("pic.brc").c_str()); });
  Owned image(run.result);
  ASSERT_NE(image.get(), nullptr);
  EXPECT_EQ(bandBytes(image.get(), 0), Bytes(4, 0));
  EXPECT_NE(run.err.find("plane 3 holds 1 x 5 pixels, the picture 1 x 4"), std::string::npos) << run.err;
}

TEST_F(AddPlanes, FailuresGiveNoImage) {
  struct Case {
    const char* name;
    const char* answers;
    const char* out;  // how the output ends
  };
  // No file exists for plane 2, plane 4 has the wrong magic, and plane 1 covers two of its four
  // columns. Input that runs out before an 8 must also end in failure instead of asking for ever.
  const Case cases[] = {
      {"missing plane file", "2\n", "\nError opening the file\n"},
      {"malformed plane file", "4\n", "\n\n\t\tInvalid File format\n"},
      {"plane file cut short", "1\n", "\nDecoding Image size: rows-> 1, cols-> 4\n"},
      {"end of the answers", "", "--------------------------> "},
  };
  planeFile(7, 4, {4});
  planeFile(1, 4, {2});
  writeFile(file("pic._4brc"), Bytes{'x', 'y', 'z'});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    feedAnswers(file("answers"), c.answers);
    const auto run = captured([&] { return addPlanesBRC(file("pic.brc").c_str()); });
    EXPECT_EQ(run.result, nullptr);
    // Reached with an image only when the expectation above has failed; it keeps that failure from
    // leaking as well.
    if (run.result != nullptr) delete_Image(run.result);
    // Questions and decoding lines come before the message, so just the end of the output is
    // compared.
    const std::string tail = c.out;
    ASSERT_GE(run.out.size(), tail.size());
    EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail);
  }
  // Removed last, since the cases above need it. Without plane 7 the call fails before the first
  // question, which is why the whole output is the error message.
  std::filesystem::remove(file("pic._7brc"));
  const auto noSeven = captured([&] { return addPlanesBRC(file("pic.brc").c_str()); });
  EXPECT_EQ(noSeven.result, nullptr);
  EXPECT_EQ(noSeven.out, "\nError opening the file\n");
}

}  // namespace
