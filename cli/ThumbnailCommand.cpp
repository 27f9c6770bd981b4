#include "cli/ThumbnailCommand.h"
namespace PixmoraCli { int RunThumbnail(const CommandLine&) { return 2; } }
