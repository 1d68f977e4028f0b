/*
 * Checks the dialog command group against the fake platform that GroupCalls supplies. Each test
 * starts a "plugin:dialog|..." call and lets the platform run until a message box or file panel
 * has been asked for. It then inspects the recorded request, answers it through the request's done
 * callback, and compares the finished answer. Arguments of the wrong form must finish with an
 * error while nothing is recorded. A path becomes writable only after a save panel has answered
 * with it.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "groups/group_calls.hpp"

namespace kestrune::testing {
namespace {

using wickmere::MessageKind;
namespace stdfs = std::filesystem;

class DialogGroup : public GroupCalls {};

TEST_F(DialogGroup, TheMessageBoxFollowsTheArgumentsAndAnswersWithTheButton) {
  struct Case {
    Json arguments;
    std::string title;
    MessageKind kind;
    std::vector<std::string> buttons;
    std::optional<std::size_t> chosen;  // none: closed without a button
    std::string answer;
  };
  // Traced mapping: "OkCancel" asks for {"Cancel", "OK"}. Index 1 answers "Ok", while index 0 or
  // closing answers "Cancel". "YesNo" closed answers "No". "okButtonLabel" changes only the shown
  // label, so "Fine" still answers "Ok". A null title falls back to "Kestrune", like a missing
  // one.
  const Case cases[] = {
      // The page's confirm: headed by the application's name, OK on the right.
      {{{"message", "Delete ITM-0001 — Lamp?"}, {"buttons", "OkCancel"}},
       "Kestrune",
       MessageKind::Info,
       {"Cancel", "OK"},
       1,
       "Ok"},
      {{{"message", "Delete ITM-0001 — Lamp?"}, {"buttons", "OkCancel"}},
       "Kestrune",
       MessageKind::Info,
       {"Cancel", "OK"},
       0,
       "Cancel"},
      {{{"message", "Delete ITM-0001 — Lamp?"}, {"buttons", "OkCancel"}},
       "Kestrune",
       MessageKind::Info,
       {"Cancel", "OK"},
       std::nullopt,
       "Cancel"},
      // The page's alert.
      {{{"message", "x"}}, "Kestrune", MessageKind::Info, {"OK"}, 0, "Ok"},
      {{{"message", "Really?"}, {"title", "T"}, {"kind", "warning"}, {"buttons", "YesNo"}},
       "T",
       MessageKind::Warning,
       {"No", "Yes"},
       std::nullopt,
       "No"},
      {{{"message", "Broken"}, {"kind", "error"}, {"title", nullptr}, {"okButtonLabel", "Fine"}},
       "Kestrune",
       MessageKind::Error,
       {"Fine"},
       0,
       "Ok"},
  };
  for (const auto& c : cases) {
    // Cleared per case so front() is this case's box, not one left from an earlier case.
    platform.messages.clear();
    auto answer = start(call("plugin:dialog|message", c.arguments));
    ASSERT_TRUE(platform.run_until([&] { return !platform.messages.empty(); })) << c.arguments;
    const auto& asked = platform.messages.front();
    EXPECT_EQ(asked.window, "main");
    EXPECT_EQ(asked.request.title, c.title);
    EXPECT_EQ(asked.request.text, c.arguments["message"]);
    EXPECT_EQ(asked.request.kind, c.kind);
    EXPECT_EQ(asked.request.buttons, c.buttons);
    // The index picks from the buttons vector. The answer is compared only after done, because the
    // call cannot finish before the box is answered.
    asked.done(c.chosen);
    EXPECT_EQ(finish(answer), Json({{"ok", c.answer}})) << c.arguments;
  }
}

TEST_F(DialogGroup, ArgumentsOfAnotherFormAreRefusedBeforeAnythingIsShown) {
  struct Case {
    std::string command;
    Json arguments;
    std::string error;
  };
  // Each case differs in one argument, so the error names the exact key: a missing message, an
  // unknown buttons or kind value, filters given as a string, or options that are not an object.
  const Case cases[] = {
      {"message", Json::object(),
       "invalid args `message` for command `message`: command message missing required key message"},
      {"message",
       {{"message", "x"}, {"buttons", "Maybe"}},
       "invalid args `buttons` for command `message`: expected one of \"Ok\", \"OkCancel\", \"YesNo\", "
       "\"YesNoCancel\""},
      {"message",
       {{"message", "x"}, {"kind", "loud"}},
       "invalid args `kind` for command `message`: expected one of \"info\", \"warning\", \"error\""},
      {"save",
       {{"options", {{"filters", "csv"}}}},
       "invalid args `options` for command `save`: expected `filters` to be a list of {name, extensions}"},
      {"open", {{"options", 7}}, "invalid args `options` for command `open`: expected an object"},
  };
  // No done callback is called here, so these answers cannot depend on any user choice.
  for (const auto& c : cases) {
    EXPECT_EQ(finish(start(call("plugin:dialog|" + c.command, c.arguments))), Json({{"error", c.error}}))
        << c.arguments;
  }
  // Holds for all five cases together: validation refused them before any box or panel was
  // recorded.
  EXPECT_TRUE(platform.messages.empty());
  EXPECT_TRUE(platform.panels.empty());
}

TEST_F(DialogGroup, TheSavePanelAnswersTheChosenPathAndMakesItWritable) {
  // The process id keeps concurrent runs of this test from sharing one folder.
  const stdfs::path folder = stdfs::temp_directory_path() / ("kestrune-dialog-" + std::to_string(::getpid()));
  stdfs::create_directories(folder);
  const stdfs::path chosen = folder / "inventory-2024-03-10.csv";

  auto answer =
      start(call("plugin:dialog|save", {{"options",
                                         {{"defaultPath", "inventory-2024-03-10.csv"},
                                          {"filters", {{{"name", "CSV"}, {"extensions", {"csv"}}}}}}}}));
  ASSERT_TRUE(platform.run_until([&] { return !platform.panels.empty(); }));
  const auto& request = platform.panels.front().request;
  EXPECT_EQ(request.mode, wickmere::FilePanelMode::Save);
  // For a save, defaultPath "inventory-2024-03-10.csv" becomes the proposed name and sets no
  // folder. Compare the open panel below, where "/tmp" becomes the folder.
  EXPECT_FALSE(request.folder);
  EXPECT_EQ(request.proposedName, "inventory-2024-03-10.csv");
  ASSERT_EQ(request.filters.size(), 1u);
  EXPECT_EQ(request.filters[0].name, "CSV");
  EXPECT_EQ(request.filters[0].extensions, std::vector<std::string>{"csv"});

  // Before the user chooses, the file may not be written.
  EXPECT_EQ(write(uri_component(chosen.string()), "early"),
            Json({{"error", "forbidden path: " + chosen.string()}}));
  platform.panels.front().done({chosen});
  EXPECT_EQ(finish(answer), Json({{"ok", chosen.string()}}));
  // The same write that was refused before the choice now succeeds, because the panel's answer
  // granted the path.
  EXPECT_EQ(write(uri_component(chosen.string()), "Name\n"), Json({{"ok", nullptr}}));
  std::ifstream written(chosen);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "Name\n");

  // Cancelling answers null.
  EXPECT_EQ(choose_in_save_panel(std::nullopt), Json({{"ok", nullptr}}));
  stdfs::remove_all(folder);
}

TEST_F(DialogGroup, TheOpenPanelAnswersOnePathOrAList) {
  auto single = start(call("plugin:dialog|open", {{"options", {{"defaultPath", "/tmp"}}}}));
  // Panels accumulate across the three calls and are never cleared. Each call therefore waits for
  // the count to grow by one and answers the panel at its own index.
  ASSERT_TRUE(platform.run_until([&] { return platform.panels.size() == 1; }));
  EXPECT_EQ(platform.panels[0].request.mode, wickmere::FilePanelMode::Open);
  EXPECT_EQ(platform.panels[0].request.folder, stdfs::path("/tmp"));
  // One path without "multiple" answers a bare string.
  platform.panels[0].done({"/tmp/a.csv"});
  EXPECT_EQ(finish(single), Json({{"ok", "/tmp/a.csv"}}));

  auto several = start(call("plugin:dialog|open", {{"options", {{"multiple", true}}}}));
  ASSERT_TRUE(platform.run_until([&] { return platform.panels.size() == 2; }));
  EXPECT_TRUE(platform.panels[1].request.multiple);
  // With "multiple" the answer is a list, in the order the panel gave.
  platform.panels[1].done({"/tmp/a.csv", "/tmp/b.csv"});
  EXPECT_EQ(finish(several), Json({{"ok", {"/tmp/a.csv", "/tmp/b.csv"}}}));

  auto cancelled = start(call("plugin:dialog|open", Json::object()));
  ASSERT_TRUE(platform.run_until([&] { return platform.panels.size() == 3; }));
  // An empty choice is a cancel and answers null, not an empty list.
  platform.panels[2].done({});
  EXPECT_EQ(finish(cancelled), Json({{"ok", nullptr}}));

  // Opening grants nothing: only a save panel's choice may be written.
  EXPECT_EQ(write(uri_component("/tmp/a.csv"), "x"), Json({{"error", "forbidden path: /tmp/a.csv"}}));
}

}  // namespace
}  // namespace kestrune::testing
