// The public interface and the library's internal routines that the programs and tests of this
// source tree reach: the block transforms, the write set-up dialogues, the codecs' console
// round trips, and the parts under the Sun raster, IRIS and ZUM converters. Never installed.
#pragma once

#include "daxo.h"
#include "transforms/transforms.h"
#include "formats/setup.h"
#include "formats/ras_internal.h"
#include "formats/iris_internal.h"
#include "formats/zum_internal.h"
#include "codecs/interactive.h"
