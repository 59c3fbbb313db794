// Dialogs from templates: dialog units of the system font, the items in
// template order, and how the dialog ends.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "dialog_templates.h"
#include "platform/dialog_units.h"
#include "platform/drop_down_list.h"
#include "platform/icon_pixmap.h"
#include "platform/template_dialog.h"

namespace sorvenna {
namespace {

TEST(DialogUnits, ScaleByAQuarterAndAnEighthOfTheBaseUnits) {
  struct Case {
    DialogUnits units;
    int du;
    int x;
    int y;
  };
  // Results are rounded to the nearest pixel, halves up: 10 units at a base of 7 by 13 give 10 * 7
  // / 4 = 17.5, so 18 across, and 10 * 13 / 8 = 16.25, so 16 down.
  const Case cases[] = {
      {{8, 16}, 129, 258, 258},
      {{7, 13}, 10, 18, 16},
      {{6, 15}, 3, 5, 6},
      {{7, 13}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.units.ToPixelsX(c.du), c.x) << c.du;
    EXPECT_EQ(c.units.ToPixelsY(c.du), c.y) << c.du;
  }
  const DialogUnits font = DialogUnits::OfFont(QApplication::font());
  const QFontMetrics metrics(QApplication::font());
  const int letters = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // The base width is the mean width of the 52 letters, rounded up. If they took 365 pixels in
  // all, 8 would be the one whole number to pass both bounds: 8 * 52 = 416 is enough and 7 * 52 =
  // 364 is not.
  EXPECT_GE(font.baseX * 52, letters);
  EXPECT_LT((font.baseX - 1) * 52, letters);
  EXPECT_EQ(font.baseY, metrics.height());
}

// Runs the dialog and, once it is up, does `act` to it; returns Run's result.
int RunAndAct(TemplateDialog& dialog, const std::function<void()>& act) {
  // Run does not return before the dialog ends, so the work is queued first and starts from the
  // event loop that Run turns.
  QTimer::singleShot(0, &dialog, [&] {
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    act();
  });
  // A dialog that `act` fails to end is ended after 5 s with 99, a result no caller expects, so
  // the test fails instead of hanging. The dialog is the timer's context: destroyed earlier, it
  // takes the pending call with it.
  QTimer::singleShot(5000, &dialog, [&] { dialog.EndWith(99); });
  return dialog.Run();
}

TEST(TemplateDialog, PlacesTheItemsInDialogUnits) {
  TemplateDialog dialog(MethodDeleteTemplate(), nullptr);
  const DialogUnits& u = dialog.Units();
  EXPECT_EQ(dialog.windowTitle(), "Delete method");
  EXPECT_EQ(dialog.size(), QSize(u.ToPixelsX(94), u.ToPixelsY(53)));
  const auto& items = MethodDeleteTemplate().items;
  ASSERT_EQ(dialog.Items().size(), items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(dialog.Items()[i]->geometry(), u.ToPixels(items[i].x, items[i].y, items[i].w, items[i].h)) << i;
  }
  auto* edit = qobject_cast<QLineEdit*>(dialog.Item(101));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->maxLength(), 20);
  EXPECT_TRUE(qobject_cast<QPushButton*>(dialog.Item(1))->isDefault());
  EXPECT_FALSE(qobject_cast<QPushButton*>(dialog.Item(2))->isDefault());
}

TEST(TemplateDialog, EndsWithOkOrCancel) {
  struct Case {
    const char* what;
    std::function<void(TemplateDialog&)> act;
    int result;
  };
  const Case cases[] = {
      {"OK button", [](TemplateDialog& d) { QTest::mouseClick(d.Item(1), Qt::LeftButton); }, 1},
      {"Enter in the edit", [](TemplateDialog& d) { QTest::keyClick(d.Item(101), Qt::Key_Return); }, 1},
      {"Cancel button", [](TemplateDialog& d) { QTest::mouseClick(d.Item(2), Qt::LeftButton); }, 2},
      {"Esc", [](TemplateDialog& d) { QTest::keyClick(d.Item(101), Qt::Key_Escape); }, 2},
      {"close", [](TemplateDialog& d) { d.close(); }, 2},
  };
  for (const Case& c : cases) {
    TemplateDialog dialog(MethodInsertTemplate(), nullptr);
    QWidget* focused = nullptr;
    EXPECT_EQ(RunAndAct(dialog,
                        [&] {
                          // Noted before `act`, because a click on a button can move the focus.
                          focused = dialog.focusWidget();
                          QTest::keyClicks(dialog.Item(101), "Rinse");
                          c.act(dialog);
                        }),
              c.result)
        << c.what;
    EXPECT_EQ(focused, dialog.Item(101)) << c.what;
    // The text must still be there after Run has returned, for Cancel and Esc as much as for OK.
    EXPECT_EQ(dialog.ItemText(101), "Rinse");
  }
}

// Keys as the operator types them, through the dialog's window, so that
// they reach whichever item has the focus.
void Type(TemplateDialog& dialog, const std::vector<QKeyCombination>& keys) {
  // A widget has a window handle only once its native window exists, so this is for use inside
  // `act`, not before Run.
  for (const QKeyCombination key : keys) {
    QTest::keyClick(dialog.windowHandle(), key.key(), key.keyboardModifiers());
  }
}

TEST(TemplateDialog, EnterPressesTheFocusedButtonAndOkFromAnyOtherItem) {
  // Qt reports Shift+Tab as the key Backtab, and the keypad's Enter as a key of its own apart from
  // Return; the cases use both Enter keys.
  const QKeyCombination tab(Qt::Key_Tab), backTab(Qt::ShiftModifier, Qt::Key_Backtab);
  const QKeyCombination enter(Qt::Key_Return), keypadEnter(Qt::Key_Enter);
  struct Case {
    const char* what;
    const DialogTemplate& layout;
    std::vector<QKeyCombination> keys;
    int focusedId;  // the item holding the focus when the last key comes
    int result;
  };
  // Insert and Delete open with the focus on the edit, 101, and Tab goes on to OK, 1, then Cancel,
  // 2, and round again. So three Tabs in Delete are back on 101, where Enter counts as OK and
  // gives 1, while Shift+Tab goes straight to 2. The address dialog opens on OK instead, and in
  // About the focus is on item 1 whichever way Tab goes.
  const Case cases[] = {
      {"Insert: Tab Tab Enter", MethodInsertTemplate(), {tab, tab, enter}, 2, 2},
      {"Insert: Shift+Tab Enter", MethodInsertTemplate(), {backTab, enter}, 2, 2},
      {"Insert: Tab Enter", MethodInsertTemplate(), {tab, keypadEnter}, 1, 1},
      {"Insert: Enter in the edit", MethodInsertTemplate(), {keypadEnter}, 101, 1},
      {"Delete: Tab Tab Enter", MethodDeleteTemplate(), {tab, tab, enter}, 2, 2},
      {"Delete: Shift+Tab Enter", MethodDeleteTemplate(), {backTab, keypadEnter}, 2, 2},
      {"Delete: Tab Tab Tab Enter", MethodDeleteTemplate(), {tab, tab, tab, enter}, 101, 1},
      {"address: Tab Tab Enter", AddressTemplate(), {tab, tab, enter}, 2, 2},
      {"address: Shift+Tab Enter", AddressTemplate(), {backTab, enter}, 2, 2},
      {"address: Enter on OK", AddressTemplate(), {enter}, 1, 1},
      {"About: Tab Tab Enter", AboutTemplate(), {tab, tab, enter}, 1, 1},
      {"About: Shift+Tab Enter", AboutTemplate(), {backTab, enter}, 1, 1},
  };
  for (const Case& c : cases) {
    TemplateDialog dialog(c.layout, nullptr);
    // The cast gives null where item 101 is not a drop-down list, and that dialog is left as it
    // is.
    if (auto* list = dynamic_cast<DropDownList*>(dialog.Item(101))) list->addItems({"$220", "$228"});
    QWidget* focused = nullptr;
    const int result = RunAndAct(dialog, [&] {
      // The last key is held back so that the focus can be noted just before it ends the dialog.
      // With a single key nothing is typed here, and the focus noted is the one the dialog opened
      // with. A case needs at least one key.
      Type(dialog, std::vector(c.keys.begin(), c.keys.end() - 1));
      focused = dialog.focusWidget();
      Type(dialog, {c.keys.back()});
    });
    EXPECT_EQ(focused, dialog.Item(c.focusedId)) << c.what;
    EXPECT_EQ(result, c.result) << c.what;
  }
}

TEST(TemplateDialog, OkCanBeTakenOverAndListsReportEveryTouch) {
  TemplateDialog dialog(AddressTemplate(), nullptr);
  std::vector<std::pair<int, Notification>> reports;
  dialog.SetItemReport([&](int id, Notification code) { reports.emplace_back(id, code); });
  int oks = 0;
  dialog.SetOkAction([&] { ++oks; });
  auto* list = dynamic_cast<DropDownList*>(dialog.Item(101));
  ASSERT_NE(list, nullptr);
  list->addItems({"$220", "$228"});
  // Starting from entry 1 leaves the Up key below an entry to move to, and so a change to report.
  list->SelectQuietly(1);
  EXPECT_TRUE(reports.empty());
  QWidget* focused = nullptr;
  const int result = RunAndAct(dialog, [&] {
    focused = dialog.focusWidget();
    QTest::mouseClick(dialog.Item(1), Qt::LeftButton);  // taken over: the dialog stays
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Up);
    dialog.EndWith(TemplateDialog::kCancel);
  });
  EXPECT_EQ(result, 2);
  EXPECT_EQ(oks, 1);
  EXPECT_EQ(focused, dialog.Item(1));
  EXPECT_EQ(list->currentIndex(), 0);
  // The click on OK is reported although its action is taken over; setFocus and the Up key bring
  // the other two. Reports after the third, such as those made while the dialog ends, are not
  // compared.
  const std::vector<std::pair<int, Notification>> expected = {
      {1, Notification::Clicked}, {101, Notification::FocusGained}, {101, Notification::Changed}};
  EXPECT_EQ(std::vector(reports.begin(), reports.begin() + 3), expected);
}

TEST(TemplateDialog, FixedTextsFitTheirBoxes) {
  for (const DialogTemplate* layout :
       {&AboutTemplate(), &AddressTemplate(), &MethodInsertTemplate(), &MethodDeleteTemplate()}) {
    TemplateDialog dialog(*layout, nullptr);
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
      if (label->pixmap().isNull()) {
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << label->text().toStdString();
      }
    }
  }
  TemplateDialog address(AddressTemplate(), nullptr);
  auto* status = qobject_cast<QLabel*>(address.Item(kAddressStatus));
  ASSERT_NE(status, nullptr);
  // The loop above measures each label with the text it was created with. These two are held
  // against the width of the status label without being set.
  for (const char* text : {"interface OK", "not ready"}) {
    EXPECT_LE(status->fontMetrics().horizontalAdvance(text), status->width()) << text;
  }
}

TEST(TemplateDialog, ShowsTheIconsAtTheirOwnSize) {
  TemplateDialog dialog(AboutTemplate(), nullptr);
  // Positions in template order, counted from 0, not the ids that Item takes.
  for (std::size_t item : {2u, 3u}) {
    auto* icon = qobject_cast<QLabel*>(dialog.Items()[item]);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->pixmap().size(), QSize(32, 32));
    EXPECT_EQ(icon->size(), QSize(32, 32));
  }
}

TEST(IconPixmap, ReadsOurXpmArt) {
  const QImage program = IconPixmap(ProgramIcon()).toImage();
  const QImage logo = IconPixmap(LogoIcon()).toImage();
  ASSERT_EQ(program.size(), QSize(32, 32));
  ASSERT_EQ(logo.size(), QSize(32, 32));
  EXPECT_EQ(program.pixelColor(16, 7), QColor(255, 0, 0));  // the lamp
  EXPECT_EQ(program.pixelColor(8, 25), QColor(0, 0, 255));  // the valve
  EXPECT_EQ(program.pixelColor(0, 0).alpha(), 0);           // clear around it
  EXPECT_EQ(logo.pixelColor(10, 10), QColor(255, 0, 0));
  EXPECT_EQ(logo.pixelColor(22, 10), QColor(0, 255, 0));
}

}  // namespace
}  // namespace sorvenna
