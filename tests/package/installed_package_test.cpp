// The Debian package as dpkg installs it, unpacked into a temporary root by
// the fixture: its control fields, where its files land, and its installed
// programs run from there.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <csignal>

#include <QTextBrowser>

#include "help_window.h"
#include "platform/help_engine.h"
#include "support/program_process.h"

namespace sorvenna {
namespace {

// The package directory holds the control file at its top and the installed tree under root/, so
// Installed("bin/sorvenna") is root/usr/bin/sorvenna in it. Paths are given without a leading
// slash: QDir::filePath returns an absolute path as it stands.
QString Unpacked(const QString& path) { return QDir(QStringLiteral(SORVENNA_PACKAGE_DIR)).filePath(path); }
QString Installed(const QString& path) { return Unpacked(QStringLiteral("root/usr/") + path); }

// A file that cannot be opened reads as empty text, so callers notice it by expecting content.
QString ReadText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// "Key: value" or "Key=value" lines; the first of each key counts.
QMap<QString, QString> Fields(const QString& text, QChar separator) {
  QMap<QString, QString> fields;
  for (const QString& line : text.split('\n')) {
    const qsizetype at = line.indexOf(separator);
    // Skips lines without a separator, with nothing before it, or starting with a space, as the
    // continuation lines of a control field do. The first separator splits the line, so a value
    // may hold more of them: "Exec=a --record=b" has the value "a --record=b".
    if (at <= 0 || line.startsWith(' ')) continue;
    const QString key = line.left(at).trimmed();
    // Keeping the first matters for desktop entries: the action groups further down have Name and
    // Exec keys of their own, which must not replace those of the main group.
    if (!fields.contains(key)) fields.insert(key, line.mid(at + 1).trimmed());
  }
  return fields;
}

// An exit code of -1 marks a program that did not start or did not finish in time.
struct ProgramRun {
  int exitCode = -1;
  QString out, err;
};

ProgramRun RunTool(const QString& program, const QStringList& arguments, const QString& workDir = QString()) {
  QProcess process;
  process.setWorkingDirectory(workDir.isEmpty() ? QDir::tempPath() : workDir);
  process.start(program, arguments);
  // False after 30 s and also when the program never started; one still running is killed as
  // process goes out of scope. The output that arrived until then is returned either way.
  const bool finished = process.waitForFinished(30000);
  EXPECT_TRUE(finished) << program.toStdString() << ": " << process.errorString().toStdString();
  return {finished ? process.exitCode() : -1, QString::fromLocal8Bit(process.readAllStandardOutput()),
          QString::fromLocal8Bit(process.readAllStandardError())};
}

ProgramRun RunInstalled(const QString& program, const QStringList& arguments, const QString& workDir = QString()) {
  return RunTool(Installed(QStringLiteral("bin/") + program), arguments, workDir);
}

// Names both the programs and their pages: "sorvenna-ini" leads to
// share/man/man1/sorvenna-ini.1.gz.
constexpr const char* kManualPages[] = {"sorvenna", "sorvenna-card", "sorvenna-help", "sorvenna-ini", "sorvenna-run"};

QString ManualPage(const QString& program) { return Installed("share/man/man1/" + program + ".1.gz"); }

// The page as man shows it, without hyphenation, so that words stay whole.
QString RenderedManual(const QString& program) {
  // -l takes the file itself instead of searching the system's manuals, and cat stands in for the
  // pager, so the text comes on standard output. --nj leaves out the padding between words that
  // would break a search for a phrase.
  const ProgramRun run = RunTool("man", {"--nh", "--nj", "-P", "cat", "-l", ManualPage(program)});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  return run.out;
}

// Every key of the object and of the objects within it, at any depth.
void CollectKeys(const QJsonValue& value, QSet<QString>& keys) {
  // {"methods": [{"name": "x"}]} yields methods and name: an array adds no key itself but is
  // searched item by item, and plain values end the recursion.
  if (value.isObject()) {
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
      keys << it.key();
      CollectKeys(it.value(), keys);
    }
  } else if (value.isArray()) {
    for (const QJsonValue& item : value.toArray()) CollectKeys(item, keys);
  }
}

// A picture enlarged by whole factors repeats each pixel in 2 x 2 blocks.
bool IsEnlargedPixelArt(const QImage& image) {
  // Blocks start at even pixels, where those of a picture enlarged twofold or fourfold begin too;
  // one block of unequal pixels settles it. An odd last row or column is left out. A picture of
  // one colour counts as enlarged, and so does one that failed to load, having no blocks to look
  // at.
  for (int y = 0; y + 1 < image.height(); y += 2) {
    for (int x = 0; x + 1 < image.width(); x += 2) {
      const QRgb pixel = image.pixel(x, y);
      if (image.pixel(x + 1, y) != pixel || image.pixel(x, y + 1) != pixel || image.pixel(x + 1, y + 1) != pixel) {
        return false;
      }
    }
  }
  return true;
}

TEST(InstalledPackage, IsNamedSorvennaAndDependsOnTheLibrariesItsProgramsLoad) {
  const QMap<QString, QString> control = Fields(ReadText(Unpacked("control")), ':');
  EXPECT_EQ(control.value("Package"), "sorvenna");
  // The program's own version with the package's revision.
  EXPECT_EQ(control.value("Version"), SORVENNA_PACKAGE_VERSION);
  EXPECT_TRUE(control.value("Version").startsWith(SORVENNA_VERSION "-"));
  EXPECT_FALSE(control.value("Maintainer").isEmpty());
  const QString depends = control.value("Depends");
  for (const char* library : {"libqt6core6", "libqt6gui6", "libqt6widgets6", "libc6", "libstdc++6", "libmodbus5"}) {
    // A substring is enough, so a version bound written after the name does not matter.
    EXPECT_TRUE(depends.contains(QLatin1String(library))) << library << " in " << depends.toStdString();
  }
  // What the maintainer scripts run: debconf, addgroup and setcap.
  for (const char* tool : {"debconf", "adduser", "libcap2-bin"}) {
    EXPECT_TRUE(depends.contains(QLatin1String(tool))) << tool << " in " << depends.toStdString();
  }
}

TEST(InstalledPackage, PutsEveryFileWhereTheSystemLooksForIt) {
  for (const char* program :
       {"bin/sorvenna", "bin/sorvenna-card", "bin/sorvenna-help", "bin/sorvenna-ini", "bin/sorvenna-run"}) {
    const QFileInfo info(Installed(program));
    // isFile follows symbolic links: a link to a program passes, a dangling one does not.
    EXPECT_TRUE(info.isFile() && info.isExecutable()) << program;
  }
  for (const char* file : {"share/sorvenna/SORVENNA.HLP", "share/applications/sorvenna.desktop",
                           "share/metainfo/" SORVENNA_APPSTREAM_ID ".metainfo.xml", "share/lintian/overrides/sorvenna",
                           "share/doc/sorvenna/README.md", "share/doc/sorvenna/docs/main-window.png",
                           "share/doc/sorvenna/docs/run.png", "share/doc/sorvenna/changelog.Debian.gz",
                           "lib/systemd/user/sorvenna-run@.service", "lib/tmpfiles.d/sorvenna.conf"}) {
    EXPECT_TRUE(QFileInfo(Installed(file)).isFile()) << file;
  }
  for (const char* program : kManualPages) EXPECT_TRUE(QFileInfo(ManualPage(program)).isFile()) << program;
  const QString copyright = ReadText(Installed("share/doc/sorvenna/copyright"));
  EXPECT_TRUE(copyright.startsWith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
  EXPECT_TRUE(copyright.contains("\nCopyright: 2026 The Sorvenna developers\nLicense: MIT\n"));
}

// Every relative link and picture of the installed README and docs leads to
// a file the package installs (a link into the source tree would not).
TEST(InstalledPackage, EveryRelativeLinkOfTheInstalledDocumentationResolves) {
  const QDir doc(Installed("share/doc/sorvenna"));
  QStringList pages{"README.md"};
  for (const QString& page : QDir(doc.filePath("docs")).entryList({"*.md"}, QDir::Files)) pages << "docs/" + page;
  // Matches the "](target)" that Markdown links and pictures have in common, so both are checked.
  // A target ends at the first space or closing bracket.
  const QRegularExpression link(R"(\]\(([^)\s]+)\))");
  // Targets with a scheme, such as https: or mailto:, and anchors within the same page lead to no
  // installed file and are passed over.
  const QRegularExpression elsewhere("^([a-z]+:|#)");
  QStringList readmeTargets;
  for (const QString& page : pages) {
    const QString text = ReadText(doc.filePath(page));
    // An unreadable page has no links and would otherwise pass unnoticed.
    ASSERT_FALSE(text.isEmpty()) << page.toStdString();
    for (const QRegularExpressionMatch& match : link.globalMatch(text)) {
      const QString target = match.captured(1);
      if (elsewhere.match(target).hasMatch()) continue;
      // A link is relative to the page that holds it: "../README.md#use" in a page under docs/
      // loses "#use" and resolves to the README.md one folder up.
      const QString file = QFileInfo(doc.filePath(page)).dir().filePath(target.section('#', 0, 0));
      EXPECT_TRUE(QFileInfo(file).isFile()) << page.toStdString() << " links " << target.toStdString();
      if (page == "README.md") readmeTargets << target;
    }
  }
  // Two links the README must have, which also shows that the pattern finds links at all.
  EXPECT_TRUE(readmeTargets.contains("docs/run-record.csv") && readmeTargets.contains("docs/run-record.svg"))
      << readmeTargets.join(' ').toStdString();
}

// Drawn once as SVG; each PNG size rendered from the drawing, none the
// small icon enlarged.
TEST(InstalledPackage, IconIsDrawnForTheThemeAndRenderedAtEachSize) {
  const QString svg = ReadText(Installed("share/icons/hicolor/scalable/apps/sorvenna.svg"));
  EXPECT_TRUE(svg.contains("<svg ")) << svg.left(200).toStdString();
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    // Both %1 take the size, as in 32x32. A missing or undecodable file gives a null image of size
    // 0 x 0, which the size check below reports.
    const QImage icon(Installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/sorvenna.png").arg(size)));
    EXPECT_EQ(icon.size(), QSize(size, size)) << size;
    EXPECT_TRUE(icon.hasAlphaChannel()) << size;
    EXPECT_FALSE(IsEnlargedPixelArt(icon)) << size;
  }
}

// Desktop entry, AppStream metainfo and manual pages as Debian's own checkers
// read them. The metainfo's web addresses are not fetched (--no-net): the
// machines that build the package need not reach the project's site.
TEST(InstalledPackage, DesktopEntryMetainfoAndManualPagesPassTheirCheckers) {
  const ProgramRun desktop = RunTool("desktop-file-validate", {Installed("share/applications/sorvenna.desktop")});
  EXPECT_EQ(desktop.exitCode, 0);
  // The validator prints warnings and hints without failing for them, so its silence is required
  // as well as its exit status.
  EXPECT_EQ(desktop.out + desktop.err, "");
  const ProgramRun metainfo =
      RunTool("appstreamcli", {"validate", "--pedantic", "--no-net", "--no-color",
                               Installed("share/metainfo/" SORVENNA_APPSTREAM_ID ".metainfo.xml")});
  EXPECT_EQ(metainfo.exitCode, 0) << metainfo.out.toStdString() << metainfo.err.toStdString();
  // A successful run still prints a summary, so the output is searched for findings instead of
  // compared with nothing. The letters stand for error, warning, info and pedantic, and the
  // multiline option lets ^ match at each line's start.
  EXPECT_FALSE(metainfo.out.contains(QRegularExpression("^[EWIP]: ", QRegularExpression::MultilineOption)))
      << metainfo.out.toStdString();
  for (const char* program : kManualPages) {
    // As lintian renders them: any complaint of groff shows on standard error.
    const ProgramRun man = RunTool("man", {"--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", ManualPage(program)});
    EXPECT_EQ(man.exitCode, 0) << program;
    EXPECT_EQ(man.err, "") << program;
    // Needs a second rendering: with -Z the run above gives groff's intermediate output, not the
    // text a reader sees.
    EXPECT_TRUE(RenderedManual(program).contains(QStringLiteral("%1 %2").arg(program, SORVENNA_VERSION))) << program;
  }
}

// The program's own help and JSON output are the lists the manual is held to, so a command, option
// or field added to them fails here until the manual names it.
TEST(InstalledPackage, SorvennaIniManualDocumentsEveryCommandOptionExitStatusAndJsonField) {
  const QString manual = RenderedManual("sorvenna-ini");
  const QString help = RunInstalled("sorvenna-ini", {"--help"}).out;
  QStringList commands, options;
  // Takes the word after the program's name on the usage lines: "Usage: sorvenna-ini show FILE"
  // gives show. The alternatives begin with "  or: ", padded to the width of "Usage: ".
  for (const auto& match :
       QRegularExpression(R"(^(?:Usage:|  or: ) sorvenna-ini (\w+))", QRegularExpression::MultilineOption)
           .globalMatch(help)) {
    commands << match.captured(1);
    EXPECT_TRUE(manual.contains("sorvenna-ini " + match.captured(1) + " ")) << match.captured(1).toStdString();
  }
  // An option counts where it starts its line, after two spaces and perhaps a short form: "  -x,
  // --example" gives --example. One mentioned within a description does not.
  for (const auto& match :
       QRegularExpression(R"(^  (?:-\w, )?(--[\w-]+))", QRegularExpression::MultilineOption).globalMatch(help)) {
    options << match.captured(1);
    EXPECT_TRUE(manual.contains(match.captured(1))) << match.captured(1).toStdString();
  }
  // If the help changed its layout, the patterns could match nothing and the loops above would
  // pass without checking; these known names prevent that.
  for (const char* known : {"show", "schedule", "build"}) EXPECT_TRUE(commands.contains(known)) << help.toStdString();
  for (const char* known : {"--slot", "--width", "--help", "--version"}) EXPECT_TRUE(options.contains(known)) << known;
  // The statuses 0, 1 and 2 must each start an indented line below the heading, in that order; the
  // repeated groups let a description run over several lines.
  EXPECT_TRUE(manual.contains(QRegularExpression(R"(EXIT STATUS\n\s+0 .*\n(.*\n)*\s+1 .*\n(.*\n)*\s+2 )")));

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString json = dir.filePath("methods.json");
  const QString file = dir.filePath("sorvenna.ini");
  QFile document(json);
  ASSERT_TRUE(document.open(QIODevice::WriteOnly));
  // One method has nothing but a name and the other has valve times as well, so both kinds go
  // through build and then through show and schedule.
  document.write(R"({"methods": [{"name": "Standard"}, {"name": "Second", "valve_times": ["1,2", "", "", ""]}]})");
  // Closing writes out what QFile still buffers, which the separate process started next has to
  // find on disk.
  document.close();
  ASSERT_EQ(RunInstalled("sorvenna-ini", {"build", json, file}).exitCode, 0);
  QSet<QString> fields;
  for (const char* command : {"show", "schedule"}) {
    const ProgramRun run = RunInstalled("sorvenna-ini", {command, file});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Keys of both commands go into one set, so a field they share is checked once.
    CollectKeys(QJsonDocument::fromJson(run.out.toUtf8()).object(), fields);
  }
  // Output that is not JSON parses to an empty object, and with no fields the loop below would
  // have nothing to check.
  EXPECT_GT(fields.size(), 20);
  for (const QString& field : fields) EXPECT_TRUE(manual.contains(field)) << field.toStdString();
}

TEST(InstalledPackage, DesktopEntryStartsTheInstalledProgramWithItsIcon) {
  const QString entry = ReadText(Installed("share/applications/sorvenna.desktop"));
  const QMap<QString, QString> fields = Fields(entry, '=');
  EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n"));
  EXPECT_EQ(fields.value("Type"), "Application");
  EXPECT_EQ(fields.value("Name"), "Sorvenna");
  EXPECT_EQ(fields.value("Exec"), "sorvenna");
  EXPECT_EQ(fields.value("Terminal"), "false");
  // Exec is a bare name that a launcher looks up in PATH, so the program has to be in the
  // package's bin folder.
  EXPECT_TRUE(QFileInfo(Installed("bin/" + fields.value("Exec"))).isExecutable());
  // Icon is likewise a name without folder or suffix, completed here as the icon theme does for
  // one of its sizes.
  EXPECT_TRUE(QFileInfo(Installed("share/icons/hicolor/32x32/apps/" + fields.value("Icon") + ".png")).isFile());
  // The real card through the launcher, the one file the package may give
  // the capability for the ports.
  EXPECT_TRUE(
      entry.contains("\n[Desktop Action RealCard]\nName=Start with the LPQ-716 card\n"
                     "Exec=sorvenna-card\n"));
  EXPECT_TRUE(QFileInfo(Installed("bin/sorvenna-card")).isExecutable());
  // Desktop entries start no shell: the folder is made by one, then the
  // program records every run into it.
  EXPECT_TRUE(entry.contains(
      R"(
[Desktop Action RealCardRecorded]
Name=Start with the LPQ-716 card, recording every run in ~/sorvenna-runs
Exec=sh -c "mkdir -p \\"\\$HOME/sorvenna-runs\\" && exec sorvenna-card --record=\\"\\$HOME/sorvenna-runs\\""
)"));
  // An action group is offered only if its identifier is listed here, so the two groups checked
  // above depend on this line.
  EXPECT_EQ(fields.value("Actions"), "RealCard;RealCardRecorded;");
}

// Each answers before it needs a display: none is set here.
TEST(InstalledPackage, EveryProgramPrintsThePackagesVersionAndItsHelp) {
  for (const QString program : {"sorvenna", "sorvenna-card", "sorvenna-help", "sorvenna-ini", "sorvenna-run"}) {
    const ProgramRun version = RunInstalled(program, {"--version"});
    EXPECT_EQ(version.exitCode, 0) << version.err.toStdString();
    EXPECT_TRUE(version.out.startsWith(program + " " SORVENNA_VERSION "\nCopyright (C) ")) << version.out.toStdString();
    const ProgramRun help = RunInstalled(program, {"--help"});
    EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.startsWith("Usage: " + program + " ")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("--version")) << help.out.toStdString();
    // At most 79 characters, so that no line wraps in a terminal 80 columns wide.
    for (const QString& line : help.out.split('\n')) EXPECT_LE(line.size(), 79) << line.toStdString();
  }
  EXPECT_TRUE(RunInstalled("sorvenna", {"--help"}).out.contains("--card=CARD"));
  EXPECT_TRUE(RunInstalled("sorvenna", {"--help"}).out.contains("modbus-tcp:HOST"));
}

// A round trip between two programs: sorvenna, started in an empty folder, writes its record on
// exit, and sorvenna-ini reads that file back as JSON. The values checked are therefore the
// defaults, not anything a user entered.
TEST(InstalledPackage, ProgramStartsAndSavesTheDefaultRecordThatSorvennaIniShows) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QProcess program;
  PrepareOffscreen(program, dir.path());
  program.start(Installed("bin/sorvenna"), {});
  // Without a started process there is no id to send the signal to, so the test stops here.
  ASSERT_TRUE(program.waitForStarted(30000));
  // Ended as the desktop ends it at logout: the program saves and exits.
  ASSERT_TRUE(WaitUntilCatches(program, SIGTERM)) << program.readAllStandardError().toStdString();
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  // The signal goes out only after the program is seen to catch it: earlier, the default action of
  // SIGTERM would end the process with nothing saved.
  ASSERT_TRUE(program.waitForFinished(30000));
  // Tells an exit of the program's own from death by a signal, which the exit code alone does not.
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
  const QString file = QDir(dir.path()).filePath("sorvenna.ini");
  EXPECT_EQ(QFileInfo(file).size(), 9575);

  const ProgramRun show = RunInstalled("sorvenna-ini", {"show", file});
  ASSERT_EQ(show.exitCode, 0) << show.err.toStdString();
  const QJsonObject record = QJsonDocument::fromJson(show.out.toUtf8()).object();
  // The default of -1 makes a missing or non-numeric field fail; toInt() alone would give 0, the
  // very value expected. The same holds for the valve masks below.
  EXPECT_EQ(record.value("last_method").toInt(-1), 0);
  EXPECT_EQ(record.value("current_method").toInt(-1), 0);
  EXPECT_EQ(record.value("precision_work").toInt(-1), 0);
  EXPECT_EQ(record.value("interface_address").toInt(), 0x220);
  EXPECT_EQ(record.value("warnings").toArray(), QJsonArray());
  const QJsonArray methods = record.value("methods").toArray();
  // The method is read by its index next, so the test cannot go on with an empty list.
  ASSERT_EQ(methods.size(), 1);
  const QJsonObject standard = methods.at(0).toObject();
  EXPECT_EQ(standard.value("name").toString(), "Standard");
  EXPECT_EQ(standard.value("valve_times").toArray(), (QJsonArray{"1,5", "", "", ""}));
  EXPECT_EQ(standard.value("cycle_time_f48").toString(), "85 00 00 00 00 20");
  EXPECT_EQ(standard.value("cycle_count").toInt(), 3);
  for (const char* mask : {"stop_valves", "pause_valves", "clean_valves"}) {
    EXPECT_EQ(standard.value(mask).toInt(-1), 0) << mask;
  }
}

TEST(InstalledPackage, ProgramFindsTheInstalledHelpAndItsViewer) {
  const QString programDir = Installed("bin");
  // The search may return a path with ".." or a link in it; the canonical form of both sides
  // compares the files they lead to, not the spelling.
  EXPECT_EQ(QFileInfo(FindHelpFile(programDir)).canonicalFilePath(),
            QFileInfo(Installed("share/sorvenna/SORVENNA.HLP")).canonicalFilePath());
  EXPECT_EQ(QFileInfo(FindHelpViewer(programDir)).canonicalFilePath(),
            QFileInfo(Installed("bin/sorvenna-help")).canonicalFilePath());
}

// Checks the help twice: as the viewer's document, for the pictures it lays out and decodes, and
// as HTML source, for anchors and the links to them.
TEST(InstalledPackage, HelpOpensWithItsPicturesAndEveryLinkHasItsPlace) {
  HelpWindow window(Installed("share/sorvenna/SORVENNA.HLP"));
  ASSERT_TRUE(window.Opened());
  QStringList pictures;
  // Pictures have no list of their own in a QTextDocument: each sits in the text as a fragment
  // with an image format, whose name is the source given in the HTML. The walk therefore gives
  // them in reading order, which the comparison below relies on.
  for (QTextBlock block = window.Browser().document()->begin(); block.isValid(); block = block.next()) {
    for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
      const QTextCharFormat format = fragment.fragment().charFormat();
      if (format.isImageFormat()) pictures << format.toImageFormat().name();
    }
  }
  EXPECT_EQ(pictures, (QStringList{"main-window.png", "timing-chart.png"}));
  for (const QString& picture : pictures) {
    // Asks the browser for the picture as it does when drawing. Data of another type converts to a
    // null image of width 0, which fails as the placeholder does.
    const QVariant data = window.Browser().loadResource(QTextDocument::ImageResource, QUrl(picture));
    // Decoded by the viewer; a picture it cannot show is a 1 x 1 placeholder.
    EXPECT_GT(data.value<QImage>().width(), 1) << picture.toStdString();
  }
  const QString html = ReadText(Installed("share/sorvenna/SORVENNA.HLP"));
  QSet<QString> places;
  // The places are all gathered before any link is checked, as a link may lead further down the
  // page. The raw string needs the delimiter re because the pattern itself contains a bracket
  // followed by a quote, which would end a plain one.
  for (const auto& match : QRegularExpression(R"re(<a name="([^"]+)")re").globalMatch(html))
    places << match.captured(1);
  EXPECT_TRUE(places.contains(HelpWindow::kIndexAnchor));
  int links = 0;
  // Only links within the page, written with #, are matched; the captured name leaves out the #
  // and so compares directly with the anchors.
  for (const auto& match : QRegularExpression(R"re(<a href="#([^"]+)")re").globalMatch(html)) {
    ++links;
    EXPECT_TRUE(places.contains(match.captured(1))) << match.captured(1).toStdString();
  }
  // Without a single link found, the loop would have checked nothing.
  EXPECT_GT(links, 0);
}

}  // namespace
}  // namespace sorvenna
