// TAbstractSyncClass: moves one kind of work to the main thread. Dialogs must be
// built and shown by the GUI thread, yet their runners may be called from any thread:
// a dialog module derives its dispatcher from this class, keeps one instance, and
// hands it the parameter record of each call.
#pragma once

#include "platform/MainThread.h"

namespace foundation {

template <class TParams>
class TAbstractSyncClass {
 public:
  virtual ~TAbstractSyncClass() = default;

  // Runs DoSync with the parameter record on the main thread and answers its result.
  // On the main thread this is a direct call; a caller on any other thread waits
  // while the main thread (which must be processing events) runs it, so the record
  // may live on the caller's stack and the results written into it are there when
  // Sync returns. An exception of DoSync reaches the caller.
  int Sync(TParams& params) {
    int result = 0;
    platform::RunOnMainThread([&] { result = DoSync(params); });
    return result;
  }

 protected:
  // The work itself, always on the main thread; its value is the caller's answer.
  virtual int DoSync(TParams& params) = 0;
};

}  // namespace foundation
