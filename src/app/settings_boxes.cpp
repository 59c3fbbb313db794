/*
 * Puts two questions about the settings file to the operator in modal boxes and prints the related
 * one-line messages on standard error. Each box falls back to its cautious answer: a new file when
 * the save's target has changed, quitting when another process holds the file.
 */
#include "app/settings_boxes.h"

#include <QMessageBox>
#include <QPushButton>
#include <cstdio>
#include <string>

#include "platform/latin1_text.h"
#include "platform/message_box.h"

namespace sorvenna {

namespace {

QString PathText(const std::filesystem::path& path) { return QString::fromLocal8Bit(path.string().c_str()); }

// A holder of 0 or less means the pid is not known: 4711 gives "another Sorvenna (process 4711)",
// 0 just "another Sorvenna".
std::string HolderText(pid_t holder) {
  return holder > 0 ? "another Sorvenna (process " + std::to_string(holder) + ")" : "another Sorvenna";
}

}  // namespace

ChangedTargetChoice AskAboutChangedTarget(QWidget* owner, const std::filesystem::path& settingsName,
                                          const FileOutcome& outcome) {
  // One arg call fills all three places in a single pass, so a "%2" inside a path stays as it is;
  // chained calls would replace it.
  const QString text =
      QStringLiteral("The settings file %1 %2.\nIts name leads to %3.")
          .arg(PathText(settingsName), FromLatin1(DescribeTargetChange(outcome.change)), PathText(outcome.file));
  QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kProgramCaption), text, QMessageBox::NoButton, owner);
  box.setInformativeText(QStringLiteral("Write the settings there anyway, to a new file in %1, or not at all?")
                             .arg(PathText(settingsName.parent_path())));
  QPushButton* there = nullptr;
  if (outcome.change != TargetChange::LinkRefused) {
    there = box.addButton(QStringLiteral("Write &there"), QMessageBox::DestructiveRole);
  }
  QPushButton* newFile = box.addButton(QStringLiteral("&New file"), QMessageBox::AcceptRole);
  QPushButton* none = box.addButton(QStringLiteral("&Do not write"), QMessageBox::DestructiveRole);
  box.setDefaultButton(newFile);
  box.setEscapeButton(newFile);
  box.exec();
  // Without a button pressed clickedButton() is null, as `there` is when that choice was left out;
  // the null test keeps the two from matching and writing through a refused link.
  if (box.clickedButton() == there && there != nullptr) return ChangedTargetChoice::WriteThere;
  if (box.clickedButton() == none) return ChangedTargetChoice::DoNotWrite;
  return ChangedTargetChoice::WriteNewFile;
}

void SayWrittenToNewFile(const std::filesystem::path& settingsName, const FileOutcome& changed,
                         const FileOutcome& newFile) {
  std::fprintf(stderr, "sorvenna: %s %s (it leads to %s); the settings were written to %s\n", settingsName.c_str(),
               DescribeTargetChange(changed.change).c_str(), changed.file.c_str(), newFile.file.c_str());
  std::fflush(stderr);
}

// The box has no owner because it is asked before the main window exists. Ended without a click,
// it counts as Quit.
bool AskToOpenReadOnly(const std::filesystem::path& settingsName, pid_t holder) {
  const QString text =
      QStringLiteral("The settings file %1 is open in %2.").arg(PathText(settingsName), FromLatin1(HolderText(holder)));
  QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kProgramCaption), text, QMessageBox::NoButton);
  box.setInformativeText(QStringLiteral("Open it read-only (nothing is saved at exit), or quit?"));
  QPushButton* readOnly = box.addButton(QStringLiteral("Open &read-only"), QMessageBox::AcceptRole);
  QPushButton* quit = box.addButton(QStringLiteral("&Quit"), QMessageBox::RejectRole);
  box.setDefaultButton(quit);
  box.setEscapeButton(quit);
  box.exec();
  return box.clickedButton() == readOnly;
}

// Also printed after the operator chose Quit in the box.
void SayInUse(const std::filesystem::path& settingsName, pid_t holder) {
  std::fprintf(stderr, "sorvenna: %s: in use by %s; not started, so that neither overwrites the other's edits\n",
               settingsName.c_str(), HolderText(holder).c_str());
  std::fflush(stderr);
}

}  // namespace sorvenna
