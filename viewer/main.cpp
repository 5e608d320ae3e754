// zurez: shows the picture named on the command line (or the default
// picture) in the viewer window until the window is closed.
#include <QApplication>

#include <string>
#include <vector>

#include "geometry.h"
#include "zurez_form.h"

int main(int argc, char** argv) {
  // The arguments are a file path, never options for the toolkit: a path
  // such as "-platformpluginpath" must not change what the program loads.
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  int toolkitArgc = argc > 0 ? 1 : 0;
  char fallbackName[] = "zurez";
  char* toolkitArgv[] = {argc > 0 ? argv[0] : fallbackName, nullptr};
  QApplication app(toolkitArgc, toolkitArgv);
  app.setApplicationName(QStringLiteral("zurez"));

  zurez::ZurezForm form;
  form.Form_Load(QString::fromLocal8Bit(zurez::pathFromArguments(arguments)));
  form.show();
  return app.exec();
}
