#pragma once

// A main window in a temporary start-up directory, with the beeps and the
// help requests counted: over the test card, or over whichever card a test
// fixture brings.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/sequencer_window.h"
#include "card/test_card.h"
#include "store/settings_file.h"
#include "store/settings_record.h"

namespace sorvenna {

class CountingBeeper final : public Beeper {
 public:
  void Beep() override { ++beeps; }
  int beeps = 0;
};

class CountingHelp final : public HelpEngine {
 public:
  void OpenIndex() override { ++opened; }
  int opened = 0;
};

// The window built from a WindowSetup over the card the fixture brings. A
// fixture that owns its card resets window_ in its own destructor, so that
// the window goes before the card it drives.
class WindowFixture : public testing::Test {
 protected:
  WindowFixture() : previousDir_(QDir::currentPath()) {
    EXPECT_TRUE(dir_.isValid());
    QDir::setCurrent(dir_.path());
  }
  ~WindowFixture() override {
    window_.reset();
    QDir::setCurrent(previousDir_);
  }

  std::filesystem::path Dir() const { return dir_.path().toStdString(); }
  std::filesystem::path SettingsFile() const { return Dir() / kSettingsFileName; }

  void WriteSettings(const TSettings& settings) const {
    WriteBytes(reinterpret_cast<const char*>(&settings), sizeof settings);
  }
  void WriteBytes(const char* bytes, std::size_t size) const {
    std::ofstream out(SettingsFile(), std::ios::binary);
    out.write(bytes, static_cast<std::streamsize>(size));
  }
  std::string ReadFile() const {
    QFile file(QString::fromStdString(SettingsFile().string()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
  }

  // Builds and sets up the window as the program does; `loopEnd`, when
  // given, takes the place of ending the program's loop.
  void BuildWindow(PortBus& card, QSize screen, std::function<void(int)> loopEnd = {}) {
    window_ = std::make_unique<TSequencerWindow>(
        WindowSetup{card, screen, beeper_, help_, Dir(), SteadyClock(), recordOptions_, readOnly_});
    if (loopEnd) window_->SetLoopEnd(std::move(loopEnd));
    EXPECT_EQ(window_->PrepareWindow().code, 0);
  }
  // Shows the built window and takes its keys once it is active.
  TSequencerWindow& ShowWindow() {
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    window_->ActivateAccelerators();
    return *window_;
  }

  template <typename T>
  T* Control(int id) {
    auto* control = dynamic_cast<T*>(window_->Controls().Find(id));
    EXPECT_NE(control, nullptr) << id;
    return control;
  }

  QTemporaryDir dir_;
  QString previousDir_;
  CountingBeeper beeper_;
  CountingHelp help_;
  std::unique_ptr<TSequencerWindow> window_;
  std::optional<RecordOptions> recordOptions_;  // the window's --record, when a test gives one
  bool readOnly_ = false;                       // as after a second start chose read-only
};

// The window on the test card.
class WindowTest : public WindowFixture {
 protected:
  ~WindowTest() override { window_.reset(); }

  // Builds, sets up and shows the window as the program does.
  TSequencerWindow& Start(QSize screen = QSize(640, 480)) {
    BuildWindow(card_, screen, [this](int status) { loopEnds_.push_back(status); });
    return ShowWindow();
  }

  TestCard card_{0x220};
  std::vector<int> loopEnds_;  // the exit statuses the window ended the loop with
};

}  // namespace sorvenna
