#pragma once

// CallOptions: render settings for one describe or load call (resolution, fit, scale, alpha,
// anti-aliasing, rendering on or off, time limit, renderer memory), given as FileOptions::Render;
// what a call leaves empty is the process default (pixmora/settings.hpp). CallScope installs them
// on the calling thread for code that calls codecs itself.
#include "host/CallOptions.h"
