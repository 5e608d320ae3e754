// The write set-up dialogues, answered through the standard input, and the raw-size reader.
#include <tiffio.h>

#include <algorithm>
#include <cstring>

#include "helpers.h"
#include "../support/child_process.h"
#include "formats/answers.h"
#include "formats/format_module.h"
#include "formats/format_module.h"

namespace formats_test {
namespace {

// Tests that answer the PNM dialogue through a file on the standard input. writeAsked runs one
// complete write and returns the error stream, where the questions appear; the tests then check
// the written file, whose extension follows the chosen kind. They rely on one ownership rule: with
// retain 0 a write that returns 1 has taken the image and freed it, while after a 0, or with
// retain 1, the image is still the caller's to delete.
class PnmSetup : public ScratchDir {
 protected:
  // Runs an interactive write with the given answers; returns what the dialogue printed.
  std::string writeAsked(Image* image, const std::string& path, int retain, int format, const std::string& answers,
                         int* result) {
    feedStandardInput(file("answers.txt"), bytesOf(answers));
    // An earlier dialogue may have left the rest of an answer line to be thrown away; carried
    // over, that could swallow the first answer fed here.
    daxo::forgetPendingInput();
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    *result = DAXOwriteimage(image, path.c_str(), retain, 1, format, 0);
    stdout_ = ::testing::internal::GetCapturedStdout();
    return ::testing::internal::GetCapturedStderr();
  }
  std::string stdout_;
};

// One full round for a gray image. A refused answer brings back the whole text, opening line
// included, so the expected output is this string once per answer.
const char* kGrayMenu =
    "\npnm_setup: converting from GRAYSCALE PGM format to PNM format.\n"
    "pnm_setup: available PNM image formats for this type of conversion:\n"
    "pnm_setup: (1) PBM.\n"
    "pnm_setup: (2) PGM.\n"
    "pnm_setup: convert to which format (1 <-> 2)?";

// Three answers give three rounds: 3 lies outside 1 to 2, x is no number and 2 is taken. The
// pixels 10 * r + c follow the P5 header as 0, 1, 10, 11, in out.pgm and not in the out.dat that
// was asked for.
TEST_F(PnmSetup, GrayImageIsOfferedTwoKindsAndAskedAgainOutOfRange) {
  Image* image = patternImage(PGM, GRAY_SCALE, 1, 2, 2, [](int, int r, int c) { return 10 * r + c; });
  int result = -1;
  std::string err = writeAsked(image, file("out.dat"), 0, PGM, "3\nx\n2\n", &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(err, std::string(kGrayMenu) + kGrayMenu + kGrayMenu);
  EXPECT_TRUE(readFile(file("out.dat")).empty());
  EXPECT_EQ(readFile(file("out.pgm")), (Bytes{'P', '5', '\n', '2', ' ', '2', '\n', '2', '5', '5', '\n', 0, 1, 10, 11}));
}

// Left half black, right half white.
Image* halves(int space, int bands) {
  // Any space but RGB gets the PGM label, HSV with its three bands too, which is why the HSV test
  // expects "HSV PGM" in the opening line.
  return patternImage(space == RGB ? PPM : PGM, space, bands, 8, 16, [](int, int, int c) { return c < 8 ? 0 : 255; });
}

// Left half red, right half cyan: luminance 76 and 178, while band 0 alone would be 255 and 0.
Image* redAndCyan() {
  // A sample is 255 where both comparisons agree: at column 3 that is band 0 alone, at column 12
  // bands 1 and 2.
  return patternImage(PPM, RGB, 3, 8, 16, [](int b, int, int c) { return (c < 8) == (b == 0) ? 255 : 0; });
}

TEST_F(PnmSetup, RgbToBitmapGoesThroughLuminanceAndHalftoning) {
  int result = -1;
  std::string err = writeAsked(redAndCyan(), file("pic.ppm"), 0, PPM, "1\n", &result);
  EXPECT_EQ(result, 1);
  EXPECT_NE(err.find("pnm_setup: (3) PPM.\npnm_setup: convert to which format (1 <-> 3)?"), std::string::npos) << err;
  EXPECT_TRUE(readFile(file("pic.ppm")).empty());

  setQuiet_DAXO();
  ImageHolder bitmap(read_Image(file("pic.pbm").c_str(), 0));
  ASSERT_NE(bitmap.get(), nullptr);
  EXPECT_EQ(bitmap->image_format, PBM);
  // Each half has 8 x 8 = 64 pixels, so about 19 white ones are expected on the left and about 45
  // on the right. Band 0 alone would give 64 and 0; with the red and blue weights swapped it would
  // be about 7 and 56.
  int whiteLeft = 0, whiteRight = 0;
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 16; ++c) (c < 8 ? whiteLeft : whiteRight) += bitmap->image_ptr[0]->real_rows[r][c] == 255;
  // Error diffusion starts from random errors, so the counts vary a little around 64 × 76 / 255
  // and 64 × 178 / 255; halftoning band 0 alone, or swapped weights, falls well outside.
  EXPECT_GE(whiteLeft, 12);
  EXPECT_LE(whiteLeft, 23);
  EXPECT_GE(whiteRight, 41);
  EXPECT_LE(whiteRight, 52);
}

TEST_F(PnmSetup, RgbToGraymapAndPixmap) {
  // Y = 0.587 G + 0.299 R + 0.114 B, truncated: each weight is seen alone in the top row, and a
  // rounding (150, 141, 16) or a swap of two weights changes the row below as well.
  static constexpr int kPixels[2][3][3] = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
                                           {{100, 150, 200}, {200, 150, 100}, {16, 16, 16}}};
  // patternImage asks by band, row and column while the table holds whole pixels, so the band
  // index comes last here. The gray 16 is expected as 15: its weighted sum ends just below 16 and
  // the fraction is dropped.
  auto colours = [](int b, int r, int c) { return kPixels[r][c][b]; };
  int result = -1;
  writeAsked(patternImage(PPM, RGB, 3, 2, 3, colours), file("g.jpg"), 0, PPM, "2\n", &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(readFile(file("g.pgm")), (Bytes{'P', '5', '\n', '3', ' ', '2', '\n', '2', '5', '5', '\n', 76, 149, 29, 140, 159, 15}));

  writeAsked(patternImage(PPM, RGB, 3, 1, 1, [](int b, int, int) { return 7 + b; }), file("c"), 0, PPM, "3\n", &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(readFile(file("c.ppm")), (Bytes{'P', '6', '\n', '1', ' ', '1', '\n', '2', '5', '5', '\n', 7, 8, 9}));
}

// Colour spaces beyond the three the dialogue knows are named in full; they are not converted.
TEST_F(PnmSetup, OtherColourSpacesAreNamedInFull) {
  int result = -1;
  std::string err = writeAsked(halves(HSV, 3), file("hsv.dat"), 0, PGM, "2\n", &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(err.rfind("\npnm_setup: converting from HSV PGM format to PNM format.\n", 0), 0u) << err;
  EXPECT_EQ(err.find("(3) PPM"), std::string::npos);
  EXPECT_EQ(getFormat_DAXO(file("hsv.pgm").c_str()), PGM);
}

// With retain 1 the gray conversion has to work on a copy. Band 2 shows it: the converted picture
// would have one band, so the count is asserted before band 2 is touched.
TEST_F(PnmSetup, RetainedImageIsUntouchedByTheConversion) {
  ImageHolder image(halves(RGB, 3));
  int result = -1;
  writeAsked(image.get(), file("kept.ppm"), 1, PPM, "2\n", &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(image->color_space, RGB);
  EXPECT_EQ(image->image_format, PPM);
  ASSERT_EQ(image->bands, 3u);
  EXPECT_EQ(image->image_ptr[2]->real_rows[0][15], 255);
  EXPECT_FALSE(readFile(file("kept.pgm")).empty());
}

TEST_F(PnmSetup, EndOfInputWritesNothingAndKeepsTheImage) {
  // The holder may own the image although retain is 0 because this write fails; had it succeeded,
  // the image would be freed twice.
  ImageHolder image(halves(GRAY_SCALE, 1));
  int result = -1;
  std::string err = writeAsked(image.get(), file("none.pgm"), 0, PGM, "", &result);
  EXPECT_EQ(result, 0);
  EXPECT_NE(err.find("<pnm_setup-error>: the standard input ended"), std::string::npos) << err;
  EXPECT_EQ(image->image_ptr[0]->real_rows[0][15], 255);  // not freed
}

TEST_F(PnmSetup, CodecFormatsAskTheSameQuestions) {
  int result = -1;
  std::string err = writeAsked(halves(GRAY_SCALE, 1), file("pic.btc"), 0, BTC, "2\n", &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(stdout_, "File is transfered to PNM format\n");
  EXPECT_EQ(err, kGrayMenu);
  EXPECT_EQ(getFormat_DAXO(file("pic.pgm").c_str()), PGM);
}

TEST_F(PnmSetup, StandardOutputGetsThePictureItself) {
  int result = -1;
  // The pixels are c + 1 and not c because the expected text is built from a C string, which would
  // end at a zero byte.
  writeAsked(patternImage(PGM, GRAY_SCALE, 1, 1, 2, [](int, int, int c) { return c + 1; }), "-", 0, PGM, "2\n", &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(stdout_, std::string("P5\n2 1\n255\n\1\2"));
  EXPECT_FALSE(std::filesystem::exists("-.pgm"));
}

TEST_F(PnmSetup, UnopenableRenamedOutputIsReported) {
  Image* image = halves(GRAY_SCALE, 1);
  int out = -1;
  {
    feedStandardInput(file("answers.txt"), bytesOf("2\n"));
    daxo::forgetPendingInput();
    ::testing::internal::CaptureStderr();
    out = pnm_setup(&image, file("missing/dir/x.dat").c_str(), stderr, 0) ;
    ::testing::internal::GetCapturedStderr();
  }
  // stderr is a standard stream: the picture goes there and nothing is renamed.
  EXPECT_EQ(out, 1);

  // The first call used up its answer, so the second is fed its own. pnm_setup leaves the caller's
  // image alive in both calls, which lets it be used again here and deleted once at the end.
  feedStandardInput(file("answers.txt"), bytesOf("2\n"));
  daxo::forgetPendingInput();
  std::string path = file("missing/dir/x.dat");
  // An ordinary stream makes the dialogue open the renamed path, x.pgm, itself; the directory is
  // missing, so the result is 0.
  FILE* dummy = std::tmpfile();
  ::testing::internal::CaptureStderr();
  out = pnm_setup(&image, path.c_str(), dummy, 0);
  std::string err = ::testing::internal::GetCapturedStderr();
  std::fclose(dummy);
  EXPECT_EQ(out, 0);
  EXPECT_NE(err.find("<pnm_setup-error>: could not open file " + file("missing/dir/x.pgm") + " for \t\twriting.\n"),
            std::string::npos)
      << err;
  delete_Image(image);
}


// --- the other dialogues --------------------------------------------------------------------------

class Dialogue : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    setQuiet_DAXO();
  }
  // Pipes answers into the standard input, runs dialogue() and returns what it printed on the
  // error stream.
  template <typename F>
  std::string answered(const std::string& answers, F dialogue) {
    // A pipe cannot be rewound and ends after the last answer, so a dialogue that asks once too
    // often meets the end of the input.
    feedStandardInputThroughPipe(bytesOf(answers));
    daxo::forgetPendingInput();
    ::testing::internal::CaptureStderr();
    alarm(30);  // a dialogue that keeps asking ends the test instead of hanging it
    dialogue();
    alarm(0);
    std::fflush(stderr);
    return ::testing::internal::GetCapturedStderr();
  }
  // Runs a module's dialogue on *image with the output stream the dispatcher would open.
  int throughModule(int (*setup)(Image**, const daxo::WriteRequest&), Image** image, const std::string& path,
                    bool byName = false) {
    // A null stream is for a writer that opens the path itself, as TIFF does in these tests.
    // Otherwise fopen creates the file before the dialogue starts, so a refused write still leaves
    // an empty one.
    FILE* out = byName ? nullptr : std::fopen(path.c_str(), "wb");
    const int result = setup(image, daxo::WriteRequest{path.c_str(), path.c_str(), out, 0});
    // The stream is the caller's to close, and closing it puts the last buffered bytes on disk
    // before a test reads the file.
    if (out != nullptr) std::fclose(out);
    return result;
  }
};

size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Works on bytes, so zeros may stand in either argument; that is how tests check that a stored
// comment is followed by its zero byte.
bool contains(const Bytes& bytes, const std::string& part) {
  return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

// Compares as many characters as start has and prints the whole text on failure. A text shorter
// than start fails. start is evaluated twice.
#define EXPECT_STARTS_WITH(text, start) EXPECT_EQ((text).substr(0, std::string(start).size()), (start)) << (text)

// Two rows of four gray levels.
Image* grayStrip() { return patternImage(PGM, GRAY_SCALE, 1, 2, 4, [](int, int r, int c) { return 40 * r + 10 * c + 5; }); }

// Two rows of three colours: each weight of the luminance alone in the top row.
Image* colourStrip() {
  static constexpr int kPixels[2][3][3] = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
                                           {{100, 150, 200}, {200, 150, 100}, {16, 16, 16}}};
  return patternImage(PPM, RGB, 3, 2, 3, [](int b, int r, int c) { return kPixels[r][c][b]; });
}
// One value a pixel, fractions dropped: 0.587 * 150 + 0.299 * 100 + 0.114 * 200 = 140.75 gives 140
// for the first pixel of the second row.
const Bytes kColourStripLuminance = {76, 149, 29, 140, 159, 15};

// One round asks both factors before either is judged, so a zero for the first is still followed
// by the second question, and a refusal repeats the text from the opening line.
const char* kEpsRound =
    "\neps_setup: converting from GRAYSCALE PGM format to EPS format.\n"
    "eps_setup: it is possible to rescale the postscipt image for display.\n"
    "eps_setup: (factor < 1) => shrink.\n"
    "eps_setup: (factor > 1) => enlarge.\n"
    "eps_setup: (factor = 1) => no change.\n"
    "eps_setup: enter horizontal scaling factor?"
    "eps_setup: enter vertical scaling factor?";

TEST_F(Dialogue, EpsAsksBothFactorsAgainWhileEitherIsZero) {
  // Answers go in pairs, one pair a round. For x, 1, 0.5, 1 the first pair is refused for its x,
  // which uses up its line; the second gives 4 * 0.5 = 2 by 2 * 1 = 2 points. nan and inf spoil a
  // pair each, hence three rounds.
  struct Case {
    const char* answers;
    int rounds;
    const char* box;  // width and height in points of the four by two picture
  } cases[] = {
      {"0\n2\n-1\n2\n", 2, "-3.000 4.000"},  // negative factors are accepted
      {"2\n0\n1\n1\n", 2, "4.000 2.000"},
      {"0.5\n3\n", 1, "2.000 6.000"},
      {"x\n1\n0.5\n1\n", 2, "2.000 2.000"},       // no number: asked again
      {"nan\n1\ninf\n1\n1\n1\n", 3, "4.000 2.000"},  // nor is a factor that is no finite number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    const std::string path = file("pic.eps");
    int result = -1;
    std::string err = answered(c.answers, [&] { result = DAXOwriteimage(grayStrip(), path.c_str(), 0, 1, EPS, 0); });
    EXPECT_EQ(result, 1);
    std::string rounds;
    for (int i = 0; i < c.rounds; ++i) rounds += kEpsRound;
    EXPECT_EQ(err, rounds);
    EXPECT_TRUE(contains(readFile(path), std::string("%%BoundingBox: 0.000 0.000 ") + c.box + "\n"));
    ImageHolder back(read_Image(path.c_str(), 0));
    ASSERT_NE(back.get(), nullptr);
    EXPECT_EQ(band(back.get(), 0), (std::vector<int>{5, 15, 25, 35, 45, 55, 65, 75}));
  }
}

TEST_F(Dialogue, ItexTakesTheCommentLineAndWritesTheLuminance) {
  ImageHolder image(colourStrip());
  const std::string path = file("pic.itx");
  int result = -1;
  std::string err = answered("a picture of three colours\n", [&] {
    // Retain is 1, so the luminance has to be made on the side; the holder still owns the colour
    // image, and the checks at the end look at it.
    result = DAXOwriteimage(image.get(), path.c_str(), 1, 1, ITX, 0);
  });
  EXPECT_EQ(result, 1);
  EXPECT_STARTS_WITH(err, "itex_setup: enter a comment to be placed in ITEX header.\nitex_setup: comment: \n");
  EXPECT_EQ(err.find("converting from"), std::string::npos);  // this dialogue has no opening line
  // The comment keeps its newline.
  EXPECT_TRUE(contains(readFile(path), std::string("a picture of three colours\n") + '\0'));
  ImageHolder back(read_Image(path.c_str(), 0));
  ASSERT_NE(back.get(), nullptr);
  EXPECT_EQ(back->image_format, ITX);
  ASSERT_EQ(back->bands, 1u);
  EXPECT_EQ(band(back.get(), 0), std::vector<int>(kColourStripLuminance.begin(), kColourStripLuminance.end()));
  // Retained: the caller's image is the colour image it was.
  EXPECT_EQ(image->color_space, RGB);
  EXPECT_EQ(image->bands, 3u);
  EXPECT_EQ(image->image_ptr[2]->real_rows[0][2], 255);
}

TEST_F(Dialogue, ItexRecordsGrayAndKeepsTheFirst79CharactersOfALongComment) {
  Image* image = colourStrip();
  const std::string path = file("long.itx");
  FILE* out = std::fopen(path.c_str(), "wb");
  int result = -1;
  // itex_setup gets the stream directly and exchanges the image for the gray picture, so the
  // pointer is checked and deleted only afterwards. Of the 100 characters 79 are kept; the newline
  // lies beyond the cut and is lost with the rest.
  answered(std::string(100, 'c') + "\n", [&] { result = itex_setup(&image, path.c_str(), out, 0); });
  std::fclose(out);
  EXPECT_EQ(result, 1);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->bands, 1u);  // the luminance took the colour picture's place
  EXPECT_EQ(image->image_format, ITX);
  EXPECT_EQ(image->color_space, GRAY_SCALE);
  delete_Image(image);
  const Bytes bytes = readFile(path);
  EXPECT_TRUE(contains(bytes, std::string(79, 'c') + '\0'));
  EXPECT_FALSE(contains(bytes, std::string(80, 'c')));
}

TEST_F(Dialogue, IrisKeepsTheColoursAndRecordsTheFormat) {
  Image* image = colourStrip();
  Image* given = image;
  const std::string path = file("pic.rgb");
  int result = -1;
  // IRIS shares the prefix itex_setup with ITX but, unlike it, prints an opening line and keeps
  // the three bands.
  std::string err = answered("an iris picture\n", [&] { result = throughModule(daxo::formatModule(IRIS)->setup, &image, path); });
  EXPECT_EQ(result, 1);
  EXPECT_STARTS_WITH(err,
                     "\nitex_setup: converting from RGB PPM format to IRIS format.\n"
                     "itex_setup: enter a comment to be placed in IRIS header.\n"
                     "itex_setup: comment: \n");
  ASSERT_EQ(image, given);  // nothing converted
  EXPECT_EQ(image->image_format, IRIS);
  EXPECT_EQ(image->color_space, RGB);
  ImageHolder back(read_Image(path.c_str(), 0));
  ASSERT_NE(back.get(), nullptr);
  ASSERT_EQ(back->bands, 3u);
  for (int b = 0; b < 3; ++b) EXPECT_EQ(band(back.get(), b), band(image, b)) << "band " << b;
  delete_Image(image);
}

// The whole text for an RGB image whose two answers are accepted at once; the two newlines at the
// end come after the last answer. A gray image is offered only the first two formats.
const char* kRasDialogue =
    "\nras_setup: converting from RGB PPM format to Sun rasterfile format.\n"
    "ras_setup: available Sun raster color formats for this type of conversion:\n"
    "ras_setup: (1) BINARY          - (black and white pixels only).\n"
    "ras_setup: (2) GRAYSCALE       - (256 graylevels).\n"
    "ras_setup: (3) RGB/COLORMAPPED - (colormapped if less than 256 colors).\n"
    "ras_setup: convert to which color format (1 <-> 3)?"
    "ras_setup: =========================================\n"
    "ras_setup: choose one of the following:\n"
    "ras_setup: (1) Sun raster STANDARD format.\n"
    "ras_setup: (2) Sun raster DAXO_BYTE ENCODED format (smaller but less standard).\n"
    "ras_setup: choose (1 or 2)?"
    "\n\n";

TEST_F(Dialogue, SunRasterColourFormatAndEncoding) {
  // Trace of 0, 1, 3, 2 for a colour image: 0 is no format, 1 is BINARY, 3 is no encoding, 2 is
  // the encoded one, so both questions take two rounds. For a gray image 3 is refused as a format,
  // since the range ends at 2.
  struct Case {
    const char* label;
    int space;
    const char* answers;
    int formatRounds, encodingRounds;
    int chosen;
    uint8_t type;  // the header's raster type
  } cases[] = {
      {"colour, standard", RGB, "3\n1\n", 1, 1, RGB, 1},
      {"colour to gray, encoded", RGB, "2\n2\n", 1, 1, GRAY_SCALE, 2},
      {"colour to bitmap, asked again", RGB, "0\n1\n3\n2\n", 2, 2, BINARY, 2},
      {"gray has no colour choice", GRAY_SCALE, "3\n2\n1\n", 2, 1, GRAY_SCALE, 1},
      {"gray to bitmap", GRAY_SCALE, "1\nx\n1\n", 1, 2, BINARY, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Image* image = c.space == RGB ? colourStrip() : grayStrip();
    // Copied before the dialogue, which may exchange the image for a converted one.
    const std::vector<int> gray = band(image, 0);
    const std::string path = file("pic.ras");
    int result = -1;
    std::string err = answered(c.answers, [&] { result = throughModule(daxo::formatModule(RAS)->setup, &image, path); });
    EXPECT_EQ(result, 1);
    if (c.space == RGB && c.formatRounds == 1 && c.encodingRounds == 1) {
      EXPECT_STARTS_WITH(err, std::string(kRasDialogue));
    }
    EXPECT_EQ(occurrences(err, "convert to which color format (1 <-> " + std::to_string(c.space == RGB ? 3 : 2) + ")?"),
              static_cast<size_t>(c.formatRounds));
    EXPECT_EQ(occurrences(err, "(3) RGB/COLORMAPPED"), c.space == RGB ? static_cast<size_t>(c.formatRounds) : 0u);
    EXPECT_EQ(occurrences(err, "choose (1 or 2)?"), static_cast<size_t>(c.encodingRounds));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->image_format, RAS);
    EXPECT_EQ(image->color_space, c.chosen);
    delete_Image(image);

    const Bytes bytes = readFile(path);
    ASSERT_GE(bytes.size(), 32u);
    // A Sun raster header is eight big-endian 32-bit words. The type is the sixth, bytes 20 to 23,
    // so a small value sits in byte 23.
    EXPECT_EQ(bytes[23], c.type);
    ImageHolder back(read_Image(path.c_str(), 0));
    ASSERT_NE(back.get(), nullptr);
    EXPECT_EQ(back->color_space, c.chosen);
    const std::vector<int> pixels = band(back.get(), 0);
    if (c.chosen == BINARY) {
      // Halftoning starts from random errors, so the test can ask only that each pixel is black or
      // white.
      for (int v : pixels) EXPECT_TRUE(v == 0 || v == 255) << v;
    } else if (c.chosen == GRAY_SCALE) {
      EXPECT_EQ(pixels, c.space == RGB ? std::vector<int>(kColourStripLuminance.begin(), kColourStripLuminance.end()) : gray);
    }
  }
}

TEST_F(Dialogue, GifAsksWhetherToInterlace) {
  struct Case {
    // The first character decides: y in either case asks for interlacing, while n, x and an empty
    // line do not. The rest of yes stays behind on its line.
    const char* answers;
    bool interlaced;
  } cases[] = {{"y\n", true}, {"Y\n", true}, {"yes\n", true}, {"n\n", false}, {"\n", false}, {"x\n", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    Image* image = colourStrip();
    // The picture has six different colours, few enough for a GIF colour table, so the band must
    // come back exactly.
    const std::vector<int> green = band(image, 1);
    const std::string path = file("pic.gif");
    int result = -1;
    std::string err = answered(c.answers, [&] { result = throughModule(daxo::formatModule(GIF)->setup, &image, path); });
    EXPECT_EQ(result, 1);
    EXPECT_STARTS_WITH(err,
                       "\ngif_setup: converting from RGB PPM format to Graphics Interchange Format (GIF).\n"
                       "gif_setup: NOTE: generally GIF files are not interlaced!\n"
                       "gif_setup: do you want an interlaced GIF file?\n");
    EXPECT_EQ(image->image_format, GIF);
    EXPECT_EQ(image->color_space, RGB);
    delete_Image(image);

    const Bytes bytes = readFile(path);
    ASSERT_GE(bytes.size(), 13u);
    // Signature and screen descriptor take 13 bytes. In byte 10 the top bit says that a global
    // colour table follows, and the low three bits n give its 2^(n+1) entries of three bytes: n =
    // 2 means 24 bytes, and the image descriptor starts at 37.
    const size_t table = (bytes[10] & 0x80) != 0 ? 3u << ((bytes[10] & 7) + 1) : 0;
    const size_t descriptor = 13 + table;
    ASSERT_GT(bytes.size(), descriptor + 9);
    // A comma opens the image descriptor; its tenth byte holds the flags, with 0x40 for
    // interlacing.
    ASSERT_EQ(bytes[descriptor], ',');
    EXPECT_EQ((bytes[descriptor + 9] & 0x40) != 0, c.interlaced);
    ImageHolder back(read_Image(path.c_str(), 0));
    ASSERT_NE(back.get(), nullptr);
    EXPECT_EQ(band(back.get(), 1), green);
  }
}

TEST_F(Dialogue, CccLeavesTheArchivesLowerRowsOutWhenAsked) {
  // Red above, blue in the lowest 64 rows.
  auto picture = [] { return patternImage(PPM, RGB, 3, 128, 128, [](int b, int r, int) { return (r < 64) == (b == 0) ? 255 : 0; }); };
  // The first answer settles the archive question, where case does not matter; the next is the
  // number of colours, which x does not give, so that question comes twice.
  struct Case {
    const char* answers;
    int countRounds;
    bool lowerRowsKept;
  } cases[] = {{"n\n4\n", 1, true}, {"y\n4\n", 1, false}, {"N\nx\n4\n", 2, true}, {"Y\n1\n", 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    Image* image = picture();
    const std::string path = file("pic.ccc");
    int result = -1;
    std::string err = answered(c.answers, [&] { result = throughModule(daxo::formatModule(CCC)->setup, &image, path); });
    EXPECT_EQ(result, 1) << err;
    EXPECT_STARTS_WITH(err,
                       "\nccc_setup: converting from RGB PPM format to Color Cell Compression format (CCC).\n"
                       "ccc_setup: NOTE: in pictures from the camera archive the lowest 64 rows are\n"
                       "ccc_setup: not used; it is better to suppress these rows as not to bias the\n"
                       "ccc_setup: color selection.\n"
                       "ccc_setup: is this a picture from the camera archive (y/n)?"
                       "ccc_setup: ===========================================================\n"
                       "ccc_setup: quantize to how many colors (2 <-> 256)?");
    EXPECT_EQ(occurrences(err, "quantize to how many colors"), static_cast<size_t>(c.countRounds));
    EXPECT_EQ(image->image_format, CCC);
    EXPECT_EQ(image->color_space, RGB);
    delete_Image(image);

    ImageHolder back(read_Image(path.c_str(), 0));
    ASSERT_NE(back.get(), nullptr);
    ASSERT_EQ(back->bands, 3u);
    // The cell colours are stored in fewer bits than eight.
    EXPECT_GT(back->image_ptr[0]->real_rows[10][10], 200);  // red above in every case
    // Row 100 is among the lowest 64 of 128 rows, where band 2 of the source is 255; once those
    // rows are left out, it no longer comes back bright. The bound 200 leaves room for the coarser
    // stored colours.
    EXPECT_EQ(back->image_ptr[2]->real_rows[100][10] > 200, c.lowerRowsKept);
  }
}

// What libtiff reads in a file.
struct TiffTags {
  // TIFFGetField leaves its argument as it is when the tag is not set, so the initial values stand
  // for absent tags. A predictor of 0 therefore means that none was written.
  uint16_t compression = 0, fillOrder = 0, predictor = 0, bits = 0;
  uint32_t group3Options = 0xFFFFFFFF;  // all ones: not in the file
  uint32_t rowsPerStrip = 0;
};

TiffTags tiffTags(const std::string& path) {
  TiffTags t;
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  // EXPECT and a return, since ASSERT works only in functions returning void; the defaults that
  // come back then fail the caller's checks.
  EXPECT_NE(tiff, nullptr) << path;
  if (tiff == nullptr) return t;
  TIFFGetField(tiff, TIFFTAG_COMPRESSION, &t.compression);
  TIFFGetField(tiff, TIFFTAG_FILLORDER, &t.fillOrder);
  TIFFGetField(tiff, TIFFTAG_PREDICTOR, &t.predictor);
  TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &t.bits);
  TIFFGetField(tiff, TIFFTAG_GROUP3OPTIONS, &t.group3Options);
  // The defaulted call supplies the standard value, 2^32 - 1, when a file has no such tag: one
  // strip for the whole picture.
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &t.rowsPerStrip);
  TIFFClose(tiff);
  return t;
}

// The text for a bilevel image written with Group 4: two colour formats are offered, and the fill
// order comes right after the compression, as neither the extra question of LZW nor that of Group
// 3 applies.
const char* kTiffGroup4Dialogue =
    "\ntiff_setup: converting from BINARY PBM format to Tagged Image File format (TIF).\n"
    "tiff_setup: available TIFF color formats for this type of conversion:\n"
    "tiff_setup: (1) BINARY          - (black and white pixels only).\n"
    "tiff_setup: (2) GRAYSCALE       - (256 graylevels maximum).\n"
    "tiff_setup: convert to which color format (1 <-> 2)?"
    "tiff_setup: ============================\n"
    "tiff_setup: choose a compression scheme:\n"
    "tiff_setup: (1) Lempel-Ziv  & Welch (usually best bet).\n"
    "tiff_setup: (2) Macintosh RLE.\n"
    "tiff_setup: (3) CCITT Group 3 fax encoding (bilevel data).\n"
    "tiff_setup: (4) CCITT Group 4 fax encoding (bilevel data).\n"
    "tiff_setup: (5) none.\n"
    "tiff_setup: choose (1 <-> 5)?"
    "tiff_setup: =========================================\n"
    "tiff_setup: choose a fill order/byte ordering scheme:\n"
    "tiff_setup: (1) MSB to LSB (most common).\n"
    "tiff_setup: (2) LSB to MSB.\n"
    "tiff_setup: choose (1 or 2)?"
    "tiff_setup: ====================================================\n"
    "tiff_setup: DAXO_NO: assures no more than 8 kilobytes per strip:\n"
    "tiff_setup: Do you wish to set the number of rows (scanlines)\n"
    "tiff_setup: in each strip of data in the output file. (n)?"
    "\n\n";

const char* kTiffPredictorQuestion =
    "tiff_setup: ==========\n"
    "tiff_setup: ZVL option:\n"
    "tiff_setup: Do you wish for each scanline of the output image\n"
    "tiff_setup: to undergo horizontal differencing before it is encoded (n)?";

// The answer is not the stored number: 1 sets the tag to 1, but 2 sets it to 4, the bit for
// zero-filling.
const char* kTiffGroup3Question =
    "tiff_setup: ===============\n"
    "tiff_setup: Group 3 Options:\n"
    "tiff_setup: (1) 2-dimensional  encoding.\n"
    "tiff_setup: (2) encoded scanline by zero-filling to a byte boundry.\n"
    "tiff_setup: choose (1 or 2)?";

// The answers come in this order: colour format, compression, then differencing for LZW or the
// options for Group 3, fill order, whether to set the rows, and their number after a yes. In 2, 6,
// x, 5, 3, 2, Y, 0 the first 2 is GRAYSCALE, 6 and x are refused, 5 is no compression, 3 is
// refused, 2 is LSB to MSB, and after Y the 0 leaves the rows to the writer.
TEST_F(Dialogue, TiffOptionsReachTheFile) {
  struct Case {
    const char* label;
    int space;
    const char* answers;
    int chosen;
    // Values as TIFF stores them, not the menu numbers: LZW is 5, PackBits 32773, the fax codes 3
    // and 4, none 1.
    uint16_t compression, fillOrder, predictor;
    uint32_t group3Options;  // all ones: none in the file
    int group3Rounds;
    uint32_t rowsPerStrip;   // 0: the writer's choice
  } cases[] = {
      // Blanks after the compression answer are the end of its line, not the answer that follows.
      {"LZW, differencing", RGB, "3\n1  \ny\n1\nn\n", RGB, 5, 1, 2, 0xFFFFFFFF, 0, 0},
      // No count of rows below 1: the writer's choice.
      {"LZW, no differencing, -3 rows", RGB, "3\n1\nn\n2\ny\n-3\n", RGB, 5, 2, 0, 0xFFFFFFFF, 0, 0},
      {"PackBits, 1 row a strip", GRAY_SCALE, "2\n2\n1\ny\nx\n1\n", GRAY_SCALE, 32773, 1, 0, 0xFFFFFFFF, 0, 1},
      {"Group 3 zero-filled", RGB, "1\n3\n2\n2\nn\n", BINARY, 3, 2, 0, 4, 1, 0},
      {"Group 3 2-D, asked again", GRAY_SCALE, "1\n3\n0\n1\n1\nn\n", BINARY, 3, 1, 0, 1, 2, 0},
      {"Group 4", BINARY, "1\n4\n1\nn\n", BINARY, 4, 1, 0, 0xFFFFFFFF, 0, 0},
      {"none, compression asked again", GRAY_SCALE, "2\n6\nx\n5\n3\n2\nY\n0\n", GRAY_SCALE, 1, 2, 0, 0xFFFFFFFF, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Image* image = c.space == RGB ? colourStrip()
                   : c.space == GRAY_SCALE
                       ? grayStrip()
                       : patternImage(PBM, BINARY, 1, 2, 4, [](int, int r, int col) { return (r + col) % 2 ? 255 : 0; });
    const std::string path = file("pic.tif");
    int result = -1;
    std::string err = answered(c.answers, [&] { result = throughModule(daxo::formatModule(TIF)->setup, &image, path, true); });
    EXPECT_EQ(result, 1);
    if (c.space == BINARY) {
      EXPECT_EQ(err.substr(0, std::strlen(kTiffGroup4Dialogue)), kTiffGroup4Dialogue);
    }
    // Only LZW asks about differencing, only Group 3 its options.
    EXPECT_EQ(occurrences(err, kTiffPredictorQuestion), c.compression == 5 ? 1u : 0u);
    EXPECT_EQ(occurrences(err, kTiffGroup3Question), static_cast<size_t>(c.group3Rounds));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->image_format, TIF);
    EXPECT_EQ(image->color_space, c.chosen);
    delete_Image(image);

    const TiffTags tags = tiffTags(path);
    EXPECT_EQ(tags.compression, c.compression);
    EXPECT_EQ(tags.fillOrder, c.fillOrder);
    EXPECT_EQ(tags.predictor, c.predictor);
    EXPECT_EQ(tags.group3Options, c.group3Options);
    // The pictures have two rows, so a value of at least 2 means that a single strip holds them
    // whole; 1 is the count asked for in the PackBits case.
    if (c.rowsPerStrip != 0) {
      EXPECT_EQ(tags.rowsPerStrip, c.rowsPerStrip);
    }
    else EXPECT_GE(tags.rowsPerStrip, 2u);
    ImageHolder back(read_Image(path.c_str(), 0));
    ASSERT_NE(back.get(), nullptr);
    EXPECT_EQ(back->color_space, c.chosen);
  }
}

// Fits an order answer of 6 only: the last question names the order chosen before it, here BGR.
const char* kBinColourDialogue =
    "\nbin_wsetup: converting from RGB PPM format to Binary raw data format (BIN.)\n"
    "bin_wsetup: available BIN color formats for this type of conversion:\n"
    "bin_wsetup: (1) GRAYSCALE  - (256 graylevels maximum).\n"
    "bin_wsetup: (2) COLOR      - (true 24 bit color).\n"
    "bin_wsetup: convert to which color format (1 or 2)?"
    "bin_wsetup: ========================================\n"
    "bin_wsetup: what is the color ordering of the image:\n"
    "bin_wsetup: (1) RGB, (2) RBG, (3) GRB, (4) GBR, (5) BRG, (6) BGR.\n"
    "bin_wsetup: choose (1 <-> 6)?"
    "bin_wsetup: ==============================================\n"
    "bin_wsetup: what is the interleave scheme of the BGR image:\n"
    "bin_wsetup: (1) INTERPLANE, (2) INTERLINE, (3) INTERPIXEL\n"
    "bin_wsetup: choose (1 <-> 3)?";

TEST_F(Dialogue, RawColourOrderAndInterleave) {
  // colourStrip's bands, row by row.
  const Bytes red = {255, 0, 0, 100, 200, 16}, green = {0, 255, 0, 150, 150, 16}, blue = {0, 0, 255, 200, 100, 16};
  auto cat = [](std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  // By pixel in RBG order, the fourth pixel, red 100, green 150, blue 200, is written as 100, 200,
  // 150. By line in GRB order, the first row gives its three greens, then its reds, then its
  // blues, before the second row starts. In 3, x, 2, 3, 4, 2 the format question refuses 3 and x,
  // the order is 3, and the interleave question refuses 4: three, one and two rounds. Choosing
  // luminance ends the dialogue at once.
  struct Case {
    const char* label;
    const char* answers;
    Bytes file;
    size_t formatRounds, orderRounds, interleaveRounds;
  } cases[] = {
      {"BGR by plane", "2\n6\n1\n", cat({blue, green, red}), 1, 1, 1},
      {"luminance", "1\n", kColourStripLuminance, 1, 0, 0},
      {"RBG by pixel, asked again", "2\n0\n7\n2\n3\n", {255, 0, 0, 0, 0, 255, 0, 255, 0, 100, 200, 150, 200, 100, 150, 16, 16, 16}, 1, 3, 1},
      {"GRB by line, asked again", "3\nx\n2\n3\n4\n2\n",
       cat({Bytes(green.begin(), green.begin() + 3), Bytes(red.begin(), red.begin() + 3), Bytes(blue.begin(), blue.begin() + 3),
            Bytes(green.begin() + 3, green.end()), Bytes(red.begin() + 3, red.end()), Bytes(blue.begin() + 3, blue.end())}),
       3, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = file("pic.bin");
    int result = -1;
    std::string err = answered(c.answers, [&] { result = DAXOwriteimage(colourStrip(), path.c_str(), 0, 1, BIN, 0); });
    EXPECT_EQ(result, 1);
    if (c.label[0] == 'B') {
      EXPECT_EQ(err, kBinColourDialogue);
    }
    EXPECT_EQ(occurrences(err, "convert to which color format (1 or 2)?"), c.formatRounds);
    EXPECT_EQ(occurrences(err, "choose (1 <-> 6)?"), c.orderRounds);
    EXPECT_EQ(occurrences(err, "choose (1 <-> 3)?"), c.interleaveRounds);
    EXPECT_EQ(readFile(path), c.file);
  }
}

TEST_F(Dialogue, RawGrayImagesAreWrittenWithoutAQuestion) {
  const std::string path = file("gray.bin");
  int result = -1;
  // Nothing to answer: a question would meet the end of the input and write nothing.
  std::string err = answered("", [&] { result = DAXOwriteimage(grayStrip(), path.c_str(), 0, 1, BIN, 0); });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(err,
            "\nbin_wsetup: converting from GRAYSCALE PGM format to Binary raw data format (BIN.)\n"
            "bin_wsetup: available BIN color formats for this type of conversion:\n"
            "bin_wsetup: (1) GRAYSCALE  - (256 graylevels maximum).\n");
  EXPECT_EQ(readFile(path), (Bytes{5, 15, 25, 35, 45, 55, 65, 75}));
}

// A dialogue whose input ends before its last answer reports it and writes nothing; the image
// stays whole and the caller's.
TEST_F(Dialogue, EndOfInputBeforeTheLastAnswerWritesNothing) {
  using Setup = int (*)(Image**, const daxo::WriteRequest&);
  // The answers stop at different questions. After 0 and 0 are refused, x takes the horizontal
  // factor's line and the vertical one meets the end. For TIFF, 3, 3, 1, 1 stops at the question
  // whether to set the rows, and 3, 5, 1, y at their number. The lone 9 has no newline; it is out
  // of range, and the repeated question finds nothing.
  struct Case {
    const char* prefix;
    Setup setup;
    int space;
    const char* answers;
    bool byName;
  } cases[] = {
      {"eps_setup", daxo::formatModule(EPS)->setup, GRAY_SCALE, "2\n", false},
      {"eps_setup", daxo::formatModule(EPS)->setup, GRAY_SCALE, "0\n0\nx\n", false},
      {"itex_setup", daxo::formatModule(ITX)->setup, GRAY_SCALE, "", false},
      {"itex_setup", daxo::formatModule(IRIS)->setup, RGB, "", false},
      {"ras_setup", daxo::formatModule(RAS)->setup, RGB, "4\n3\n", false},
      {"gif_setup", daxo::formatModule(GIF)->setup, RGB, "", false},
      {"ccc_setup", daxo::formatModule(CCC)->setup, RGB, "y\n", false},
      {"ccc_setup", daxo::formatModule(CCC)->setup, RGB, "y\nmany\n", false},
      {"tiff_setup", daxo::formatModule(TIF)->setup, RGB, "3\n1\n", true},
      {"tiff_setup", daxo::formatModule(TIF)->setup, RGB, "3\n3\n1\n1\n", true},
      {"tiff_setup", daxo::formatModule(TIF)->setup, RGB, "3\n5\n1\ny\n", true},
      {"bin_wsetup", daxo::formatModule(BIN)->setup, RGB, "2\n6\n", false},
      {"pnm_setup", daxo::formatModule(PGM)->setup, GRAY_SCALE, "9", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.prefix) + " after " + c.answers);
    Image* image = c.space == RGB ? colourStrip() : grayStrip();
    Image* given = image;
    const std::string path = file("out.dat");
    int result = -1;
    std::string err = answered(c.answers, [&] { result = throughModule(c.setup, &image, path, c.byName); });
    EXPECT_EQ(result, 0);
    EXPECT_NE(err.find(std::string("<") + c.prefix + "-error>: the standard input ended before every question was answered; "
                       "nothing written.\n"),
              std::string::npos)
        << err;
    EXPECT_TRUE(readFile(path).empty());
    // TIFF converts as soon as the colour format is chosen; the others not before the last answer.
    if (c.setup != daxo::formatModule(TIF)->setup) {
      EXPECT_EQ(image, given);
    }
    ASSERT_NE(image, nullptr);
    EXPECT_GT(image->image_ptr[0]->rows, 0u);
    // A write that returns 0 leaves the image, converted or not, with the caller, so it is deleted
    // here.
    delete_Image(image);
  }
}

// Answers piped one per line go to the questions in order, also when one dialogue follows
// another: what an answer leaves on its line is thrown away before a line or a character is read,
// and nothing more.
TEST_F(Dialogue, AnswersOfOneDialogueAfterAnotherStayInOrder) {
  Image* first = grayStrip();
  Image* second = colourStrip();
  Image* third = grayStrip();
  FILE* pnm = std::fopen(file("a.pgm").c_str(), "wb");
  FILE* gif = std::fopen(file("b.gif").c_str(), "wb");
  FILE* itex = std::fopen(file("c.itx").c_str(), "wb");
  int results[3] = {-1, -1, -1};
  // The number 2 leaves blanks and a newline on its line. The GIF question must drop them before
  // it reads a character, or it would take a blank for its answer and not interlace. The y leaves
  // a newline in turn, which has to go before the comment line is read, or the comment would be
  // empty.
  answered("2   \ny\nthe comment\n", [&] {
    results[0] = pnm_setup(&first, file("a.pgm").c_str(), pnm, 0);
    results[1] = gif_setup(&second, file("b.gif").c_str(), gif, 0);
    results[2] = itex_setup(&third, file("c.itx").c_str(), itex, 0);
  });
  for (FILE* f : {pnm, gif, itex}) std::fclose(f);
  EXPECT_EQ(results[0], 1);
  EXPECT_EQ(results[1], 1);
  EXPECT_EQ(results[2], 1);
  const Bytes gifBytes = readFile(file("b.gif"));
  ASSERT_GT(gifBytes.size(), 13u);
  const size_t descriptor = 13 + ((gifBytes[10] & 0x80) != 0 ? 3u << ((gifBytes[10] & 7) + 1) : 0);
  ASSERT_GT(gifBytes.size(), descriptor + 9);
  EXPECT_NE(gifBytes[descriptor + 9] & 0x40, 0);  // interlaced: the 'y' reached the GIF question
  EXPECT_TRUE(contains(readFile(file("c.itx")), std::string("the comment\n") + '\0'));
  for (Image* image : {first, second, third}) delete_Image(image);
}

// Whether the dispatcher's image is retained or not, the converted image and the caller's are
// each freed once (the sanitizer builds report a second free or a leak).
TEST_F(Dialogue, ConvertingDialoguesFreeEachImageOnce) {
  // Each answer turns the colour picture into a one-band one, luminance for ITX and BIN, a bitmap
  // for PGM, so a second image exists beside the caller's in every case.
  struct Case {
    int format;
    const char* answers;
  } cases[] = {{ITX, "comment\n"}, {BIN, "1\n"}, {PGM, "1\n"}};
  for (const Case& c : cases) {
    for (int retain : {0, 1}) {
      SCOPED_TRACE(std::string(imageFormatName(c.format)) + (retain ? ", retained" : ""));
      Image* image = colourStrip();
      const std::string path = file("owned.out");
      int result = -1;
      answered(c.answers, [&] { result = DAXOwriteimage(image, path.c_str(), retain, 1, c.format, 0); });
      EXPECT_EQ(result, 1);
      // Without retain the write has freed the image, so nothing may touch it from here on.
      if (!retain) continue;
      EXPECT_EQ(image->color_space, RGB);
      EXPECT_EQ(band(image, 0), (std::vector<int>{255, 0, 0, 100, 200, 16}));
      delete_Image(image);
    }
  }
}

// Asked for a dialogue, the dispatcher runs each format's own: with nothing to answer on the
// standard input, every one of them says so under its own prefix and writes nothing.
TEST_F(Dialogue, TheDispatcherRunsEachFormatsDialogue) {
  const struct {
    int format;
    const char* prefix;
  } formats[] = {{EPS, "eps_setup"}, {TIF, "tiff_setup"}, {GIF, "gif_setup"}, {RAS, "ras_setup"},
                 {ITX, "itex_setup"}, {IRIS, "itex_setup"}, {CCC, "ccc_setup"}, {BIN, "bin_wsetup"}};
  for (const auto& f : formats) {
    SCOPED_TRACE(imageFormatName(f.format));
    const std::string path = file("asked.out");
    ChildResult child = runInChild("", [&] {
      // The child inherits what the parent had buffered on stdin, its end-of-file mark and the
      // pending state; all three are cleared before the write, or an old answer could be taken for
      // one of this dialogue.
      __fpurge(stdin);
      std::clearerr(stdin);
      daxo::forgetPendingInput();
      Image* image = patternImage(PPM, RGB, 3, 4, 4, [](int b, int r, int c) { return 40 * b + 10 * r + c; });
      const int written = DAXOwriteimage(image, path.c_str(), 0, 1, f.format, 0);
      // A write that returned 0 left the image here. The returned value becomes the exit status,
      // so a status of 0 also says that nothing was written.
      if (written == 0) delete_Image(image);
      return written;
    });
    EXPECT_EQ(child.status, 0) << child.err;
    EXPECT_NE(child.err.find(std::string("<") + f.prefix + "-error>: the standard input ended"), std::string::npos)
        << child.err;
    EXPECT_EQ(child.err.find("can not be written"), std::string::npos) << child.err;
  }
}

// The raw reader throws away what is pending of an answer line when it can not tell a size,
// and no answer that is still to come.
TEST_F(Dialogue, UnknownRawSizeLeavesLaterAnswersInPlace) {
  const std::string path = file("odd.bin");
  writeFile(path, Bytes(1000, 7));
  // In a child: a prompt that finds the standard input at its end ends the program.
  ChildResult child = runInChild("1\n2\n", [&] {
    __fpurge(stdin);  // what earlier tests left in the buffer
    std::clearerr(stdin);
    daxo::forgetPendingInput();
    // Reading 1 leaves its newline behind. The raw reader may drop that newline when it gives up
    // on the size, but not the next line: then the second call would find the end of the input and
    // end the child before it prints.
    const long first = getInt_DAXO(10, 1, 5);
    Image* image = read_Image(path.c_str(), 0);
    const long second = getInt_DAXO(10, 1, 5);
    // An expectation that failed in the child would not reach the parent's test, so the three
    // outcomes travel as one line of output and are compared there.
    std::printf("%ld %s %ld", first, image == nullptr ? "null" : "image", second);
    return 0;
  });
  EXPECT_EQ(child.status, 0) << child.err;
  EXPECT_EQ(child.out, "1 null 2");
  EXPECT_NE(child.err.find("bin_rsetup: can't determine the image size?"), std::string::npos) << child.err;
}

}  // namespace
}  // namespace formats_test
