#pragma once

#include <QString>

// The page that hosts the game on the web: its origin, a global value it sets, navigation, and
// its own sign-in with the service (which travels with the page's requests, so no credential is
// ever sent by the game there). The desktop and Android builds have none; tests use a fake; the
// WebAssembly build implements it over the browser (web_host_wasm.cpp, built only there).
class WebHost {
public:
    virtual ~WebHost() = default;
    // window.location.origin, e.g. "https://kolvey.app".
    virtual QString origin() const = 0;
    // A global value of the page as JSON text; "" when absent.
    virtual QString global_value(const QString &name) const = 0;
    // Sets the page's location to a path of the same origin.
    virtual void navigate(const QString &path) = 0;

    // The web host of this process, or null where there is none.
    static WebHost *instance();
    static void set_instance(WebHost *host); // for tests and the web start-up
};
