#pragma once

#include "cli/CommandLine.h"
#include "host/Bitmap.h"
#include "host/FileInfo.h"

#include <string>

namespace PixmoraCli {

// Loads an input held in memory: standard input ("-"), or a file whose bytes the command
// changes before it is read (--page-box tight sets its box comments to the page's marks). PNG
// and PNM go to the command's readers (through a private temporary file), the rest to the
// kernel's codecs through a memory redirect set. CliError on failure; *codec names the codec and
// *described receives the kernel's description (left as it is for PNG and PNM).
void LoadFromMemory(const std::string& in, const CommandLine& line,
                    Pixmora::Kernel::BitmapHandle& bitmap, std::string* codec = nullptr,
                    Pixmora::Kernel::FILEINFO* described = nullptr);

// The same for bytes already read from `in`.
void LoadBytes(const std::string& in, std::string bytes, const CommandLine& line,
               Pixmora::Kernel::BitmapHandle& bitmap, std::string* codec = nullptr,
               Pixmora::Kernel::FILEINFO* described = nullptr);

// Whether an input is to be loaded that way.
bool LoadsFromMemory(const std::string& in, const CommandLine& line);

} // namespace PixmoraCli
