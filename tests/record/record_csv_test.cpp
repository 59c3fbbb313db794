// The record's CSV form: what the writer puts down the reader gives back,
// whatever the method's texts and the process locale hold.
#include <gtest/gtest.h>
#include <unistd.h>

#include <charconv>
#include <locale>
#include <string>
#include <thread>
#include <vector>

#include "record/record_csv.h"
#include "record/record_reader.h"
#include "support/case_name.h"
#include "support/german_numbers.h"

namespace sorvenna {
namespace {

// The texts are picked to strain the CSV form: commas, quotes, line breaks and bytes beyond ASCII.
// The note's second line looks like a statement of its own and must come back as part of the note.
// What is not set here comes from the first default method, so the tests' cycle time of 20, cycle
// count of 3 and first valve's "1,5" change with the defaults.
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
  // A hex escape takes in every hex digit after it. Here the s ends it; a text going on with a
  // digit or a letter from a to f would have to be split into two literals.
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
  // The row count in the end line is taken from kRows, so it stays right when a row is added. The
  // test of broken rows, though, counts on five rows with the pause last.
  std::string text = FormatRecordHead(SampleContext());
  for (const ValveWrite& row : kRows) AppendRecordRow(row, text);
  return text +
         FormatEndLine(
             {.how = "pause", .rows = std::size(kRows), .sinceRun = 21.5L, .time = "2026-12-23T10:15:23.500+01:00"});
}

TEST(RecordCsv, TheHeadCarriesTheMethodAsStoredAndTheRunsContext) {
  const RecordReadResult read = ReadRunRecord(SampleText());
  ASSERT_TRUE(read.run) << read.error;
  const RecordedRun& run = *read.run;
  // The stored byte FC is Latin-1; the record holds it as UTF-8, the two bytes C3 BC, and the
  // reader hands it back in that form.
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
  EXPECT_EQ(run.endSinceRun, 21.5);
  EXPECT_EQ(run.endTime, "2026-12-23T10:15:23.500+01:00");
  EXPECT_TRUE(run.Head("program").starts_with("sorvenna "));
  // Quoted as RFC 4180 wants, lines ended by CR LF.
  const std::string text = SampleText();
  // A field with a comma, a quote or a line break is put in quotes, and each quote inside it is
  // doubled.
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
    EXPECT_EQ(row.cause, written.cause) << i;
    EXPECT_EQ(row.Event(), written.event ? std::optional<int>(*written.event) : std::nullopt) << i;
    EXPECT_EQ(row.Reading().has_value(), written.reading.has_value()) << i;
    EXPECT_EQ(row.Planned().has_value(), written.planned.has_value()) << i;
    // Only a write with a reading and a plan has a lateness.
    EXPECT_EQ(row.LatenessUs().has_value(), written.written && written.reading && written.planned) << i;
  }
  // 1.00012 s read against 1.0 s planned is 0.00012 s, or 120 us. The tolerance allows for
  // instants that have no exact double.
  EXPECT_NEAR(*run.rows[1].LatenessUs(), 120.0, 1e-6);
  EXPECT_NEAR(*run.rows[3].LatenessUs(), 10000.0, 1e-6);
  // The writer's own lateness columns, of the unrounded instants.
  const std::string text = SampleText();
  // One count is 10 us, the last decimal of a reading, so 120 us are 12 counts and 10000 us are
  // 1000. The skipped row leaves both lateness columns empty although it has a reading and a plan.
  EXPECT_NE(text.find("\r\n1.00012,0,1,1.0000000,120.0,12,1,event,written\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\n20.01000,0,2,6.0000000,,,0,event,skipped\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\n20.01000,1,0,20.0000000,10000.0,1000,0,cycle end,written\r\n"), std::string::npos) << text;
}

TEST(RecordCsv, LatenessComesFromTheInstantsNotFromTheLatenessColumns) {
  const RecordReadResult read = ReadRunRecord(
      "reading_s,cycle,event,planned_s,lateness_us,lateness_counts,mask,cause,outcome\r\n"
      "100.50000,0,1,0.5000000,0.0,0,1,event,written\r\n"
      ",0,1,0.5000000,7.0,1,1,event,written\r\n");
  ASSERT_TRUE(read.run) << read.error;
  // 100.5 s less 0.5 s is 100 s, or 100e6 us, against the 0.0 in the column. The second row has no
  // reading, so it has no lateness even though its column says 7.0.
  EXPECT_NEAR(*read.run->rows[0].LatenessUs(), 100e6, 1e-3);
  EXPECT_FALSE(read.run->rows[1].LatenessUs());
}

// The instants read back as the double nearest to their decimals, exactly
// as the general conversion gives it, in every form a number may take.
TEST(RecordCsv, InstantsReadAsTheNearestDouble) {
  std::vector<std::string> numbers = {
      "0.1", "1.00012", "21474.83647",      "0.0000001", "-0.5",  "5.",
      ".25", "0",       "999999999999.999", "1e-5",      "2.5E3", "0.30000000000000004"};
  // A fixed start value makes the same numbers on each run, so a failure can be repeated.
  std::uint64_t random = 88172645463325252ULL;
  for (int i = 0; i < 2000; ++i) {
    random ^= random << 13;
    random ^= random >> 7;
    random ^= random << 17;
    // Counts stay below 2^31, so readings run up to 21474.83647 with five decimals, and plans up
    // to 214.7483647 with seven.
    const auto counts = static_cast<long double>(random % 2'147'483'648ULL);
    std::string text;
    AppendRecordRow({.cause = WriteCause::Event,
                     .written = true,
                     .mask = 0,
                     .cycle = 0,
                     .event = 1,
                     .reading = counts / 100'000,
                     .planned = counts / 10'000'000},
                    text);
    numbers.push_back(text.substr(0, text.find(',')));
    // The three nested finds reach the comma before planned_s, the fourth column. Nine characters
    // are a whole plan below 10, as in 1.0000000; a longer one loses its last digits, as
    // 214.7483647 becomes 214.74836, and is still a number to read.
    numbers.push_back(text.substr(text.find(',', text.find(',', text.find(',') + 1) + 1) + 1, 9));
  }
  std::string text(kRecordColumns);
  text += "\r\n";
  for (const std::string& number : numbers) text += number + ",0,1,,,,0,event,written\r\n";
  const RecordReadResult read = ReadRunRecord(text);
  ASSERT_TRUE(read.run) << read.error;
  ASSERT_EQ(read.run->rows.size(), numbers.size());
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    double expected = 0;
    std::from_chars(numbers[i].data(), numbers[i].data() + numbers[i].size(), expected);
    // Compared for equality, with no tolerance: a double one step away fails, and so does a row
    // without a reading.
    EXPECT_EQ(read.run->rows[i].Reading(), expected) << numbers[i];
  }
}

// The same run whatever pieces the text comes in: a line, a quoted field
// with line breaks in it or a CR LF may be cut anywhere.
TEST(RecordCsv, ReadsTheSameRunFromPiecesOfAnySize) {
  const std::string text = SampleText();
  const RecordedRun whole = *ReadRunRecord(text).run;
  for (const std::size_t piece : {1u, 2u, 3u, 7u, 64u, 1000u}) {
    RecordReader reader;
    std::size_t held = 0;  // the start of what the reader has not taken
    for (std::size_t end = 0; end < text.size();) {
      end = std::min(text.size(), end + piece);
      // Take returns how many bytes it has used, and the rest must be offered again with the next
      // piece added. If it used none of the first 7 bytes, `held` would stay 0 and the next call
      // would get bytes 0 to 14. The flag is true just for the piece that reaches the end of the
      // text.
      held += reader.Take(std::string_view(text).substr(held, end - held), end == text.size());
    }
    const RecordReadResult read = reader.Finish();
    ASSERT_TRUE(read.run) << piece << ": " << read.error;
    EXPECT_EQ(read.run->head, whole.head) << piece;
    ASSERT_EQ(read.run->rows.size(), whole.rows.size()) << piece;
    for (std::size_t i = 0; i < whole.rows.size(); ++i) {
      EXPECT_EQ(read.run->rows[i].Reading(), whole.rows[i].Reading()) << piece << " row " << i;
      EXPECT_EQ(read.run->rows[i].cause, whole.rows[i].cause) << piece << " row " << i;
    }
    EXPECT_EQ(read.run->end, "pause") << piece;
  }
  EXPECT_EQ(whole.Head("description"), "two lines\r\nof \u00B5s");
}

// From a pipe: the record as from its text, and an input beyond the limit
// refused when it gets there, whatever it holds.
TEST(RecordCsv, ReadsAPipeToItsEndWithinTheLimit) {
  const std::string text = SampleText();
  const auto readThroughPipe = [&](std::uint64_t limit) {
    int ends[2] = {-1, -1};
    EXPECT_EQ(pipe(ends), 0);
    // A pipe holds only so much before a write blocks, so the writing has a thread of its own
    // while this one reads.
    std::thread writer([&] {
      for (std::size_t done = 0; done < text.size();) {
        const ssize_t moved = write(ends[1], text.data() + done, std::min<std::size_t>(text.size() - done, 100));
        if (moved <= 0) break;
        done += static_cast<std::size_t>(moved);
      }
      // The reader sees the end of its input only when the writing end is closed.
      close(ends[1]);
    });
    RecordReadResult read = ReadRunRecordFrom(ends[0], limit);
    close(ends[0]);
    writer.join();
    return read;
  };
  const RecordReadResult whole = readThroughPipe(text.size());
  ASSERT_TRUE(whole.run) << whole.error;
  EXPECT_EQ(whole.run->rows.size(), std::size(kRows));
  EXPECT_EQ(whole.run->end, "pause");
  // The limit itself is still allowed, as the read above shows; one byte less is refused.
  const RecordReadResult over = readThroughPipe(text.size() - 1);
  EXPECT_FALSE(over.run);
  EXPECT_EQ(over.error, "more than " + std::to_string(text.size() - 1) + " bytes, more than a run record is read to");
}

TEST(RecordCsv, ALaterFormsColumnsAfterTheFirstFormsAreTakenAndPassedOver) {
  const RecordReadResult read = ReadRunRecord(
      "# form,2\r\n"
      "reading_s,cycle,event,planned_s,lateness_us,lateness_counts,mask,cause,outcome,reply_s\r\n"
      "0.10000,0,1,0.1000000,0.0,0,1,event,written,0.10012\r\n"
      "0.20000,0,2,0.2000000,0.0,0,0,event,written,\r\n"
      "0.30000,0,3,0.3000000,0.0,0,1,event,written\r\n");
  ASSERT_TRUE(read.run) << read.error;
  // The first two rows have all ten columns, the second with its reply left empty. The third has
  // nine under a header of ten, which is forgiven only because it is the last.
  EXPECT_EQ(read.run->rows.size(), 2u);
  EXPECT_TRUE(read.run->lastRowBroken);  // one column short
  // A further column must have a name: the comma at the end of this header adds one without, and
  // the text is refused.
  EXPECT_FALSE(
      ReadRunRecord("reading_s,cycle,event,planned_s,lateness_us,lateness_counts,mask,cause,outcome,\r\n").run);
}

TEST(RecordCsv, ALineLongerThanAnyRecordsIsRefusedBeforeItEnds) {
  RecordReader reader;
  const std::string zeros(64 * 1024, '\0');
  std::string held;
  std::size_t given = 0;
  // The zeros hold no line break, so the line never ends. The second condition stops the loop
  // should the reader never refuse.
  while (!reader.Refused() && given <= 2 * kLongestRecordLine) {
    held += zeros;
    given += zeros.size();
    held.erase(0, reader.Take(held, false));
  }
  EXPECT_TRUE(reader.Refused());
  // Refusal may come at most one piece after the limit. The 1048576 bytes in the message are 16
  // pieces of 65536, so the 17th is the last that may be taken.
  EXPECT_LE(given, kLongestRecordLine + zeros.size());
  EXPECT_NE(reader.Finish().error.find("line 1: longer than 1048576 bytes"), std::string::npos);
}

// A decimal comma and digit groups, as a German locale has them.
class CommaPunct final : public std::numpunct<char> {
 protected:
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // The string holds group sizes as byte values, not as digits: one byte of value 3 groups by
  // thousands, so this locale would print 21474.5 as 21.474,5.
  std::string do_grouping() const override { return "\3"; }
};

TEST(RecordCsv, NumbersKeepTheirPointInADecimalCommaLocale) {
  // The locale owns the facet and deletes it, so there is no delete here.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  std::string text;
  std::string head;
  std::string cLocale;
  {
    // The C library's too, where a German locale can be had.
    const GermanNumbers german;
    // Shown when the check fails, to tell whether the C library really had the German locale or
    // why it could not.
    cLocale = german.WhyNot().empty() ? "de_DE.UTF-8" : german.WhyNot();
    AppendRecordRow(kRows[1], text);
    head = FormatRecordHead(SampleContext());
  }
  // Put back before the checks, so that their messages and the tests after this one print numbers
  // as before.
  std::locale::global(previous);
  EXPECT_EQ(text, "1.00012,0,1,1.0000000,120.0,12,1,event,written\r\n") << "C locale: " << cLocale;
  EXPECT_NE(head.find("# cycle time,20\r\n"), std::string::npos);
}

TEST(RecordCsv, OnlyTheLastRowOfARecordThatStopsShortMayBeBroken) {
  const std::string whole = SampleText();
  const std::string withoutEnd = whole.substr(0, whole.find("# end"));
  // Cut inside the last row: four rows stand, the fifth is broken off.
  const std::string cut = withoutEnd.substr(0, withoutEnd.size() - 10);
  // The ten bytes cut off are ",written" and the CR LF, which leaves the pause row without its
  // outcome. The 4 in the cut line agrees with the rows that stand whole.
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
  // The search for CR LF starts at size - 3, before the one that ends the text, and so finds the
  // end of the fourth row. What follows it is the fifth row whole, placed here after its own
  // broken copy.
  EXPECT_FALSE(ReadRunRecord(brokenInside).run);
  // An end line calls the record complete, so the broken row is refused although the 4 agrees with
  // the whole rows.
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
  // `error` is a part of the message, not all of it.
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
