// The help engine's window: the help file at its index, or its own report of
// a file it cannot read.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>

#include "help_window.h"

namespace sorvenna {
namespace {

TEST(HelpWindow, OpensTheFileAtItsIndex) {
  QTemporaryDir dir;
  const QString path = dir.filePath("SORVENNA.HLP");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  QByteArray html = "<html><body><p>Preface</p>";
  for (int i = 0; i < 200; ++i) html += "<p>filler line</p>";
  html += "<h1><a name=\"index\"></a>The index</h1><p>Run</p></body></html>";
  file.write(html);
  file.close();
  HelpWindow window(path);
  window.show();
  EXPECT_TRUE(window.Opened());
  EXPECT_TRUE(window.toPlainText().contains("The index"));
  EXPECT_GT(window.verticalScrollBar()->value(), 0);  // scrolled down to the anchor
}

TEST(HelpWindow, ReportsAFileItCannotRead) {
  QTemporaryDir dir;
  QDir(dir.path()).mkdir("SORVENNA.HLP");
  struct Case { QString path; const char* reason; };
  const Case cases[] = {{dir.filePath("missing.HLP"), "does not exist"}, {dir.filePath("SORVENNA.HLP"), "not a file"}};
  for (const Case& c : cases) {
    HelpWindow window(c.path);
    EXPECT_FALSE(window.Opened());
    EXPECT_TRUE(window.toPlainText().contains(c.path)) << c.reason;
    EXPECT_TRUE(window.toPlainText().contains(c.reason)) << c.reason;
  }
}

TEST(HelpWindow, ShowsTheProgramsOwnHelpFile) {
  HelpWindow window(QStringLiteral(SORVENNA_HELP_FILE));
  EXPECT_TRUE(window.Opened());
  EXPECT_TRUE(window.toPlainText().contains("Help Index"));
}

}  // namespace
}  // namespace sorvenna
