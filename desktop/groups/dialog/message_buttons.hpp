#pragma once
// The buttons of a message box as the page names them, and the answer each gives.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrune::dialog {

struct ButtonSet {
  std::vector<std::string> labels;   // as shown, left to right
  std::vector<std::string> answers;  // what the page gets for each label
  std::string closedAnswer;          // for every other way of closing the box

  // The answer for the chosen button's index, or for a box closed without one.
  std::string answer(std::optional<std::size_t> chosen) const;
};

// `buttons` as sent (null when absent): "Ok" (the default: one "OK"), "OkCancel", "YesNo" or
// "YesNoCancel". The affirmative button stands on the right; closing the box counts as
// "Cancel", or "No" where there is no Cancel. `okLabel` renames the OK button. None for a value
// of another form.
std::optional<ButtonSet> button_set(const nlohmann::json& buttons, const std::optional<std::string>& okLabel);

// The text that tells the page what `buttons` may be.
inline constexpr std::string_view kButtonSetsExpected =
    "expected one of \"Ok\", \"OkCancel\", \"YesNo\", \"YesNoCancel\"";

}  // namespace kestrune::dialog
