// The viewer's picture loader on files that other programs wrote: TIFF and WebP come through
// Qt's image-format plugins, so that the viewer shows what the library and its users write.
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "picture_clip.h"
#include "test_doubles.h"

using namespace zurez;

class FormatsTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString path(const QString& name) const { return dir_.filePath(name); }

  // A 5 x 3 colour picture with a different colour in every pixel, as a raw PPM file.
  QString writePattern() {
    QByteArray ppm("P6\n5 3\n255\n");
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 5; ++c) {
        ppm.append(static_cast<char>(40 * c));
        ppm.append(static_cast<char>(100 * r));
        ppm.append(static_cast<char>(17 * (r + c)));
      }
    QFile file(path(QStringLiteral("pattern.ppm")));
    if (!file.open(QIODevice::WriteOnly) || file.write(ppm) != ppm.size()) return {};
    return file.fileName();
  }

  // Runs a shell line of the test's own; false when it failed.
  static bool shell(const QString& line) {
    return QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), line}) == 0;
  }

  static void expectPattern(const QImage& picture) {
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.width(), 5);
    QCOMPARE(picture.height(), 3);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 5; ++c) QCOMPARE(picture.pixel(c, r), qRgb(40 * c, 100 * r, 17 * (r + c)));
  }

 private slots:
  void initTestCase() { QVERIFY(dir_.isValid()); }

  void readsTiffWrittenByAnotherProgram() {
    if (QStandardPaths::findExecutable(QStringLiteral("pnmtotiff")).isEmpty()) QSKIP("pnmtotiff is not installed");
    const QString ppm = writePattern();
    QVERIFY(!ppm.isEmpty());
    for (const char* compression : {"", "-lzw", "-packbits"}) {
      const QString tiff = path(QStringLiteral("pattern%1.tif").arg(compression));
      QVERIFY(shell(QStringLiteral("pnmtotiff %1 '%2' > '%3' 2>/dev/null").arg(compression, ppm, tiff)));
      expectPattern(loadPicture(tiff));
    }
  }

  void readsLosslessWebp() {
    if (QStandardPaths::findExecutable(QStringLiteral("cwebp")).isEmpty()) QSKIP("cwebp is not installed");
    const QString ppm = writePattern();
    QVERIFY(!ppm.isEmpty());
    // cwebp reads PNG, TIFF and PNM files.
    const QString webp = path(QStringLiteral("pattern.webp"));
    QVERIFY(shell(QStringLiteral("cwebp -quiet -lossless -exact '%1' -o '%2'").arg(ppm, webp)));
    expectPattern(loadPicture(webp));
  }
};

ZUREZ_TEST_MAIN(FormatsTest)
#include "formats_test.moc"
