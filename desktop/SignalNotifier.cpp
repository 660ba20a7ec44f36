#include "SignalNotifier.h"

#include <QSocketNotifier>

namespace quillot2::desktop {

TSignalNotifier::TSignalNotifier(std::function<void(int)> OnSignal, QObject* Parent)
    : QObject(Parent), FOnSignal(std::move(OnSignal)) {
  FNotifier = new QSocketNotifier(FWatch.Fd(), QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, [this] {
    for (const int Number : FWatch.Drain())
      if (FOnSignal)
        FOnSignal(Number);
  });
}

TSignalNotifier::~TSignalNotifier() {
  // The notifier goes before the pipe it watches.
  delete FNotifier;
}

}  // namespace quillot2::desktop
