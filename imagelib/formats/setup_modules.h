// The set-up dialogues as the write dispatcher calls them: one entry per format module's
// `setup` field, each handing the request's name, stream and verbose flag to its dialogue.
// Internal to the library.
#pragma once

#include "core/image.h"
#include "formats/format_module.h"

namespace daxo {

int epsSetupModule(Image** image, const WriteRequest& request);
int itexSetupModule(Image** image, const WriteRequest& request);
int irisSetupModule(Image** image, const WriteRequest& request);
int rasSetupModule(Image** image, const WriteRequest& request);
int gifSetupModule(Image** image, const WriteRequest& request);
int cccSetupModule(Image** image, const WriteRequest& request);
int tiffSetupModule(Image** image, const WriteRequest& request);
int binSetupModule(Image** image, const WriteRequest& request);

}  // namespace daxo
