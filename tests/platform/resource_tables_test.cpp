// The resource tables row by row against the rows written out again here,
// so that an edit to a table shows as a failing row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "accelerator_table.h"
#include "control_table.h"
#include "dialog_templates.h"
#include "icons.h"
#include "menu_table.h"

namespace sorvenna {
namespace {

using K = ControlKind;

// The control table for a 640 x 480 screen: lane base 313,
// lane step 33, chart right edge 630.
const ControlRow kExpectedControls[] = {
    {K::BlackFrame, -1, "", -1, -1, 92, 24, 0},
    {K::BlackFrame, -1, "", 90, -1, 1300, 24, 0},
    {K::BlackFrame, -1, "", 10, 60, 372, 135, 0},
    {K::BlackFrame, -1, "", 10, 200, 372, 60, 0},
    {K::CentredText, 940, "", 10, 3, 75, 18, 0},
    {K::PushButton, 101, "Run", 0, 22, 81, 25, 0},
    {K::PushButton, 102, "Stop", 80, 22, 81, 25, 0},
    {K::PushButton, 103, "Pause", 160, 22, 81, 25, 0},
    {K::PushButton, 104, "Clean", 240, 22, 81, 25, 0},
    {K::StaticText, -1, "Run", 100, 65, 60, 18, 0},
    {K::StaticText, -1, "Stop Pause Clean", 260, 65, 120, 18, 0},
    {K::StaticText, -1, "Valve 1", 17, 90, 50, 18, 0},
    {K::StaticText, -1, "Valve 2", 17, 116, 50, 18, 0},
    {K::StaticText, -1, "Valve 3", 17, 143, 50, 18, 0},
    {K::StaticText, -1, "Valve 4", 17, 169, 50, 18, 0},
    {K::StaticText, -1, "Time of cycle [s]:", 60, 205, 120, 18, 0},
    {K::StaticText, -1, "Number of cycles:", 220, 205, 120, 18, 0},
    {K::StaticText, -1, "V1", 12, 295, 15, 18, 0},
    {K::StaticText, -1, "V2", 12, 328, 15, 18, 0},
    {K::StaticText, -1, "V3", 12, 361, 15, 18, 0},
    {K::StaticText, -1, "V4", 12, 394, 15, 18, 0},
    {K::StaticText, 908, "", 395, 60, 200, 18, 0},
    {K::Edit, 901, "", 100, 85, 150, 25, 99},
    {K::Edit, 902, "", 100, 111, 150, 25, 99},
    {K::Edit, 903, "", 100, 137, 150, 25, 99},
    {K::Edit, 904, "", 100, 163, 150, 25, 99},
    {K::Edit, 905, "", 80, 225, 60, 25, 9},
    {K::Edit, 906, "", 240, 225, 60, 25, 9},
    {K::MultiLineEdit, 900, "", 395, 80, 235, 180, 999},
    {K::GroupBox, 907, "", 74, 77, 16, 111, 0},
    {K::AutoCheckBox, 950, "", 270, 88, 20, 20, 0},
    {K::AutoCheckBox, 954, "", 310, 88, 20, 20, 0},
    {K::AutoCheckBox, 958, "", 350, 88, 20, 20, 0},
    {K::AutoCheckBox, 951, "", 270, 114, 20, 20, 0},
    {K::AutoCheckBox, 955, "", 310, 114, 20, 20, 0},
    {K::AutoCheckBox, 959, "", 350, 114, 20, 20, 0},
    {K::AutoCheckBox, 952, "", 270, 140, 20, 20, 0},
    {K::AutoCheckBox, 956, "", 310, 140, 20, 20, 0},
    {K::AutoCheckBox, 960, "", 350, 140, 20, 20, 0},
    {K::AutoCheckBox, 953, "", 270, 166, 20, 20, 0},
    {K::AutoCheckBox, 957, "", 310, 166, 20, 20, 0},
    {K::AutoCheckBox, 961, "", 350, 166, 20, 20, 0},
};

// Builds the controls with the same measures the expected rows were written for and compares them
// field by field, so that a failure names both the row and the field.
TEST(ControlTable, MatchesThePublishedTableRowByRow) {
  const auto controls = MainWindowControls({313, 33, 630});
  // A different count ends the test, because the loop uses one index for both tables.
  ASSERT_EQ(controls.size(), std::size(kExpectedControls));
  for (std::size_t row = 0; row < controls.size(); ++row) {
    // Rows are reported counting from one, so "row 1" is index 0.
    SCOPED_TRACE("row " + std::to_string(row + 1));
    const ControlRow& got = controls[row];
    const ControlRow& want = kExpectedControls[row];
    EXPECT_EQ(got.kind, want.kind);
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.text, want.text);
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.w, want.w);
    EXPECT_EQ(got.h, want.h);
    EXPECT_EQ(got.limit, want.limit);
  }
}

// Uses two other sets of measures to show which values are computed from the chart and which way
// they move; the rows above hold them for one set only.
TEST(ControlTable, LaneLabelsAndDescriptionFollowTheChart) {
  struct Case {
    ControlLayoutMeasures measures;
    int labelY[4];
    int descriptionWidth;
  };
  // A label's y is the lane base less 18 plus the lane step for each lane: 340 - 18 = 322, then
  // 382, 442 and 502. The description starts at x 395 and ends at the chart's right edge, so 790
  // gives a width of 395 and 1014 gives 619.
  const Case cases[] = {
      {{340, 60, 790}, {322, 382, 442, 502}, 395},
      {{380, 100, 1014}, {362, 462, 562, 662}, 619},
  };
  for (const Case& c : cases) {
    const auto controls = MainWindowControls(c.measures);
    // V1 to V4 are at the indexes 17 to 20 of the table. The lookup is by position because these
    // labels have no id, so a row inserted before them would shift it.
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(controls[static_cast<std::size_t>(17 + lane)].y, c.labelY[lane]);
    const auto description =
        std::find_if(controls.begin(), controls.end(), [](const ControlRow& s) { return s.id == 900; });
    // The iterator is dereferenced next, which must not happen if no row has the id 900.
    ASSERT_NE(description, controls.end());
    EXPECT_EQ(description->w, c.descriptionWidth);
  }
}

// Flattens the menu into one list, with the popup's title repeated on each item, so that a single
// comparison covers titles, items and their order. A separator is an item with an empty text and
// command 0.
TEST(MenuTable, MatchesMenuOne) {
  struct Row {
    const char* popup;
    const char* text;
    int command;
  };
  // clang-format off
  const Row expected[] = {
      {"&Work", "&Run           F9", 101}, {"&Work", "&Stop          F10", 102},
      {"&Work", "&Pause       F11", 103},  {"&Work", "&Clean        F12", 104},
      {"&Work", "", 0},                    {"&Work", "E&xit", 110},
      {"&Methods", "&Insert method", 201}, {"&Methods", "&Delete method", 202},
      {"&Methods", "", 0},                 {"&Methods", "Item", 219},
      {"&Setup", "&Interface setup", 301}, {"&Setup", "", 0},
      {"&Setup", "&Precision work", 302},  {"&Setup", "&Common work", 303},
      {"&Help", "&Help Index     F1", 401}, {"&Help", "&About...", 402},
  };
  // clang-format on
  std::vector<Row> got;
  // The collected rows keep pointers into the strings of the menu table, not copies, so those
  // strings have to live until the last comparison.
  for (const PopupRow& popup : MainMenu()) {
    for (const MenuItemRow& item : popup.items) got.push_back({popup.title.c_str(), item.text.c_str(), item.command});
  }
  ASSERT_EQ(got.size(), std::size(expected));
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    // The fields are C strings, so EXPECT_STREQ is needed to compare the characters; EXPECT_EQ
    // would compare addresses.
    EXPECT_STREQ(got[i].popup, expected[i].popup);
    EXPECT_STREQ(got[i].text, expected[i].text);
    EXPECT_EQ(got[i].command, expected[i].command);
  }
  // Qt shows what follows a tab in a menu text as a separate shortcut column. The table sets its
  // key names off with spaces, and a tab must not creep in.
  for (const Row& row : got) EXPECT_EQ(std::string(row.text).find('\t'), std::string::npos);
}

TEST(AcceleratorTable, MatchesMainAccel) {
  using A = AcceleratorKey;
  // Ten rows for five commands: 101, 103 and 104 have a function key and a Ctrl letter each, 102
  // has Escape besides, and 401 has F1 alone. The order is compared too.
  const AcceleratorRow expected[] = {
      {A::F9, false, 101},     {A::LetterR, true, 101}, {A::F10, false, 102}, {A::LetterS, true, 102},
      {A::F11, false, 103},    {A::LetterP, true, 103}, {A::F12, false, 104}, {A::LetterC, true, 104},
      {A::Escape, false, 102}, {A::F1, false, 401},
  };
  const auto& table = MainAccelerators();
  ASSERT_EQ(table.size(), std::size(expected));
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].key, expected[i].key) << i;
    EXPECT_EQ(table[i].ctrl, expected[i].ctrl) << i;
    EXPECT_EQ(table[i].command, expected[i].command) << i;
  }
}

// One dialog as it is expected to be. The template is given as a pointer to the function that
// returns it, so the loop can fetch each one in turn, and checkTexts decides how an empty text
// among the items is to be read.
struct TemplateCase {
  const DialogTemplate& (*get)();
  const char* name;
  const char* caption;
  int x, y, w, h;
  std::vector<DialogItemRow> items;  // text checked where the table fixes it
  bool checkTexts;
};

TEST(DialogTemplates, MatchThePublishedTemplates) {
  using D = DialogItemKind;
  // The item order within a dialog counts, since the items are compared by index. The About box
  // alone has checkTexts off: its empty static texts stand for lines that are not spelled out
  // here.
  const TemplateCase cases[] = {
      // clang-format off
      {&AboutTemplate, "ABOUT", "Sorvenna", 18, 16, 129, 69,
       {{D::StaticText, -1, 10, 9, 86, 8, "", 0}, {D::StaticText, -1, 31, 46, 34, 8, "", 0},
        {D::Icon, -1, 9, 45, 16, 16, "logo", 0}, {D::Icon, -1, 102, 15, 16, 16, "icon_1", 0},
        {D::DefaultButton, 1, 78, 48, 40, 14, "OK", 0}, {D::StaticText, -1, 10, 18, 87, 8, "program \"Sorvenna\" ", 0},
        {D::StaticText, -1, 10, 27, 78, 8, "", 0}, {D::BlackFrame, -1, 5, 7, 119, 33, "", 0},
        {D::StaticText, -1, 36, 56, 18, 8, "", 0}},
       false},
      {&AddressTemplate, "ADDRESS", "Interface LPQ-716", 18, 23, 106, 54,
       {{D::DefaultButton, 1, 66, 15, 33, 14, "&OK", 0}, {D::DropDownList, 101, 11, 16, 43, 64, "", 0},
        {D::PushButton, 2, 66, 33, 33, 14, "&Cancel", 0}, {D::StaticText, -1, 7, 5, 58, 8, "Interface address", 0},
        {D::StaticText, 102, 13, 37, 40, 8, "Text", 0}},
       true},
      {&MethodInsertTemplate, "METHOD_INSERT", "Insert method", 34, 18, 101, 63,
       {{D::Edit, 101, 8, 20, 85, 12, "", 20}, {D::DefaultButton, 1, 53, 38, 36, 14, "&OK", 0},
        {D::PushButton, 2, 12, 38, 36, 14, "&Cancel", 0}, {D::StaticText, -1, 16, 8, 68, 8, "Name of the method:", 0}},
       true},
      {&MethodDeleteTemplate, "METHOD_DELETE", "Delete method", 38, 23, 94, 53,
       {{D::Edit, 101, 66, 10, 18, 12, "", 20}, {D::DefaultButton, 1, 50, 33, 35, 14, "&OK", 0},
        {D::PushButton, 2, 8, 33, 35, 14, "&Cancel", 0}, {D::StaticText, -1, 8, 8, 48, 8, "Number of the", 0},
        {D::StaticText, -1, 8, 16, 52, 8, "method deleted", 0}, {D::BlackFrame, -1, 4, 5, 85, 22, "", 0}},
       true},
      // clang-format on
  };
  for (const TemplateCase& c : cases) {
    SCOPED_TRACE(c.name);
    const DialogTemplate& t = c.get();
    EXPECT_EQ(t.name, c.name);
    EXPECT_EQ(t.caption, c.caption);
    // Wrapped in arrays so that one comparison covers position and size, and a failure shows all
    // four numbers.
    EXPECT_EQ((std::array{t.x, t.y, t.w, t.h}), (std::array{c.x, c.y, c.w, c.h}));
    // Must stop on a difference, as the items of both sides are read with the same index.
    ASSERT_EQ(t.items.size(), c.items.size());
    for (std::size_t i = 0; i < c.items.size(); ++i) {
      SCOPED_TRACE(i);
      const DialogItemRow& got = t.items[i];
      const DialogItemRow& want = c.items[i];
      EXPECT_EQ(got.kind, want.kind);
      EXPECT_EQ(got.id, want.id);
      EXPECT_EQ((std::array{got.x, got.y, got.w, got.h}), (std::array{want.x, want.y, want.w, want.h}));
      EXPECT_EQ(got.limit, want.limit);
      // With checkTexts off, an empty expected text means "not compared": the About box's item 0
      // is skipped, while its "OK" is still checked. With it on, an empty text is a demand, so the
      // drop-down list of the address dialog must really have none.
      if (c.checkTexts || !want.text.empty()) {
        EXPECT_EQ(got.text, want.text);
      }
    }
  }
}

// Covers the four static texts that the comparison of the templates leaves open, by their form
// instead of their wording: none may be empty, one has a fixed beginning and one consists of
// digits.
TEST(AboutTemplate, CarriesTheMakersLines) {
  const DialogTemplate& about = AboutTemplate();
  // These are the indexes of the static texts left empty in the expected rows. Index 7 is empty
  // there as well but is a frame, so it is not asked for a text.
  for (std::size_t line : {0u, 1u, 6u, 8u}) EXPECT_FALSE(about.items[line].text.empty()) << line;
  // rfind() with position 0 can match only at the very start, so the result is 0 if the text
  // begins with "made by " and npos otherwise.
  EXPECT_EQ(about.items[6].text.rfind("made by ", 0), 0u);
  // all_of() is also true for an empty text; only the check for emptiness above makes this mean at
  // least one digit. The cast is needed because isdigit() is undefined for negative char values.
  EXPECT_TRUE(std::all_of(about.items[8].text.begin(), about.items[8].text.end(),
                          [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }));
}

// "icon_1" and "ICON_1" must lead to the same icon, and a name that is not in the table must give
// null instead of some default icon.
TEST(Icons, AreFoundByNameWithoutRegardToCase) {
  EXPECT_EQ(IconByName("icon_1"), ProgramIcon());
  EXPECT_EQ(IconByName("ICON_1"), ProgramIcon());
  EXPECT_EQ(IconByName("Logo"), LogoIcon());
  EXPECT_EQ(IconByName("icon_2"), nullptr);
}

}  // namespace
}  // namespace sorvenna
