// The same post from a Qt program: the client's events reach the main thread through the event
// loop (RunOnMainThread queues the work there), so the outcome, like the tokens the service
// rotates, is handled where the program's windows would live.
//
//   qt_post [--dir DIR] [--api-host HOST] [--ca-file PEM] TEXT IMAGE [ALT]
#include <QCoreApplication>
#include <QMetaObject>
#include <QStringList>
#include <QThread>
#include <cstdio>
#include <string>

#include <quillot2/TQuillot2ClassUnit.h>
#include <quillot2/TokenFolder.h>
#include <quillot2/UserFolder.h>

int main(int argc, char** argv) {
  using namespace quillot2;
  QCoreApplication App(argc, argv);
  QStringList Args = App.arguments().mid(1);
  std::string Dir, ApiHost, CaFile;
  QStringList Words;
  for (int I = 0; I < Args.size(); ++I) {
    const QString A = Args[I];
    if ((A == "--dir" || A == "--api-host" || A == "--ca-file") && I + 1 < Args.size())
      (A == "--dir" ? Dir : A == "--api-host" ? ApiHost : CaFile) = Args[++I].toStdString();
    else
      Words << A;
  }
  if (Words.size() < 2 || Words.size() > 3) {
    std::fputs("usage: qt_post [--dir DIR] [--api-host HOST] [--ca-file PEM] TEXT IMAGE [ALT]\n",
               stderr);
    return 2;
  }
  try {
    session::TTokenFolder Tokens({}, session::ChooseUserFolder(Dir).Path);
    if (!Tokens.Lock()) {
      std::fputs("qt_post: the token files are in use\n", stderr);
      return 5;
    }
    TQuillot2 Client;
    Client.LogFolder = Tokens.Folder();
    if (!ApiHost.empty())
      Client.ApiHost = ApiHost;
    Client.CaFile = CaFile;
    // Queued on the main thread's event loop; the worker waits until it ran.
    Client.RunOnMainThread = [&App](std::function<void()> Work) {
      QMetaObject::invokeMethod(&App, std::move(Work), Qt::QueuedConnection);
    };
    Tokens.GiveTo(Client);
    Tokens.Keep(Client);

    int Exit = 1;
    TPostRequest Request{Words[0].toStdString(), {}, {}, {}};
    Request.Media.push_back(
        {Words[1].toStdString(), Words.size() > 2 ? Words[2].toStdString() : ""});
    const bool Started = Client.Post(Request, [&](const TPostOutcome& O) {
      const bool Main = QThread::currentThread() == App.thread();
      if (O.Posted() && Main) {
        std::printf("%s\n", O.TweetId.c_str());
        Exit = 0;
      } else {
        std::fprintf(stderr, "qt_post: %s\n",
                     Main ? O.Message.c_str() : "the outcome came off the main thread");
      }
      App.exit(Exit);
    });
    // A refused request had its outcome already, before the loop runs.
    return Started ? App.exec() : Exit;
  } catch (const std::exception& E) {
    std::fprintf(stderr, "qt_post: %s\n", E.what());
    return 1;
  }
}
