// The stand-in for a hidden window of the main thread: work handed to the GUI thread.
#pragma once

#include <functional>

namespace platform {

// True on the thread that runs the application's event loop (or when there is no
// application object yet: then the calling thread is the only GUI thread there is).
bool IsMainThread();

// Runs work on the main thread and returns when it is done: a direct call on the main
// thread, a blocking queued call from any other thread (the main thread must be
// processing events, as with SendMessage to a window of it). An exception thrown by
// the work is carried back to the caller.
void RunOnMainThread(const std::function<void()>& work);

}  // namespace platform
