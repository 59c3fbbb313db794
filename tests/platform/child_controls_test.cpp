// The main window's controls built from the control table: what is created,
// and what each control reports to the command dispatch.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <utility>
#include <vector>

#include "control_table.h"
#include "platform/black_frame.h"
#include "platform/child_controls.h"
#include "platform/multi_line_edit.h"

namespace sorvenna {
namespace {

using Report = std::pair<int, Notification>;

// Builds the whole control table into a shown, active window and records every report as a pair of
// control id and notification, in the order of arrival. Tests act either through the widgets, as a
// user would, or through the controls_ calls by id, and then compare the complete list of reports,
// so an extra or misplaced report fails as surely as a missing one.
class ChildControlsTest : public testing::Test {
 protected:
  ChildControlsTest()
      : controls_(window_, MainWindowControls({313, 33, 630}),
                  [this](int id, Notification code) { reports_.emplace_back(id, code); }) {
    window_.resize(700, 500);
    window_.show();
    window_.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window_));
    // Showing and activating the window can already move the focus and cause reports; each test
    // has to start from an empty list.
    reports_.clear();
  }

  template <typename T>
  T* Control(int id) {
    // Find() is asked by id and the cast checks the kind. A wrong id or kind is recorded as a
    // failure, but the null pointer is still returned, since a function with a return value cannot
    // use ASSERT.
    auto* control = dynamic_cast<T*>(controls_.Find(id));
    EXPECT_NE(control, nullptr) << id;
    return control;
  }

  // Outlives the window: a shown window's focused edit reports losing the
  // focus while the window goes.
  std::vector<Report> reports_;
  QWidget window_;
  ChildControls controls_;
};

TEST_F(ChildControlsTest, CreatesEveryRowAsItsKindAtItsPlace) {
  const auto rows = MainWindowControls({313, 33, 630});
  const auto& widgets = controls_.InCreationOrder();
  // The loop below indexes the widgets by row number, so a wrong count has to end the test here.
  ASSERT_EQ(widgets.size(), 42u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    const ControlRow& row = rows[i];
    QWidget* widget = widgets[i];
    EXPECT_EQ(widget->geometry(), QRect(row.x, row.y, row.w, row.h));
    EXPECT_EQ(widget->font(), QApplication::font());
    switch (row.kind) {
      case ControlKind::BlackFrame: EXPECT_NE(dynamic_cast<BlackFrame*>(widget), nullptr); break;
      case ControlKind::StaticText:
      case ControlKind::CentredText: {
        auto* label = qobject_cast<QLabel*>(widget);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text().toStdString(), row.text);
        // alignment() carries a vertical flag as well; the mask leaves only the horizontal part to
        // compare.
        EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask,
                  row.kind == ControlKind::CentredText ? Qt::AlignHCenter : Qt::AlignLeft);
        break;
      }
      case ControlKind::PushButton:
        ASSERT_NE(qobject_cast<QPushButton*>(widget), nullptr);
        EXPECT_EQ(qobject_cast<QPushButton*>(widget)->text().toStdString(), row.text);
        break;
      case ControlKind::Edit:
        ASSERT_NE(qobject_cast<QLineEdit*>(widget), nullptr);
        EXPECT_EQ(qobject_cast<QLineEdit*>(widget)->maxLength(), row.limit);
        break;
      case ControlKind::MultiLineEdit: EXPECT_NE(dynamic_cast<MultiLineEdit*>(widget), nullptr); break;
      case ControlKind::GroupBox:
        ASSERT_NE(qobject_cast<QGroupBox*>(widget), nullptr);
        EXPECT_TRUE(qobject_cast<QGroupBox*>(widget)->title().isEmpty());
        break;
      case ControlKind::AutoCheckBox:
        ASSERT_NE(qobject_cast<QCheckBox*>(widget), nullptr);
        EXPECT_TRUE(qobject_cast<QCheckBox*>(widget)->text().isEmpty());
        break;
    }
    // Rows without an id can be reached through the creation order only, so the lookup is tried
    // just for the others.
    if (row.id != kNoControlId) {
      EXPECT_EQ(controls_.Find(row.id), widget);
    }
  }
}

TEST_F(ChildControlsTest, TypingReportsEachChangeAndSetsTheModifyFlag) {
  auto* edit = Control<QLineEdit>(905);
  edit->setFocus();
  EXPECT_EQ(reports_, (std::vector<Report>{{905, Notification::FocusGained}}));
  reports_.clear();
  QTest::keyClicks(edit, "12");
  // One report for each character typed, not one for the whole text.
  EXPECT_EQ(reports_, (std::vector<Report>{{905, Notification::Changed}, {905, Notification::Changed}}));
  EXPECT_TRUE(controls_.GetModify(905));
  EXPECT_EQ(controls_.GetText(905), "12");
  // Ten more digits after "12" would make twelve; the edit has a limit of nine, so "3456789" gets
  // in and "012" is refused.
  QTest::keyClicks(edit, "3456789012");
  EXPECT_EQ(controls_.GetText(905), "123456789");  // nine characters at most
  reports_.clear();
  Control<QLineEdit>(906)->setFocus();
  // The edit that is left reports before the one that is entered.
  EXPECT_EQ(reports_, (std::vector<Report>{{905, Notification::FocusLost}, {906, Notification::FocusGained}}));
}

TEST_F(ChildControlsTest, SettingTextReportsEvenTheSameTextAndClearsTheModifyFlag) {
  // 900 is the multi-line description, 901 and 906 are one-line edits; both kinds have to behave
  // alike.
  for (int id : {900, 901, 906}) {
    SCOPED_TRACE(id);
    // Set by hand first, so that the false found below proves that SetText() cleared it.
    controls_.SetModify(id, true);
    controls_.SetText(id, "20");
    // A QLineEdit sends no textChanged for a text equal to its own, so the report for this second
    // call cannot come from that signal alone.
    controls_.SetText(id, "20");
    EXPECT_EQ(reports_, (std::vector<Report>{{id, Notification::Changed}, {id, Notification::Changed}}));
    EXPECT_FALSE(controls_.GetModify(id));
    EXPECT_EQ(controls_.GetText(id), "20");
    reports_.clear();
  }
  // 940 and 908 are labels: their text can be set and read by id like that of an edit, but setting
  // it reports nothing.
  controls_.SetText(940, "Run");
  controls_.SetText(908, "Standard");
  EXPECT_TRUE(reports_.empty());
  EXPECT_EQ(Control<QLabel>(940)->text(), "Run");
  EXPECT_EQ(controls_.GetText(908), "Standard");
}

TEST_F(ChildControlsTest, TheLimitBindsTypingNotTextThatIsSet) {
  auto* edit = Control<QLineEdit>(905);
  controls_.SetText(905, "10000000000");  // eleven digits, two over the limit
  EXPECT_EQ(controls_.GetText(905), "10000000000");
  edit->setFocus();
  // Puts the cursor behind the last digit with nothing selected; a selection would be replaced by
  // the typed digit and make room for it.
  edit->end(false);
  QTest::keyClicks(edit, "5");
  EXPECT_EQ(controls_.GetText(905), "10000000000");  // no typing past a full edit
  // Three deletions take the eleven digits down to eight, "10000000". The first 7 then fills the
  // ninth place and the second is refused.
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, "77");
  EXPECT_EQ(controls_.GetText(905), "100000007");  // cut down, the nine hold again
}

TEST_F(ChildControlsTest, TextIsLatin1BytesBothWays) {
  // 0xFC and 0xB0 are the Latin-1 codes of ü and °. The edit must show those characters, and
  // reading must give back the same single bytes, not UTF-8.
  const std::string bytes = "Sp\xFClung 1\xB0";
  controls_.SetText(901, bytes);
  EXPECT_EQ(Control<QLineEdit>(901)->text(), QString::fromUtf8("Spülung 1°"));
  EXPECT_EQ(controls_.GetText(901), bytes);
  // The euro sign has no place in Latin-1, so it is read back as a question mark.
  Control<QLineEdit>(902)->setText(QString::fromUtf8("a€b"));
  EXPECT_EQ(controls_.GetText(902), "a?b");
}

TEST_F(ChildControlsTest, MaskBoxesReportThroughTheirGroupFirst) {
  QTest::mouseClick(Control<QCheckBox>(955), Qt::LeftButton);
  EXPECT_TRUE(controls_.IsChecked(955));
  // One click makes two reports: 907, the group box, comes first and the check box itself second.
  EXPECT_EQ(reports_, (std::vector<Report>{{907, Notification::Clicked}, {955, Notification::Clicked}}));
  reports_.clear();
  // 955 is already checked by the click and 961 was never checked, so neither call changes a
  // state; both still report, again with the group first.
  controls_.SetChecked(955, true);
  controls_.SetChecked(961, false);
  EXPECT_EQ(reports_, (std::vector<Report>{{907, Notification::Clicked},
                                           {955, Notification::Clicked},
                                           {907, Notification::Clicked},
                                           {961, Notification::Clicked}}));
  EXPECT_TRUE(controls_.IsChecked(955));
  EXPECT_FALSE(controls_.IsChecked(961));
}

TEST_F(ChildControlsTest, ButtonsReportTheirClick) {
  for (int id : {101, 102, 103, 104}) QTest::mouseClick(Control<QPushButton>(id), Qt::LeftButton);
  EXPECT_EQ(reports_, (std::vector<Report>{{101, Notification::Clicked},
                                           {102, Notification::Clicked},
                                           {103, Notification::Clicked},
                                           {104, Notification::Clicked}}));
}

TEST_F(ChildControlsTest, DescriptionTakesTabsKeepsLineBreaksAndStopsAtItsLimit) {
  auto* description = Control<MultiLineEdit>(900);
  description->setFocus();
  QTest::keyClicks(description, "a");
  QTest::keyClick(description, Qt::Key_Tab);
  QTest::keyClick(description, Qt::Key_Return);
  QTest::keyClicks(description, "b");
  // The Tab key has put a tab into the text, and the line break is read back as two characters,
  // carriage return and line feed.
  EXPECT_EQ(controls_.GetText(900), "a\t\r\nb");
  EXPECT_TRUE(controls_.GetModify(900));
  // Tab was typed as text, so it must not have moved the focus to another control.
  EXPECT_EQ(QApplication::focusWidget(), description);

  // 996 letters and a two-character line break make 998 of the 999 allowed, so of "yzw" only the y
  // still fits.
  controls_.SetText(900, std::string(996, 'x') + "\r\n");
  description->moveCursor(QTextCursor::End);
  QTest::keyClicks(description, "yzw");
  EXPECT_EQ(controls_.GetText(900), std::string(996, 'x') + "\r\ny");
  // The text is full at 999 characters, so a further line break must be refused as a whole.
  QTest::keyClick(description, Qt::Key_Return);
  EXPECT_EQ(controls_.GetText(900).size(), 999u);
}

}  // namespace
}  // namespace sorvenna
