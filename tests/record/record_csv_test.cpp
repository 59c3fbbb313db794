// The record's CSV form: what the writer puts down the reader gives back,
// whatever the method's texts and the process locale hold.
#include <gtest/gtest.h>

#include <locale>
#include <string>
#include <vector>

#include "record/record_csv.h"
#include "record/record_reader.h"
#include "support/case_name.h"
#include "support/german_numbers.h"

namespace sorvenna {
namespace {

RunContext SampleContext() {
  RunContext context{.method = DefaultSettings().Methods[0],
                     .slot = 3,
                     .precision = true,
                     .cardAddress = 0x2A8,
                     .card = "ports",
                     .cardSettings = "the PC's I/O ports",
                     .settingsFile = "/lab/rig 2/sorvenna.ini",
                     .settingsSha256 = SettingsSha256(DefaultSettings()),
                     .note = "batch 7,\r\nEnded: forged",
                     .host = "rig2",
                     .start = "2026-12-23T10:15:02.250+01:00"};
  context.method.Name.Assign("Fl\xFCsh, \"hot\"");  // Latin-1 as the settings file holds it
  context.method.Description.Assign("two lines\r\nof \xB5s");
  context.method.ValveTimes[2].Assign("0.5,1.25");
  context.method.StopValves = 0b1010;
  return context;
}

// clang-format off
const ValveWrite kRows[] = {
    {.cause = WriteCause::RunStart, .written = true, .mask = 0, .cycle = 0, .event = 0, .reading = {}, .planned = 0.0L},
    {.cause = WriteCause::Event, .written = true, .mask = 1, .cycle = 0, .event = 1, .reading = 1.00012L,
     .planned = 1.0L},
    {.cause = WriteCause::Event, .written = false, .mask = 0, .cycle = 0, .event = 2, .reading = 20.01L,
     .planned = 6.0L},
    {.cause = WriteCause::CycleEnd, .written = true, .mask = 0, .cycle = 1, .event = 0, .reading = 20.01L,
     .planned = 20.0L},
    {.cause = WriteCause::Pause, .written = true, .mask = 15, .cycle = 1, .event = {}, .reading = {}, .planned = {}},
};
// clang-format on

std::string SampleText() {
  std::string text = FormatRecordHead(SampleContext());
  for (const ValveWrite& row : kRows) AppendRecordRow(row, text);
  return text + FormatEndLine({.how = "pause", .rows = std::size(kRows), .sinceRun = 21.5L, .time = "2026-12-23T10:15:23.500+01:00"});
}

TEST(RecordCsv, TheHeadCarriesTheMethodAsStoredAndTheRunsContext) {
  const RecordReadResult read = ReadRunRecord(SampleText());
  ASSERT_TRUE(read.run) << read.error;
  const RecordedRun& run = *read.run;
  EXPECT_EQ(run.Head("method"), "Fl\u00FCsh, \"hot\"");
  EXPECT_EQ(run.Head("slot"), "3");
  EXPECT_EQ(run.Head("valve 1"), "1,5");
  EXPECT_EQ(run.Head("valve 3"), "0.5,1.25");
  EXPECT_EQ(run.Head("valve 4"), "");
  EXPECT_EQ(run.Head("cycle time"), "20");
  EXPECT_EQ(run.Head("cycle count"), "3");
  EXPECT_EQ(run.Head("stop mask"), "10");
  EXPECT_EQ(run.Head("work mode"), "precision");
  EXPECT_EQ(run.Head("card address"), "0x2a8");
  EXPECT_EQ(run.Head("card"), "ports");
  EXPECT_EQ(run.Head("start"), "2026-12-23T10:15:02.250+01:00");
  EXPECT_EQ(run.Head("description"), "two lines\r\nof \u00B5s");
  EXPECT_EQ(run.Head("card settings"), "the PC's I/O ports");
  EXPECT_EQ(run.Head("settings file"), "/lab/rig 2/sorvenna.ini");
  EXPECT_EQ(run.Head("note"), "batch 7,\r\nEnded: forged");
  EXPECT_EQ(run.Head("host"), "rig2");
  EXPECT_EQ(run.end, "pause");
  EXPECT_EQ(run.endSinceRun, 21.5L);
  EXPECT_EQ(run.endTime, "2026-12-23T10:15:23.500+01:00");
  EXPECT_TRUE(run.Head("program").starts_with("sorvenna "));
  // Quoted as RFC 4180 wants, lines ended by CR LF.
  const std::string text = SampleText();
  EXPECT_NE(text.find("# method,\"Fl\xC3\xBCsh, \"\"hot\"\"\"\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nreading_s,cycle,event,planned_s,lateness_us,lateness_counts,mask,cause,outcome\r\n"),
            std::string::npos);
}

TEST(RecordCsv, RowsComeBackAsWrittenWithTheirLateness) {
  const RecordReadResult read = ReadRunRecord(SampleText());
  ASSERT_TRUE(read.run) << read.error;
  const RecordedRun& run = *read.run;
  ASSERT_EQ(run.rows.size(), std::size(kRows));
  EXPECT_EQ(run.end, "pause");
  EXPECT_FALSE(run.cut);
  EXPECT_FALSE(run.lastRowBroken);
  for (std::size_t i = 0; i < run.rows.size(); ++i) {
    const RecordedRow& row = run.rows[i];
    const ValveWrite& written = kRows[i];
    EXPECT_EQ(row.mask, written.mask) << i;
    EXPECT_EQ(row.cycle, written.cycle) << i;
    EXPECT_EQ(row.written, written.written) << i;
    EXPECT_EQ(row.cause, CauseWord(written.cause)) << i;
    EXPECT_EQ(row.event, written.event ? std::optional<int>(*written.event) : std::nullopt) << i;
    EXPECT_EQ(row.reading.has_value(), written.reading.has_value()) << i;
    EXPECT_EQ(row.planned.has_value(), written.planned.has_value()) << i;
    // Only a write with a reading and a plan has a lateness.
    EXPECT_EQ(row.latenessUs.has_value(), written.written && written.reading && written.planned) << i;
  }
  EXPECT_NEAR(static_cast<double>(*run.rows[1].latenessUs), 120.0, 1e-6);
  EXPECT_EQ(run.rows[1].latenessCounts, 12);
  EXPECT_NEAR(static_cast<double>(*run.rows[3].latenessUs), 10000.0, 1e-6);
  EXPECT_EQ(run.rows[3].latenessCounts, 1000);
  EXPECT_EQ(run.rows[2].cause, "event");
}

// A decimal comma and digit groups, as a German locale has them.
class CommaPunct final : public std::numpunct<char> {
 protected:
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

TEST(RecordCsv, NumbersKeepTheirPointInADecimalCommaLocale) {
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  std::string text;
  std::string head;
  std::string cLocale;
  {
    // The C library's too, where a German locale can be had.
    const GermanNumbers german;
    cLocale = german.WhyNot().empty() ? "de_DE.UTF-8" : german.WhyNot();
    AppendRecordRow(kRows[1], text);
    head = FormatRecordHead(SampleContext());
  }
  std::locale::global(previous);
  EXPECT_EQ(text, "1.00012,0,1,1.0000000,120.0,12,1,event,written\r\n") << "C locale: " << cLocale;
  EXPECT_NE(head.find("# cycle time,20\r\n"), std::string::npos);
}

TEST(RecordCsv, OnlyTheLastRowOfARecordThatStopsShortMayBeBroken) {
  const std::string whole = SampleText();
  const std::string withoutEnd = whole.substr(0, whole.find("# end"));
  // Cut inside the last row: four rows stand, the fifth is broken off.
  const std::string cut = withoutEnd.substr(0, withoutEnd.size() - 10);
  const RecordReadResult read = ReadRunRecord(cut + "\r\n# cut,4,No space left on device\r\n");
  ASSERT_TRUE(read.run) << read.error;
  EXPECT_EQ(read.run->rows.size(), 4u);
  EXPECT_TRUE(read.run->lastRowBroken);
  EXPECT_EQ(read.run->cut, "No space left on device");
  EXPECT_FALSE(read.run->end);
  // A file that simply stops is read the same way.
  EXPECT_TRUE(ReadRunRecord(cut).run->lastRowBroken);
  // A broken row with rows after it, or in a complete record, is refused.
  const std::string brokenInside = withoutEnd.substr(0, withoutEnd.size() - 10) + "\r\n" +
                                   withoutEnd.substr(withoutEnd.rfind("\r\n", withoutEnd.size() - 3) + 2);
  EXPECT_FALSE(ReadRunRecord(brokenInside).run);
  EXPECT_FALSE(ReadRunRecord(cut + "\r\n# end,pause,4\r\n").run);
}

struct RefusedText {
  const char* name;
  const char* text;
  const char* error;
};

class RecordRefused : public testing::TestWithParam<RefusedText> {};

TEST_P(RecordRefused, SaysWhy) {
  const RecordReadResult read = ReadRunRecord(GetParam().text);
  EXPECT_FALSE(read.run);
  EXPECT_NE(read.error.find(GetParam().error), std::string::npos) << read.error;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RecordRefused,
    testing::Values(RefusedText{"Empty", "", "no header row"},
                    RefusedText{"OnlyTheHead", "# method,x\r\n", "no header row"},
                    RefusedText{"ForeignHeader", "a,b,c\r\n", "line 1: not the header"},
                    RefusedText{"OpenQuote", "# method,\"open\r\n", "line 1: a quote is not closed"},
                    RefusedText{"MaskBeyondFourValves",
                                "reading_s,cycle,event,planned_s,lateness_us,lateness_counts,mask,cause,outcome\r\n"
                                "1.0,0,1,1.0,0.0,0,16,event,written\r\n1.0,0,1,1.0,0.0,0,1,event,written\r\n",
                                "line 2: not a row"},
                    RefusedText{"NotANumber",
                                "reading_s,cycle,event,planned_s,lateness_us,lateness_counts,mask,cause,outcome\r\n"
                                "1.0,0,1,1.0,nan,0,1,event,written\r\n1.0,0,1,1.0,0.0,0,1,event,written\r\n",
                                "line 2: not a row"},
                    RefusedText{"BeyondTenToTheFifteenth",
                                "reading_s,cycle,event,planned_s,lateness_us,lateness_counts,mask,cause,outcome\r\n"
                                "2e15,0,1,1.0,0.0,0,1,event,written\r\n1.0,0,1,1.0,0.0,0,1,event,written\r\n",
                                "line 2: not a row"}),
    CaseName());

}  // namespace
}  // namespace sorvenna
