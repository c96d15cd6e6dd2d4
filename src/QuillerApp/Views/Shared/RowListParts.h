#pragma once

// The builders of the screens that list rows in cards (mock server, MCP
// inspector, environments): a heading, a scrolling list of keyed rows, the
// rounded row those lists hold and a field that writes every edit through.
//
// Threads: the GUI thread.

#include <functional>
#include <memory>
#include <string>

class QFont;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QString;
class QVBoxLayout;
class QWidget;

namespace tarn {
class TarnRoundedFill;
}

namespace quiller {

class KeyedRowStack;

// A heading named `name` in `font` and the primary text colour, added to
// `column` of `parent`.
QLabel* addHeading(QVBoxLayout* column, QWidget* parent, const QFont& font, const char* name);

// A clear scrolling list named `name` that takes the rest of `column` of
// `parent`; the returned stack keeps its rows, 6 apart.
std::unique_ptr<KeyedRowStack> addRowList(QVBoxLayout* column, QWidget* parent, const char* name);

// A row of such a list: a rounded fill in the second surface colour, `padding`
// inside.
tarn::TarnRoundedFill* makeListRow(const char* name, int padding);
// The row's widgets side by side, without margins.
QHBoxLayout* rowLine(QWidget* row);

// A one-line glass field named `name` that hands every edit the user makes to
// `edited`.
QLineEdit* makeBoundField(const char* name, const QString& placeholder, QWidget* parent,
                          std::function<void(const std::string&)> edited);

} // namespace quiller
