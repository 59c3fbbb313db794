#pragma once

// A main window on the test card, in a temporary start-up directory, with
// the beeps and the help requests counted.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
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

class WindowTest : public testing::Test {
 protected:
  WindowTest() : previousDir_(QDir::currentPath()) {
    EXPECT_TRUE(dir_.isValid());
    QDir::setCurrent(dir_.path());
  }
  ~WindowTest() override {
    window_.reset();
    QDir::setCurrent(previousDir_);
  }

  std::filesystem::path Dir() const { return dir_.path().toStdString(); }
  std::filesystem::path SettingsFile() const { return Dir() / kSettingsFileName; }

  void WriteSettings(const TSettings& settings) const { WriteBytes(reinterpret_cast<const char*>(&settings), sizeof settings); }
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

  // Builds, sets up and shows the window as the program does.
  TSequencerWindow& Start(QSize screen = QSize(640, 480)) {
    window_ = std::make_unique<TSequencerWindow>(WindowSetup{card_, screen, beeper_, help_, Dir(), SteadyClock()});
    window_->SetLoopEnd([this](int status) { loopEnds_.push_back(status); });
    EXPECT_EQ(window_->PrepareWindow(), 0);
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
  TestCard card_{0x220};
  CountingBeeper beeper_;
  CountingHelp help_;
  std::unique_ptr<TSequencerWindow> window_;
  std::vector<int> loopEnds_;  // the exit statuses the window ended the loop with
};

}  // namespace sorvenna
