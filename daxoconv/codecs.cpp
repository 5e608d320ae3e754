// daxoconv's codecs and format names, read from the library's format modules.
#include "codecs.h"

#include <strings.h>

#include <vector>

#include "formats/format_module.h"

namespace daxoconv {
namespace {

// "pnm" stands for the PNM kind that fits the picture; it follows the PNM formats' own names.
constexpr const char* kPnmName = "pnm";

// The table is built on the first call and not changed afterwards, so the Codec pointers that
// findCodec hands out stay valid while the program runs.
const std::vector<Codec>& codecs() {
  static const std::vector<Codec> table = [] {
    std::vector<Codec> list;
    for (int format = 0; format < kImageFormatCount; ++format) {
      const daxo::FormatModule* module = daxo::formatModule(format);
      // A format value may have no module at all, so the null test comes before the look at its
      // encoder.
      if (module != nullptr && module->encoder != nullptr)
        list.push_back({module->shortExtension, static_cast<ImageFormat>(format), module});
    }
    return list;
  }();
  return table;
}

}  // namespace

int Codec::encode(Image* image, const char* path, const Options& options) const {
  return module->encoder(image, path, options);
}

// The comparison is exact in case: "BTC" finds nothing here, which is why parseArguments lowers
// the name first.
const Codec* findCodec(const std::string& name) {
  for (const Codec& codec : codecs())
    if (name == codec.name) return &codec;
  return nullptr;
}

std::string codecNames() {
  std::string names;
  for (const Codec& codec : codecs()) {
    if (!names.empty()) names += '|';
    names += codec.name;
  }
  return names;
}

int formatNamed(const std::string& name) {
  const char* key = name.c_str();
  // Tested ahead of the table because its answer, -2, is not a format value. Callers must compare
  // with -1 to detect an unknown name, not test for a negative result.
  if (strcasecmp(key, kPnmName) == 0) return kPnmByPicture;
  for (int format = 0; format < kImageFormatCount; ++format) {
    const daxo::FormatModule* module = daxo::formatModule(format);
    // A format that can be read but not written is skipped, so its name gives -1 like an unknown
    // one.
    if (module == nullptr || module->write == nullptr) continue;
    for (const char* alias : module->aliases)
      if (strcasecmp(key, alias) == 0) return format;
  }
  return -1;
}

std::string formatNames() {
  std::string names;
  for (int format = 0; format < kImageFormatCount; ++format) {
    const daxo::FormatModule* module = daxo::formatModule(format);
    if (module == nullptr || module->write == nullptr) continue;
    for (const char* alias : module->aliases) {
      if (!names.empty()) names += ' ';
      names += alias;
    }
    if (format == PPM) names += std::string(" ") + kPnmName;
  }
  return names;
}

}  // namespace daxoconv
