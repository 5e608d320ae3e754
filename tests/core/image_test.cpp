// The Image and Matrix records: layout, conversions, copies and the record-layer operations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "daxo_internal.h"

namespace {

// Exercises the record layer on small matrices and images whose contents are known, comparing
// elements, return values and the exact text on stderr. Most tests follow one path: build a
// record, run an operation on it, check it, then free it. captureStderr runs a body between
// gtest's start and stop of capture and returns the text, so expectations inside the body still
// report to the running test. rampImage supplies images whose values tell band and position apart.
// Ownership matters throughout: some operations change a record in place, some return a new one,
// and some take over what they are given.
std::string captureStderr(const std::function<void()>& body) {
  testing::internal::CaptureStderr();
  body();
  return testing::internal::GetCapturedStderr();
}

// One conversion of a single element. The input is kept as a double and narrowed to the source
// type by the test, so it must be within that type's range. The name becomes part of the test
// name, so it has to be unique and made of characters gtest accepts.
struct CastCase {
  const char* name;
  double input;
  int source;
  int destination;
  double expected;
};

class CastVectorTest : public testing::TestWithParam<CastCase> {};

TEST_P(CastVectorTest, RoundsAndLimits) {
  const CastCase& c = GetParam();
  // Eight bytes hold the widest element used here, a double, so one pair of buffers serves all
  // types.
  unsigned char source[8] = {}, destination[8] = {};
  switch (c.source) {
    case DAXO_SHORT: *reinterpret_cast<int16_t*>(source) = static_cast<int16_t>(c.input); break;
    case DAXO_INTEGER: *reinterpret_cast<int32_t*>(source) = static_cast<int32_t>(c.input); break;
    case DAXO_FLOAT: *reinterpret_cast<float*>(source) = static_cast<float>(c.input); break;
    case DAXO_DOUBLE: *reinterpret_cast<double*>(source) = c.input; break;
    // The default branch covers DAXO_BYTE sources, which need no pointer cast.
    default: source[0] = static_cast<uint8_t>(c.input);
  }
  castVector(source, destination, 1, c.source, c.destination);
  // A destination code without a case below would leave this at 0 and could pass by accident where
  // 0 is expected, so a new type needs its own case.
  double got = 0;
  switch (c.destination) {
    case DAXO_BYTE: got = destination[0]; break;
    case DAXO_SHORT: got = *reinterpret_cast<int16_t*>(destination); break;
    case DAXO_INTEGER: got = *reinterpret_cast<int32_t*>(destination); break;
    case DAXO_FLOAT: got = *reinterpret_cast<float*>(destination); break;
    case DAXO_DOUBLE: got = *reinterpret_cast<double*>(destination); break;
  }
  // Exact comparison is fine because byte, short, integer and float values all widen to double
  // without loss.
  EXPECT_EQ(got, c.expected);
}

// The table pins two rules. Halves round away from zero: 2.5 gives 3, and -2.5 gives -3 as a
// short. Limiting comes after rounding: 255.5 would round to 256 and is held at 255, while -2.5 as
// a byte ends at 0. Values beyond a narrower type stop at its nearest end instead of wrapping, as
// with -40000, which gives -32768.
INSTANTIATE_TEST_SUITE_P(
    Cases, CastVectorTest,
    testing::Values(CastCase{"FloatHalfUp", 2.5, DAXO_FLOAT, DAXO_BYTE, 3},
                    CastCase{"FloatNegativeHalfLimitedToZero", -2.5, DAXO_FLOAT, DAXO_BYTE, 0},
                    CastCase{"FloatMinusHalf", -0.5, DAXO_FLOAT, DAXO_BYTE, 0},
                    CastCase{"FloatDown", 254.4, DAXO_FLOAT, DAXO_BYTE, 254},
                    CastCase{"FloatRoundsThenLimits", 255.5, DAXO_FLOAT, DAXO_BYTE, 255},
                    CastCase{"FloatOver", 1000, DAXO_FLOAT, DAXO_BYTE, 255},
                    CastCase{"FloatOverByte", 300.6, DAXO_FLOAT, DAXO_BYTE, 255},
                    CastCase{"HalfOfOddRoundsUp", 127.5, DAXO_FLOAT, DAXO_BYTE, 128},
                    CastCase{"IntegerToShortLimited", -40000, DAXO_INTEGER, DAXO_SHORT, -32768},
                    CastCase{"DoubleToShortNegativeHalf", -2.5, DAXO_DOUBLE, DAXO_SHORT, -3},
                    CastCase{"DoubleToIntegerHuge", 1e12, DAXO_DOUBLE, DAXO_INTEGER, 2147483647},
                    CastCase{"DoubleToFloatMinusOne", -1.0, DAXO_DOUBLE, DAXO_FLOAT, -1.0},
                    CastCase{"DoubleToFloatZero", 0.0, DAXO_DOUBLE, DAXO_FLOAT, 0.0},
                    CastCase{"DoubleToFloatLimited", 1e300, DAXO_DOUBLE, DAXO_FLOAT, 3.4028234663852886e+38},
                    CastCase{"ByteToShortKeeps", 200, DAXO_BYTE, DAXO_SHORT, 200},
                    CastCase{"ShortToFloatKeeps", -7, DAXO_SHORT, DAXO_FLOAT, -7},
                    CastCase{"SameTypeCopies", 1.25, DAXO_DOUBLE, DAXO_DOUBLE, 1.25}),
    [](const testing::TestParamInfo<CastCase>& info) { return std::string(info.param.name); });

TEST(Matrix, OneZeroFilledBlockWithRowPointers) {
  Matrix* m = new_Matrix(3, 4, DAXO_SHORT, COMPLEX);
  ASSERT_NE(m, nullptr);
  // The imaginary row pointers share one array with the real ones and start right after the three
  // real entries.
  EXPECT_EQ(m->imag_rows, m->real_rows + 3);
  // Running i to 5 crosses from the real rows into the imaginary ones, so this also proves that
  // the second plane follows the first without a gap. A row is 4 * 2 = 8 bytes, so row 5 starts 40
  // bytes into the block.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m->real_rows[i], m->real_rows[0] + i * 4 * sizeof(int16_t));
  const int16_t* all = reinterpret_cast<const int16_t*>(m->real_rows[0]);
  // 3 rows * 4 columns * 2 planes make the 24 elements.
  for (int i = 0; i < 24; ++i) EXPECT_EQ(all[i], 0);
  delete_Matrix(m);

  Matrix* real = new_Matrix(2, 2, DAXO_BYTE, REAL);
  // A null imag_rows goes with the REAL format; the conversion tests below rely on the same rule.
  EXPECT_EQ(real->imag_rows, nullptr);
  delete_Matrix(real);
}

TEST(Matrix, OversizedRequestFailsCleanly) {
  // Above the pixel limit: refused before anything is allocated.
  std::string err = captureStderr([] { EXPECT_EQ(new_Matrix(0xFFFFFFFFu, 0xFFFFFFFFu, DAXO_DOUBLE, COMPLEX), nullptr); });
  EXPECT_EQ(err, "<new_Matrix-error>: a picture of 4294967295 rows x 4294967295 columns x 2 bands is above the limit "
                 "of 268435456 samples\n\n");
  // One band of 16384 x 16384 is exactly 268435456 samples, which equals the limit, so it is the
  // band count that makes this request too large.
  err = captureStderr([] { EXPECT_EQ(new_Image(PGM, GRAY_SCALE, 3, 16384, 16384, DAXO_BYTE, REAL), nullptr); });
  EXPECT_EQ(err, "<new_Image-error>: a picture of 16384 rows x 16384 columns x 3 bands is above the limit "
                 "of 268435456 samples\n\n");
  // The limit is shared by the whole process. The old value is kept so that it can be put back for
  // the tests that run later.
  const uint64_t previous = setPixelLimit_DAXO(~uint64_t{0});
  // Fits in size_t but in no address space: the allocation itself fails.
  err = captureStderr([] { EXPECT_EQ(new_Matrix(0xFFFFFFFFu, 0xFFFFFFFFu, DAXO_BYTE, REAL), nullptr); });
  // The message prints the unsigned counts as signed numbers, so 4294967295 shows up as -1.
  EXPECT_EQ(err, "<new_Matrix-error>: Error making pointers in -1x-1 byte matrix\n\n");
  setPixelLimit_DAXO(previous);
}

TEST(Image, UnsupportedTypePrintsBothMessages) {
  // Type code 5 is unsupported. The failure starts in new_Matrix while band 0 is being made and
  // new_Image then adds its own line, so the order of the two messages shows the call path.
  std::string err = captureStderr([] { EXPECT_EQ(new_Image(PGM, GRAY_SCALE, 2, 4, 4, 5, REAL), nullptr); });
  EXPECT_EQ(err, "<new_Matrix-error>: Unsupported data_type\n\n<new_Image-error>: Error making frequency band #0\n\n");
}

TEST(Image, InvalidRecordsAreRefused) {
  EXPECT_EQ(captureStderr([] { delete_Image(nullptr); }), "<delete_Image-error>: NULL pointer passed.\n\n");
  EXPECT_EQ(captureStderr([] {
              // This record lives on the stack and claims one band without a band array. The
              // refusal has to come before anything is freed, since neither the record nor its
              // pointers came from the heap.
              Image h{PGM, GRAY_SCALE, 1, nullptr, nullptr};
              delete_Image(&h);
            }),
            "<delete_Image-error>: Invalid structure passed.\n\n");
  // Zero rows are enough for delete_Matrix to refuse the record, even though its type and format
  // are valid.
  Matrix empty{DAXO_BYTE, REAL, 0, 3, nullptr, nullptr};
  EXPECT_EQ(captureStderr([&] { delete_Matrix(&empty); }),
            "<delete_Matrix-error>: Invalid structure passed to delete_Matrix\n\n");
  EXPECT_EQ(captureStderr([] { delete_Matrix(nullptr); }),
            "<delete_Matrix-error>: Invalid structure passed to delete_Matrix\n\n");
}

// Builds an image in which element i of band b holds 10 * b + i. With the default 2 x 3 size, band
// 0 holds 0 to 5, band 1 holds 10 to 15 and band 2 holds 20 to 25, so a wrong band or offset shows
// in the value. The record is marked PPM and RGB even with one band, and the caller must free it.
Image* rampImage(int type, int bands = 3, uint32_t rows = 2, uint32_t cols = 3) {
  Image* image = new_Image(PPM, RGB, bands, rows, cols, type, REAL);
  for (int b = 0; b < bands; ++b) {
    Matrix* m = image->image_ptr[b];
    for (uint32_t i = 0; i < rows * cols; ++i) {
      double v = 10.0 * b + i;
      // Elements are addressed by byte offset from row 0, which depends on the rows lying in one
      // block. Going through castVector lets the same loop fill any element type.
      castVector(&v, m->real_rows[0] + i * dataTypeSize(type), 1, DAXO_DOUBLE, type);
    }
  }
  return image;
}

TEST(Image, CastOnlyPromotes) {
  Image* image = rampImage(DAXO_BYTE);
  Matrix* before = image->image_ptr[0];
  // Asking for the type the image already has returns 0 and leaves the band records in place, as
  // the pointer check shows.
  EXPECT_EQ(cast_Image(image, DAXO_BYTE), 0);
  EXPECT_EQ(image->image_ptr[0], before);
  ASSERT_EQ(cast_Image(image, DAXO_FLOAT), 1);
  for (int b = 0; b < 3; ++b) {
    EXPECT_EQ(image->image_ptr[b]->data_type, DAXO_FLOAT);
    // Row 1 starts at element 3, so band 2, column 2 is 20 + 3 + 2 = 25.
    for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(elementRow<float>(image->image_ptr[b], 1)[c], 10.0f * b + 3 + c);
  }
  // Going from float down to short is a demotion: the call returns 0 and the data stays float.
  EXPECT_EQ(cast_Image(image, DAXO_SHORT), 0);
  EXPECT_EQ(image->image_ptr[0]->data_type, DAXO_FLOAT);
  delete_Image(image);
}

TEST(Image, DuplicateCopiesBandsAndHistory) {
  Image* image = rampImage(DAXO_SHORT);
  int32_t bands = 3;
  DataType type = DAXO_INTEGER;
  const void* value = &bands;
  // The entry takes parallel arrays of types and value pointers, here with one element each, so
  // the addresses of single variables are enough.
  history_add(image, history_newEntry(26, 1, &type, &value));
  Image* copy = duplicate_Image(image);
  ASSERT_NE(copy, nullptr);
  for (int b = 0; b < 3; ++b) {
    EXPECT_NE(copy->image_ptr[b]->real_rows[0], image->image_ptr[b]->real_rows[0]);
    // Six elements of two bytes each make up the whole band.
    EXPECT_EQ(std::memcmp(copy->image_ptr[b]->real_rows[0], image->image_ptr[b]->real_rows[0], 6 * 2), 0);
  }
  ASSERT_NE(copy->history, nullptr);
  // The history must be a separate copy, because both images are deleted below and each has its
  // own chain to release.
  EXPECT_NE(copy->history, image->history);
  EXPECT_EQ(copy->history->program_id, 26);
  EXPECT_EQ(*static_cast<int32_t*>(copy->history->packet->values[0]), 3);
  delete_Image(image);
  delete_Image(copy);
}

TEST(Matrix, CopiesBetweenFormats) {
  Matrix* real = new_Matrix(2, 2, DAXO_BYTE, REAL);
  Matrix* complex = new_Matrix(2, 2, DAXO_FLOAT, COMPLEX);
  for (int i = 0; i < 4; ++i) real->real_rows[0][i] = static_cast<unsigned char>(i + 1);
  // A marker in the imaginary plane: copying a real matrix into a complex one must fill the real
  // plane and leave this value alone.
  imagRow<float>(complex, 0)[0] = 9.0f;
  ASSERT_EQ(copy_Matrix(real, complex), 1);
  EXPECT_EQ(elementRow<float>(complex, 1)[1], 4.0f);
  EXPECT_EQ(imagRow<float>(complex, 0)[0], 9.0f);

  // 3x4 and 4x3 hold the same number of elements, so a check of the total size would let them
  // through; rows and columns have to be compared separately.
  Matrix* a = new_Matrix(3, 4, DAXO_BYTE, REAL);
  Matrix* b = new_Matrix(4, 3, DAXO_BYTE, REAL);
  // This marker shows that the refused copy wrote nothing.
  b->real_rows[0][0] = 42;
  EXPECT_EQ(captureStderr([&] { EXPECT_EQ(fastCopy_Matrix(a, b), 0); }),
            "<fastCopy_Matrix-error>: B and A sizes must agree\n\n<fastCopy_Matrix-error>: A is 3x4 and B is 4x3\n\n");
  EXPECT_EQ(b->real_rows[0][0], 42);
  EXPECT_EQ(captureStderr([&] { EXPECT_EQ(copy_Matrix(a, b), 0); }),
            "<copy_Matrix-error>: matrix dimensions do not agree\n");
  // The sizes agree here but the types differ. fastCopy_Matrix refuses that, whereas copy_Matrix
  // converted byte to float above.
  Matrix* c = new_Matrix(2, 2, DAXO_SHORT, REAL);
  EXPECT_EQ(captureStderr([&] { EXPECT_EQ(fastCopy_Matrix(real, c), 0); }),
            "<fastCopy_Matrix-error>: Data format and data type of both matrices must agree.\n\n");
  for (Matrix* m : {real, complex, a, b, c}) delete_Matrix(m);
}

TEST(Matrix, ComplexAndRealInPlace) {
  Matrix* m = new_Matrix(2, 3, DAXO_DOUBLE, REAL);
  for (int i = 0; i < 6; ++i) reinterpret_cast<double*>(m->real_rows[0])[i] = i;
  ASSERT_EQ(makeComplex_Matrix(m, 0), 1);
  EXPECT_EQ(m->data_format, COMPLEX);
  // With two rows, the imaginary pointers begin at entry 2 of the same array, just as in a matrix
  // created as complex.
  EXPECT_EQ(m->imag_rows, m->real_rows + 2);
  EXPECT_EQ(elementRow<double>(m, 1)[2], 5.0);
  // The added plane must start at zero, otherwise the real data would turn into arbitrary complex
  // numbers.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(reinterpret_cast<double*>(m->imag_rows[0])[i], 0.0);
  // Converting twice is an error that returns 0, not a silent success.
  EXPECT_EQ(captureStderr([&] { EXPECT_EQ(makeComplex_Matrix(m, 0), 0); }),
            "<matrix_makecomplex-error>: Matrix is already complex.\n\n");
  // Dropping the imaginary plane keeps the real values and brings back the null imag_rows.
  ASSERT_EQ(makeReal_Matrix(m, 0), 1);
  EXPECT_EQ(m->imag_rows, nullptr);
  EXPECT_EQ(elementRow<double>(m, 1)[1], 4.0);
  EXPECT_EQ(captureStderr([&] { EXPECT_EQ(makeReal_Matrix(m, 0), 0); }),
            "<makeReal_Matrix-error>: Matrix is already real.\n\n");
  delete_Matrix(m);
}

// Matrices without elements keep a valid pointer array and block when they change format.
TEST(Matrix, EmptyMatricesChangeFormat) {
  // No rows, no columns, and neither: in all three the element count is zero.
  const struct {
    uint32_t rows, cols;
  } sizes[] = {{0, 3}, {3, 0}, {0, 0}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.rows) + "x" + std::to_string(size.cols));
    Matrix* m = new_Matrix(size.rows, size.cols, DAXO_FLOAT, REAL);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(captureStderr([&] { EXPECT_EQ(makeComplex_Matrix(m, 0), 1); }), "");
    EXPECT_EQ(m->data_format, COMPLEX);
    // With zero rows both pointers are equal, so imag_rows is still not null and the format stays
    // recognisable.
    EXPECT_EQ(m->imag_rows, m->real_rows + size.rows);
    // Reading entry 0 is allowed even with zero rows, so the pointer array must keep at least one
    // slot holding a real block.
    EXPECT_NE(m->real_rows[0], nullptr);
    EXPECT_EQ(captureStderr([&] { EXPECT_EQ(makeReal_Matrix(m, 0), 1); }), "");
    EXPECT_EQ(m->data_format, REAL);
    EXPECT_EQ(m->imag_rows, nullptr);
    EXPECT_NE(m->real_rows[0], nullptr);
    // delete_Matrix refuses a matrix without rows or cols; free it by hand.
    std::free(m->real_rows[0]);
    // The order is block, pointer array, record, because each is reached through the next one
    // freed.
    std::free(m->real_rows);
    std::free(m);
  }
}

// With no band to copy there is no band 0 to compare: nothing is read, nothing is written.
TEST(Matrix, CopyBandsOfNoBandTouchesNothing) {
  // The call runs in a child process, so a read through the null arrays would fail this one check
  // rather than end the whole test program.
  EXPECT_EXIT(
      {
        copyBands(nullptr, nullptr, 0);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
  Matrix* source = new_Matrix(1, 2, DAXO_BYTE, REAL);
  Matrix* destination = new_Matrix(1, 2, DAXO_BYTE, REAL);
  source->real_rows[0][0] = 7;
  // A count of 0 with valid arrays must leave the destination at the zeros new_Matrix gave it,
  // although the source holds 7.
  copyBands(&source, &destination, 0);
  EXPECT_EQ(destination->real_rows[0][0], 0);
  delete_Matrix(source);
  delete_Matrix(destination);
}

TEST(Matrix, DupFormatTakesThePlanesItNeeds) {
  Matrix* complex = new_Matrix(1, 2, DAXO_INTEGER, COMPLEX);
  elementRow<int32_t>(complex, 0)[1] = 5;
  imagRow<int32_t>(complex, 0)[1] = 7;
  // Complex to real keeps the real plane, complex to complex keeps both, and real to complex adds
  // a zero imaginary plane.
  Matrix* real = dupFormat_Matrix(complex, REAL);
  EXPECT_EQ(elementRow<int32_t>(real, 0)[1], 5);
  Matrix* both = dupFormat_Matrix(complex, COMPLEX);
  EXPECT_EQ(imagRow<int32_t>(both, 0)[1], 7);
  Matrix* widened = dupFormat_Matrix(real, COMPLEX);
  EXPECT_EQ(elementRow<int32_t>(widened, 0)[1], 5);
  EXPECT_EQ(imagRow<int32_t>(widened, 0)[1], 0);
  for (Matrix* m : {complex, real, both, widened}) delete_Matrix(m);
}

TEST(Matrix, DupFormatWithAnUnknownFormatCodeCopiesOnePlane) {
  // The source has a single plane of 64 * 64 * 8 = 32768 bytes. Treating code 3 as complex would
  // copy a second plane from beyond that block.
  Matrix* source = new_Matrix(64, 64, DAXO_DOUBLE, REAL);
  elementRow<double>(source, 63)[63] = 2.5;
  Matrix* copy = dupFormat_Matrix(source, 3);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->data_format, REAL);
  EXPECT_EQ(copy->imag_rows, nullptr);
  EXPECT_EQ(elementRow<double>(copy, 63)[63], 2.5);
  delete_Matrix(copy);
  delete_Matrix(source);
}

TEST(Matrix, PrintLayout) {
  Matrix* m = new_Matrix(1, 12, DAXO_BYTE, REAL);
  for (int i = 0; i < 12; ++i) m->real_rows[0][i] = static_cast<unsigned char>(i);
  // Values are seven characters wide, ten to a line. The continuation line is indented by the
  // width of the row label, so its values line up with those above.
  std::string expected = "\nRow  0:      0      1      2      3      4      5      6      7      8      9"
                         "\n            10     11\n";
  EXPECT_EQ(captureStderr([&] { print_Matrix(m); }), expected);
  delete_Matrix(m);
  Matrix* f = new_Matrix(1, 1, DAXO_FLOAT, COMPLEX);
  elementRow<float>(f, 0)[0] = 1.5f;
  imagRow<float>(f, 0)[0] = -2.0f;
  // The plus sign is fixed text, so a negative imaginary part prints as "+ -2".
  EXPECT_EQ(captureStderr([&] { print_Matrix(f); }), "\nRow  0:           1.5 + -2 I\n");
  delete_Matrix(f);
}

TEST(RecordLayer, CropBandsAndRanges) {
  Image* image = rampImage(DAXO_INTEGER);
  double mins[3], maxs[3];
  ASSERT_EQ(findMinVal_Image(image, mins), 1);
  ASSERT_EQ(findMaxVal_Image(image, maxs), 1);
  EXPECT_EQ(mins[2], 20);
  EXPECT_EQ(maxs[1], 15);
  float* range = getDataRange_Image(image);
  ASSERT_NE(range, nullptr);
  // The result holds a minimum and maximum for each band, followed by the pair for the whole
  // image: 3 * 2 + 2 = 8 floats. Index 5 is the maximum of band 2, and indexes 6 and 7 span all
  // bands.
  EXPECT_EQ(range[0], 0.0f);
  EXPECT_EQ(range[5], 25.0f);
  EXPECT_EQ(range[6], 0.0f);
  EXPECT_EQ(range[7], 25.0f);
  std::free(range);
  EXPECT_EQ(captureStderr([&] { EXPECT_EQ(cropBands_Image(image, 4), 0); }),
            "<cropBands_Image-error>: Can not crop 4 bands from an image with 3 bands\n\n");
  // The argument is the number of bands to remove: 3 - 2 leaves one. The return value equals the
  // band count before the call, and the record's format and colour space change to gray.
  EXPECT_EQ(cropBands_Image(image, 2), 3);
  EXPECT_EQ(image->bands, 1u);
  EXPECT_EQ(image->image_format, PGM);
  EXPECT_EQ(image->color_space, GRAY_SCALE);
  delete_Image(image);
}

TEST(RecordLayer, CopyImageNeedsEnoughBands) {
  Image* three = rampImage(DAXO_BYTE);
  Image* one = rampImage(DAXO_BYTE, 1);
  EXPECT_EQ(captureStderr([&] { EXPECT_EQ(copy_Image(three, one), 0); }),
            "<copy_Image-error>: bands in destination image must be >= that of source\n");
  // The destination may have more bands than the source and another element type.
  Image* target = rampImage(DAXO_FLOAT, 3);
  ASSERT_EQ(copy_Image(one, target), 1);
  EXPECT_EQ(elementRow<float>(target->image_ptr[0], 1)[2], 5.0f);
  for (Image* i : {three, one, target}) delete_Image(i);
}

TEST(RecordLayer, AbsoluteValueAndVectorPrint) {
  int16_t shorts[3] = {-3, 0, 4};
  ASSERT_EQ(absVector(shorts, 3, DAXO_SHORT), 1);
  EXPECT_EQ(shorts[0], 3);
  double doubles[2] = {-1.5, 2};
  absVector(doubles, 2, DAXO_DOUBLE);
  EXPECT_EQ(doubles[0], 1.5);
  // The type is checked even when there are no elements, so the null pointer with length 0 still
  // gives the error.
  EXPECT_EQ(captureStderr([] { EXPECT_EQ(absVector(nullptr, 0, 9), 0); }), "<absVector-error>: unknown data type!\n");
  testing::internal::CaptureStdout();
  printVector(stdout, shorts, 2, DAXO_SHORT);
  printVector(stdout, doubles, 1, DAXO_DOUBLE);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "vec[0] = 3\nvec[1] = 0\nvec[0] = 1.500000\n");
}

TEST(RecordLayer, RectangularToPolarAndBack) {
  Matrix* m = new_Matrix(1, 2, DAXO_SHORT, COMPLEX);
  elementRow<int16_t>(m, 0)[0] = 3;
  imagRow<int16_t>(m, 0)[0] = 4;
  Matrix* polar = rect2pol_Matrix(m, 1);  // m is consumed: integer types move to float
  ASSERT_NE(polar, nullptr);
  EXPECT_EQ(polar->data_type, DAXO_FLOAT);
  EXPECT_FLOAT_EQ(elementRow<float>(polar, 0)[0], 5.0f);
  // The real plane now holds magnitudes and the imaginary plane angles: 3 and 4 become 5 and
  // atan2(4, 3). The second element is 0 + 0i and must get angle 0.
  EXPECT_FLOAT_EQ(imagRow<float>(polar, 0)[0], std::atan2(4.0f, 3.0f));
  EXPECT_EQ(imagRow<float>(polar, 0)[1], 0.0f);
  Matrix* back = rect2pol_Matrix(polar, 0);
  // The matrix is already float, so the way back returns the same record; it must be deleted once,
  // through either name.
  EXPECT_EQ(back, polar);
  EXPECT_NEAR(elementRow<float>(back, 0)[0], 3.0f, 1e-5);
  EXPECT_NEAR(imagRow<float>(back, 0)[0], 4.0f, 1e-5);
  delete_Matrix(back);
  Matrix* real = new_Matrix(1, 1, DAXO_FLOAT, REAL);
  EXPECT_EQ(captureStderr([&] { EXPECT_EQ(rect2pol_Matrix(real, 1), nullptr); }),
            "<rect2pol_Matrix-error>: Matrix structure must be complex.\n\n"
            "<rect2pol_Matrix-error>: Try calling makeComplex_Matrix() first.\n\n");
}

TEST(RecordLayer, PasteOnlyValidates) {
  Matrix* small = new_Matrix(2, 2, DAXO_BYTE, REAL);
  Matrix* big = new_Matrix(4, 4, DAXO_BYTE, REAL);
  // Offset 2 plus size 2 reaches exactly the edge of the 4 x 4 matrix and is accepted; offset 3
  // would need a fifth row.
  EXPECT_EQ(paste_Matrix(small, big, 2, 2), 1);
  EXPECT_EQ(captureStderr([&] { EXPECT_EQ(paste_Matrix(small, big, 3, 0), 0); }),
            "<paste_Matrix-error>: Given offset is too big\n\n");
  EXPECT_EQ(captureStderr([&] { EXPECT_EQ(paste_Matrix(big, small, 0, 0), 0); }),
            "<paste_Matrix-error>: Can't paste into a smaller matrix.\n\n");
  delete_Matrix(small);
  delete_Matrix(big);
}

TEST(RecordLayer, ExportAndImportBands) {
  Image* image = rampImage(DAXO_BYTE);
  // The last argument picks the layout: 1 gives six pixel vectors of three bands, 0 gives three
  // band vectors of six pixels. So perPixel[4][2] is 20 + 4 = 24 and perBand[1][5] is 10 + 5 = 15.
  void** perPixel = unloadvec(image, DAXO_FLOAT, 1);
  ASSERT_NE(perPixel, nullptr);
  EXPECT_EQ(static_cast<float*>(perPixel[4])[2], 24.0f);
  void** perBand = unloadvec(image, DAXO_SHORT, 0);
  EXPECT_EQ(static_cast<int16_t*>(perBand[1])[5], 15);
  // Indexed by band, row and column: band 2, row 1, column 0 is element 3, which holds 23.
  void*** matrices = unloadmat(image, DAXO_INTEGER);
  EXPECT_EQ(static_cast<int32_t*>(matrices[2][1])[0], 23);
  freeMatrices_DAXO(matrices, 3);
  captureStderr([&] {
    Image* wide = rampImage(DAXO_DOUBLE, 1);
    // Export refuses to narrow double to byte and returns null; the message is captured just to
    // keep the output quiet.
    EXPECT_EQ(unloadvec(wide, DAXO_BYTE, 0), nullptr);
    delete_Image(wide);
  });

  // The six pixel vectors are read back as 3 rows of 2 columns, so the upload also reshapes the
  // image. Pixel 4 lands at row 2, column 0.
  ASSERT_EQ(uploadImage(image, perPixel, 3, 3, 2, DAXO_FLOAT, 1), 1);
  EXPECT_EQ(image->image_ptr[2]->rows, 3u);
  EXPECT_EQ(image->image_ptr[2]->data_type, DAXO_FLOAT);
  EXPECT_EQ(elementRow<float>(image->image_ptr[2], 2)[0], 24.0f);
  freeVectors_DAXO(perPixel, 6);
  // The refused upload must leave perBand untouched, since the next upload uses it.
  EXPECT_EQ(captureStderr([&] { EXPECT_EQ(uploadImage(image, perBand, 2, 2, 3, DAXO_SHORT, 0), 0); }),
            "<uploadImage-error>: Number of bands must equal that of source Image\n");
  ASSERT_EQ(uploadImage(image, perBand, 3, 2, 3, DAXO_SHORT, 0), 1);
  EXPECT_EQ(elementRow<int16_t>(image->image_ptr[1], 1)[2], 15);
  freeVectors_DAXO(perBand, 3);  // the bands took the vectors; the slots are empty now
  delete_Image(image);
}

TEST(RecordLayer, ImagedumpPrintsTheRecord) {
  Image* image = rampImage(DAXO_BYTE, 1);
  image->image_format = JPG;
  std::string err = captureStderr([&] { EXPECT_EQ(Imagedump(image), 1); });
  EXPECT_NE(err.find("<Imagedump-error>: Image File Format - JPEG\n"), std::string::npos);
  EXPECT_NE(err.find("<Imagedump-error>: Current Color Space - RGB\n"), std::string::npos);
  EXPECT_NE(err.find("<Imagedump-error>: Data Type - DAXO_BYTE\n"), std::string::npos);
  Matrix* band = image->image_ptr[0];
  // The band is taken out to provoke the null report and put back afterwards, so that delete_Image
  // can free it with the rest.
  image->image_ptr[0] = nullptr;
  err = captureStderr([&] { EXPECT_EQ(Imagedump(image), 0); });
  EXPECT_NE(err.find("NULL pointer found for Matrix *image_ptr[0]\n"), std::string::npos);
  image->image_ptr[0] = band;
  delete_Image(image);
}

TEST(Names, TablesInTheirOrder) {
  EXPECT_STREQ(imageFormatName(JPG), "JPEG");
  EXPECT_STREQ(imageFormatName(BTC2), "ZUM/BTC2");
  EXPECT_STREQ(imageFormatExtension(ZON2), "zon2");
  EXPECT_STREQ(imageFormatExtension(PGM), "");
  // These pin the numeric codes: adding or moving a constant ahead of them would shift the values
  // and put the name tables out of step.
  EXPECT_EQ(VQ, 27);
  EXPECT_EQ(SAFVR, 23);
  EXPECT_STREQ(kCompressedExtensions[10], "jpg");
  EXPECT_STREQ(colorSpaceName(GRAY_SCALE), "GRAY_SCALE");
  EXPECT_STREQ(colorSpaceShortName(GRAY_SCALE), "GRAYSCALE");
  EXPECT_STREQ(dataTypeName(DAXO_DOUBLE), "DAXO_DOUBLE");
  EXPECT_EQ(dataTypeSize(DAXO_FLOAT), 4u);
}

}  // namespace
