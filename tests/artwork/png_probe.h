// PNG pictures are read by support/Image.h; the artwork build still names this file.
#pragma once

#include "bmp_probe.h"
