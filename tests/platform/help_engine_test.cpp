// Where the help file and its viewer are looked for: beside the program, or
// in the shared folder of an installed one; never at a place fixed at build.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/help_engine.h"

namespace sorvenna {
namespace {

void Touch(const QString& path,
           QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("<html></html>");
  file.close();
  file.setPermissions(permissions);
}

TEST(HelpEngine, FindsTheHelpFileBesideOrInTheSharedFolder) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QString bin = root.filePath("bin");
  QDir().mkpath(bin);
  EXPECT_EQ(FindHelpFile(bin), bin + "/SORVENNA.HLP");  // named, so the viewer can say it is missing
  Touch(root.filePath("share/sorvenna/SORVENNA.HLP"));
  EXPECT_EQ(FindHelpFile(bin), root.filePath("share/sorvenna/SORVENNA.HLP"));
  Touch(bin + "/SORVENNA.HLP");
  EXPECT_EQ(FindHelpFile(bin), bin + "/SORVENNA.HLP");
}

TEST(HelpEngine, PrefersTheViewerBesideTheProgram) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  Touch(root.filePath("sorvenna-help"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  EXPECT_EQ(FindHelpViewer(root.path()), root.filePath("sorvenna-help"));
}

}  // namespace
}  // namespace sorvenna
