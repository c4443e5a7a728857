/*
 * Walks a script line by line and item by item, as the matcher compiles it, and stops at the first
 * problem its caller cares about. CheckItem judges one item and FirstProblem does the walk;
 * CheckScript and UnreadableNumberIn differ in the filter they pass. CheckItem repeats the
 * decisions of CompileSignatureLine, so the two must change together.
 */
#include "recovery/ScriptCheck.h"

#include <string_view>
#include <vector>

#include "formats/ControlText.h"
#include "formats/FileTypes.h"
#include "platform/PrintableText.h"
#include "recovery/SignatureMatcher.h"

namespace {

using Problem = TScriptCheck::Problem;

// The first problem of one item, and the text it is about.
Problem CheckItem(std::string_view item, bool last, std::string& text) {
  const std::size_t eq = item.find('=');
  // The matcher skips such an item, which costs the line its match only in last place.
  if (eq == std::string_view::npos) return last ? Problem::NoEquals : Problem::None;
  const std::string_view offset = item.substr(0, eq);
  // Read before the "#" is looked for, so "zz=41" is a bad offset, not a missing "#".
  if (!ReadSignatureNumber(offset)) {
    text = TrimControls(offset);
    return Problem::BadOffset;
  }
  // Text between "=" and "#" is ignored: "0=a#0x4D" gives offset 0 and value 0x4D.
  const std::string_view rest = item.substr(eq + 1);
  const std::size_t hash = rest.find('#');
  if (hash == std::string_view::npos) return last ? Problem::NoHashLastItem : Problem::NoHash;
  const std::string_view value = rest.substr(hash + 1);
  if (!ReadSignatureNumber(value)) {
    text = TrimControls(value);
    return Problem::BadValue;
  }
  return Problem::None;
}

// The first item, lines and items in order, whose problem `wanted` accepts;
// a check with Found None when there is none.
template <typename Wanted>
TScriptCheck FirstProblem(const std::string& script, Wanted wanted) {
  TFormat format;
  format.ScanBytes = script;
  TScriptCheck check;
  check.Lines = format.CountSignatureLines();
  for (int line = 0; line < check.Lines; ++line) {
    const std::vector<std::string> items = format.GetSignatureItems(line);
    if (items.empty() && wanted(Problem::EmptyLine)) {
      check.Found = Problem::EmptyLine;
      check.Line = line;
      return check;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
      std::string text;
      const Problem problem = CheckItem(items[i], i + 1 == items.size(), text);
      // An unwanted problem doesn't end the walk, so a bad value after an item without "#" is
      // still found.
      if (problem == Problem::None || !wanted(problem)) continue;
      check.Found = problem;
      check.Line = line;
      check.Item = static_cast<int>(i);
      check.Text = text;
      return check;
    }
  }
  return check;
}

}  // namespace

TScriptCheck CheckScript(const std::string& script) {
  return FirstProblem(script, [](Problem) { return true; });
}

std::optional<std::string> UnreadableNumberIn(const std::string& script) {
  const TScriptCheck check =
      FirstProblem(script, [](Problem problem) { return problem == Problem::BadOffset || problem == Problem::BadValue; });
  if (check.Found == Problem::None) return std::nullopt;
  // Both accepted problems come from an item, so Item is never -1 here.
  return "line " + std::to_string(check.Line + 1) + ", item " + std::to_string(check.Item + 1) + ": the " +
         (check.Found == Problem::BadOffset ? "offset " : "value ") + platform::QuotedForDisplay(check.Text, 40) +
         " is not a number";
}
