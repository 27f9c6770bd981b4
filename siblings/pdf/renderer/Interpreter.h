#pragma once

#include <string>

namespace Pixmora::Renderer {

// The one interpreter instance of the renderer process, on the interpreter's library. It is
// initialised once with the exec path's safe switches (-dSAFER, no display, no prompts), warmed,
// and then used only by forked children, each of which runs one page and exits: no page ever
// runs in an interpreter another page has touched.
class Interpreter {
public:
    Interpreter() = default;
    ~Interpreter();
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    bool Start();
    // Builds what every page would otherwise build again: the devices' set-up, the colour links
    // from gray, RGB and CMYK sources to the device, the font map and a first font. Inside
    // save/restore, so that the state a page starts from is the initialised one.
    bool Warm();
    int Revision() const;

    // In a child: the page with `setup` (the device's parameters after its output file, the
    // page's Install; see JobKind::Render) run before the file on descriptor `input`, the page
    // written to descriptor `output`, what the interpreter prints to `printed` (-1: nowhere); the
    // exit status the exec path's gs would give.
    int RunPage(const std::string& setup, int input, int output, int printed);
    // In a child, before either: `directory` (the private directory) is where programs may read
    // and write, as gs admits its temporary directory.
    void AdmitDirectory(const std::string& directory);
    // In a child: `prologue`, then the file on `input`, on the null device; the interpreter's
    // standard output goes to descriptor `output`.
    int RunPass(const std::string& prologue, int input, int output);

private:
    int Finish(int code);
    void* instance_ = nullptr;
    bool initialised_ = false;
};

} // namespace Pixmora::Renderer
