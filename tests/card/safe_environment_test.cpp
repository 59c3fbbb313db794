// The environment a process that may hold the card's ports keeps: what a
// desktop window needs, in forms that name no code to load.
#include "card/safe_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "support/case_name.h"

namespace sorvenna {
namespace {

// An entry is one whole environment string, not a name held apart from its value, so that a string
// without "=" or without a name can be tried too. The flag says whether exactly that string has to
// come out again.
struct EntryCase {
  const char* name;
  const char* entry;
  bool kept;
};

class SafeEnvironmentEntry : public testing::TestWithParam<EntryCase> {};

TEST_P(SafeEnvironmentEntry, IsKeptOnlyInASafeForm) {
  // Each entry goes in alone, so no verdict can depend on a neighbour in the list.
  const std::vector<std::string> kept = SafeEnvironment({GetParam().entry});
  // The result also carries a PATH entry of its own, so the test counts the exact string instead
  // of comparing the whole list. A kept entry has to come back once and unchanged; a shortened or
  // mended value would count 0.
  EXPECT_EQ(std::count(kept.begin(), kept.end(), GetParam().entry), GetParam().kept ? 1 : 0);
}

// Several variables appear in a kept and a dropped form, which marks where their rule turns. A
// list stands or falls as a whole: "wayland;xcb" is kept, "xcb;eglfs" is dropped, and so is a bus
// address whose second alternative is unixexec. A folder has to be absolute and free of "." and
// ".." steps: /home/op/./share fails, while /home/op/.config passes because its dot belongs to a
// name.
INSTANTIATE_TEST_SUITE_P(
    Entries, SafeEnvironmentEntry,
    testing::Values(
        EntryCase{"Display", "DISPLAY=:0", true}, EntryCase{"WaylandDisplay", "WAYLAND_DISPLAY=wayland-0", true},
        EntryCase{"XAuthority", "XAUTHORITY=/run/user/1000/xauth_ab", true},
        EntryCase{"SessionBusSocket", "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus", true},
        EntryCase{"SessionBusThatStartsAProgram", "DBUS_SESSION_BUS_ADDRESS=unixexec:path=/tmp/x", false},
        EntryCase{"SessionBusFallingBackToAProgram", "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/bus;unixexec:path=/tmp/x",
                  false},
        EntryCase{"SessionBusOverTcp", "DBUS_SESSION_BUS_ADDRESS=tcp:host=192.0.2.7,port=1", false},
        EntryCase{"Lang", "LANG=de_DE.UTF-8", true}, EntryCase{"LcNumeric", "LC_NUMERIC=de_DE.UTF-8", true},
        EntryCase{"LcAll", "LC_ALL=C", true}, EntryCase{"Language", "LANGUAGE=de:en", true},
        EntryCase{"LocaleFromAFolder", "LANG=/home/someone/locale", false},
        EntryCase{"LocaleWithPercent", "LC_TIME=%n%n", false}, EntryCase{"ZoneName", "TZ=Europe/Berlin", true},
        EntryCase{"ZoneFile", "TZ=:/usr/share/zoneinfo/UTC", true},
        EntryCase{"ZoneFileElsewhere", "TZ=/home/someone/zone", false},
        EntryCase{"ZoneStepsBack", "TZ=../../home/someone/zone", false}, EntryCase{"Home", "HOME=/home/op", true},
        EntryCase{"User", "USER=op", true}, EntryCase{"LogName", "LOGNAME=op", true},
        EntryCase{"RuntimeDir", "XDG_RUNTIME_DIR=/run/user/1000", true},
        EntryCase{"RelativeRuntimeDir", "XDG_RUNTIME_DIR=run", false},
        EntryCase{"SessionType", "XDG_SESSION_TYPE=x11", true},
        EntryCase{"ConfigHome", "XDG_CONFIG_HOME=/home/op/.config", true},
        EntryCase{"RelativeConfigHome", "XDG_CONFIG_HOME=.config", false},
        EntryCase{"ConfigHomeStepsBack", "XDG_CONFIG_HOME=/home/op/../other/.config", false},
        EntryCase{"DataHomeInPlaceStep", "XDG_DATA_HOME=/home/op/./share", false},
        EntryCase{"DataHome", "XDG_DATA_HOME=/home/op/.local/share", true},
        EntryCase{"PlatformXcb", "QT_QPA_PLATFORM=xcb", true},
        EntryCase{"PlatformWayland", "QT_QPA_PLATFORM=wayland", true},
        EntryCase{"PlatformsInTurn", "QT_QPA_PLATFORM=wayland;xcb", true},
        EntryCase{"PlatformsInTurnEndingInEgl", "QT_QPA_PLATFORM=xcb;eglfs", false},
        EntryCase{"NoPlatform", "QT_QPA_PLATFORM=", false},
        EntryCase{"PlatformMinimalEgl", "QT_QPA_PLATFORM=minimalegl", false},
        EntryCase{"PlatformOffscreen", "QT_QPA_PLATFORM=offscreen", false},
        EntryCase{"PlatformWithOptions", "QT_QPA_PLATFORM=xcb:foo=bar", false},
        EntryCase{"EglVendor", "__EGL_VENDOR_LIBRARY_FILENAMES=/home/someone/egl.json", false},
        EntryCase{"GlxVendor", "__GLX_VENDOR_LIBRARY_NAME=someone", false},
        EntryCase{"Preload", "LD_PRELOAD=/home/someone/lib.so", false},
        EntryCase{"LibraryPath", "LD_LIBRARY_PATH=/home/someone", false},
        EntryCase{"PluginPath", "QT_PLUGIN_PATH=/home/someone/plugins", false},
        EntryCase{"StyleOverride", "QT_STYLE_OVERRIDE=markerstyle", false},
        EntryCase{"GtkModules", "GTK_MODULES=someone", false},
        EntryCase{"GconvPath", "GCONV_PATH=/home/someone", false},
        EntryCase{"CallersPath", "PATH=/home/someone/bin:/usr/bin", false}, EntryCase{"NoValue", "DISPLAY", false},
        EntryCase{"NoName", "=:0", false}),
    CaseName{});

TEST(SafeEnvironment, GivesAFixedPathAndKeepsTheFirstOfTwoEntries) {
  const std::vector<std::string> kept = SafeEnvironment({"DISPLAY=:1", "PATH=/home/someone/bin", "DISPLAY=:2"});
  // PATH comes first although the caller listed it second, and the comparison fixes that order.
  // DISPLAY=:1 wins over the later DISPLAY=:2.
  EXPECT_EQ(kept, (std::vector<std::string>{std::string("PATH=") + kSafePath, "DISPLAY=:1"}));
  // PATH does not depend on the input: an empty list still yields it.
  EXPECT_EQ(SafeEnvironment({}), std::vector<std::string>{std::string("PATH=") + kSafePath});
}

// The process's own environment, replaced for good.
TEST(SafeEnvironmentDeathTest, ReplacesTheProcessesEnvironment) {
  // The block runs in a child process, so clearing the environment does not reach the other tests.
  // What is left is sorted because its order is not under test. The exit code carries the verdict:
  // 0 needs LANG kept, LD_PRELOAD and the minimalegl platform gone, and PATH put back after
  // clearenv had removed it.
  EXPECT_EXIT(
      {
        clearenv();
        setenv("LD_PRELOAD", "/home/someone/lib.so", 1);
        setenv("LANG", "de_DE.UTF-8", 1);
        setenv("QT_QPA_PLATFORM", "minimalegl", 1);
        KeepOnlySafeEnvironment();
        std::vector<std::string> left;
        for (char** entry = environ; *entry != nullptr; ++entry) left.emplace_back(*entry);
        std::sort(left.begin(), left.end());
        std::_Exit(left == std::vector<std::string>{"LANG=de_DE.UTF-8", std::string("PATH=") + kSafePath} ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace sorvenna
