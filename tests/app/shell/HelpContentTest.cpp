/*
 * Checks the delivered help against the program it describes, reading the pages from the folder
 * beside the built programs. Small helpers load a page, parse the table of contents and resolve
 * links, and the tests combine them to find dead links, unlisted pages and missing explanations.
 * Two tests draw their expectations from the reports the program writes and from the format
 * catalogue, so a change there can fail here until the help follows. The last test opens the
 * viewer on the same folder.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QXmlStreamReader>
#include <set>
#include <sstream>

#include "app/Grab.h"
#include "app/shell/HelpContents.h"
#include "app/shell/HelpViewer.h"
#include "app/shell/HelpWindow.h"
#include "formats/FileTypes.h"
#include "recovery/ScanReport.h"

namespace {

// The help as it is delivered beside the programs.
const QString kHelpFolder = SALVIX_BIN_DIR "/SalvixPro-help/";

QString Page(const QString& name) {
  QFile file(kHelpFolder + name);
  // A missing page reads as empty text, so callers see it as a page without the content they look
  // for.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

std::vector<app::THelpTopic> Contents() {
  return app::ParseHelpContents(Page("contents.txt").toStdString());
}

QStringList Pages() { return QDir(kHelpFolder).entryList({"*.html"}, QDir::Files); }

bool HasAnchor(const QString& page, const QString& anchor) {
  // A plain text search: the anchor must be written as a name attribute in double quotes, and an
  // id does not count.
  return Page(page).contains(QString("name=\"%1\"").arg(anchor));
}

// "page.html#anchor" exists: the page, and the anchor in it when one is named.
// A link without a page ("#anchor") points into `from`.
::testing::AssertionResult Resolves(const QString& link, const QString& from = {}) {
  // For "#start" in wizard.html the page is wizard.html and the anchor is start. For a link
  // without "#" the anchor is empty and only the page is checked.
  const QString page = link.startsWith('#') ? from : link.section('#', 0, 0);
  const QString anchor = link.section('#', 1);
  if (!QFile::exists(kHelpFolder + page)) return ::testing::AssertionFailure() << "no page " << page.toStdString();
  if (!anchor.isEmpty() && !HasAnchor(page, anchor)) {
    return ::testing::AssertionFailure() << "no anchor " << link.toStdString();
  }
  return ::testing::AssertionSuccess();
}

TEST(HelpContent, IsDeliveredBesideTheProgramsWithATableOfContents) {
  ASSERT_TRUE(QFile::exists(kHelpFolder + "index.html"));
  const auto topics = Contents();
  // Asserted before front() is called, which needs a list that is not empty.
  ASSERT_GE(topics.size(), 10u);
  EXPECT_EQ(topics.front().Page, "index.html");
  for (const auto& topic : topics) {
    EXPECT_TRUE(Resolves(QString::fromStdString(topic.Page))) << topic.Title;
  }
}

TEST(HelpContent, EveryPageIsListedHasATitleAndEveryLinkLeadsSomewhere) {
  std::set<QString> listed;
  // Topics may point at anchors, so the part after "#" is cut off and several topics on one page
  // count once.
  for (const auto& topic : Contents()) listed.insert(QString::fromStdString(topic.Page).section('#', 0, 0));
  static const QRegularExpression links("href=\"([^\"]+)\"");
  for (const QString& page : Pages()) {
    EXPECT_TRUE(listed.count(page)) << page.toStdString() << " is not in contents.txt";
    EXPECT_TRUE(Page(page).contains("<h1>")) << page.toStdString();
    for (auto match = links.globalMatch(Page(page)); match.hasNext();) {
      const QString target = match.next().captured(1);
      if (target.contains(':')) continue;  // a web address
      EXPECT_TRUE(Resolves(target, page)) << "in " << page.toStdString();
    }
  }
}

// Every field the program writes into either report, found by reading a
// report it wrote, is named on the report's page (in bold or as code).
TEST(HelpContent, TheReportPageNamesEveryFieldOfBothReports) {
  recovery::ScanReport report;
  // The expected names are gathered from what is actually written. A new field that appears only
  // when it has a value must be given one here, or this test will not ask for its explanation.
  report.Context.FreeSpaceRuns = {{4096, 8192}};
  recovery::ReportedFile file;
  file.Name = "jpeg1.jpg";
  file.Runs = {{4096, 512}, {65536, 512}};
  file.Sha256 = std::string(64, 'a');
  file.OriginalLength = 4096;
  file.ListedSize = 3000;
  file.FormatEndAt = 2000;
  file.StartsInside = {{9, "PNG"}};
  report.Files = {file};

  std::set<QString> fields;
  QXmlStreamReader xml(QString::fromStdString(recovery::DfxmlReport(report)));
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    fields.insert(xml.qualifiedName().toString());
    for (const QXmlStreamAttribute& attribute : xml.attributes()) fields.insert(attribute.qualifiedName().toString());
  }
  // A parse error also ends the loop, so without this check a report that broke off early would
  // pass with only part of its fields.
  ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  const std::string csv = recovery::CsvReport(report);
  // The header row ends at the first carriage return; its column names join the XML names in one
  // set, where shared names count once.
  for (const QString& column : QString::fromStdString(csv.substr(0, csv.find('\r'))).split(',')) fields.insert(column);
  // Keeps the loop below from passing merely because few or no names were collected.
  EXPECT_GT(fields.size(), 30u);

  const QString page = Page("report.html");
  for (const QString& field : fields) {
    // The name must come first inside the bold or code element and be followed by a blank or the
    // closing tag. A bold "sha256" or "sha256 of the file" explains sha256, while "sha256sum" does
    // not. Escaping keeps special characters in a name literal.
    const QRegularExpression named("<(b|tt)>" + QRegularExpression::escape(field) + "(</|\\s)");
    EXPECT_TRUE(named.match(page).hasMatch()) << field.toStdString() << " is not explained";
  }
}

// A page and the phrases it must contain, compared with case.
struct TopicCase {
  const char* page;
  std::vector<const char*> phrases;
};

// What a person who has just lost their photos must be able to find.
TEST(HelpContent, CoversWhatTheUserNeeds) {
  const TopicCase topics[] = {
      {"how-it-works.html",
       {"file names", "Files end where the next one starts", "Cut each recovered file where its format ends",
        "Fragmented"}},
      {"first-aid.html", {"Take the card out", "different", "disk image", "photo1.jpg"}},
      {"wizard.html", {"name=\"start\"", "name=\"types\"", "name=\"progress\"", "name=\"finish\"", "Rescan",
                       "Explore Recovered Files", "Not ready", "Choosing formats with the keyboard",
                       "Show advanced controls", "Search?"}},
      {"advanced-parameters.html", {"Folders and Naming", "Drive Access", "Browse...", "Advanced mode",
                                    "Number of sectors to read at once"}},
      {"choosing-formats.html", {"Pictures", "recovery order"}},
      {"recovery-scripts.html", {"offset", "hexadecimal", "Worked examples", "FileEnd"}},
      {"linux-drives.html", {"drives.conf", "Disk images", "Read permission", "sudo dd", "setfacl"}},
      {"salvix-recover.html", {"salvix-recover --list-drives", "--types", "Exit status", "--trim", "--report"}},
      {"report.html", {"report.xml", "report.csv", "sha256", "format-end", "next-start", "drive-end",
                       "structure-broke", "scan-stopped", "listed-size", "listed size", "format end at", "kept start of", "original_length", "byte_runs",
                       "fileobject", "wizard", "cancelled"}},
      {"troubleshooting.html", {"Not ready", "Destination folder is on the same drive as source.",
                                "destination disk is full", "Cannot write to destination file"}},
  };
  for (const TopicCase& topic : topics) {
    // Folds line breaks and runs of blanks into one blank, so a phrase wrapped over two lines is
    // still found. The markup stays in, which is why anchors can be searched for as phrases.
    const QString text = Page(topic.page).simplified();
    ASSERT_FALSE(text.isEmpty()) << topic.page;
    for (const char* phrase : topic.phrases) EXPECT_TRUE(text.contains(phrase)) << topic.page << ": " << phrase;
  }
}

// The scripts shown as examples are lines of formats in the shipped catalogue.
TEST(HelpContent, ScriptExamplesAreTakenFromTheShippedCatalogue) {
  TDataStorage catalogue(SALVIX_SOURCE_DIR "/data/SalvixPro.ini");
  catalogue.LoadFormats();
  std::set<std::string> lines;
  for (int i = 0; i < catalogue.Formats.Count(); ++i) {
    std::istringstream script(catalogue.Formats[i]->ScanBytes);
    for (std::string line; std::getline(script, line);) {
      // getline splits at the line feed only, so a script with Windows line ends leaves a carriage
      // return that would spoil the comparison.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.insert(line);
    }
  }
  // Matches only example blocks without any markup inside.
  static const QRegularExpression blocks("<pre>([^<]*)</pre>", QRegularExpression::DotMatchesEverythingOption);
  int examples = 0;
  for (auto match = blocks.globalMatch(Page("recovery-scripts.html")); match.hasNext();) {
    for (const QString& line : match.next().captured(1).split('\n', Qt::SkipEmptyParts)) {
      // Single lines are compared, not whole scripts, so an example may combine lines from
      // different formats.
      EXPECT_TRUE(lines.count(line.toStdString())) << line.toStdString();
      ++examples;
    }
  }
  // Makes sure that examples were found at all; with no match the loop would check nothing.
  EXPECT_GE(examples, 6);
}

TEST(HelpContent, TheViewerShowsTheDeliveredHelp) {
  // The path has to be set before the viewer is initialised, and the contents can be shown only
  // after that.
  app::SetApplicationHelpFile(SALVIX_BIN_DIR "/SalvixPro.chm");
  app::InitHelpViewer();
  app::ShowHelpContents();
  app::THelpWindow* window = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    // Hidden help windows are passed over, so only one that is actually on screen counts.
    if (auto* help = qobject_cast<app::THelpWindow*>(top); help != nullptr && help->isVisible()) window = help;
  }
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->CurrentPage(), "index.html");
  auto* tree = window->findChild<QTreeWidget*>("HelpContentsTree");
  int items = 0;
  // The iterator also visits nested items, so the count covers topics at every depth and must
  // equal the parsed list.
  for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) ++items;
  EXPECT_EQ(items, static_cast<int>(Contents().size()));
  testing_app::GrabWhenAsked(window, "HelpWindow");
  tree->setCurrentItem(tree->topLevelItem(6));
  testing_app::GrabWhenAsked(window, "HelpWindow-scripts");
  // The viewer is shut down while its path is still set; then the path is cleared for other tests.
  app::FinalizeHelpViewer();
  app::SetApplicationHelpFile("");
}

}  // namespace
