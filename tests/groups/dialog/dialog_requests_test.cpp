/*
 * Checks two translators of dialog requests. button_set turns a message dialog's buttons value and
 * an optional custom label into the labels shown and the answers returned. panel_request turns a
 * page's JSON options, a panel mode, a working folder and a folder test into a file panel request
 * or an error text. Each test feeds literal JSON and compares fields of the result. The folder
 * test used here reports that no folder exists.
 */
#include <gtest/gtest.h>

#include "groups/dialog/message_buttons.hpp"
#include "groups/dialog/panel_options.hpp"

namespace kestrune::dialog {
namespace {

using nlohmann::json;

// Labels and answers line up by index, and closed is the answer given when the dialog is dismissed
// without a choice, read through answer(nullopt).
TEST(MessageButtons, LabelsAndAnswers) {
  struct Case {
    json buttons;
    std::vector<std::string> labels;
    std::vector<std::string> answers;
    std::string closed;
  };
  // A null buttons value behaves like "Ok". Dismissing a dialog that has no Cancel button, such as
  // YesNo, answers "No".
  const Case cases[] = {
      {nullptr, {"OK"}, {"Ok"}, "Cancel"},
      {"Ok", {"OK"}, {"Ok"}, "Cancel"},
      {"OkCancel", {"Cancel", "OK"}, {"Cancel", "Ok"}, "Cancel"},
      {"YesNo", {"No", "Yes"}, {"No", "Yes"}, "No"},
      {"YesNoCancel", {"Cancel", "No", "Yes"}, {"Cancel", "No", "Yes"}, "Cancel"},
  };
  for (const auto& c : cases) {
    auto set = button_set(c.buttons, std::nullopt);
    ASSERT_TRUE(set) << c.buttons;
    EXPECT_EQ(set->labels, c.labels) << c.buttons;
    EXPECT_EQ(set->answers, c.answers) << c.buttons;
    EXPECT_EQ(set->answer(std::nullopt), c.closed) << c.buttons;
  }
  // Names are matched case-sensitively, and an array is no buttons value, so both give no set.
  EXPECT_FALSE(button_set("okcancel", std::nullopt));
  EXPECT_FALSE(button_set(json::array({"OK"}), std::nullopt));

  // The custom label renames only the OK button and its answer stays "Ok". Index 1 of
  // {"Cancel","Delete"} answers "Ok", while index 7, past both buttons, falls back to the closed
  // answer "Cancel".
  auto renamed = button_set("OkCancel", "Delete");
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->labels, (std::vector<std::string>{"Cancel", "Delete"}));
  EXPECT_EQ(renamed->answer(1), "Ok");
  EXPECT_EQ(renamed->answer(7), "Cancel");
}

// In save mode a bare file name becomes the proposed name with no folder, filters pass through
// unchanged, and the panel may create folders.
TEST(PanelOptions, ThePagesSaveOptions) {
  const auto none = [](const std::filesystem::path&) { return false; };
  auto request = panel_request(json{{"defaultPath", "inventory-2024-03-10.csv"},
                                    {"filters", {{{"name", "CSV"}, {"extensions", {"csv"}}}}}},
                               wickmere::FilePanelMode::Save, "/work", none);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->mode, wickmere::FilePanelMode::Save);
  EXPECT_FALSE(request->folder);
  EXPECT_EQ(request->proposedName, "inventory-2024-03-10.csv");
  ASSERT_EQ(request->filters.size(), 1u);
  EXPECT_EQ(request->filters[0].name, "CSV");
  EXPECT_EQ(request->filters[0].extensions, std::vector<std::string>{"csv"});
  EXPECT_TRUE(request->canCreateDirectories);

  // A null directory counts as false. A defaultPath naming a file sets the folder to its parent,
  // /tmp, even though the folder test denies every folder.
  auto open = panel_request(json{{"multiple", true}, {"directory", nullptr}, {"defaultPath", "/tmp/x.csv"}},
                            wickmere::FilePanelMode::Open, "/work", none);
  ASSERT_TRUE(open);
  EXPECT_TRUE(open->multiple);
  EXPECT_FALSE(open->directories);
  EXPECT_EQ(open->folder, std::filesystem::path("/tmp"));

  EXPECT_TRUE(panel_request(nullptr, wickmere::FilePanelMode::Save, "/work", none));
}

// Every rejected form names what was expected. A filter without extensions, one with a non-text
// extension, and filters that are not a list all share one message.
TEST(PanelOptions, OptionsOfAnotherFormSayWhatWasExpected) {
  const auto none = [](const std::filesystem::path&) { return false; };
  struct Case {
    json options;
    std::string expected;
  };
  const Case cases[] = {
      {"x", "expected an object"},
      {{{"defaultPath", 3}}, "expected `defaultPath` to be a string"},
      {{{"filters", {{{"name", "CSV"}}}}}, "expected `filters` to be a list of {name, extensions}"},
      {{{"filters", {{{"name", "CSV"}, {"extensions", {1}}}}}},
       "expected `filters` to be a list of {name, extensions}"},
      {{{"filters", "csv"}}, "expected `filters` to be a list of {name, extensions}"},
      {{{"multiple", "yes"}}, "expected `multiple` to be a boolean"},
  };
  for (const auto& c : cases) {
    auto request = panel_request(c.options, wickmere::FilePanelMode::Open, "/work", none);
    ASSERT_FALSE(request) << c.options;
    EXPECT_EQ(request.error(), c.expected) << c.options;
  }
}

}  // namespace
}  // namespace kestrune::dialog
