#include "EmbeddedBrowser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QObject>
#include <QOpenGLContext>
#include <QPluginLoader>

// Qt's own setter of the context that every OpenGL context made afterwards shares with (Qt 6
// ABI, exported by QtGui, declared only in its private headers). Qt makes that context at start
// when asked before the application exists, which would load the OpenGL driver at every start.
void qt_gl_set_global_share_context(QOpenGLContext* Context);

namespace quillot2::desktop {

namespace {

// The browser engine composes its pages in OpenGL contexts shared with the window's; without a
// shared context to start from it cannot run. Made once, at the first page, and kept until the
// program ends (the engine holds on to it).
bool EnsureSharedOpenGlContext(QString& Error) {
  if (QOpenGLContext::globalShareContext())
    return true;
  static QOpenGLContext* Context = nullptr;
  if (!Context) {
    Context = new QOpenGLContext;
    if (!Context->create()) {
      delete Context;
      Context = nullptr;
      Error = QStringLiteral("no OpenGL context can be made for the browser engine");
      return false;
    }
  }
  qt_gl_set_global_share_context(Context);
  return true;
}

}  // namespace

QString EmbeddedBrowserModuleFile(const QString& ModuleFile) {
  if (!ModuleFile.isEmpty())
    return ModuleFile;
  // Beside the program in the build folder; in the library folder once installed, the program
  // being in the command folder. Where neither holds it, the error names the installed place.
  const QString Name = QStringLiteral("TQuillot2Browser.so");
  const QDir ProgramFolder(QCoreApplication::applicationDirPath());
  const QString Beside = ProgramFolder.filePath(Name);
  if (QFileInfo::exists(Beside))
    return Beside;
  return QDir::cleanPath(
      ProgramFolder.filePath(QStringLiteral(QUILLOT2_BROWSER_MODULE_DIR "/") + Name));
}

QString DescribeEmbeddedBrowserModule() {
  const QString File = EmbeddedBrowserModuleFile(QString());
  if (!QFileInfo::exists(File))
    return File + QStringLiteral(" (missing)");
  // The module's metadata is read from the file without loading the engine.
  const QPluginLoader Module(File);
  if (Module.metaData().value(QStringLiteral("IID")).toString() !=
      QLatin1String(TEmbeddedBrowserFactory_iid))
    return File + QStringLiteral(" (not this program's module)");
  return File;
}

TEmbeddedBrowser* LoadEmbeddedBrowser(const QString& ModuleFile, QWidget* Parent,
                                      const TEmbeddedBrowserOptions& Options, QString& Error) {
  if (!EnsureSharedOpenGlContext(Error))
    return nullptr;
  // The engine is never unloaded: it keeps threads and processes of its own until the end.
  QPluginLoader Module(EmbeddedBrowserModuleFile(ModuleFile));
  Module.setLoadHints(QLibrary::PreventUnloadHint);
  QObject* Root = Module.instance();
  if (!Root) {
    // Qt's reason names the file only for some failures; the reader needs it for all.
    Error = Module.errorString();
    if (!Error.contains(Module.fileName()))
      Error = Module.fileName() + QStringLiteral(": ") + Error;
    return nullptr;
  }
  auto* Factory = qobject_cast<TEmbeddedBrowserFactory*>(Root);
  if (!Factory) {
    Error = QStringLiteral("%1 is not the browser module of this program").arg(Module.fileName());
    return nullptr;
  }
  TEmbeddedBrowser* Browser = Factory->CreateBrowser(Parent, Options);
  if (!Browser)
    Error = QStringLiteral("the browser engine could not be started");
  return Browser;
}

}  // namespace quillot2::desktop
