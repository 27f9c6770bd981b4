#pragma once

// The stand-alone codecs' FILEINFO::Format codes are public, beside the EPS codec's.
#include "host/FormatCodes.h"
