/*
 * Gathers the wording of one page and one dialog as compile-time character arrays, with no logic
 * of its own. Entries with %1, %2 and so on are templates in the form QString::arg fills, so
 * renumbering them changes what the filling code must pass. Being inline, the arrays can be
 * included from several sources without duplicate definitions.
 */
#pragma once
// The texts of the file types page and the File Format Properties dialog.

namespace app::types_texts {

// The page.
inline constexpr char Label8[] = "Select file types what should be searched and reconstructed:";
inline constexpr char AddButton[] = "Add...";
inline constexpr char ModifyButton[] = "Modify...";
inline constexpr char DeleteButton[] = "Delete...";
inline constexpr char ShowAdvanced[] = "Show advanced controls";
inline constexpr char Label1[] = "Click Next to continue...";
inline constexpr char TreeName[] = "File types";
inline constexpr char DeleteQuestion[] = "Do you really want to remove \"%1\" file format?";
inline constexpr char DeleteCaption[] = "Confirmation";
inline constexpr char FormatToolTip[] = "Recovery order: %1\nFile extension: %2";
inline constexpr char NoFormats[] = "There are no file formats to choose from: %1.";
// The leading line break puts this on a line of its own when it follows other tooltip text.
inline constexpr char UnreadableScriptToolTip[] = "\nThe script cannot be read at %1.";

// The dialog.
inline constexpr char DialogCaption[] = "File Format Properties";
inline constexpr char CategoryLabel[] = "Category:";
inline constexpr char TitleLabel[] = "File Format Title:";
inline constexpr char OrderLabel[] = "Recovery Order:";
inline constexpr char ExtensionLabel[] = "FileExtension:";
inline constexpr char DescriptionLabel[] = "Description:";
inline constexpr char PrefixLabel[] = "Prefix:";
inline constexpr char SearchCheck[] = "Search?";
inline constexpr char ScriptLabel[] = "Recovery script:";
// The & makes the next letter the Alt shortcut on a Qt button.
inline constexpr char OkButton[] = "&OK";
inline constexpr char CancelButton[] = "&Cancel";
inline constexpr char HelpButton[] = "&Help";

// The line under the script that says whether it reads.
inline constexpr char ScriptEmpty[] = "Empty script: it finds nothing.";
inline constexpr char OneLine[] = "1 signature line";
inline constexpr char ManyLines[] = "%1 signature lines";
inline constexpr char ScriptReads[] = "%1, all readable.";
// Has no closing full stop, because the problem texts below end with their own.
inline constexpr char ScriptProblem[] = "%1; line %2, item %3: %4";
inline constexpr char ScriptEmptyLine[] = "%1; line %2 is empty and never matches.";
// Carries its own %1: fill it before it goes into another template, or the numbers mix.
inline constexpr char BadOffset[] = "the offset \"%1\" is not a number.";
inline constexpr char BadValue[] = "the value \"%1\" is not a number.";
inline constexpr char NoEquals[] = "no \"=\", so the line never matches.";
inline constexpr char NoHash[] = "no \"#\" after \"=\", so the item is skipped.";
// Here the missing "#" costs the whole line, while in NoHash it costs just the item.
inline constexpr char NoHashLast[] = "no \"#\" after \"=\", so the line never matches.";

}  // namespace app::types_texts
