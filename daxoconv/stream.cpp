// Streamed conversions between the row sources and sinks of the format modules.
#include "stream.h"

#include <cstdio>
#include <vector>

#include "codecs.h"
#include "core/luminance_rows.h"
#include "daxo.h"
#include "formats/rows.h"
#include "formats/samples.h"

namespace daxoconv {
namespace {

enum class Change { None, Luminance, ThreeBands };

// The shape the picture takes for format, as the whole-picture conversion changes it; false when
// that change needs the whole picture (halftoning for a bitmap).
bool plan(const daxo::RowShape& in, int format, daxo::RowShape* out, Change* change) {
  *out = in;
  *change = Change::None;
  const int support = formatSupport_DAXO(format);
  const bool colour = in.space == RGB && in.bands >= 3;
  if (colour && (support & 4) == 0) {
    *change = Change::Luminance;
    out->bands = 1;
    out->space = GRAY_SCALE;
  }
  if (format == PBM && out->space != BINARY) return false;
  if (!colour && out->bands == 1 && (support & 3) == 0) {
    *change = Change::ThreeBands;
    out->bands = 3;
    out->space = RGB;
  }
  if (format <= PPM) out->space = format == PBM ? BINARY : format == PGM ? GRAY_SCALE : RGB;
  return true;
}

}  // namespace

bool mayStream(const Options& options) {
  return !options.whole && !options.info && !options.ask && options.codec.empty() && options.input != "-" &&
         options.output != "-";
}

Streamed streamConversion(const Options& options, int format, const std::string& temporary) {
  const int verbose = options.quiet ? 0 : 1;
  std::unique_ptr<daxo::RowSource> source = daxo::openRowSource(options.input.c_str(), 0);
  if (source == nullptr) return Streamed::No;
  const daxo::RowShape& in = source->shape();
  // Samples of a smaller range are stretched on the whole picture, and gray TIFFs are written
  // from three equal bands (see sample_range.h).
  if ((in.maxval < 255 && !options.keepValues) || format == TIF) return Streamed::No;
  if (format == kPnmByPicture) format = in.space == BINARY ? PBM : in.space == RGB ? PPM : PGM;
  daxo::RowShape out;
  Change change;
  if (!plan(in, format, &out, &change)) return Streamed::No;
  const int quality = format == JPG ? options.quality : -1;
  if (!daxo::takesRows(format, out)) return Streamed::No;

  if (change == Change::Luminance) daxo::announceLuminance();
  std::unique_ptr<daxo::RowSink> sink = daxo::openRowSink(format, out, temporary.c_str(), quality, verbose);
  if (sink == nullptr) return Streamed::Failed;
  std::vector<unsigned char> row(in.rowBytes());
  std::vector<unsigned char> changed(out.rowBytes());
  std::vector<unsigned char> planes(in.cols * 3u);
  unsigned char* const planar[3] = {planes.data(), planes.data() + in.cols, planes.data() + 2u * in.cols};
  for (uint32_t r = 0; r < in.rows; ++r) {
    if (!source->read(row.data())) return Streamed::Failed;
    const unsigned char* written = row.data();
    if (change == Change::Luminance) {
      daxo::splitSamples(row.data(), in.cols, in.bands, planar);
      daxo::byteLuminance(planar[0], planar[1], planar[2], changed.data(), in.cols);
      written = changed.data();
    } else if (change == Change::ThreeBands) {
      const unsigned char* same[3] = {row.data(), row.data(), row.data()};
      daxo::joinSamples(same, in.cols, 3, changed.data());
      written = changed.data();
    }
    if (!sink->write(written)) return Streamed::Failed;
  }
  return sink->finish() ? Streamed::Done : Streamed::Failed;
}

}  // namespace daxoconv
