// The DAXO image library: the whole public interface in one header.
#pragma once

#include "core/messages.h"
#include "core/image.h"
#include "core/history.h"
#include "core/luminance.h"
#include "formats/formats.h"
#include "formats/pnm.h"
#include "formats/jpeg.h"
#include "formats/eps.h"
#include "formats/itex.h"
#include "formats/safvr.h"
#include "formats/raw.h"
#include "formats/setup.h"
