// The X11 keyboard state against a real X server (Xvfb), whose keyboard is set up and
// driven by the X tools setxkbmap and xdotool.
#include "platform/KeyboardState.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::KeyboardState;

// Runs a program with its arguments and waits for it; true when it exited with 0.
bool RunProgram(std::vector<std::string> args) {
  // Forks and, in the child, builds a null-terminated argv from the strings' own buffers (args is
  // taken by value so data() gives mutable chars); exit code 127 marks an exec that failed.
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  // A failed fork, a failed wait or a child killed by a signal all count as failure; only a normal
  // exit with status 0 is success.
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// An Xvfb server on a free display for the whole test program, and a Qt application
// on it through the xcb platform.
class XServer : public ::testing::Test {
 protected:
  // With -displayfd, Xvfb picks a free display and writes its number and a newline to the given
  // descriptor; the parent reads that number from the pipe.
  static void SetUpTestSuite() {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    server_ = fork();
    if (server_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
             "640x480x24", static_cast<char*>(nullptr));
      _exit(127);
    }
    // The parent closes its copy of the write end so that read sees end of file, instead of
    // blocking, if Xvfb exits before writing a number.
    close(fds[1]);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    display_ = ":" + number;
    // Both variables are set before the QGuiApplication is made, so Qt connects to this server
    // through xcb.
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // Static because QGuiApplication requires argc and argv to stay valid for its whole lifetime.
    static int argc = 1;
    static char name[] = "keyboard_state_x11_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QGuiApplication>(argc, argv);
  }

  static void TearDownTestSuite() {
    // The application is destroyed before the server is stopped, so Qt's connection closes first;
    // server_ stays -1 if setup never forked.
    app_.reset();
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
  }

  static void SetLayouts(const char* layouts) {
    ASSERT_TRUE(RunProgram({"setxkbmap", "-display", display_, "-layout", layouts}));
  }
  static void PressCapsLock() {
    // No -display argument: xdotool reads the DISPLAY variable set in SetUpTestSuite.
    ASSERT_TRUE(RunProgram({"xdotool", "key", "Caps_Lock"}));
  }

  static inline pid_t server_ = -1;
  static inline std::string display_;
  static inline std::unique_ptr<QGuiApplication> app_;
};

TEST_F(XServer, LayoutsAndTheirLanguage) {
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  struct Case {
    const char* layouts;
    int count;
    const char* language;
  };
  const Case cases[] = {
      {"us", 1, "en"},
      {"us,ru", 2, "en"},
      {"ru,us", 2, "ru"},
      {"de,ua,fr", 3, "de"},
      {"ua,de", 2, "uk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layouts);
    SetLayouts(c.layouts);
    EXPECT_EQ(KeyboardState().LayoutCount(), c.count);
    // The active layout is the first one listed, so "ua,de" gives "uk" and "us,ru" gives "en".
    EXPECT_EQ(KeyboardState().ActiveLayoutLanguage(), c.language);
  }
}

TEST_F(XServer, CapsLockFollowsTheKey) {
  SetLayouts("us");
  // Only the change is checked, since the starting state of the server's lock is not fixed; two
  // presses return to it.
  const bool before = KeyboardState().CapsLockOn();
  PressCapsLock();
  EXPECT_NE(KeyboardState().CapsLockOn(), before);
  PressCapsLock();
  EXPECT_EQ(KeyboardState().CapsLockOn(), before);
}

TEST(XkbNames, SymbolsNameToLayoutsByGroup) {
  using platform::XkbSymbolsLayouts;
  using V = std::vector<std::string>;
  EXPECT_EQ(XkbSymbolsLayouts("pc+us+inet(evdev)"), V{"us"});
  EXPECT_EQ(XkbSymbolsLayouts("pc+us+ru:2+inet(evdev)+group(alt_shift_toggle)"), (V{"us", "ru"}));
  EXPECT_EQ(XkbSymbolsLayouts("pc+de(nodeadkeys)+ru(phonetic):2+ua:3+inet(evdev)"),
            (V{"de(nodeadkeys)", "ru(phonetic)", "ua"}));
  // The number after a colon is the group, so an unlisted group 2 stays as an empty string.
  EXPECT_EQ(XkbSymbolsLayouts("pc+us+fr:3"), (V{"us", "", "fr"}));
  EXPECT_EQ(XkbSymbolsLayouts("nec_vndr/jp(pc98)+inet(evdev)"), V{"nec_vndr/jp(pc98)"});
  // Damaged names give what can be read and nothing else.
  EXPECT_EQ(XkbSymbolsLayouts(""), V{});
  EXPECT_EQ(XkbSymbolsLayouts("+++"), V{});
  // Group 9 and a colon with no number are both dropped, leaving only group 1.
  EXPECT_EQ(XkbSymbolsLayouts("pc+us+ru:9+de:"), V{"us"});
}

TEST(XkbNames, LayoutLanguage) {
  using platform::XkbLayoutLanguage;
  EXPECT_EQ(XkbLayoutLanguage("us"), "en");
  EXPECT_EQ(XkbLayoutLanguage("gb(extd)"), "en");
  EXPECT_EQ(XkbLayoutLanguage("ru"), "ru");
  EXPECT_EQ(XkbLayoutLanguage("ua"), "uk");
  EXPECT_EQ(XkbLayoutLanguage("de(nodeadkeys)"), "de");
  // A vendor folder and a variant in parentheses do not change the language.
  EXPECT_EQ(XkbLayoutLanguage("nec_vndr/jp(pc98)"), "ja");
  EXPECT_EQ(XkbLayoutLanguage("se"), "sv");
}

}  // namespace
