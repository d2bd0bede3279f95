#pragma once
// The position of a window, kept in the configuration.

#include <string>

class QWidget;

namespace kestrova {

class IInstanceData;

// Category "position", section Name: "Left", "Top", "Width", "Height" of the normal (restored)
// rectangle and "Maximized".
void SaveFormPosition(IInstanceData& instance, const std::string& name, const QWidget& form);
// Applies the rectangle when the section exists; maximizes when "Maximized" (default
// defaultMaximized) says so, section or not.
void LoadFormPosition(IInstanceData& instance, const std::string& name, QWidget& form,
                      bool defaultMaximized);

} // namespace kestrova
