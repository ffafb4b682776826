// Starts a program and answers, in milliseconds, the time from its start to the first
// viewable top-level window with the given title on the X display, then ends it.
//   bench_window_shown_time [--peak-rss] <title> <program> [arguments...]
// With --peak-rss it lets the program settle after the window is shown (until it has
// used no CPU time for half a second: the lists are filled) before ending it, and
// answers its peak resident set size in KiB after the time.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

bool HasViewableWindow(Display* display, Window window, const char* title, int depth) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name != nullptr) {
      const bool match = std::strcmp(name, title) == 0;
      XFree(name);
      if (match) return true;
    }
  }
  if (depth == 0) return false;
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return false;
  bool found = false;
  for (unsigned i = 0; i < count && !found; ++i) found = HasViewableWindow(display, children[i], title, depth - 1);
  if (children != nullptr) XFree(children);
  return found;
}

// The CPU time the process has used so far, in clock ticks (utime + stime); -1 when
// it cannot be read.
long CpuTicks(pid_t pid) {
  std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(statFile, line)) return -1;
  // The fields after the command name, which ends with the last ')': state is field 3,
  // utime and stime are fields 14 and 15.
  const size_t end = line.rfind(')');
  if (end == std::string::npos) return -1;
  unsigned long utime = 0, stime = 0;
  if (std::sscanf(line.c_str() + end + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime,
                  &stime) != 2)
    return -1;
  return static_cast<long>(utime + stime);
}

// Waits until the process has used no CPU time for half a second.
void WaitUntilIdle(pid_t pid) {
  long last = CpuTicks(pid);
  for (int quiet = 0; quiet < 10;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const long now = CpuTicks(pid);
    quiet = now == last ? quiet + 1 : 0;
    last = now;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool peakRss = argc > 1 && std::strcmp(argv[1], "--peak-rss") == 0;
  if (peakRss) {
    --argc;
    ++argv;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s [--peak-rss] <title> <program> [arguments...]\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no X display\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  for (;;) {
    if (HasViewableWindow(display, DefaultRootWindow(display), argv[1], 2)) break;
    if (waitpid(child, &status, WNOHANG) == child) {
      std::fprintf(stderr, "the program ended without showing its window\n");
      XCloseDisplay(display);
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (peakRss) WaitUntilIdle(child);
  kill(child, SIGTERM);
  struct rusage usage {};
  wait4(child, &status, 0, &usage);
  if (peakRss)
    std::printf("%.1f %ld\n", ms, usage.ru_maxrss);
  else
    std::printf("%.1f\n", ms);
  XCloseDisplay(display);
  return 0;
}
