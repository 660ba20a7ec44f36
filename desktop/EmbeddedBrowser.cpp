#include "EmbeddedBrowser.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QOpenGLContext>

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
  return QDir(QCoreApplication::applicationDirPath())
      .filePath(QStringLiteral("TQuillot2Browser.so"));
}

TEmbeddedBrowser* LoadEmbeddedBrowser(const QString& ModuleFile, QWidget* Parent,
                                      const TEmbeddedBrowserOptions& Options, QString& Error) {
  if (!EnsureSharedOpenGlContext(Error))
    return nullptr;
  // The engine is never unloaded: it keeps threads and processes of its own until the end.
  QLibrary Module(EmbeddedBrowserModuleFile(ModuleFile));
  Module.setLoadHints(QLibrary::PreventUnloadHint);
  if (!Module.load()) {
    Error = Module.errorString();
    return nullptr;
  }
  auto Interface = reinterpret_cast<TEmbeddedBrowserInterfaceFn>(
      Module.resolve(kEmbeddedBrowserInterfaceSymbol));
  auto Create =
      reinterpret_cast<TCreateEmbeddedBrowserFn>(Module.resolve(kCreateEmbeddedBrowserSymbol));
  if (!Interface || !Create || Interface() != kEmbeddedBrowserInterface) {
    Error = QStringLiteral("%1 is not the browser module of this program").arg(Module.fileName());
    return nullptr;
  }
  TEmbeddedBrowser* Browser = Create(Parent, Options);
  if (!Browser)
    Error = QStringLiteral("the browser engine could not be started");
  return Browser;
}

}  // namespace quillot2::desktop
