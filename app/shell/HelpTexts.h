#pragma once
// The help viewer's own texts.

namespace app::help_texts {

inline constexpr const char* kViewerMissingText =
    "Unable to view HTML help (*.chm). Update windows help system. Get new \"HHCTRL.OCX\" library.";
inline constexpr const char* kViewerMissingCaption = "Warning!";
inline constexpr const char* kContentsFile = "contents.txt";
inline constexpr const char* kFirstPage = "index.html";
inline constexpr const char* kWindowTitle = "File Salvix Professional Help";

// Each window's own page, for its Help button and F1.
inline constexpr const char* kWizardPages[] = {"wizard.html#start", "wizard.html#types", "wizard.html#progress",
                                               "wizard.html#finish"};
inline constexpr const char* kAdvancedParametersPage = "advanced-parameters.html";
inline constexpr const char* kFormatEditorPage = "recovery-scripts.html";

}  // namespace app::help_texts
