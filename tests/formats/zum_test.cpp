// ZUM files and single-matrix files: the bytes the writers produce, round trips of every data
// type with and without history, the compressed write path, and malformed files.
#include <cmath>
#include <cstring>

#include "codecs/btc.h"
#include "codecs/fra.h"
#include "codecs/vq.h"
#include "codecs/zon.h"
#include "codecs/zon2.h"
#include "helpers.h"
#include "formats/format_module.h"

namespace formats_test {
namespace {

// The items of an XDR stream, built by hand: big-endian, four bytes an item.
struct Xdr {
  Bytes bytes;
  // Shifts 24, 16, 8 and 0 put the high byte first whatever the byte order of the host: u(36)
  // appends 00 00 00 24. Returning *this lets a whole record be written as one chain.
  Xdr& u(uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<unsigned char>(v >> shift));
    return *this;
  }
  // memcpy takes the bit pattern without a numeric conversion, so 1.5f goes out as 3F C0 00 00.
  Xdr& f(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return u(bits);
  }
  // A double takes two items, the high word first, which makes eight big-endian bytes in a row.
  Xdr& d(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    u(static_cast<uint32_t>(bits >> 32));
    return u(static_cast<uint32_t>(bits));
  }
  // Adds the bytes as they are, without a length or padding. After the three bytes of the magic,
  // the items of a file therefore start at offsets that leave 3 when divided by 4.
  Xdr& raw(std::initializer_list<unsigned char> list) {
    bytes.insert(bytes.end(), list);
    return *this;
  }
  // Adds no padding either: a record that is appended must already be filled up to a multiple of
  // four, as byteMatrix does.
  Xdr& append(const Bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
  }
};

// The header items after the magic: flag, format, space, type, bands, cols, rows, data format.
Xdr zumHeader(uint32_t flag, uint32_t format, uint32_t space, uint32_t type, uint32_t bands, int cols, int rows,
              uint32_t dataFormat) {
  // The result is 3 + 8 * 4 = 35 bytes long, so the history total starts at offset 35. Several
  // tests count their offsets from there.
  Xdr x;
  x.raw({'Z', 'u', 'M'});
  x.u(flag).u(format).u(space).u(type).u(bands);
  // The size passes through a signed 16-bit value and is then sign-extended, so 40000 becomes
  // -25536 and goes out as FF FF 9C 40. Sizes up to 32767 come out unchanged.
  x.u(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(cols))));
  x.u(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(rows))));
  return x.u(dataFormat);
}

// A REAL DAXO_BYTE matrix record of rows x cols samples s(i).
Xdr byteMatrix(uint32_t rows, uint32_t cols, unsigned char (*s)(uint32_t)) {
  Xdr x;
  // A real matrix has one row slot for each row, so rows is written a second time as the slot
  // count. The malformed cases break this agreement on purpose.
  x.u(DAXO_BYTE).u(REAL).u(rows).u(cols).u(rows);
  for (uint32_t r = 0; r < rows; ++r) x.u(0);
  x.u(rows * cols);
  // Samples are packed one byte each, not one item each. What precedes them is whole items, so the
  // size of x modulo 4 is that of the data, and the loop below pads 15 samples with one zero and
  // 12 samples with none.
  for (uint32_t i = 0; i < rows * cols; ++i) x.bytes.push_back(s(i));
  while (x.bytes.size() % 4 != 0) x.bytes.push_back(0);
  return x;
}

// The value wraps modulo 256: i = 15 gives 258, stored as 2. As 17 is odd, 256 samples in a row
// are all different, so a shifted or swapped sample shows up.
unsigned char ramp(uint32_t i) { return static_cast<unsigned char>(i * 17 + 3); }

// A one-band GRAY_SCALE file without history holding the given matrix record.
Bytes grayFile(const Xdr& matrix, uint32_t rows, uint32_t cols) {
  Xdr x = zumHeader(0, ZUM, GRAY_SCALE, DAXO_BYTE, 1, static_cast<int>(cols), static_cast<int>(rows), REAL);
  // These items are the history total 0, the band count 1 and the slot of that band. With the
  // header they take 47 bytes, so the matrix record starts at offset 47.
  x.u(0).u(1).u(0).append(matrix.bytes);
  return x.bytes;
}

// Fills every plane of a matrix with bytes of a fixed pseudo-random sequence (all bit patterns
// occur: negative integers, -1, NaN and infinite floats).
void scramble(Matrix* m, uint32_t seed) {
  // The size_t operand comes first so that the whole product is computed in size_t. data_format
  // counts as 0 for REAL and 1 for COMPLEX, which makes 1 + data_format the number of planes.
  const size_t bytes = size_t{m->rows} * m->cols * dataTypeSize(m->data_type) * (1 + m->data_format);
  // Unsigned arithmetic wraps, so a seed gives the same bytes on every platform. The digests in
  // kTypeCases depend on this sequence: changing a constant here invalidates them.
  uint32_t state = seed * 2654435761u + 1;
  for (size_t i = 0; i < bytes; ++i) {
    state = state * 1103515245u + 12345u;
    // real_rows[0] is the start of one contiguous block, so a single index runs through every row
    // and on into the imaginary plane. Bits 16 to 23 are used because the low bits of such a
    // generator repeat after a short period.
    m->real_rows[0][i] = static_cast<unsigned char>(state >> 16);
  }
}

// The shape is compared first, because the byte count taken from a is valid for b only when both
// have the same shape and type. Comparing bytes instead of numbers lets a NaN equal itself and
// tells 0.0 from -0.0.
bool sameBlock(const Matrix* a, const Matrix* b) {
  if (a->rows != b->rows || a->cols != b->cols || a->data_type != b->data_type || a->data_format != b->data_format)
    return false;
  const size_t bytes = size_t{a->rows} * a->cols * dataTypeSize(a->data_type) * (1 + a->data_format);
  return std::memcmp(a->real_rows[0], b->real_rows[0], bytes) == 0;
}

// The rows of a matrix point into its block as new_Matrix lays them out.
void expectRowLayout(const Matrix* m) {
  // The ASSERT in the loop leaves this helper at the first wrong row, but not the test that called
  // it. A caller goes on with its next line after such a failure.
  const size_t rowBytes = size_t{m->cols} * dataTypeSize(m->data_type);
  // A complex matrix has twice as many row pointers in one table, the imaginary rows after the
  // real ones. imag_rows points into that table and is no allocation of its own, so it must not be
  // freed separately.
  const uint32_t slots = m->rows * (1 + m->data_format);
  for (uint32_t i = 0; i < slots; ++i) ASSERT_EQ(m->real_rows[i], m->real_rows[0] + i * rowBytes) << "row " << i;
  if (m->data_format == COMPLEX)
    EXPECT_EQ(m->imag_rows, m->real_rows + m->rows);
  else
    EXPECT_EQ(m->imag_rows, nullptr);
}

// Both lists must have the same length, since the count is taken from types alone. Two empty lists
// make an entry without values. The values are addresses of variables whose C++ types must match
// the listed data types.
HistoryEntry* entryOf(int id, std::initializer_list<DataType> types, std::initializer_list<const void*> values) {
  std::vector<DataType> t(types);
  std::vector<const void*> v(values);
  return history_newEntry(id, static_cast<uint32_t>(t.size()), t.data(), v.data());
}

// What history_print prints for an entry (verbose on).
std::string printed(const HistoryEntry* entry) {
  // The setting outlasts this call and stays on for the rest of the test. SetUp goes back to quiet
  // before the next one.
  setVerbose_DAXO();
  ::testing::internal::CaptureStderr();
  history_print(entry);
  return ::testing::internal::GetCapturedStderr();
}

// The fixture gives each test the scratch directory's file() and a quiet start. Most tests pass
// the bytes from written, or bytes built with Xdr, to readBytes and put the image it returns in an
// ImageHolder.
class ZumFiles : public ScratchDir {
 protected:
  void SetUp() override {
    // This override replaces the base version, so the scratch directory has to be set up by an
    // explicit call.
    ScratchDir::SetUp();
    setQuiet_DAXO();
  }
  // Writes image (kept) as ZUM to name; returns the file's bytes.
  Bytes written(Image* image, const std::string& name) {
    const std::string path = file(name);
    // The name matters for an image with a codec's format: if the file that codecOutputName_DAXO
    // names for this path exists, its bytes are written in place of the bands. A failed write is
    // recorded but does not stop the test.
    EXPECT_EQ(DAXOwriteimage(image, path.c_str(), 1, 0, ZUM, 0), 1);
    return readFile(path);
  }
  // Reads bytes as a ZUM file; returns the image (null on failure) and what went to stderr.
  Image* readBytes(const Bytes& bytes, std::string* errors = nullptr) {
    // The same name is used for every call, so each call overwrites the file of the one before.
    const std::string path = file("in.zum");
    writeFile(path, bytes);
    ::testing::internal::CaptureStderr();
    Image* image = read_Image(path.c_str(), 0);
    // The capture has to be ended even when the caller wants no text, as a second capture cannot
    // start while one is active. Without errors the text is dropped, so expected messages do not
    // clutter the test output.
    const std::string err = ::testing::internal::GetCapturedStderr();
    if (errors != nullptr) *errors = err;
    return image;
  }
};

// Checks the simplest file byte for byte. Its size is 35 for the header, 4 for the history total,
// 8 for the band count and slot, 36 for the matrix fields and 16 for the data: 99 bytes.
TEST_F(ZumFiles, ByteBandOfThreeRowsAndFiveColumnsIsStoredWithItsPaddingByte) {
  Image* image = new_Image(PGM, GRAY_SCALE, 1, 3, 5, DAXO_BYTE, REAL);
  for (uint32_t i = 0; i < 15; ++i) image->image_ptr[0]->real_rows[0][i] = ramp(i);
  ImageHolder holder(image);
  Xdr expected = zumHeader(0, PGM, GRAY_SCALE, DAXO_BYTE, 1, 5, 3, REAL);
  expected.u(0);           // no history
  expected.u(1).u(0);      // one band, its placeholder
  expected.append(byteMatrix(3, 5, ramp).bytes);
  const Bytes bytes = written(image, "gray.zum");
  EXPECT_EQ(bytes, expected.bytes);
  // The remainder of 3 comes from the magic; everything after it is a multiple of four. For 99
  // bytes, 99 = 24 * 4 + 3.
  ASSERT_EQ(bytes.size() % 4, 3u);
  EXPECT_EQ(bytes.back(), 0);  // the 15 data bytes fill up to 16 with one zero byte

  ImageHolder back(readBytes(bytes));
  ASSERT_NE(back.get(), nullptr);
  EXPECT_EQ(back->image_format, ZUM);  // a file read as ZUM is a ZUM image
  EXPECT_EQ(back->color_space, GRAY_SCALE);
  EXPECT_EQ(back->history, nullptr);
  ASSERT_EQ(back->bands, 1u);
  EXPECT_TRUE(sameBlock(back->image_ptr[0], image->image_ptr[0]));
  expectRowLayout(back->image_ptr[0]);
}

// A single-matrix file is the bare matrix record, without magic, header or history. This test also
// fixes the order of the planes in the data: both real rows, then both imaginary ones.
TEST_F(ZumFiles, ComplexFloatMatrixStoresFourRowSlotsAndEightFloatsRealRowsFirst) {
  Matrix* m = new_Matrix(2, 2, DAXO_FLOAT, COMPLEX);
  const float values[8] = {1.5f, -2.0f, 3.25f, 4.0f, -0.5f, 6.0f, 7.75f, -8.0f};
  std::memcpy(m->real_rows[0], values, sizeof values);
  const std::string path = file("complex.mat");
  ASSERT_EQ(write_Matrix(m, path.c_str()), 1);
  Xdr expected;
  // Two rows in two planes give 4 slots, and 2 * 2 samples in two planes give 8 elements. The
  // element count is in floats, not in bytes.
  expected.u(DAXO_FLOAT).u(COMPLEX).u(2).u(2).u(4).u(0).u(0).u(0).u(0).u(8);
  for (float v : values) expected.f(v);
  EXPECT_EQ(readFile(path), expected.bytes);

  Matrix back{};
  ASSERT_EQ(read_Matrix(&back, path.c_str()), 1);
  EXPECT_TRUE(sameBlock(&back, m));
  expectRowLayout(&back);
  EXPECT_EQ(reinterpret_cast<float*>(back.imag_rows[0])[0], -0.5f);  // third row of the block
  EXPECT_EQ(reinterpret_cast<float*>(back.imag_rows[1])[1], -8.0f);  // fourth row
  // The record is on the stack, so its two allocations are freed by hand instead of through
  // delete_Matrix. The data block goes first because its address is read from the row table.
  std::free(back.real_rows[0]);
  std::free(back.real_rows);
  delete_Matrix(m);
}

// The total is 32 plus the size of the value in memory, both here (36 with a four-byte integer)
// and in the byte entry further down (33). It is therefore not simply the length of the section in
// the file, although the two happen to agree here: nine items are 36 bytes.
TEST_F(ZumFiles, HistoryIntegerIsStoredTwiceAndCountsThirtySixBytes) {
  ImageHolder image(new_Image(ZUM, GRAY_SCALE, 1, 1, 1, DAXO_BYTE, REAL));
  const int32_t seven = 7;
  history_add(image.get(), entryOf(HIST_DCT, {DAXO_INTEGER}, {&seven}));
  const Bytes bytes = written(image.get(), "history.zum");
  Xdr expected;
  expected.u(36).u(HIST_DCT).u(1).u(1).u(DAXO_INTEGER).u(1).u(0).u(7).u(7);
  // Guards the range below: without enough bytes the iterators would run past the end.
  ASSERT_GE(bytes.size(), 35 + expected.bytes.size());
  EXPECT_EQ(Bytes(bytes.begin() + 35, bytes.begin() + 35 + static_cast<long>(expected.bytes.size())), expected.bytes);

  ImageHolder back(readBytes(bytes));
  ASSERT_NE(back.get(), nullptr);
  ASSERT_NE(back->history, nullptr);
  EXPECT_EQ(back->history->program_id, HIST_DCT);
  EXPECT_EQ(back->history->next, nullptr);
  ASSERT_EQ(back->history->packet->value_count, 1u);
  EXPECT_EQ(*static_cast<int32_t*>(back->history->packet->values[0]), 7);
}

// The header cannot hold this width as a positive number, but the matrix record has its own cols
// item of full width, so the picture still comes back with 40000 columns.
TEST_F(ZumFiles, FortyThousandColumnsGiveANegativeHeaderItemAndReadBackWhole) {
  ImageHolder image(new_Image(ZUM, GRAY_SCALE, 1, 1, 40000, DAXO_BYTE, REAL));
  // 251 is prime, so the pattern does not line up with 256 or other powers of two, and data
  // displaced by such a distance would not compare equal.
  for (uint32_t c = 0; c < 40000; ++c) image->image_ptr[0]->real_rows[0][c] = static_cast<unsigned char>(c % 251);
  const Bytes bytes = written(image.get(), "wide.zum");
  ASSERT_GT(bytes.size(), 27u);
  // The cols item follows the magic and five items: 3 + 5 * 4 = 23. Its value is 40000 - 65536 =
  // -25536.
  EXPECT_EQ(Bytes(bytes.begin() + 23, bytes.begin() + 27), (Bytes{0xFF, 0xFF, 0x9C, 0x40}));
  ImageHolder back(readBytes(bytes));
  ASSERT_NE(back.get(), nullptr);
  EXPECT_EQ(back->image_ptr[0]->cols, 40000u);
  EXPECT_TRUE(sameBlock(back->image_ptr[0], image->image_ptr[0]));
}

// Tests both sides of the boundary in both directions, writing and reading, with real byte bands.
TEST_F(ZumFiles, RowLimitAcceptsTenTwentyFourRowsAndRefusesOneMore) {
  ImageHolder big(new_Image(ZUM, GRAY_SCALE, 1, 1024, 1024, DAXO_BYTE, REAL));
  scramble(big->image_ptr[0], 1);
  ImageHolder back(readBytes(written(big.get(), "big.zum")));
  ASSERT_NE(back.get(), nullptr);
  EXPECT_TRUE(sameBlock(back->image_ptr[0], big->image_ptr[0]));

  // Writing a band of 1025 rows fails; a file that holds one is refused.
  ImageHolder tall(new_Image(ZUM, GRAY_SCALE, 1, 1025, 1, DAXO_BYTE, REAL));
  const std::string path = file("tall.zum");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(DAXOwriteimage(tall.get(), path.c_str(), 1, 0, ZUM, 0), 0);
  const std::string writeErrors = ::testing::internal::GetCapturedStderr();
  // Two messages are expected: one from the writer and one that names the path.
  EXPECT_NE(writeErrors.find("<daxotozum-error>: XDR I/O failed."), std::string::npos) << writeErrors;
  EXPECT_NE(writeErrors.find("could not write image to " + path + "."), std::string::npos) << writeErrors;

  std::string errors;
  // The writer refuses such a band, so the file is built by hand. Its fields agree with each
  // other, which leaves the number of rows as the reason for the refusal.
  EXPECT_EQ(readBytes(grayFile(byteMatrix(1025, 1, ramp), 1025, 1), &errors), nullptr);
  EXPECT_NE(errors.find("<xdr_matrix-error>: XDR I/O failed."), std::string::npos) << errors;
  EXPECT_NE(errors.find("<zumtodaxo-error>: XDR I/O failed."), std::string::npos) << errors;
}

// Every data type, real and complex, in a three-band image with and without history, and as a
// single-matrix file.
// The digests are of the files that the earlier writer (over libtirpc's XDR routines) made of
// the same pictures: the bytes of a ZUM file never change with the encoder under it.
struct TypeCase {
  DataType type;
  DataFormat format;
  // The test indexes this array with a bool, so the order of the two digests matters.
  uint64_t imageDigest[2];  // without history, with history
  uint64_t matrixDigest;
};

// 64-bit FNV-1a.
uint64_t digestOf(const Bytes& bytes) {
  // The XOR comes before the multiplication, which is what makes this the 1a variant, and the
  // product wraps modulo 2^64. The order of the bytes counts, and empty input gives the starting
  // value.
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char b : bytes) hash = (hash ^ b) * 1099511628211ull;
  return hash;
}
// Adds a TypeCase parameter to the fixture, so the parameterized test can use written and
// readBytes like the others.
class ZumRoundTrip : public ZumFiles, public ::testing::WithParamInterface<TypeCase> {};

// For each type the image is written, its bytes are checked against the stored digest, and the
// same bytes are read back and compared. The digest catches a change that writer and reader share,
// which a round trip alone would miss. The single matrix follows after the loop.
TEST_P(ZumRoundTrip, ImagesAndMatricesComeBackBitForBit) {
  const TypeCase c = GetParam();
  for (bool withHistory : {false, true}) {
    SCOPED_TRACE(withHistory ? "with history" : "without history");
    // 5 * 7 = 35 is odd, so with bytes each real band needs one byte of padding and each complex
    // band, with 70 bytes, needs two.
    ImageHolder image(new_Image(ZUM, RGB, 3, 5, 7, c.type, c.format));
    // The seed differs from band to band, so swapped bands are noticed, but it is the same with
    // and without history. Size, seeds and history values all go into the digests and cannot be
    // changed without new ones.
    for (uint32_t b = 0; b < 3; ++b) scramble(image->image_ptr[b], b + 10 * c.type + 100 * c.format);
    const unsigned char byte = 200;
    const int16_t shortValue = -5;
    const int32_t integer = -1;
    const float real = 1.5f;
    const double wide = -2.25e100;
    if (withHistory) {
      // The three entries cover one value, one value of each data type, and no value at all. They
      // must come back in the order in which they were added.
      history_add(image.get(), entryOf(HIST_FFT, {DAXO_INTEGER}, {&integer}));
      history_add(image.get(), entryOf(HIST_INVERSE_FILTER, {DAXO_BYTE, DAXO_SHORT, DAXO_FLOAT, DAXO_DOUBLE},
                                       {&byte, &shortValue, &real, &wide}));
      history_add(image.get(), entryOf(HIST_BAND_ASSEMBLY, {}, {}));
    }
    const Bytes bytes = written(image.get(), "round.zum");
    EXPECT_EQ(digestOf(bytes), c.imageDigest[withHistory]);
    ImageHolder back(readBytes(bytes));
    ASSERT_NE(back.get(), nullptr);
    EXPECT_EQ(back->color_space, RGB);
    ASSERT_EQ(back->bands, 3u);
    for (uint32_t b = 0; b < 3; ++b) {
      EXPECT_TRUE(sameBlock(back->image_ptr[b], image->image_ptr[b])) << "band " << b;
      expectRowLayout(back->image_ptr[b]);
    }
    if (!withHistory) {
      EXPECT_EQ(back->history, nullptr);
      // Leaves just this pass; the matrix part below the loop still runs.
      continue;
    }
    EXPECT_EQ(getAllSize_Hist(back.get()), getAllSize_Hist(image.get()));
    const HistoryEntry* e = back->history;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->program_id, HIST_FFT);
    EXPECT_EQ(*static_cast<int32_t*>(e->packet->values[0]), -1);
    e = e->next;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->program_id, HIST_INVERSE_FILTER);
    ASSERT_EQ(e->packet->value_count, 4u);
    const DataType types[] = {DAXO_BYTE, DAXO_SHORT, DAXO_FLOAT, DAXO_DOUBLE};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(e->packet->value_types[i], types[i]);
    // Exact comparison is right for the floats below as well, because the file keeps their bit
    // patterns.
    EXPECT_EQ(*static_cast<unsigned char*>(e->packet->values[0]), 200);
    EXPECT_EQ(*static_cast<int16_t*>(e->packet->values[1]), -5);
    EXPECT_EQ(*static_cast<float*>(e->packet->values[2]), 1.5f);
    EXPECT_EQ(*static_cast<double*>(e->packet->values[3]), -2.25e100);
    e = e->next;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->program_id, HIST_BAND_ASSEMBLY);
    EXPECT_EQ(e->packet->value_count, 0u);
    EXPECT_EQ(e->next, nullptr);
  }

  Matrix* m = new_Matrix(4, 3, c.type, c.format);
  // The seed leaves out the data format, so the real and the complex case of a type start with the
  // same samples and the complex one goes on for twice as long.
  scramble(m, 77 + c.type);
  const std::string path = file("round.mat");
  ASSERT_EQ(write_Matrix(m, path.c_str()), 1);
  EXPECT_EQ(digestOf(readFile(path)), c.matrixDigest);
  Matrix back{};
  ASSERT_EQ(read_Matrix(&back, path.c_str()), 1);
  EXPECT_TRUE(sameBlock(&back, m));
  expectRowLayout(&back);
  std::free(back.real_rows[0]);
  std::free(back.real_rows);
  delete_Matrix(m);
}

// GoogleTest needs names that are unique and free of spaces and punctuation. Type and format
// together are unique in kTypeCases, and the suffix tells the two formats apart.
std::string typeCaseName(const ::testing::TestParamInfo<TypeCase>& info) {
  return std::string(dataTypeName(info.param.type)) + (info.param.format == COMPLEX ? "_complex" : "_real");
}

// Five data types in two formats. In each row the digests stand in the order without history, with
// history, single matrix. A mismatch means that the written bytes or the input made by the test
// have changed.
constexpr TypeCase kTypeCases[] = {
    TypeCase{DAXO_BYTE, REAL, {0xf7b2ffd8706ae875ull, 0x976a8156a1547c93ull}, 0x3723261c6d9d5d3cull},
    TypeCase{DAXO_BYTE, COMPLEX, {0xf41a523b53a54a3cull, 0x2211d143cd89fac6ull}, 0xbf86222510e5070cull},
    TypeCase{DAXO_SHORT, REAL, {0x983c854db3353170ull, 0xd68a306cb11c724aull}, 0x6a5adfa28fdb5a97ull},
    TypeCase{DAXO_SHORT, COMPLEX, {0xfe7803bfa61d0af8ull, 0xa8af5c51d53496beull}, 0x8ce29e98b75b1978ull},
    TypeCase{DAXO_INTEGER, REAL, {0x6df369dfb000207cull, 0x2949746bde1b3652ull}, 0x7db139d2f27ad663ull},
    TypeCase{DAXO_INTEGER, COMPLEX, {0x7855190aaa814e5dull, 0x877298980c6a381bull}, 0xcd88f7b7626e4fddull},
    TypeCase{DAXO_FLOAT, REAL, {0x0b1e0a28f5a36824ull, 0x183f36bd0a4cbd7eull}, 0xc3f9c0086e043b59ull},
    TypeCase{DAXO_FLOAT, COMPLEX, {0xeb0e7ce3b97e01adull, 0x323141a18974814full}, 0x660f9c62227348d4ull},
    TypeCase{DAXO_DOUBLE, REAL, {0x28b18f024397f991ull, 0x21ff05978cb891d3ull}, 0x2f63d528d3e79508ull},
    TypeCase{DAXO_DOUBLE, COMPLEX, {0xad742a245fe946cdull, 0x3ee312e52bff3d2bull}, 0x563a62f3fdd2b895ull},
};

INSTANTIATE_TEST_SUITE_P(EveryType, ZumRoundTrip, ::testing::ValuesIn(kTypeCases), typeCaseName);

// Some entries point to more data than their declared type says: here four integers under one
// DAXO_INTEGER, and a whole matrix under one DAXO_DOUBLE. The file stores the declared scalar, so
// the entry read back must be treated as a scalar when it is printed, measured, copied and freed.
TEST_F(ZumFiles, EntriesWhoseLargerDatumAFileCanNotHoldComeBackAsTheirDeclaredScalar) {
  ImageHolder image(new_Image(ZUM, GRAY_SCALE, 1, 2, 2, DAXO_BYTE, REAL));
  const int32_t sizes[4] = {10, 12, 16, 16};
  const DataType integer = DAXO_INTEGER;
  // The entry takes an array of addresses, one for each declared value. There is one value here,
  // so the address of this single pointer is passed.
  const void* sizesAddress = sizes;
  history_add(image.get(), history_newEntryWithData(HIST_ZERO_PADDING, 1, &integer, &sizesAddress));
  Matrix* transform = new_Matrix(3, 3, DAXO_DOUBLE, REAL);
  const DataType wide = DAXO_DOUBLE;
  const void* transformAddress = transform;
  history_add(image.get(), history_newEntryWithData(HIST_PCT, 1, &wide, &transformAddress));
  // The matrix is gone before the file is written, so the write below has to work without it.
  delete_Matrix(transform);
  ASSERT_NE(image->history, nullptr);
  ASSERT_NE(image->history->next, nullptr);

  ImageHolder back(readBytes(written(image.get(), "datum.zum")));
  ASSERT_NE(back.get(), nullptr);
  const HistoryEntry* padding = back->history;
  ASSERT_NE(padding, nullptr);
  EXPECT_EQ(padding->program_id, HIST_ZERO_PADDING);
  ASSERT_EQ(padding->packet->value_count, 1u);
  EXPECT_EQ(padding->packet->value_types[0], DAXO_INTEGER);
  EXPECT_EQ(*static_cast<int32_t*>(padding->packet->values[0]), 10);  // the file kept the first integer
  const std::string paddingText = printed(padding);
  EXPECT_NE(paddingText.find("Zero-padding"), std::string::npos) << paddingText;
  // The last two sizes, 16 and 16, are not in the file, so the text must not claim them.
  EXPECT_EQ(paddingText.find("to 16 rows by 16 cols"), std::string::npos) << paddingText;

  const HistoryEntry* pct = padding->next;
  ASSERT_NE(pct, nullptr);
  EXPECT_EQ(pct->program_id, HIST_PCT);
  EXPECT_EQ(pct->packet->value_types[0], DAXO_DOUBLE);
  // Printing this entry must not take the eight bytes of its double for a matrix. That is the
  // reason for the call, more than the title it looks for.
  const std::string pctText = printed(pct);
  EXPECT_NE(pctText.find("Principal Components Transform"), std::string::npos) << pctText;
  EXPECT_EQ(getAllSize_Hist(back.get()), getAllSize_Hist(image.get()));
  // What came back copies and frees as the scalar it is.
  ImageHolder copy(duplicate_Image(back.get()));
  ASSERT_NE(copy.get(), nullptr);
  EXPECT_EQ(*static_cast<int32_t*>(copy->history->packet->values[0]), 10);
}

// Identification has already consumed the three bytes of the magic, and a pipe cannot seek back.
// The reader must go on with the flag, and testing both a file and a pipe shows that it does not
// depend on seeking.
TEST_F(ZumFiles, StandardInputIsReadAfterIdentificationWithoutTheMagicAgain) {
  ImageHolder image(new_Image(ZUM, GRAY_SCALE, 2, 3, 4, DAXO_SHORT, REAL));
  // Different seeds make the two bands differ, so bands in the wrong order would fail.
  scramble(image->image_ptr[0], 5);
  scramble(image->image_ptr[1], 6);
  const Bytes bytes = written(image.get(), "stdin.zum");
  for (bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "pipe" : "file");
    if (pipe)
      feedStandardInputThroughPipe(bytes);
    else
      feedStandardInput(file("stdin.copy"), bytes);
    ImageHolder back(read_Image("-", 0));
    ASSERT_NE(back.get(), nullptr);
    ASSERT_EQ(back->bands, 2u);
    EXPECT_TRUE(sameBlock(back->image_ptr[0], image->image_ptr[0]));
    EXPECT_TRUE(sameBlock(back->image_ptr[1], image->image_ptr[1]));
  }
}

// The writer's line says COMPEX and the reader's says COMPLEX. The test holds both as they are,
// and the writer's listing is compared as a whole, spacing included.
TEST_F(ZumFiles, ListingsNameTheDataFormatAsEachSideSpellsIt) {
  ImageHolder image(new_Image(ZUM, GRAY_SCALE, 1, 2, 3, DAXO_FLOAT, COMPLEX));
  setVerbose_DAXO();
  const std::string path = file("listed.zum");
  ::testing::internal::CaptureStderr();
  // The last argument asks for the listing, which the other tests leave at 0. The same holds for
  // the second argument of read_Image below.
  ASSERT_EQ(DAXOwriteimage(image.get(), path.c_str(), 1, 0, ZUM, 1), 1);
  const std::string writing = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(writing,
            "daxotozum: listing image attributes ...\n"
            "daxotozum:  color space -- GRAY_SCALE.\n"
            "daxotozum:    data type -- DAXO_FLOAT.\n"
            "daxotozum:       format -- COMPEX.\n"
            "daxotozum:        bands -- 1.\n"
            "daxotozum:         rows -- 2.\n"
            "daxotozum:         cols -- 3.\n");
  ::testing::internal::CaptureStderr();
  ImageHolder back(read_Image(path.c_str(), 1));
  const std::string reading = ::testing::internal::GetCapturedStderr();
  ASSERT_NE(back.get(), nullptr);
  EXPECT_NE(reading.find("zumtodaxo: reading ZUZEdizor \"ZUM\" image from " + path + " ...\n"), std::string::npos)
      << reading;
  EXPECT_NE(reading.find("zumtodaxo:       format -- COMPLEX.\n"), std::string::npos) << reading;
}

TEST_F(ZumFiles, AFileWithoutTheMagicIsNotAZumFile) {
  const std::string path = file("other.zum");
  writeFile(path, Bytes{'Z', 'u', 'X', 0, 0, 0, 0});
  FILE* stream = std::fopen(path.c_str(), "rb");
  ::testing::internal::CaptureStderr();
  // The function is called directly on an open stream, and the stream is still usable afterwards:
  // the test rewinds it and closes it itself.
  EXPECT_EQ(zumtodaxo(path.c_str(), stream, 0), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "<zumtodaxo-error>: not a ZUZEdizor \"ZUM\" file.\n");
  std::rewind(stream);
  // The three bytes are packed into an int with the first one highest: 90 * 65536 + 117 * 256 + 88
  // = 5928280. The rewind above is needed because the failed read has moved the stream.
  EXPECT_EQ(readMagic_ZUM(stream), 'Z' * 65536 + 'u' * 256 + 'X');
  // Two bytes are left, so the third read meets the end of the file. The result is then 0, not a
  // number made from the bytes that were there.
  std::fseek(stream, -2, SEEK_END);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(readMagic_ZUM(stream), 0);  // two bytes before the end of the file
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "<readMagic_ZUM-error>: unexpected EOF while reading magic number\n");
  std::fclose(stream);
}

// Malformed files, each named after what it breaks; every one is refused with the reader's
// message and leaves nothing behind (the sanitizer build checks that).
Bytes historyFile(std::initializer_list<uint32_t> items) {
  // The items replace the history section from its total onwards. Header and band around them are
  // valid, so a refusal is due to the history.
  Xdr x = zumHeader(0, ZUM, GRAY_SCALE, DAXO_BYTE, 1, 1, 1, REAL);
  for (uint32_t v : items) x.u(v);
  x.u(1).u(0).append(byteMatrix(1, 1, ramp).bytes);
  return x.bytes;
}

TEST_F(ZumFiles, MalformedFilesAreRefused) {
  // A 2 x 3 picture takes 87 bytes: six samples from offset 79 and two bytes of padding. The cut
  // and patched cases are made from it, and it is read unchanged at the end to show that their
  // damage is what gets them refused.
  const Bytes good = grayFile(byteMatrix(2, 3, ramp), 2, 3);
  // keep must not exceed the 87 bytes. Keeping 81, for example, leaves two of the six samples.
  auto truncated = [&](size_t keep) { return Bytes(good.begin(), good.begin() + static_cast<long>(keep)); };
  auto patched = [&](size_t offset, uint32_t value) {
    // Works on a copy, so good stays intact for the next case. The value is stored high byte
    // first, like the items made by Xdr, and the loop stops at the end of the bytes.
    Bytes b = good;
    for (size_t i = 0; i < 4 && offset + i < b.size(); ++i)
      b[offset + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
    return b;
  };
  // Offsets in good: header 3..34, S 35, band count 39, its slot 43, matrix from 47: type 47,
  // format 51, rows 55, cols 59, R 63, slots 67 and 71, E 75, data 79.
  Xdr twoBandsDiffering = zumHeader(0, ZUM, GRAY_SCALE, DAXO_BYTE, 2, 3, 2, REAL);
  twoBandsDiffering.u(0).u(2).u(0).u(0).append(byteMatrix(2, 3, ramp).bytes).append(byteMatrix(3, 2, ramp).bytes);
  // The header says three bands and the band section says one. The matrix itself is valid.
  Xdr headerBandsDisagree = zumHeader(0, ZUM, GRAY_SCALE, DAXO_BYTE, 3, 3, 2, REAL);
  headerBandsDisagree.u(0).u(1).u(0).append(byteMatrix(2, 3, ramp).bytes);
  // Both counts say 0, so the refusal cannot come from a disagreement between them.
  Xdr noBand = zumHeader(0, ZUM, GRAY_SCALE, DAXO_BYTE, 0, 3, 2, REAL);
  noBand.u(0).u(0);
  // Both counts say 31 and all slots and matrices are present, which leaves the number of bands
  // itself as the reason.
  Xdr thirtyOneBands = zumHeader(0, ZUM, GRAY_SCALE, DAXO_BYTE, 31, 1, 1, REAL);
  thirtyOneBands.u(0).u(31);
  for (int i = 0; i < 31; ++i) thirtyOneBands.u(0);
  for (int i = 0; i < 31; ++i) thirtyOneBands.append(byteMatrix(1, 1, ramp).bytes);
  // No slots and no elements agree with no rows, so the record is consistent and is refused for
  // being empty.
  Xdr noRows;
  noRows.u(DAXO_BYTE).u(REAL).u(0).u(3).u(0).u(0);

  struct Case {
    const char* name;
    Bytes bytes;
    const char* filter;  // whose "XDR I/O failed." must appear
  } cases[] = {
      {"truncated header", truncated(20), "xdr_image"},
      {"truncated history size", truncated(37), "xdr_history"},
      {"truncated band slots", truncated(42), "xdr_image"},
      {"truncated matrix fields", truncated(60), "xdr_matrix"},
      {"truncated data", truncated(81), "xdr_matrix"},
      {"compressed flag of 2", patched(3, 2), "xdr_image"},
      {"matrix data type 5", patched(47, 5), "xdr_matrix"},
      {"matrix data type -1", patched(47, 0xFFFFFFFF), "xdr_matrix"},
      {"matrix data format 2", patched(51, 2), "xdr_matrix"},
      {"row slots disagree with rows", patched(63, 3), "xdr_matrix"},
      {"element count disagrees with rows and cols", patched(75, 5), "xdr_matrix"},
      {"element count above rows and cols", patched(75, 7), "xdr_matrix"},
      {"rows grown past the data", patched(55, 3), "xdr_matrix"},
      {"empty matrix", grayFile(noRows, 0, 3), "xdr_matrix"},
      {"bands differ from band 0", twoBandsDiffering.bytes, "xdr_image"},
      {"header bands disagree with the band section", headerBandsDisagree.bytes, "xdr_image"},
      {"no band", noBand.bytes, "xdr_image"},
      {"thirty-one bands", thirtyOneBands.bytes, "xdr_image"},
      {"history total below its entry", historyFile({30, HIST_DCT, 1, 1, DAXO_INTEGER, 1, 0, 7, 7}), "xdr_history"},
      {"history total two bytes short of its entry", historyFile({34, HIST_DCT, 1, 1, DAXO_INTEGER, 1, 0, 7, 7}),
       "xdr_history"},
      {"history total above its entries", historyFile({40, HIST_DCT, 1, 1, DAXO_INTEGER, 1, 0, 7, 7}), "xdr_history"},
      {"history total negative", historyFile({0xFFFFFFFF}), "xdr_history"},
      {"history value type 5", historyFile({36, HIST_DCT, 1, 1, 5, 1, 0, 7, 7}), "xdr_packet"},
      {"history type count disagrees", historyFile({36, HIST_DCT, 1, 2, DAXO_INTEGER, 1, 0, 7, 7}), "xdr_packet"},
      {"history slot count disagrees", historyFile({36, HIST_DCT, 1, 1, DAXO_INTEGER, 0, 7, 7}), "xdr_packet"},
      {"history value count far above the total", historyFile({36, HIST_DCT, 0x00FFFFFF, 0x00FFFFFF}), "xdr_packet"},
      {"history value count above the limit", historyFile({0x7FFFFFFF, HIST_DCT, 0x01000001}), "xdr_packet"},
  };
  // The filter named in a case is the one that finds the damage, so the test also checks where it
  // is found. A matrix that claims 5 elements for 2 x 3 must fail in xdr_matrix, and a history
  // value count of 0x00FFFFFF under a total of 36 already in xdr_packet.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string errors;
    Image* image = readBytes(c.bytes, &errors);
    EXPECT_EQ(image, nullptr);
    // Keeps an image that was accepted by mistake from adding a leak report to the real failure.
    if (image != nullptr) delete_Image(image);
    EXPECT_NE(errors.find(std::string("<") + c.filter + "-error>: XDR I/O failed."), std::string::npos) << errors;
    // The reader adds its own message to that of the filter, so both have to be there.
    EXPECT_NE(errors.find("<zumtodaxo-error>: XDR I/O failed.\n"), std::string::npos) << errors;
  }
  // The file they were made from reads.
  ImageHolder image(readBytes(good));
  EXPECT_NE(image.get(), nullptr);
}

TEST_F(ZumFiles, SingleMatrixFilesReportWhatFailed) {
  const std::string path = file("bad.mat");
  Xdr fiveRowSlots;
  // A real matrix with one row needs one slot, but the record announces five and ends there.
  fiveRowSlots.u(DAXO_BYTE).u(REAL).u(1).u(1).u(5);
  writeFile(path, fiveRowSlots.bytes);
  Matrix m{};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(read_Matrix(&m, path.c_str()), 0);
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("<read_Matrix-error>: could not read matrix from " + path + ".\n"), std::string::npos)
      << errors;
  EXPECT_EQ(m.real_rows, nullptr);  // the caller's record is left without a block

  // One row above the limit, so the write is refused here just as it is for an image.
  Matrix* tall = new_Matrix(1025, 1, DAXO_BYTE, REAL);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(write_Matrix(tall, file("tall.mat").c_str()), 0);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("could not write matrix to " + file("tall.mat") + "."),
            std::string::npos);
  delete_Matrix(tall);

  // "-" reads the standard input.
  Matrix* small = new_Matrix(1, 2, DAXO_INTEGER, REAL);
  // A negative number next to a positive one checks that the sign survives the way through the
  // file.
  elementRow<int32_t>(small, 0)[0] = -1;
  elementRow<int32_t>(small, 0)[1] = 123456;
  ASSERT_EQ(write_Matrix(small, file("small.mat").c_str()), 1);
  feedStandardInput(file("small.copy"), readFile(file("small.mat")));
  Matrix back{};
  ASSERT_EQ(read_Matrix(&back, "-"), 1);
  EXPECT_TRUE(sameBlock(&back, small));
  std::free(back.real_rows[0]);
  std::free(back.real_rows);
  delete_Matrix(small);
}

TEST_F(ZumFiles, WhatAFileCouldNotHoldIsNotWritten) {
  // A history value of a type code no file can hold, and a matrix without rows.
  ImageHolder image(new_Image(ZUM, GRAY_SCALE, 1, 1, 1, DAXO_BYTE, REAL));
  // The cast gives a code outside the known data types, which the writer has to notice. The value
  // pointer passed with it is null.
  const DataType unknown = static_cast<DataType>(7);
  history_add(image.get(), history_newEntry(HIST_DCT, 1, &unknown, nullptr));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(DAXOwriteimage(image.get(), file("typed.zum").c_str(), 1, 0, ZUM, 0), 0);
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("<xdr_packet-error>: XDR I/O failed."), std::string::npos) << errors;

  // The row table has one usable pointer even though rows is 0, so real_rows[0] can be read and
  // the refusal rests on the row count alone. Everything is on the stack and nothing is freed.
  unsigned char element = 0;
  unsigned char* rows[1] = {&element};
  Matrix empty{DAXO_BYTE, REAL, 0, 3, rows, nullptr};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(write_Matrix(&empty, file("empty.mat").c_str()), 0);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("<xdr_matrix-error>: XDR I/O failed."), std::string::npos);
}

TEST_F(ZumFiles, HistoryIntegerTakesItsSecondItem) {
  // The two items of an integer value disagree: the second, read last, is the value.
  std::string errors;
  ImageHolder image(readBytes(historyFile({36, HIST_DCT, 1, 1, DAXO_INTEGER, 1, 0, 7, 8}), &errors));
  ASSERT_NE(image.get(), nullptr) << errors;
  EXPECT_EQ(*static_cast<int32_t*>(image->history->packet->values[0]), 8);
}

TEST_F(ZumFiles, EightBitItemsKeepTheirLowByteWhateverTheUpperBitsHold) {
  Xdr x;
  x.raw({'Z', 'u', 'M'});
  // The low bytes are flag 0, format 2, space 2, type 0, one band and data format 0. cols and rows
  // are plain 3 and 1 because they are kept as 16-bit values, so upper bits in them would count.
  x.u(0xFFFFFF00).u(0xFFFFFF02).u(0xFFFFFF02).u(0xFFFFFF00).u(0xFFFFFF01).u(3).u(1).u(0xFFFFFF00);
  // The value's low byte is C8, which is 200. A byte value takes one item, not two like an
  // integer, and the total is 33.
  x.u(33).u(HIST_MEDIAN_FILTER).u(1).u(1).u(DAXO_BYTE).u(1).u(0).u(0xFFFFFFC8);
  x.u(1).u(0).append(byteMatrix(1, 3, ramp).bytes);
  std::string errors;
  ImageHolder image(readBytes(x.bytes, &errors));
  ASSERT_NE(image.get(), nullptr) << errors;
  EXPECT_EQ(image->image_format, ZUM);  // PPM in the file; the reader's rule makes it a ZUM image
  EXPECT_EQ(image->color_space, RGB);
  EXPECT_EQ(image->bands, 1u);
  EXPECT_EQ(*static_cast<unsigned char*>(image->history->packet->values[0]), 200);
}

TEST_F(ZumFiles, BlocksAreAllocatedOnlyForWhatTheFileAndThePixelLimitAllow) {
  // 1024 x 1024 doubles announced, a few bytes present: refused before the block is made.
  Xdr huge;
  // 1024 rows are within the row limit, so the record gets as far as the size check. It announces
  // 1024 * 1024 * 8 bytes, 8 MiB, and holds a single double.
  huge.u(DAXO_DOUBLE).u(REAL).u(1024).u(1024).u(1024);
  for (int i = 0; i < 1024; ++i) huge.u(0);
  huge.u(1024 * 1024).d(1.0);
  std::string errors;
  EXPECT_EQ(readBytes(grayFile(huge, 1024, 1024), &errors), nullptr);
  EXPECT_NE(errors.find("ends too soon"), std::string::npos) << errors;

  const Bytes small = grayFile(byteMatrix(3, 5, ramp), 3, 5);
  // The picture has 3 * 5 = 15 samples, one more than this limit.
  const uint64_t previous = setPixelLimit_DAXO(14);
  EXPECT_EQ(readBytes(small, &errors), nullptr);
  EXPECT_NE(errors.find("above the limit of 14 samples"), std::string::npos) << errors;
  // The limit is set without naming an image, so it would affect later reads. The checks above are
  // EXPECT, which do not return, so this line is reached even when they fail.
  setPixelLimit_DAXO(previous);
  ImageHolder image(readBytes(small));
  EXPECT_NE(image.get(), nullptr);
}

// --- compressed files --------------------------------------------------------------------------

// A codec's output file is the compressed ZUM file's payload byte for byte, after the header
// and the history; reading the file decodes that payload and keeps the codec's number.
TEST_F(ZumFiles, CompressedImageCarriesItsCodecFileByteForByte) {
  const auto pixel = [](int, int r, int c) { return (r + c) % 2 == 0 ? 40 : 200; };
  ImageHolder image(patternImage(BTC, GRAY_SCALE, 1, 4, 8, pixel));
  const int32_t eight = 8;
  history_add(image.get(), entryOf(HIST_DCT, {DAXO_INTEGER}, {&eight}));
  const std::string path = file("packed.zum");
  // The name is made from the path of the ZUM file and the format, which is how the writer finds
  // the file later. The test frees the string itself.
  char* codecFile = codecOutputName_DAXO(path.c_str(), BTC);
  ASSERT_NE(codecFile, nullptr);
  // The encoder is given a duplicate, which the test does not use or free afterwards, because
  // image is still needed for the two writes below.
  ASSERT_EQ(compressBTC(duplicate_Image(image.get()), codecFile, 4), 0);
  const Bytes payload = readFile(codecFile);
  ASSERT_FALSE(payload.empty());
  // The codec's own decoding is the reference. Comparing with the original picture would fail on
  // whatever the coding loses.
  ImageHolder decoded(decompressFileBTC(codecFile));
  ASSERT_NE(decoded.get(), nullptr);

  const Bytes bytes = written(image.get(), "packed.zum");
  // With flag 1 the payload follows the history directly: there is no band count, no slot and no
  // matrix record.
  Xdr expected = zumHeader(1, BTC, GRAY_SCALE, DAXO_BYTE, 1, 8, 4, REAL);
  expected.u(36).u(HIST_DCT).u(1).u(1).u(DAXO_INTEGER).u(1).u(0).u(8).u(8).append(payload);
  EXPECT_EQ(bytes, expected.bytes);
  EXPECT_EQ(readFile(codecFile), payload);  // the codec file stays

  ImageHolder back(readBytes(bytes));
  ASSERT_NE(back.get(), nullptr);
  EXPECT_EQ(back->image_format, BTC);
  ASSERT_EQ(back->bands, 1u);
  EXPECT_TRUE(sameBlock(back->image_ptr[0], decoded->image_ptr[0]));
  ASSERT_NE(back->history, nullptr);
  EXPECT_EQ(back->history->program_id, HIST_DCT);

  // Without its codec file the image is written with its bands and keeps its codec number.
  std::remove(codecFile);
  std::free(codecFile);
  ImageHolder plain(readBytes(written(image.get(), "packed.zum")));
  ASSERT_NE(plain.get(), nullptr);
  EXPECT_EQ(plain->image_format, BTC);
  // Now the comparison is with the original picture, since the bands were stored without coding.
  EXPECT_TRUE(sameBlock(plain->image_ptr[0], image->image_ptr[0]));
}

// The codecs' own files, written by their encoders, go into compressed ZUM files verbatim and
// come back through their decoders as the picture, with the codec's number.
struct CodecCase {
  const char* name;
  int format;
  // Returns 0 on success. Like compressBTC, it is given a duplicate that the caller does not touch
  // again.
  int (*encode)(Image* image, const char* path);
};
// The lambdas capture nothing, so they convert to plain function pointers, and they fix each
// codec's settings so that the test can call all four in the same way.
const CodecCase kCodecs[] = {
    {"zon", ZON, [](Image* i, const char* p) { return compressZON(i, p, 2, 8, 6); }},
    {"zon2", ZON2, [](Image* i, const char* p) { return compressZON2(i, p, 2, 8, 2.0); }},
    {"fra", FRA, [](Image* i, const char* p) { return compressFRA(i, p, 4); }},
    {"vq", VQ, [](Image* i, const char* p) { return compressVQ(i, p, 4, 32); }},
};

// Both matrices must hold real bytes in the same size, since the loop uses the dimensions of a for
// both and walks the contiguous block from its first row.
double psnr(const Matrix* a, const Matrix* b) {
  double sum = 0;
  for (uint32_t i = 0; i < a->rows * a->cols; ++i) {
    const double d = static_cast<double>(a->real_rows[0][i]) - static_cast<double>(b->real_rows[0][i]);
    sum += d * d;
  }
  // Identical pictures would lead to a division by zero, so a fixed high value stands for them.
  if (sum == 0) return 99;
  // A mean squared error of 650.25 gives 10 * log10(65025 / 650.25) = 20. The bound of 20 in the
  // test below therefore allows a root mean square error of about 25 grey levels.
  return 10 * std::log10(255.0 * 255.0 / (sum / (a->rows * a->cols)));
}

TEST_F(ZumFiles, CodecOutputIsWrittenAsACompressedFileAndReadBackDecoded) {
  for (const CodecCase& c : kCodecs) {
    SCOPED_TRACE(c.name);
    // A smooth picture with values from about 68 to 188, which codecs with loss can still
    // reproduce well enough for the bound at the end.
    ImageHolder image(patternImage(c.format, GRAY_SCALE, 1, 32, 40, [](int, uint32_t r, uint32_t col) {
      return static_cast<int>(128 + 60 * std::sin(r / 5.0) * std::cos(col / 7.0));
    }));
    const std::string path = file(std::string(c.name) + ".zum");
    char* codecFile = codecOutputName_DAXO(path.c_str(), c.format);
    ASSERT_NE(codecFile, nullptr);
    // Copying the name and freeing it at once keeps the ASSERTs below from leaking it when they
    // leave the test.
    const std::string codecPath = codecFile;
    std::free(codecFile);
    ASSERT_EQ(c.encode(duplicate_Image(image.get()), codecPath.c_str()), 0);
    const Bytes payload = readFile(codecPath);
    ASSERT_FALSE(payload.empty());

    const Bytes bytes = written(image.get(), std::string(c.name) + ".zum");
    // The header takes cols before rows, so the 32 x 40 picture is passed as 40, 32.
    Xdr expected = zumHeader(1, static_cast<uint32_t>(c.format), GRAY_SCALE, DAXO_BYTE, 1, 40, 32, REAL);
    expected.u(0).append(payload);
    EXPECT_EQ(bytes, expected.bytes);

    ImageHolder back(read_Image(path.c_str(), 0));
    ASSERT_NE(back.get(), nullptr);
    EXPECT_EQ(back->image_format, c.format);
    EXPECT_EQ(back->color_space, GRAY_SCALE);
    ASSERT_EQ(back->bands, 1u);
    // Size and type are asserted first because psnr relies on them and does not check them.
    ASSERT_EQ(back->image_ptr[0]->rows, 32u);
    ASSERT_EQ(back->image_ptr[0]->cols, 40u);
    ASSERT_EQ(back->image_ptr[0]->data_type, DAXO_BYTE);
    EXPECT_GT(psnr(back->image_ptr[0], image->image_ptr[0]), 20.0);
  }
}

TEST_F(ZumFiles, CompressedWriteWithoutItsCodecFileFails) {
  ImageHolder image(new_Image(ZON, GRAY_SCALE, 1, 2, 2, DAXO_BYTE, REAL));
  const std::string path = file("lost.zum");
  FILE* stream = std::fopen(path.c_str(), "wb");
  ::testing::internal::CaptureStderr();
  // daxotozum is called directly because DAXOwriteimage writes the bands when the codec file does
  // not exist, as the BTC test shows. The name passed is that of the codec file and not that of
  // the stream, so it is also the one in the error message.
  EXPECT_EQ(daxotozum(image.get(), file("missing__zon").c_str(), stream, 1, 1, 0), 0);
  const std::string errors = ::testing::internal::GetCapturedStderr();
  std::fclose(stream);
  EXPECT_NE(errors.find("<xdr_compress-error>: Cannot open compressed image file\n"), std::string::npos) << errors;
  EXPECT_NE(errors.find("could not write image to " + file("missing__zon") + "."), std::string::npos) << errors;
}

TEST_F(ZumFiles, ACodecNumberWithoutACodecIsNoCompressedFile) {
  // Flag 1 with the format PGM: there is no decoder to hand the stream to.
  Xdr x = zumHeader(1, PGM, GRAY_SCALE, DAXO_BYTE, 1, 1, 1, REAL);
  // History total 0, then two bytes in the place where a codec's payload would be. The message
  // shows that the format is rejected, not the contents of these bytes.
  x.u(0).raw({'P', '5'});
  std::string errors;
  EXPECT_EQ(readBytes(x.bytes, &errors), nullptr);
  EXPECT_NE(errors.find("<xdr_compress-error>: image format 1 (PGM) carries no codec stream"), std::string::npos)
      << errors;
}

}  // namespace
}  // namespace formats_test
