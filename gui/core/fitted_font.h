// Texts that keep to a control's fixed width: the design's widths were drawn for a smaller
// font than the one a style may bring, so a value or a list entry that does not fit is shown
// in a slightly smaller font rather than cut off.
#pragma once

#include <QFont>
#include <QString>

class QCheckBox;
class QComboBox;

// `base`, made smaller in half-point steps until `text` fits `width` pixels, but never below
// kSmallestFittedFont of its size (a text that fits no size gets the smallest).
constexpr double kSmallestFittedFont = 0.75;
QFont FittedFont(const QFont& base, const QString& text, int width);

// The combo box shows its current entry in a font that fits its edit field, follows its parent's
// font otherwise, and keeps doing so when its size, entry or the program's font change.
void KeepComboTextFitted(QComboBox* box);
// The same for a check box's caption beside its box.
void KeepCheckBoxTextFitted(QCheckBox* box);
