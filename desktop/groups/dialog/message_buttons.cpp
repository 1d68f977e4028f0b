/*
 * Maps the page's `buttons` name to the labels shown, left to right, and to the answer text that
 * each index returns.
 */
#include "groups/dialog/message_buttons.hpp"

namespace kestrune::dialog {

std::string ButtonSet::answer(std::optional<std::size_t> chosen) const {
  // Out-of-range or missing indexes give the closed answer; for example, YesNo with index 5 gives
  // "No".
  if (chosen && *chosen < answers.size()) return answers[*chosen];
  return closedAnswer;
}

std::optional<ButtonSet> button_set(const nlohmann::json& buttons,
                                    const std::optional<std::string>& okLabel) {
  // `okLabel` only renames the shown label; the page still receives "Ok".
  const std::string ok = okLabel.value_or("OK");
  std::string name = "Ok";
  if (!buttons.is_null()) {
    if (!buttons.is_string()) return std::nullopt;
    name = buttons.get<std::string>();
  }
  if (name == "Ok") return ButtonSet{{ok}, {"Ok"}, "Cancel"};
  if (name == "OkCancel") return ButtonSet{{"Cancel", ok}, {"Cancel", "Ok"}, "Cancel"};
  if (name == "YesNo") return ButtonSet{{"No", "Yes"}, {"No", "Yes"}, "No"};
  if (name == "YesNoCancel") return ButtonSet{{"Cancel", "No", "Yes"}, {"Cancel", "No", "Yes"}, "Cancel"};
  return std::nullopt;
}

}  // namespace kestrune::dialog
