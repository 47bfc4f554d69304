// The hosting page of the WebAssembly build, over Emscripten's bindings to the browser. Built
// only for that platform (CMake: if(EMSCRIPTEN)); everything above it is tested on the desktop
// against a fake host.
#include "web_host.h"

#include <emscripten/val.h>

namespace {

class BrowserHost final : public WebHost {
public:
    QString origin() const override
    {
        const emscripten::val location = emscripten::val::global("window")["location"];
        return QString::fromStdString(location["origin"].as<std::string>());
    }

    QString global_value(const QString &name) const override
    {
        const emscripten::val value = emscripten::val::global(name.toStdString().c_str());
        if (value.isUndefined() || value.isNull())
            return {};
        if (value.isString())
            return QString::fromStdString(value.as<std::string>());
        const emscripten::val json = emscripten::val::global("JSON");
        return QString::fromStdString(json.call<std::string>("stringify", value));
    }

    void navigate(const QString &path) override
    {
        emscripten::val::global("window")["location"].set("href", path.toStdString());
    }
};

// Installed before the root screen starts.
const bool installed = [] {
    static BrowserHost host;
    WebHost::set_instance(&host);
    return true;
}();

} // namespace
