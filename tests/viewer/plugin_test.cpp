// The image plugin for the library's formats, loaded by Qt's own image reader with the plugin's
// folder as the only library path (so Qt's TIFF, GIF and JPEG plugins are absent and the
// plugin is their fallback): files of every format, written by the library's writers and by
// daxoconv, come back with the pixels written; bad files fail with nothing left open; formats
// that Qt reads itself stay Qt's. The handler is also driven directly, to see that it puts the
// library's state back.
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLibraryInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <vector>

#include "daxo.h"
#include "daxo_handler.h"

namespace {

int openDescriptors() { return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size()); }

// A picture whose every sample differs from its neighbours: value(band, row, col).
Image* pattern(int format, int space, int bands, uint32_t rows, uint32_t cols,
               const std::function<int(int, uint32_t, uint32_t)>& value) {
  Image* image = new_Image(format, space, bands, rows, cols, DAXO_BYTE, REAL);
  for (int b = 0; b < bands; ++b)
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t c = 0; c < cols; ++c) image->image_ptr[b]->real_rows[r][c] = static_cast<unsigned char>(value(b, r, c));
  return image;
}

int ramp(int b, uint32_t r, uint32_t c) { return static_cast<int>((r * 37 + c * 11 + static_cast<uint32_t>(b) * 71) % 256); }

// The picture a file holds, as the library itself reads it.
Image* libraryRead(const QString& path) { return read_Image(QFile::encodeName(path).constData(), 0); }

// Compares a picture Qt read with bands of the library: gray pictures with all three channels.
void expectPixels(const QImage& shown, const Image* expected) {
  QVERIFY(!shown.isNull());
  const Matrix* first = expected->image_ptr[0];
  QCOMPARE(shown.width(), static_cast<int>(first->cols));
  QCOMPARE(shown.height(), static_cast<int>(first->rows));
  const bool colour = expected->bands >= 3;
  for (uint32_t r = 0; r < first->rows; ++r)
    for (uint32_t c = 0; c < first->cols; ++c) {
      const QRgb pixel = shown.pixel(static_cast<int>(c), static_cast<int>(r));
      const int red = first->real_rows[r][c];
      const int green = colour ? expected->image_ptr[1]->real_rows[r][c] : red;
      const int blue = colour ? expected->image_ptr[2]->real_rows[r][c] : red;
      if (qRed(pixel) != red || qGreen(pixel) != green || qBlue(pixel) != blue)
        QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is %3 %4 %5, expected %6 %7 %8")
                             .arg(c).arg(r).arg(qRed(pixel)).arg(qGreen(pixel)).arg(qBlue(pixel))
                             .arg(red).arg(green).arg(blue)));
    }
}

// Reads path as the viewer does: the opened file, the format decided from the content.
QImage readAsViewer(const QString& path, QByteArray* format = nullptr, QString* error = nullptr) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&file);
  reader.setDecideFormatFromContent(true);
  if (format != nullptr) *format = reader.format();
  QImage image;
  reader.read(&image);
  if (error != nullptr) *error = reader.errorString();
  return image;
}

QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A SAFVR file: five big-endian header words, padding to byte 24, then the planes.
QByteArray safvrFile(uint32_t isColor, uint32_t xSize, uint32_t ySize, const Image* picture) {
  QByteArray bytes;
  for (uint32_t word : {7u, isColor, 0u, xSize, ySize})
    for (int shift = 24; shift >= 0; shift -= 8) bytes.append(static_cast<char>((word >> shift) & 0xFF));
  bytes.append(4, '\0');
  for (uint32_t b = 0; b < picture->bands; ++b)
    bytes.append(reinterpret_cast<const char*>(picture->image_ptr[b]->real_rows[0]), xSize * ySize);
  return bytes;
}

// What body printed on the error stream, seen through a file put in its place meanwhile.
QByteArray standardErrorOf(const std::function<void()>& body) {
  QTemporaryFile messages;
  if (!messages.open()) return QByteArrayLiteral("the error stream could not be captured");
  std::fflush(stderr);
  const int savedError = dup(2);
  dup2(messages.handle(), 2);
  body();
  std::fflush(stderr);
  dup2(savedError, 2);
  close(savedError);
  messages.seek(0);
  return messages.readAll();
}

// Whether the handler, driven directly on the open device, takes its content and reads it into
// shown.
bool handlerReads(QIODevice* device, QImage* shown) {
  daxoqt::DaxoHandler handler;
  handler.setDevice(device);
  return handler.canRead() && handler.read(shown);
}

}  // namespace

Q_DECLARE_METATYPE(std::function<Image*()>)

class PluginTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QTemporaryDir scratchDir_;
  QString path(const QString& name) const { return dir_.filePath(name); }

  // Writes picture (kept) as format through the library's dispatcher; empty on failure.
  QString write(const QString& name, Image* picture, int format) {
    const QString target = path(name);
    std::fflush(stdout);
    if (DAXOwriteimage(picture, QFile::encodeName(target).constData(), 1, 0, format, 0) != 1) return {};
    return target;
  }

  static void onlyThePluginsFolder() { QCoreApplication::setLibraryPaths({QStringLiteral(DAXO_PLUGIN_FOLDER)}); }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY(scratchDir_.isValid());
    // The plugin's scratch files for extension-identified formats go here, to be seen gone.
    qputenv("TMPDIR", QFile::encodeName(scratchDir_.path()));
    setQuiet_DAXO();
    onlyThePluginsFolder();
    QVERIFY2(QImageReader::supportedImageFormats().contains("zum"), "the plugin was not loaded");
  }

  void cleanup() { QVERIFY(QDir(scratchDir_.path()).isEmpty()); }

  void readsWhatTheLibraryWrote_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("format");
    QTest::addColumn<std::function<Image*()>>("make");
    QTest::addColumn<bool>("lossless");
    QTest::addColumn<QByteArray>("readAs");
    using Maker = std::function<Image*()>;
    auto gray = [](int format, uint32_t rows, uint32_t cols) -> Maker {
      return [=] { return pattern(format, GRAY_SCALE, 1, rows, cols, ramp); };
    };
    auto rgb = [](int format, uint32_t rows, uint32_t cols) -> Maker {
      return [=] { return pattern(format, RGB, 3, rows, cols, ramp); };
    };
    const Maker bitmap = [] { return pattern(PBM, BINARY, 1, 5, 11, [](int, uint32_t r, uint32_t c) { return (r + c) % 3 ? 255 : 0; }); };
    // PNM stays with Qt's built-in reader; the rest comes through the plugin.
    QTest::newRow("pbm") << "a.pbm" << int{PBM} << bitmap << true << QByteArray("pbm");
    QTest::newRow("pgm") << "a.pgm" << int{PGM} << gray(PGM, 6, 9) << true << QByteArray("pgm");
    QTest::newRow("ppm") << "a.ppm" << int{PPM} << rgb(PPM, 6, 9) << true << QByteArray("ppm");
    QTest::newRow("eps") << "a.eps" << int{EPS} << gray(EPS, 6, 9) << true << QByteArray("eps");
    QTest::newRow("tiff") << "a.tif" << int{TIF} << rgb(TIF, 6, 9) << true << QByteArray("tif");
    QTest::newRow("gif") << "a.gif" << int{GIF} << rgb(GIF, 6, 9) << true << QByteArray("gif");
    QTest::newRow("sun raster, colour") << "a.ras" << int{RAS} << rgb(RAS, 6, 9) << true << QByteArray("ras");
    QTest::newRow("sun raster, gray") << "g.ras" << int{RAS} << gray(RAS, 6, 9) << true << QByteArray("ras");
    QTest::newRow("itex") << "a.itx" << int{ITX} << gray(ITX, 6, 9) << true << QByteArray("itx");
    QTest::newRow("iris") << "a.sgi" << int{IRIS} << rgb(IRIS, 6, 9) << true << QByteArray("iris");
    QTest::newRow("zum") << "a.zum" << int{ZUM} << rgb(ZUM, 6, 9) << true << QByteArray("zum");
    // Colour-cell compression and JPEG lose detail: the plugin shows what the library decodes.
    QTest::newRow("ccc") << "a.ccc" << int{CCC} << rgb(CCC, 64, 64) << false << QByteArray("ccc");
    QTest::newRow("jpeg") << "a.jpg" << int{JPG} << rgb(JPG, 8, 16) << false << QByteArray("jpeg");
    // Raw files of a size the library knows: 64 x 64 gray, and three times that as RGB.
    QTest::newRow("raw, gray") << "g.bin" << int{BIN} << gray(BIN, 64, 64) << true << QByteArray("bin");
    QTest::newRow("raw, colour") << "c.bin" << int{BIN} << rgb(BIN, 64, 64) << true << QByteArray("bin");
  }

  void readsWhatTheLibraryWrote() {
    QFETCH(QString, name);
    QFETCH(int, format);
    QFETCH(std::function<Image*()>, make);
    QFETCH(bool, lossless);
    QFETCH(QByteArray, readAs);
    Image* written = make();
    const QString file = write(name, written, format);
    QVERIFY(!file.isEmpty());
    Image* expected = lossless ? written : libraryRead(file);
    QVERIFY(expected != nullptr);
    QByteArray readFormat;
    QString error;
    const QImage shown = readAsViewer(file, &readFormat, &error);
    QVERIFY2(!shown.isNull(), qPrintable(error));
    QCOMPARE(readFormat, readAs);
    expectPixels(shown, expected);
    if (expected != written) delete_Image(expected);
    delete_Image(written);
  }

  // SAFVR is read only and known by its size: a file made by hand.
  void readsSafvrFiles() {
    for (uint32_t isColor : {0u, 1u}) {
      Image* picture = pattern(PGM, isColor ? RGB : GRAY_SCALE, isColor ? 3 : 1, 5, 7, ramp);
      const QString file = path(QStringLiteral("picture%1").arg(isColor));
      QVERIFY(writeBytes(file, safvrFile(isColor, 7, 5, picture)));
      QByteArray format;
      expectPixels(readAsViewer(file, &format), picture);
      QCOMPARE(format, QByteArray("safvr"));
      delete_Image(picture);
    }
  }

  void readsCompressedZumFiles_data() {
    QTest::addColumn<QString>("codec");
    QTest::addColumn<bool>("lossless");
    for (const char* codec : {"btc", "btc2", "btc3", "glr", "dpc", "zon", "zon2", "vq", "fra"}) QTest::newRow(codec) << codec << false;
    for (const char* codec : {"brc", "huf", "zvl"}) QTest::newRow(codec) << codec << true;
  }

  void readsCompressedZumFiles() {
    QFETCH(QString, codec);
    QFETCH(bool, lossless);
    Image* written = pattern(PGM, GRAY_SCALE, 1, 16, 16, [](int, uint32_t r, uint32_t c) { return static_cast<int>(8 * r + 3 * c); });
    const QString source = write(QStringLiteral("%1.pgm").arg(codec), written, PGM);
    QVERIFY(!source.isEmpty());
    const QString zum = path(QStringLiteral("%1.zum").arg(codec));
    QProcess daxoconv;
    daxoconv.start(QStringLiteral(DAXOCONV_EXECUTABLE), {QStringLiteral("--quiet"), QStringLiteral("--codec"), codec, source, zum});
    QVERIFY(daxoconv.waitForFinished(60000));
    QVERIFY2(daxoconv.exitCode() == 0, daxoconv.readAllStandardError().constData());
    Image* expected = lossless ? written : libraryRead(zum);
    QVERIFY(expected != nullptr);
    QByteArray format;
    expectPixels(readAsViewer(zum, &format), expected);
    QCOMPARE(format, QByteArray("zum"));
    if (expected != written) delete_Image(expected);
    delete_Image(written);
  }

  // Wider element types go through the library's conversion: halves away from zero, limited to
  // 0..255; a BINARY picture of 0 and 1 shows its ones white, as its bitmap would.
  void convertsOtherElementTypesAndBitmaps() {
    Image* floats = new_Image(ZUM, GRAY_SCALE, 1, 1, 7, DAXO_FLOAT, REAL);
    const float values[] = {-3.6f, 0.4f, 2.5f, 127.5f, 254.49f, 300.5f, 1e9f};
    std::copy(std::begin(values), std::end(values), elementRow<float>(floats->image_ptr[0], 0));
    Image* bits = new_Image(ZUM, BINARY, 1, 1, 4, DAXO_SHORT, REAL);
    const int16_t bitValues[] = {0, 1, 1, 0};
    std::copy(std::begin(bitValues), std::end(bitValues), elementRow<int16_t>(bits->image_ptr[0], 0));
    struct Case {
      const char* name;
      Image* picture;
      std::vector<int> shown;
    } cases[] = {{"floats.zum", floats, {0, 0, 3, 128, 254, 255, 255}}, {"bits.zum", bits, {0, 255, 255, 0}}};
    for (const Case& c : cases) {
      const QString file = write(QString::fromLatin1(c.name), c.picture, ZUM);
      QVERIFY(!file.isEmpty());
      const QImage shown = readAsViewer(file);
      QCOMPARE(shown.format(), QImage::Format_Grayscale8);
      std::vector<int> seen;
      for (int x = 0; x < shown.width(); ++x) seen.push_back(qGray(shown.pixel(x, 0)));
      QCOMPARE(seen, c.shown);
      delete_Image(c.picture);
    }
  }

  // Devices that are no files have no extension: what the library tells by content or size is
  // read, what it tells only by extension (raw, colour-cell files) is not.
  void readsDevicesThatAreNoFiles() {
    Image* gray = pattern(BIN, GRAY_SCALE, 1, 64, 64, ramp);
    Image* colour = pattern(CCC, RGB, 3, 64, 64, ramp);
    const QString ras = write(QStringLiteral("buffer.ras"), gray, RAS);
    const QString bin = write(QStringLiteral("buffer.bin"), gray, BIN);
    const QString ccc = write(QStringLiteral("buffer.ccc"), colour, CCC);
    QByteArray safvr = safvrFile(0, 64, 64, gray);
    struct Case {
      const char* label;
      QByteArray bytes;
      bool read;
    } cases[] = {{"sun raster", fileBytes(ras), true}, {"safvr", safvr, true}, {"raw", fileBytes(bin), false},
                 {"colour cells", fileBytes(ccc), false}};
    for (const Case& c : cases) {
      QBuffer buffer;
      buffer.setData(c.bytes);
      QVERIFY(buffer.open(QIODevice::ReadOnly));
      QImageReader reader(&buffer);
      QCOMPARE(reader.canRead(), c.read);
      QCOMPARE(buffer.pos(), qint64{0});  // identification only peeks
      const QImage shown = reader.read();
      QVERIFY2(shown.isNull() != c.read, c.label);
      if (c.read) expectPixels(shown, gray);
    }
    delete_Image(gray);
    delete_Image(colour);
  }

  // A picture of another kind under a name the library knows only by name goes to its own reader.
  void misnamedPicturesGoToTheirOwnReader() {
    QImage picture(5, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) picture.setPixel(x, y, qRgb(40 * x, 100 * y, 17 * (x + y)));
    for (const char* name : {"png.bin", "png.ccc", "png.eps", "png.pic"}) {
      const QString file = path(QString::fromLatin1(name));
      QVERIFY(picture.save(file, "PNG"));
      QByteArray format;
      const QImage shown = readAsViewer(file, &format);
      QCOMPARE(format, QByteArray("png"));
      QCOMPARE(shown.convertToFormat(QImage::Format_RGB32), picture);
    }
  }

  // Where Qt has a handler of its own for a kind of file, the plugin steps aside; with only the
  // plugin's folder, Qt's TIFF, GIF and JPEG plugins are missing and the plugin reads those.
  void leavesQtsOwnFormatsToQt() {
    const QString qtPlugins = QLibraryInfo::path(QLibraryInfo::PluginsPath);
    if (!QFile::exists(qtPlugins + QStringLiteral("/imageformats/libqtiff.so"))) QSKIP("Qt's TIFF plugin is not installed");
    Image* picture = pattern(PPM, RGB, 3, 6, 9, ramp);
    const struct {
      QString file;
      QByteArray qtFormat;
    } qtsOwn[] = {{write(QStringLiteral("qt.tif"), picture, TIF), "tiff"},
                  {write(QStringLiteral("qt.gif"), picture, GIF), "gif"},
                  {write(QStringLiteral("qt.jpg"), picture, JPG), "jpeg"}};
    QCoreApplication::setLibraryPaths({QStringLiteral(DAXO_PLUGIN_FOLDER), qtPlugins});
    QByteArray format;
    for (const auto& own : qtsOwn) {
      readAsViewer(own.file, &format);
      QCOMPARE(format, own.qtFormat);
    }
    // The plugin is there all the same.
    const QString ras = write(QStringLiteral("qt.ras"), picture, RAS);
    expectPixels(readAsViewer(ras, &format), picture);
    QCOMPARE(format, QByteArray("ras"));
    onlyThePluginsFolder();
    delete_Image(picture);
  }

  void refusesBadFilesLeavingNothingOpen_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    Image* colour = pattern(PPM, RGB, 3, 8, 16, ramp);
    Image* cells = pattern(CCC, RGB, 3, 64, 64, ramp);
    // The first bytes of files the library wrote, cut where the pixels begin or inside them.
    auto cut = [&](const char* name, Image* picture, int format, qsizetype keep) {
      const QByteArray whole = fileBytes(write(QStringLiteral("whole-%1").arg(QLatin1String(name)), picture, format));
      QTest::newRow(name) << QString::fromLatin1(name) << whole.left(keep < 0 ? whole.size() + keep : keep);
    };
    cut("cut.ras", colour, RAS, 40);
    cut("cut.sgi", colour, IRIS, 520);
    cut("cut.gif", colour, GIF, 30);
    cut("cut.tif", colour, TIF, 30);
    cut("cut.jpg", colour, JPG, 30);
    cut("cut.zum", colour, ZUM, -100);
    cut("cut.itx", colour, ITX, 5);
    cut("cut.eps", colour, EPS, -300);
    cut("cut.ccc", cells, CCC, 100);
    delete_Image(colour);
    delete_Image(cells);
    QTest::newRow("raw of no known size") << "odd.bin" << QByteArray(100, 'x');
    QTest::newRow("sun raster of a billion pixels")
        << "huge.ras" << QByteArray::fromHex("59a66a95" "00010000" "00010000" "00000008" "00000000" "00000001" "00000000" "00000000") + QByteArray(16, '\1');
    QTest::newRow("zum with a codec stream cut short") << "codec.zum" << QByteArray("ZuM");
    QTest::newRow("bare codec stream") << "a.huf" << QByteArray("huf") + QByteArray(40, '\7');
  }

  void refusesBadFilesLeavingNothingOpen() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    const QString file = path(name);
    QVERIFY(writeBytes(file, bytes));
    const int before = openDescriptors();
    for (int attempt = 0; attempt < 3; ++attempt) QVERIFY(readAsViewer(file).isNull());
    QCOMPARE(openDescriptors(), before);
  }

  // Driven directly, the handler puts back the library's termination handler, verbose flag and
  // notices after a read that the library ended (a JPEG cut before its frame ends the program
  // there).
  void handlerPutsTheLibrarysStateBack() {
    Image* picture = pattern(PPM, RGB, 3, 8, 16, ramp);
    const QByteArray jpeg = fileBytes(write(QStringLiteral("direct.jpg"), picture, JPG));
    const QByteArray ras = fileBytes(write(QStringLiteral("direct.ras"), picture, RAS));
    QVERIFY(!jpeg.isEmpty() && !ras.isEmpty());
    const ExitHandler_DAXO ours = [](int) { std::fputs("the test's own handler was called\n", stderr); };
    const ExitHandler_DAXO before = setExitHandler_DAXO(ours);
    setVerbose_DAXO();
    const int descriptors = openDescriptors();
    for (const QByteArray& bytes : {jpeg.left(30), ras.left(40), ras}) {
      QBuffer buffer;
      buffer.setData(bytes);
      QVERIFY(buffer.open(QIODevice::ReadOnly));
      QImage shown;
      const bool read = handlerReads(&buffer, &shown);
      QCOMPARE(read, bytes == ras);
      if (read) expectPixels(shown, picture);
      QCOMPARE(verbose_DAXO, 1);
      QCOMPARE(noticesOn_DAXO(), 1);
    }
    QCOMPARE(openDescriptors(), descriptors);
    QVERIFY(setExitHandler_DAXO(before) == ours);
    setQuiet_DAXO();
    delete_Image(picture);
  }

  // A picture above Qt's allocation limit is refused by the library before it is decoded, and
  // the library's own limit is back afterwards.
  void picturesAboveQtsAllocationLimitAreNotDecoded() {
    Image* picture = pattern(PGM, GRAY_SCALE, 1, 1100, 1000, ramp);
    const QByteArray ras = fileBytes(write(QStringLiteral("large.ras"), picture, RAS));
    delete_Image(picture);
    QVERIFY(!ras.isEmpty());
    const int allocationLimit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(1);  // MB: 1048576 samples
    const uint64_t libraryLimit = pixelLimit_DAXO();
    bool read = true;
    const QByteArray messages = standardErrorOf([&] {
      QBuffer buffer;
      buffer.setData(ras);
      if (!buffer.open(QIODevice::ReadOnly)) return;
      QImage shown;
      read = handlerReads(&buffer, &shown);
    });
    QImageReader::setAllocationLimit(allocationLimit);
    QVERIFY(!read);
    QCOMPARE(pixelLimit_DAXO(), libraryLimit);
    QVERIFY2(messages.contains("above the limit of 1048576 samples"), "the library decoded the picture");
  }

  // The scratch file is the plugin's own business: the library's notices (the converters'
  // "opening ... file" lines among them) stay off while it reads, whether the scratch file is
  // named (a file with an extension) or anonymous (a buffer), and are on again afterwards.
  void readingPrintsNothingNamingTheScratchFile() {
    Image* colour = pattern(PPM, RGB, 3, 6, 9, ramp);
    Image* gray = pattern(PGM, GRAY_SCALE, 1, 6, 9, ramp);
    const struct {
      const char* name;
      Image* picture;
      int format;
    } cases[] = {{"notice.gif", colour, GIF}, {"notice.ras", colour, RAS}, {"notice.tif", colour, TIF},
                 {"notice.itx", gray, ITX},   {"notice.eps", gray, EPS},   {"notice.zum", colour, ZUM},
                 {"notice.sgi", colour, IRIS}};
    QVERIFY(noticesOn_DAXO() == 1);
    for (const auto& c : cases) {
      const QString file = write(QString::fromLatin1(c.name), c.picture, c.format);
      QVERIFY(!file.isEmpty());
      bool fromFile = false, fromBuffer = false;
      const QByteArray messages = standardErrorOf([&] {
        QFile named(file);
        QBuffer buffer;
        buffer.setData(fileBytes(file));
        for (QIODevice* device : {static_cast<QIODevice*>(&named), static_cast<QIODevice*>(&buffer)}) {
          if (!device->open(QIODevice::ReadOnly)) continue;
          QImage shown;
          (device == &named ? fromFile : fromBuffer) = handlerReads(device, &shown);
        }
      });
      QVERIFY2(fromFile && fromBuffer, c.name);
      QVERIFY2(!messages.contains("daxo-picture") && !messages.contains("/proc/self/fd/"), messages.constData());
      QCOMPARE(noticesOn_DAXO(), 1);
    }
    delete_Image(colour);
    delete_Image(gray);
  }
};

QTEST_GUILESS_MAIN(PluginTest)
#include "plugin_test.moc"
