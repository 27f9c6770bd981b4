#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace Pixmora::Kernel::Codecs {

// The ICC profiles a conversion goes between. An empty path is the default: the profile the
// PostScript renderer uses for DeviceCMYK or DeviceRGB (DefaultCmykProfilePath and
// DefaultRgbProfilePath), or, where that is not installed, the device rule.
struct ColourProfiles {
    std::string cmyk;
    std::string rgb;
    bool operator==(const ColourProfiles&) const = default;
};

// The profiles the kernel's settings name (CodecSettings::CmykProfile, RgbProfile).
ColourProfiles SettingsProfiles();

// Where the renderer's own default profiles are installed.
const char* DefaultCmykProfilePath();
const char* DefaultRgbProfilePath();

// One conversion between 8-bit CMYK (0 = no ink) and 8-bit RGB, through LittleCMS with the
// renderer's settings (relative colorimetric intent with black point compensation, the precise
// table) or, when a profile cannot be opened, through the device rule (red = 1 - min(1, cyan +
// black); C = 1 - R, ... with black = min and its removal). Built once per profile pair and
// direction in the process; Convert is safe from any number of threads at once.
class ColourTransform {
public:
    enum class Direction { CmykToRgb, RgbToCmyk };

    // The shared transform for this pair and direction (never null).
    static std::shared_ptr<const ColourTransform> Get(Direction direction,
                                                      const ColourProfiles& profiles);
    static std::shared_ptr<const ColourTransform> CmykToRgb(const ColourProfiles& profiles) {
        return Get(Direction::CmykToRgb, profiles);
    }
    static std::shared_ptr<const ColourTransform> RgbToCmyk(const ColourProfiles& profiles) {
        return Get(Direction::RgbToCmyk, profiles);
    }

    ~ColourTransform();
    ColourTransform(const ColourTransform&) = delete;
    ColourTransform& operator=(const ColourTransform&) = delete;

    // `pixels` pixels from `in` (4 or 3 bytes each, by the direction) to `out` (3 or 4). In and
    // out must not overlap. Large runs are split over the machine's cores.
    void Convert(const uint8_t* in, uint8_t* out, size_t pixels) const;
    // `rows` rows of `width` pixels, `inStride` and `outStride` bytes apart, on at most
    // `maxThreads` threads (0: as many as pay, up to the machine's cores).
    void ConvertRows(const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride,
                     size_t width, size_t rows, unsigned maxThreads = 0) const;

    // Whether LittleCMS converts (false: the device rule, a profile was missing or unreadable).
    // Known without building the table; should LittleCMS then fail to build it, the device
    // rule converts.
    bool Managed() const { return managed_; }
    Direction Which() const { return direction_; }

private:
    struct Profiles;
    ColourTransform(Direction direction, std::unique_ptr<Profiles> profiles);
    // The LittleCMS transform (cmsHTRANSFORM), built on the first call; null for the device rule.
    void* Handle() const;
    void ConvertRun(void* handle, const uint8_t* in, uint8_t* out, size_t pixels) const;

    Direction direction_;
    bool managed_; // both profiles open and of the right colour spaces
    mutable std::unique_ptr<Profiles> profiles_; // until the transform is built
    mutable std::once_flag built_;
    mutable void* handle_ = nullptr;
};

// One line for --version: which profiles CMYK goes through by default, or "device rule".
std::string ColourManagementReport();

} // namespace Pixmora::Kernel::Codecs
