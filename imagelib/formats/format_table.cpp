// The table of format modules, one per format value in value order, and the names and facts the
// rest of the library reads from it.
#include "formats/format_table.h"

#include "core/messages.h"
#include "formats/format_module.h"

namespace daxo {

// The format table macro is expanded twice, here into declarations and below into addresses, so
// one list drives both. The extern matters: a const object at namespace scope is otherwise private
// to its own file, and the modules defined beside their converters would not link.
#define DAXO_DECLARE_MODULE(format, module) extern const FormatModule module;
DAXO_FORMAT_TABLE(DAXO_DECLARE_MODULE)
#undef DAXO_DECLARE_MODULE

// Values the library names but neither reads nor writes.
extern const FormatModule kArithFormat{.name = "ARITH"};
extern const FormatModule kWvqFormat{.name = "ZUM/WVQ", .shortExtension = "wvq"};

namespace {

#define DAXO_MODULE_ROW(format, module) &module,
// A row's position is its format value, since formatModule indexes the array directly; reordering
// rows would hand out the wrong module.
constexpr const FormatModule* kModules[] = {DAXO_FORMAT_TABLE(DAXO_MODULE_ROW)};
#undef DAXO_MODULE_ROW
// Catches a missing or surplus row at compile time, but not two rows that changed places.
static_assert(sizeof kModules / sizeof kModules[0] == kImageFormatCount, "one module per format value");

}  // namespace

const FormatModule* formatModule(int format) {
  // Both bounds are tested because format is a signed int: -1 and kImageFormatCount each give
  // null.
  return format >= 0 && format < kImageFormatCount ? kModules[format] : nullptr;
}

}  // namespace daxo

using daxo::formatModule;

const char* imageFormatName(int format) {
  const daxo::FormatModule* module = formatModule(format);
  return module != nullptr && module->name != nullptr ? module->name : "unknown";
}

const char* imageFormatExtension(int format) {
  const daxo::FormatModule* module = formatModule(format);
  return module != nullptr ? module->shortExtension : "";
}

int formatSupport_DAXO(int format) {
  const daxo::FormatModule* module = formatModule(format);
  // support defaults to 7, so a module with neither reader nor writer, such as kArithFormat, must
  // be caught here to give 0. EPS has both and gives its own 2, GRAY_SCALE alone.
  return module != nullptr && (module->read != nullptr || module->write != nullptr) ? module->support : 0;
}

int isCodecFormat_DAXO(int format) {
  const daxo::FormatModule* module = formatModule(format);
  return module != nullptr && module->decoder != nullptr ? 1 : 0;
}

// image itself must not be null. Bands are printed as they are checked, so a null band 2 returns 0
// after bands 0 and 1 were reported.
int Imagedump(const Image* image) {
  const char* name = "Imagedump";
  reportError_DAXO(name, "displaying Image structure content...\n");
  reportError_DAXO(name, "=====================================\n");
  reportError_DAXO(name, "Image File Format - %s\n", imageFormatName(image->image_format));
  reportError_DAXO(name, "Current Color Space - %s\n", colorSpaceName(image->color_space));
  reportError_DAXO(name, "No. of data bands - %d\n", static_cast<int>(image->bands));
  if (image->image_ptr == nullptr) {
    reportError_DAXO(name, "NULL pointer found for Matrix **image_ptr\n");
    return 0;
  }
  reportError_DAXO(name, "Examining individual data bands...\n");
  for (uint32_t k = 0; k < image->bands; ++k) {
    const Matrix* m = image->image_ptr[k];
    if (m == nullptr) {
      reportError_DAXO(name, "NULL pointer found for Matrix *image_ptr[%d]\n", static_cast<int>(k));
      return 0;
    }
    reportError_DAXO(name, "(Band %d)\n", static_cast<int>(k));
    reportError_DAXO(name, "Data Type - %s\n", dataTypeName(m->data_type));
    reportError_DAXO(name, "Data Format - %s\n", dataFormatName(m->data_format));
    reportError_DAXO(name, "Rows - %d\n", static_cast<int>(m->rows));
    reportError_DAXO(name, "Cols - %d\n", static_cast<int>(m->cols));
  }
  return 1;
}
