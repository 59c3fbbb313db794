// What the operator types or pastes into every edit of the real window, on
// the offscreen platform: the longest texts, text beyond the limits, control
// characters and 8-bit characters. Whatever goes in, the field holds at most
// what it may, ends with its NUL inside it, is saved as held, and the edit
// shows it again the same after another method was shown in between.

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>

#include <cstring>
#include <optional>
#include <string>

#include "app/window_fixture.h"
#include "platform/latin1_text.h"
#include "platform/multi_line_edit.h"
#include "platform/template_dialog.h"
#include "support/case_name.h"
#include "support/modal_watch.h"
#include "ui/command_ids.h"

namespace sorvenna {
namespace {

enum class Entry { Typed, Pasted };

struct TypedCase {
  const char* name;
  int edit;
  Entry entry;
  QString text;
  std::string stored;                               // the field (or the number's text) afterwards, 8-bit
  std::optional<std::string> shown = std::nullopt;  // when the edit shows it otherwise
};

void PrintTo(const TypedCase& row, std::ostream* out) { *out << row.name; }

QString Latin1(const std::string& bytes) { return FromLatin1(bytes); }
// Types each character as a key press that carries it, as a keyboard does
// for 8-bit characters and control characters alike.
void TypeText(QWidget* widget, const QString& text) {
  for (const QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(widget, &release);
  }
}

std::string Phases(std::size_t length) { return std::string(length, '1').replace(1, 1, ","); }

// clang-format off
const TypedCase kTypedCases[] = {
    // Phase lists: 99 characters at most, from the keyboard or the clipboard.
    {"PhasesOf99", 901, Entry::Typed, Latin1(Phases(99)), Phases(99)},
    {"PhasesTypedBeyond99", 902, Entry::Typed, Latin1(Phases(120)), Phases(99)},
    {"PhasesPastedBeyond99", 903, Entry::Pasted, Latin1(Phases(400)), Phases(99)},
    {"PhasesWith8BitCharacters", 904, Entry::Typed, QString::fromUtf8("1,5 \xc3\xa9\xc3\xbf\xc2\xb5"),
     "1,5 \xe9\xff\xb5"},
    {"PhasesPastedOutsideLatin1", 901, Entry::Pasted, QString::fromUtf8("1,5\xe2\x82\xac"), "1,5?"},
    {"PhasesTypedControlCharacters", 902, Entry::Typed, QString::fromLatin1("1\x01,\x7f" "5\x08"), "1,5"},
    {"PhasesPastedControlCharacters", 903, Entry::Pasted, QString::fromLatin1("1\x01,\t5"), "1\x01,\t5"},
    // The description: 999 characters from the keyboard, 499 stored, line
    // breaks stored as CR LF.
    {"DescriptionOf499", 900, Entry::Typed, QString(499, 'd'), std::string(499, 'd')},
    {"DescriptionTypedBeyond499", 900, Entry::Typed, QString(600, 'd'), std::string(499, 'd')},
    {"DescriptionPastedBeyond999", 900, Entry::Pasted, QString(1500, 'p'), std::string(499, 'p')},
    {"DescriptionWithLineBreaks", 900, Entry::Pasted, QStringLiteral("one\ntwo\r\nthree"), "one\r\ntwo\r\nthree"},
    // The cut at 499 falls between CR and LF: the lone CR is kept, and the
    // edit shows it as a line break, which reads back as CR LF and is cut to
    // the same 499 again.
    {"DescriptionCutInsideALineBreak", 900, Entry::Pasted, QString(498, 'x') + QStringLiteral("\ny"),
     std::string(498, 'x') + "\r", std::string(498, 'x') + "\r\n"},
    {"DescriptionWith8BitCharacters", 900, Entry::Typed, QString::fromUtf8("Sp\xc3\xbclung \xc2\xb0" "C"),
     "Sp\xfclung \xb0" "C"},
    {"DescriptionTypedControlCharacters", 900, Entry::Typed, QString::fromLatin1("a\x01\x02" "b"), "ab"},
    {"DescriptionPastedControlCharacters", 900, Entry::Pasted, QString::fromLatin1("a\x01\x02" "b"),
     "a\x01\x02" "b"},
    // The two numbers: nine characters, and only what converts to a
    // positive value that fits is taken. Typing is taken over key by key,
    // so the last text on the way that did convert stays.
    {"CycleTimeTypedBeyondNine", 905, Entry::Typed, QStringLiteral("123456789012"), "123456789"},
    {"CycleTimePastedBeyondNine", 905, Entry::Pasted, QStringLiteral("2.5e+00000001"), "3"},
    {"CycleTimePastedBeyondTheRange", 905, Entry::Pasted, QStringLiteral("1e39"), "20"},
    {"CycleTimeTypedBeyondTheRange", 905, Entry::Typed, QStringLiteral("1e39"), "1000"},
    {"CycleTimePasted8Bit", 905, Entry::Pasted, QString::fromUtf8("2\xc3\xa9"), "20"},
    {"CycleTimeTyped8Bit", 905, Entry::Typed, QString::fromUtf8("2\xc3\xa9"), "2"},
    {"CycleCountTypedBeyondNine", 906, Entry::Typed, QStringLiteral("123456789012"), "12345"},
    {"CycleCountPastedBeyondNine", 906, Entry::Pasted, QStringLiteral("123456789012"), "3"},
    {"CycleCountHexLargest", 906, Entry::Typed, QStringLiteral("$7FFF"), "32767"},
    {"CycleCountAboveTheField", 906, Entry::Pasted, QStringLiteral("32768"), "3"},
};
// clang-format on

class TypedInput : public WindowTest, public testing::WithParamInterface<TypedCase> {
 protected:
  void SetUp() override {
    TSettings settings = DefaultSettings();
    settings.Methods[1] = settings.Methods[0];
    settings.Methods[1].Name.Assign("Other");
    settings.LastMethod = 1;
    WriteSettings(settings);
  }

  QWidget* Edit(int id) { return window_->Controls().Find(id); }

  // The text of an edit as the program reads it, 8-bit.
  std::string Shown(int id) { return window_->Controls().GetText(id); }

  void Enter(int id, Entry entry, const QString& text) {
    QWidget* edit = Edit(id);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    if (entry == Entry::Typed) {
      TypeText(edit, text);
    } else {
      QApplication::clipboard()->setText(text);
      QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    }
    // Leaving the edit reports once more, as the operator's next click does.
    Edit(id == kDescriptionEdit ? kFirstTimeEdit : kDescriptionEdit)->setFocus();
  }

  // What the method holds for the edit, as text.
  std::string Stored(int id) const {
    const TMethod& method = window_->View().Settings().Methods[0];
    if (id == kDescriptionEdit) return std::string(method.Description.View());
    if (id >= kFirstTimeEdit && id <= kLastTimeEdit) {
      return std::string(method.ValveTimes[static_cast<std::size_t>(id - kFirstTimeEdit)].View());
    }
    if (id == kCycleTimeEdit) return CycleTimeText(method.CycleTime);
    return std::to_string(method.CycleCount.Get());
  }
};

TEST_P(TypedInput, StaysWithinItsFieldAndIsShownAgainTheSame) {
  const TypedCase& row = GetParam();
  TSequencerWindow& window = Start();
  window.Command(MethodCommand(0));
  Enter(row.edit, row.entry, row.text);

  EXPECT_EQ(Stored(row.edit), row.stored);
  const TMethod& method = window.View().Settings().Methods[0];
  EXPECT_TRUE(method.Description.HasTerminator());
  for (const auto& field : method.ValveTimes) EXPECT_TRUE(field.HasTerminator());
  EXPECT_LE(method.Description.View().size(), kStoredDescriptionChars);
  for (const auto& field : method.ValveTimes) EXPECT_LE(field.View().size(), kStoredValveTimesChars);

  // Another method shown in between, then this one again.
  window.Command(MethodCommand(1));
  window.Command(MethodCommand(0));
  EXPECT_EQ(Shown(row.edit), row.shown.value_or(row.stored));
  EXPECT_EQ(Stored(row.edit), row.stored);

  window.Command(kExitCommand);
  const std::string file = ReadFile();
  ASSERT_EQ(file.size(), sizeof(TSettings));
  TSettings saved;
  std::memcpy(&saved, file.data(), file.size());
  EXPECT_EQ(std::memcmp(&saved.Methods[0], &method, sizeof method), 0);
}

INSTANTIATE_TEST_SUITE_P(Edits, TypedInput, testing::ValuesIn(kTypedCases), CaseName{});

// The 10^10 typed as "1e10" is stored, and shown again with all eleven
// digits, not cut to the edit's typing limit of nine.
TEST_F(WindowTest, ACycleTimeLongerThanItsEditsLimitIsShownWhole) {
  TSettings settings = DefaultSettings();
  settings.Methods[1] = settings.Methods[0];
  settings.LastMethod = 1;
  WriteSettings(settings);
  TSequencerWindow& window = Start();
  QWidget* edit = window.Controls().Find(kCycleTimeEdit);
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(edit, "1e10");
  ASSERT_EQ(window.View().Settings().Methods[0].CycleTime.Value(), 1e10L);
  window.Command(MethodCommand(1));
  window.Command(MethodCommand(0));
  EXPECT_EQ(window.Controls().GetText(kCycleTimeEdit), "10000000000");
}

// The Insert dialog's edit, typed or pasted: at most 20 characters become the
// name, shown in the menu and the panel as stored.
struct NameCase {
  const char* name;
  Entry entry;
  QString text;
  std::string stored;
};

void PrintTo(const NameCase& row, std::ostream* out) { *out << row.name; }

const NameCase kNameCases[] = {
    {"TypedBeyond20", Entry::Typed, QStringLiteral("A name far beyond twenty"), "A name far beyond tw"},
    {"PastedBeyond20", Entry::Pasted, QString(64, 'n'), std::string(20, 'n')},
    {"With8BitCharacters", Entry::Typed, QString::fromUtf8("Sp\xc3\xbclung"), "Sp\xfclung"},
    {"PastedControlCharacters", Entry::Pasted,
     QString::fromLatin1("a\x01"
                         "b"),
     "a\x01"
     "b"},
};

class TypedName : public WindowTest, public testing::WithParamInterface<NameCase> {};

TEST_P(TypedName, BecomesTheMethodsNameWithinItsField) {
  const NameCase& row = GetParam();
  TSequencerWindow& window = Start();
  const bool answered = AnswerModal<TemplateDialog>(
      [&](TemplateDialog& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        if (row.entry == Entry::Typed) {
          TypeText(edit, row.text);
        } else {
          QApplication::clipboard()->setText(row.text);
          QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        }
        QTest::keyClick(edit, Qt::Key_Return);
      },
      [&] { window.Command(kInsertMethodCommand); });
  ASSERT_TRUE(answered);

  ASSERT_EQ(window.View().Settings().LastMethod, 1);
  EXPECT_EQ(window.View().Settings().Methods[0].Name.View(), row.stored);
  EXPECT_EQ(window.Menu().Find(MethodCommand(0))->text(), FromLatin1("&1 - " + row.stored));
  window.Command(MethodCommand(1));
  window.Command(MethodCommand(0));
  EXPECT_EQ(window.Controls().GetText(kMethodNameText), row.stored);
}

INSTANTIATE_TEST_SUITE_P(Names, TypedName, testing::ValuesIn(kNameCases), CaseName{});

}  // namespace
}  // namespace sorvenna
