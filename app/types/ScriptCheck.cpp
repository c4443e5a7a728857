/*
 * Finds the first problem of a script, in order of lines and then of items. CheckScript lets a
 * temporary TFormat split the text, and CheckItem judges each piece until one has a problem.
 */
#include "app/types/ScriptCheck.h"

#include <string_view>
#include <vector>

#include "formats/ControlText.h"
#include "formats/FileTypes.h"
#include "recovery/SignatureMatcher.h"

namespace app {
namespace {

using Problem = TScriptCheck::Problem;

// The first problem of one item, and the text it is about.
Problem CheckItem(std::string_view item, bool last, std::string& text) {
  // "A=B#C" gives the offset "A" and the value "C". What stands between "=" and the first "#"
  // after it is not checked.
  const std::size_t eq = item.find('=');
  // A missing "=" counts only in the last item; an earlier item without it passes.
  if (eq == std::string_view::npos) return last ? Problem::NoEquals : Problem::None;
  const std::string_view offset = item.substr(0, eq);
  if (!ReadSignatureNumber(offset)) {
    text = TrimControls(offset);
    return Problem::BadOffset;
  }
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

}  // namespace

TScriptCheck CheckScript(const std::string& script) {
  TFormat format;
  format.ScanBytes = script;
  TScriptCheck check;
  check.Lines = format.CountSignatureLines();
  for (int line = 0; line < check.Lines; ++line) {
    const std::vector<std::string> items = format.GetSignatureItems(line);
    if (items.empty()) {
      check.Found = Problem::EmptyLine;
      check.Line = line;
      // Later lines stay unchecked, and Item keeps its -1.
      return check;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
      const Problem problem = CheckItem(items[i], i + 1 == items.size(), check.Text);
      if (problem == Problem::None) continue;
      check.Found = problem;
      check.Line = line;
      check.Item = static_cast<int>(i);
      return check;
    }
  }
  return check;
}

}  // namespace app
