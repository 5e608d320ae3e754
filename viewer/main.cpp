// zurez: shows the picture named on the command line (or the default
// picture) in the viewer window until the window is closed.
#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "geometry.h"
#include "zurez_form.h"

namespace {

// Whether an X server accepts a connection, asked through the X protocol library the toolkit's
// X platform itself uses (loaded here only for the question; without it there is no X platform).
bool xDisplayOpens() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return false;
  void* library = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) return false;
  using Connect = void* (*)(const char*, int*);
  using HasError = int (*)(void*);
  using Disconnect = void (*)(void*);
  auto connect = reinterpret_cast<Connect>(dlsym(library, "xcb_connect"));
  auto hasError = reinterpret_cast<HasError>(dlsym(library, "xcb_connection_has_error"));
  auto disconnect = reinterpret_cast<Disconnect>(dlsym(library, "xcb_disconnect"));
  bool opens = false;
  if (connect != nullptr && hasError != nullptr && disconnect != nullptr) {
    void* connection = connect(nullptr, nullptr);
    opens = connection != nullptr && hasError(connection) == 0;
    if (connection != nullptr) disconnect(connection);  // an error connection is freed the same way
  }
  dlclose(library);
  return opens;
}

// Whether a Wayland compositor's socket is there.
bool waylandSocketExists() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (name == nullptr || *name == '\0') return false;
  std::string path = name;
  if (path.front() != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return false;
    path = std::string(runtime) + "/" + path;
  }
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

// Whether the toolkit will find somewhere to open the window: a platform chosen by name that needs
// no display server (offscreen, a frame buffer, ...) is taken on trust; the X and Wayland platforms,
// and the default choice between them, need a server that answers.
bool displayAvailable() {
  const char* chosen = std::getenv("QT_QPA_PLATFORM");
  if (chosen == nullptr || *chosen == '\0') return waylandSocketExists() || xDisplayOpens();
  const std::string platforms = chosen;
  size_t from = 0;
  while (from <= platforms.size()) {
    size_t to = platforms.find(';', from);
    if (to == std::string::npos) to = platforms.size();
    const std::string entry = platforms.substr(from, to - from);
    const std::string name = entry.substr(0, entry.find(':'));  // options follow a colon
    if (name == "xcb") {
      if (xDisplayOpens()) return true;
    } else if (name.rfind("wayland", 0) == 0) {
      if (waylandSocketExists()) return true;
    } else if (!name.empty()) {
      return true;
    }
    from = to + 1;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // The toolkit cannot start without a display and ends the program with its own diagnostics;
  // say so in one line instead.
  if (!displayAvailable()) {
    std::fputs("zurez: no display to open a window on\n", stderr);
    return 1;
  }
  // The arguments are a file path, never options for the toolkit: a path
  // such as "-platformpluginpath" must not change what the program loads.
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  int toolkitArgc = argc > 0 ? 1 : 0;
  char fallbackName[] = "zurez";
  char* toolkitArgv[] = {argc > 0 ? argv[0] : fallbackName, nullptr};
  QApplication app(toolkitArgc, toolkitArgv);
  app.setApplicationName(QStringLiteral("zurez"));
  // The image plugin for the library's formats: beside the program in the build tree (Qt looks
  // there itself), in the plugin folder under the install prefix once installed.
  const QString installedPlugins = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(ZUREZ_INSTALLED_PLUGINS));
  if (QFileInfo(installedPlugins).isDir()) QCoreApplication::addLibraryPath(QDir::cleanPath(installedPlugins));

  zurez::ZurezForm form;
  form.Form_Load(QString::fromLocal8Bit(zurez::pathFromArguments(arguments)));
  form.show();
  return app.exec();
}
