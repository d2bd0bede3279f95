#pragma once
// What the action and event editors share: their open and save dialogs and their error box.

#include <QStringList>

#include <string>

class QWidget;

namespace kestrova {

// The action list files' filter as Qt shows it: the action lists, then every file.
QStringList ActionListNameFilters();

// A non-native file dialog named objectName (so a test can answer it), in folder, with the
// given filters; fileName starts as the suggestion and gets the file chosen. False when cancelled.
bool RunEditorFileDialog(QWidget* parent, const char* objectName, const std::string& title,
                         bool save, const QStringList& filters, const std::string& folder,
                         std::string& fileName);

// The error box of the editors: the text under the caption "Error" with an OK button.
void ShowEditorError(const std::string& text);

} // namespace kestrova
