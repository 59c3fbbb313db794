// The window's save at the end when the settings file's name no longer
// leads to the file read at start, and the window of a second start that
// chose read-only.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/settings_boxes.h"
#include "app/window_fixture.h"
#include "support/child_run.h"
#include "support/modal_watch.h"
#include "support/scratch_dir.h"

namespace sorvenna {
namespace {

namespace fs = std::filesystem;

// Puts a symbolic link in the place of the settings file under an open window, then checks what
// the save at the end asks, writes and leaves alone. The window starts from the default record, so
// a save is recognised by comparing bytes with ImageOf(DefaultSettings()), in the link's target or
// in a new file beside it. Tests that open several windows reset window_ between them. The last
// test needs no window and calls the second-start box directly.
ino_t InodeOf(const fs::path& file) {
  struct stat info {};
  return stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}

const Bytes kOtherFile = {'a', 'l', 'i', 'a', 's', ' ', 'l', 's', '=', 'r', 'm', '\n'};

class SettingsAtEnd : public WindowTest {
 protected:
  // A session whose file is swapped for a link to another file of the
  // user's while the window is open.
  TSequencerWindow& StartAndSwap() {
    // When a test loops, the name is still the link of the row before; without this remove the
    // record would be written at a name that leads to profile.
    fs::remove(SettingsFile());
    WriteSettings(DefaultSettings());
    TSequencerWindow& window = Start();
    // The swap waits until Start has returned, so the window holds the real record when the name
    // changes under it.
    sorvenna::WriteBytes(Dir() / "profile", kOtherFile);
    fs::remove(SettingsFile());
    fs::create_symlink("profile", SettingsFile());
    return window;
  }
  std::vector<fs::path> NewFiles() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(Dir())) {
      // rfind from position 0 can match only at the very start, so this tests for a prefix.
      if (entry.path().filename().string().rfind("sorvenna.ini.saved-", 0) == 0) found.push_back(entry.path());
    }
    return found;
  }
};

struct ChoiceCase {
  const char* button;
  bool otherFileWritten;
  bool newFile;
};

TEST_F(SettingsAtEnd, TheBoxNamesWhereTheNameLeadsAndDoesWhatTheOperatorChose) {
  const ChoiceCase cases[] = {
      {"Write &there", true, false},
      {"&New file", false, true},
      {"&Do not write", false, false},
  };
  for (const ChoiceCase& row : cases) {
    SCOPED_TRACE(row.button);
    // The "&New file" row leaves a saved file behind, which would make the count 1 instead of 0 in
    // the row after it.
    for (const fs::path& file : NewFiles()) fs::remove(file);
    TSequencerWindow& window = StartAndSwap();
    QString text;
    FileOutcome outcome;
    // SaveSettingsAtEnd does not return until the box is answered, so the click comes from inside
    // the box's loop and outcome is set after it.
    ASSERT_TRUE(AnswerModal<QMessageBox>(
        [&](QMessageBox& box) {
          text = box.text();
          for (QAbstractButton* button : box.buttons()) {
            if (button->text() == row.button) button->click();
          }
        },
        [&] { outcome = window.SaveSettingsAtEnd(true); }));
    EXPECT_EQ(outcome.code, 0);
    EXPECT_TRUE(text.contains(QString::fromStdString((Dir() / "profile").string()))) << text.toStdString();
    EXPECT_TRUE(text.contains("now leads to another place")) << text.toStdString();
    EXPECT_TRUE(fs::is_symlink(SettingsFile()));
    // Two truth values are compared: only the first row expects the target to hold the record. For
    // the others a mere difference is not enough, so the old bytes are checked next.
    EXPECT_EQ(ReadBytes(Dir() / "profile") == ImageOf(DefaultSettings()), row.otherFileWritten);
    if (!row.otherFileWritten) {
      EXPECT_EQ(ReadBytes(Dir() / "profile"), kOtherFile);
    }
    ASSERT_EQ(NewFiles().size(), row.newFile ? 1u : 0u);
    if (row.newFile) {
      EXPECT_EQ(ReadBytes(NewFiles().front()), ImageOf(DefaultSettings()));
    }
    window_.reset();
  }
}

// A link another user put in a folder others can write is not offered.
TEST_F(SettingsAtEnd, ARefusedLinkIsNotOfferedToWriteThrough) {
  WriteSettings(DefaultSettings());
  TSequencerWindow& window = Start();
  fs::remove(SettingsFile());
  // Nothing creates profile in this test, so the link dangles and a write through it would show as
  // a new file of that name.
  fs::create_symlink("profile", SettingsFile());
  const uid_t other = UnusedUid(63000);
  // lchown changes the link itself, where chown would follow it and fail on the missing target.
  // Giving it to another user takes root's rights.
  ASSERT_EQ(lchown(SettingsFile().c_str(), other, other), 0);
  fs::permissions(Dir(), fs::perms::all | fs::perms::sticky_bit);
  QStringList buttons;
  ASSERT_TRUE(AnswerModal<QMessageBox>(
      [&](QMessageBox& box) {
        for (QAbstractButton* button : box.buttons()) buttons << button->text();
        // Presses what Esc would press; the single new file counted below shows that this means
        // "&New file".
        box.escapeButton()->click();
      },
      [&] { EXPECT_EQ(window.SaveSettingsAtEnd(true).code, 0); }));
  EXPECT_EQ(buttons, (QStringList{"&New file", "&Do not write"}));
  EXPECT_EQ(NewFiles().size(), 1u);  // Esc loses nothing
  EXPECT_FALSE(FileExists(Dir() / "profile"));
}

// No one to ask (a signal, the session's end, no display): the record goes
// to a new file, the changed name is left alone, and the loop ends with 0.
TEST_F(SettingsAtEnd, WithNoOneToAskTheRecordGoesToANewFile) {
  TSequencerWindow& window = StartAndSwap();
  testing::internal::CaptureStderr();
  window.Shutdown(Audience::NoOne);
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_EQ(NewFiles().size(), 1u);
  EXPECT_EQ(ReadBytes(NewFiles().front()), ImageOf(DefaultSettings()));
  EXPECT_EQ(ReadBytes(Dir() / "profile"), kOtherFile);
  EXPECT_NE(said.find(NewFiles().front().string()), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_EQ(loopEnds_, std::vector<int>{0});
}

TEST_F(SettingsAtEnd, AReadOnlyWindowSaysSoInItsTitleAndWritesNothing) {
  WriteSettings(DefaultSettings());
  EXPECT_EQ(Start().windowTitle(), "Sorvenna");
  window_.reset();

  // Set between the two windows, so the first shows the plain title and the next Start opens
  // read-only.
  readOnly_ = true;
  TSettings stored = DefaultSettings();
  stored.InterfaceAddress.Set(0x240);
  WriteSettings(stored);
  const Bytes before = ReadBytes(SettingsFile());
  TSequencerWindow& window = Start();
  EXPECT_EQ(window.windowTitle(), "Sorvenna - read-only");
  const ino_t inode = InodeOf(SettingsFile());
  window.Shutdown();
  EXPECT_EQ(ReadBytes(SettingsFile()), before);
  EXPECT_EQ(InodeOf(SettingsFile()), inode);  // a save would have put a new file in its place
  EXPECT_TRUE(NewFiles().empty());
  EXPECT_EQ(loopEnds_, std::vector<int>{0});
}

struct SecondStartCase {
  const char* button;  // null: Esc
  bool readOnly;
};

TEST(SecondStartBox, NamesTheHolderAndOpensReadOnlyOrQuits) {
  const SecondStartCase cases[] = {{"Open &read-only", true}, {"&Quit", false}, {nullptr, false}};
  for (const SecondStartCase& row : cases) {
    SCOPED_TRACE(row.button != nullptr ? row.button : "Esc");
    QString text;
    // Starts as the opposite of the expected answer, so a call that never sets it fails: the
    // "&Quit" row begins with true and must end with false.
    bool readOnly = !row.readOnly;
    ASSERT_TRUE(AnswerModal<QMessageBox>(
        [&](QMessageBox& box) {
          text = box.text();
          if (row.button == nullptr) box.escapeButton()->click();
          for (QAbstractButton* button : box.buttons()) {
            if (row.button != nullptr && button->text() == row.button) button->click();
          }
        },
        [&] { readOnly = AskToOpenReadOnly("/lab/shared/sorvenna.ini", 4242); }));
    EXPECT_EQ(readOnly, row.readOnly);
    EXPECT_EQ(text, "The settings file /lab/shared/sorvenna.ini is open in another Sorvenna (process 4242).");
  }
}

}  // namespace
}  // namespace sorvenna
