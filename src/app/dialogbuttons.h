#pragma once
// The closing buttons of a small dialog: the accepting one (OK, Yes) named BitBtn1 and the refusing one
// (Cancel, No) named BitBtn2, as the stored layouts and the window tests know them, side by side at the
// dialog's bottom right. Captions, icons, the default button and what a click does stay the dialog's own.

class QHBoxLayout;
class QPushButton;

// Names the two buttons and returns their row, for the dialog to add at its foot.
[[nodiscard]] QHBoxLayout *closingButtonRow(QPushButton *bitBtn1, QPushButton *bitBtn2);
