// The library's native ZUM format. Its reader and writer are not part of this build yet; the
// module already carries the rule that an image read from a ZUM file is a ZUM image unless the
// file recorded the codec that compressed it.
#include "formats/formats.h"
#include "toolkit/format_module.h"

namespace {

void keepCodecOrMarkZum(Image* image) {
  if (!isCodecFormat_DAXO(image->image_format)) image->image_format = ZUM;
}

}  // namespace

namespace daxo {
extern const FormatModule kZumFormat{nullptr, nullptr, nullptr, 7, true, true,
                                     StreamUse::Dispatcher, StreamUse::Dispatcher, false, keepCodecOrMarkZum,
                                     nullptr};
}  // namespace daxo
