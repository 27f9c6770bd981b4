// The extension module pixmora._core: the kernel's convenience API for Python. Sources and
// targets are paths or bytes held in a MemoryFileSystem; the package's Python layer turns file
// objects into bytes, checks arrays and maps errors. The GIL is released while the kernel works.

#include "BitmapArrays.h"

#include "host/Results.h"
#include "kernel/Api.h"
#include "kernel/KernelSettings.h"
#include "kernel/ResultNames.h"
#include "kernel/Streams.h"
#include "support/ColourTransform.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace py = pybind11;

namespace Pixmora::Python {

using namespace Kernel;

namespace {

// The name a source or target held in memory has in its MemoryFileSystem.
constexpr char HELD_NAME[] = "held";

// A kernel answer other than success, raised as pixmora.Error by the translator below.
struct KernelFailure {
    int32_t code;
};

// What one describe or load asks: the preview, the codec, and its own rendering settings, which
// travel with the call (FileOptions::Render), so that calls from several threads do not meet.
struct ReadRequest {
    bool usePreview = false;
    std::optional<double> dpi;
    std::optional<double> timeLimit;
    bool noRender = false;
    std::optional<std::string> codec;
};

FileOptions OptionsFor(const ReadRequest& request) {
    FileOptions options;
    options.Flags = request.usePreview ? LOAD_OPTION_USE_PREVIEW : 0;
    options.Codec = request.codec;
    options.Render.RenderDpi = request.dpi;
    options.Render.RenderTimeLimitSeconds = request.timeLimit;
    if (request.noRender) {
        options.Render.RenderPostScript = false;
    }
    return options;
}

// A copy of the buffer's bytes, made without the GIL.
std::vector<uint8_t> BytesOf(const py::buffer& data) {
    const py::buffer_info view = data.request();
    if (view.ndim != 1 || view.itemsize != 1 || (view.size > 1 && view.strides[0] != 1)) {
        throw py::value_error("a source held in memory must be bytes-like");
    }
    const auto* begin = static_cast<const uint8_t*>(view.ptr);
    const auto size = static_cast<size_t>(view.size * view.itemsize);
    py::gil_scoped_release release;
    return std::vector<uint8_t>(begin, begin + size);
}

// Where a source is: a path of the file system or bytes in a memory set.
class Source {
public:
    explicit Source(std::string path) : name_(std::move(path)), redirects_(FileSystemRedirects()) {}
    explicit Source(std::vector<uint8_t> bytes) : name_(HELD_NAME) {
        files_ = std::make_unique<MemoryFileSystem>();
        files_->Put(name_, std::move(bytes));
        redirects_ = MemoryRedirects(*files_);
    }
    const std::string& Name() const { return name_; }
    Codecs::KernelCodecsRedirects& Redirects() { return redirects_; }

private:
    std::string name_;
    std::unique_ptr<MemoryFileSystem> files_;
    Codecs::KernelCodecsRedirects redirects_;
};

py::dict InfoDict(const FILEINFO& info, const std::string& codec, double dpi) {
    py::dict d;
    d["format"] = info.Format;
    d["width"] = info.Width;
    d["height"] = info.Height;
    d["bits_per_pixel"] = info.BitsPerPixel;
    d["size_mem"] = info.SizeMem;
    d["total_pages"] = info.TotalPages;
    d["compression"] = info.Compression;
    const std::string space = ColorSpaceName(DescribedColorSpace(info));
    d["color_space"] = space.empty() ? py::object(py::none()) : py::object(py::str(space));
    d["codec"] = codec;
    d["resolution"] = info.XResolution > 0 && info.YResolution > 0
                          ? py::object(py::make_tuple(info.XResolution, info.YResolution))
                          : py::object(py::none());
    d["render_dpi"] = dpi;
    // Why the "PDF" codec's own reader left the page to the renderer; None where it did not.
    d["native_decline"] = info.NativeDecline.empty() ? py::object(py::none())
                                                     : py::object(py::str(info.NativeDecline));
    return d;
}

// Runs `call(options, info, codecUsed)` on the kernel without the GIL; the description of what it
// read, or KernelFailure.
template <typename Call> py::dict OnKernel(const ReadRequest& request, Call&& call) {
    FILEINFO info;
    std::string used;
    int32_t result = RESULT_SUCCESS;
    double renderDpi = 0;
    {
        py::gil_scoped_release release;
        renderDpi = request.dpi.value_or(KernelSettings::RenderDpi());
        result = call(OptionsFor(request), info, used);
    }
    if (result != RESULT_SUCCESS) {
        throw KernelFailure{result};
    }
    return InfoDict(info, used, renderDpi);
}

py::dict Describe(Source& source, const ReadRequest& request) {
    return OnKernel(request, [&](const FileOptions& options, FILEINFO& info, std::string& used) {
        return Pxm_FileInfo(source.Redirects(), source.Name(), info, options, &used);
    });
}

// The array of a loaded bitmap: its own storage when that already is the array's layout, else
// one copy made without the GIL.
py::array ArrayOf(std::unique_ptr<BitmapHandle> bitmap) {
    if (!BitmapLayout::Usable(*bitmap)) {
        throw KernelFailure{RESULT_INVALID_PARAMETER};
    }
    const BitmapLayout layout(*bitmap);
    std::vector<py::ssize_t> shape{bitmap->Height, bitmap->Width};
    if (layout.Channels() > 1) {
        shape.push_back(static_cast<py::ssize_t>(layout.Channels()));
    }
    const py::dtype dtype =
        layout.Kind() == ArrayKind::Bilevel ? py::dtype::of<bool>() : py::dtype::of<uint8_t>();
    if (layout.StorageIsArray()) {
        uint8_t* data = bitmap->Data.data();
        py::capsule owner(bitmap.release(), [](void* p) { delete static_cast<BitmapHandle*>(p); });
        return py::array(dtype, shape, data, owner);
    }
    py::array array(dtype, shape);
    auto* out = static_cast<uint8_t*>(array.mutable_data());
    {
        py::gil_scoped_release release;
        layout.CopyTo(out);
        bitmap.reset();
    }
    return array;
}

py::tuple Load(Source& source, const ReadRequest& request) {
    auto bitmap = std::make_unique<BitmapHandle>();
    py::dict description =
        OnKernel(request, [&](const FileOptions& options, FILEINFO& info, std::string& used) {
            return Pxm_LoadFile(source.Redirects(), source.Name(), *bitmap, info, options, &used);
        });
    return py::make_tuple(ArrayOf(std::move(bitmap)), description);
}

// (H, W, 4) CMYK samples to (H, W, 3) RGB through the shared transform, without the GIL.
py::array CmykToRgb(const py::array_t<uint8_t, py::array::c_style | py::array::forcecast>& cmyk) {
    if (cmyk.ndim() != 3 || cmyk.shape(2) != 4) {
        throw py::value_error("cmyk_to_rgb needs an (H, W, 4) array");
    }
    const auto height = static_cast<size_t>(cmyk.shape(0));
    const auto width = static_cast<size_t>(cmyk.shape(1));
    py::array_t<uint8_t> rgb({cmyk.shape(0), cmyk.shape(1), py::ssize_t{3}});
    const uint8_t* in = cmyk.data();
    uint8_t* out = rgb.mutable_data();
    {
        py::gil_scoped_release release;
        Codecs::ColourTransform::CmykToRgb(Codecs::SettingsProfiles())
            ->ConvertRows(in, width * 4, out, width * 3, width, height);
    }
    return rgb;
}

// What one save asks of the writer.
struct SaveRequest {
    int32_t bits = 8;
    Codecs::SaveOptions options;
};

// One of the values `allowed` names, by its text.
template <typename Value>
Value Choice(py::handle value, const char* keyword,
             std::initializer_list<std::pair<const char*, Value>> allowed) {
    const std::string text = py::str(value);
    std::string names;
    for (const auto& [name, choice] : allowed) {
        if (text == name) {
            return choice;
        }
        names += names.empty() ? name : std::string(", ") + name;
    }
    throw py::value_error(std::string(keyword) + " must be one of " + names + ", not '" + text +
                          "'");
}

// The writer's options the kernel offers, by keyword; each sets its part of the request. An
// option the writer gains is one entry here (and its field in SaveRequest).
struct WriterOption {
    const char* keyword;
    void (*apply)(SaveRequest& request, py::handle value);
};
const std::vector<WriterOption>& WriterOptions() {
    using Codecs::EpsCompression;
    using Codecs::EpsPreview;
    static const std::vector<WriterOption> options = {
        {"color",
         [](SaveRequest& r, py::handle v) {
             r.options.Color = py::cast<bool>(py::bool_(py::reinterpret_borrow<py::object>(v)));
         }},
        {"compress",
         [](SaveRequest& r, py::handle v) {
             r.options.Compression = Choice<EpsCompression>(v, "compress",
                                                            {{"none", EpsCompression::None},
                                                             {"rle", EpsCompression::RunLength},
                                                             {"flate", EpsCompression::Flate},
                                                             {"dct", EpsCompression::Dct}});
         }},
        {"cmyk",
         [](SaveRequest& r, py::handle v) {
             r.options.Cmyk = py::cast<bool>(py::bool_(py::reinterpret_borrow<py::object>(v)));
         }},
        {"alpha",
         [](SaveRequest& r, py::handle v) {
             r.options.AlphaMask = Choice<bool>(v, "alpha", {{"mask", true}});
         }},
        {"binary",
         [](SaveRequest& r, py::handle v) {
             r.options.Binary = py::cast<bool>(py::bool_(py::reinterpret_borrow<py::object>(v)));
         }},
        {"quality",
         [](SaveRequest& r, py::handle v) {
             const int quality = py::cast<int>(py::int_(py::reinterpret_borrow<py::object>(v)));
             if (quality < 1 || quality > 100) {
                 throw py::value_error("quality must be from 1 to 100");
             }
             r.options.Quality = static_cast<uint8_t>(quality);
         }},
        {"dpi",
         [](SaveRequest& r, py::handle v) {
             const double dpi = py::cast<double>(py::float_(py::reinterpret_borrow<py::object>(v)));
             if (!(dpi >= 1 && dpi <= 100000)) {
                 throw py::value_error("dpi must be from 1 to 100000");
             }
             r.options.Dpi = dpi;
         }},
        {"preview",
         [](SaveRequest& r, py::handle v) {
             if (py::isinstance<py::bool_>(v)) {
                 r.options.Preview = py::cast<bool>(v) ? EpsPreview::Tiff : EpsPreview::None;
                 return;
             }
             r.options.Preview = Choice<EpsPreview>(v, "preview", {{"tiff", EpsPreview::Tiff}});
         }},
    };
    return options;
}

SaveRequest RequestFor(const py::dict& options) {
    SaveRequest request;
    for (const auto& [key, value] : options) {
        const std::string keyword = py::str(key);
        bool known = false;
        for (const WriterOption& option : WriterOptions()) {
            if (keyword == option.keyword) {
                option.apply(request, value);
                known = true;
            }
        }
        if (!known) {
            throw py::type_error("the writer has no option '" + keyword + "'");
        }
    }
    return request;
}

// Saves a 2-D array of bytes (grey, or bilevel: non-zero is white) as EPS to `path`, or to
// memory when there is none; the bytes written in that case.
std::optional<py::bytes> Save(const py::array& array, bool bilevel,
                              const std::optional<std::string>& path, const py::dict& options) {
    SaveRequest request = RequestFor(options);
    const py::buffer_info view = array.request();
    const bool rgb =
        view.ndim == 3 && view.shape[2] == 3 && view.strides[2] == 1 && view.strides[1] == 3;
    // Four components are RGBA with alpha="mask", else CMYK samples, written as they are.
    const bool four =
        view.ndim == 3 && view.shape[2] == 4 && view.strides[2] == 1 && view.strides[1] == 4;
    const bool rgba = four && request.options.AlphaMask;
    const bool cmyk = four && !rgba;
    if (cmyk && !request.options.Cmyk) {
        throw py::value_error("an (H, W, 4) uint8 array is CMYK samples (save it with cmyk=True) "
                              "or RGBA (with alpha=\"mask\")");
    }
    if (request.options.AlphaMask && !rgba) {
        throw py::value_error("alpha=\"mask\" needs an (H, W, 4) uint8 RGBA array");
    }
    request.options.CmykBitmap = cmyk;
    if ((view.ndim != 2 && !rgb && !four) || view.itemsize != 1 ||
        (view.ndim == 2 && view.strides[1] != 1) || view.shape[0] > INT32_MAX ||
        view.shape[1] > INT32_MAX) {
        throw py::value_error("expected a 2-D array of one-byte samples or a 3-D array of RGB "
                              "bytes, rows contiguous");
    }
    const auto height = static_cast<int32_t>(view.shape[0]);
    const auto width = static_cast<int32_t>(view.shape[1]);
    const auto* samples = static_cast<const uint8_t*>(view.ptr);
    int32_t result = RESULT_SUCCESS;
    std::shared_ptr<std::vector<uint8_t>> written;
    {
        py::gil_scoped_release release;
        BitmapHandle bitmap;
        result = rgb || four
                     ? FillRgbBitmap(bitmap, samples, width, height, view.strides[0], four ? 4 : 3)
                     : FillGreyBitmap(bitmap, samples, width, height, view.strides[0], bilevel);
        if (result == RESULT_SUCCESS && path) {
            result = Pxm_SaveFile(*path, bitmap, "EPS", request.bits, request.options);
        } else if (result == RESULT_SUCCESS) {
            MemoryFileSystem files;
            Codecs::KernelCodecsRedirects redirects = MemoryRedirects(files);
            result =
                Pxm_SaveFile(redirects, HELD_NAME, bitmap, "EPS", request.bits, request.options);
            written = files.Get(HELD_NAME);
        }
    }
    if (result != RESULT_SUCCESS) {
        throw KernelFailure{result};
    }
    if (path) {
        return std::nullopt;
    }
    if (written == nullptr) {
        throw KernelFailure{RESULT_FILE_WRITE};
    }
    return py::bytes(reinterpret_cast<const char*>(written->data()), written->size());
}

// Defines NAME_path and NAME_bytes, which run `work` on a file and on a buffer's bytes.
template <typename Result>
void DefineOnSources(py::module_& m, const std::string& name,
                     Result (*work)(Source&, const ReadRequest&)) {
    const auto request = [](bool preview, std::optional<double> dpi,
                            std::optional<std::string> codec, std::optional<double> timeLimit,
                            bool noRender) {
        return ReadRequest{preview, dpi, timeLimit, noRender, std::move(codec)};
    };
    m.def((name + "_path").c_str(),
          [work, request](std::string path, bool preview, std::optional<double> dpi,
                          std::optional<std::string> codec, std::optional<double> timeLimit,
                          bool noRender) {
              Source source(std::move(path));
              return work(source, request(preview, dpi, std::move(codec), timeLimit, noRender));
          },
          py::arg("path"), py::arg("use_preview"), py::arg("dpi"), py::arg("codec") = py::none(),
          py::arg("time_limit") = py::none(), py::arg("no_render") = false);
    m.def((name + "_bytes").c_str(),
          [work, request](const py::buffer& data, bool preview, std::optional<double> dpi,
                          std::optional<std::string> codec, std::optional<double> timeLimit,
                          bool noRender) {
              Source source(BytesOf(data));
              return work(source, request(preview, dpi, std::move(codec), timeLimit, noRender));
          },
          py::arg("data"), py::arg("use_preview"), py::arg("dpi"), py::arg("codec") = py::none(),
          py::arg("time_limit") = py::none(), py::arg("no_render") = false);
}

} // namespace

} // namespace Pixmora::Python

PYBIND11_MODULE(_core, m) {
    using namespace Pixmora::Python;
    using Pixmora::Kernel::KernelSettings;
    m.doc() = "The Pixmora kernel's convenience API; use the functions of the pixmora package.";

    py::register_exception_translator([](std::exception_ptr failure) {
        try {
            if (failure) {
                std::rethrow_exception(failure);
            }
        } catch (const KernelFailure& f) {
            py::object error = py::module_::import("pixmora._errors").attr("Error");
            py::object instance = error(f.code, Pixmora::Kernel::ResultName(f.code),
                                        Pixmora::Kernel::ResultDescription(f.code));
            PyErr_SetObject(error.ptr(), instance.ptr());
        }
    });

    m.def("set_codec_directory", &KernelSettings::SetCodecDirectory, py::arg("directory"),
          "Sets the directory the kernel loads codec modules from.");
    m.def("codec_directory", &KernelSettings::CodecDirectory);
    m.def("writer_options", [] {
        std::vector<std::string> names;
        for (const WriterOption& option : WriterOptions()) {
            names.emplace_back(option.keyword);
        }
        return names;
    });
    // info and load, each from a path and from a buffer.
    DefineOnSources(m, "info", &Describe);
    DefineOnSources(m, "load", &Load);
    m.def("save", &Save, py::arg("array"), py::arg("bilevel"), py::arg("path"), py::arg("options"));
    m.def("cmyk_to_rgb", &CmykToRgb, py::arg("array"),
          "The RGB picture of an (H, W, 4) uint8 array of C, M, Y, K samples, through the colour "
          "profiles the PostScript renderer uses.");
}
