/*
 * Builds the formatting bar of the HTML editor and turns its clicks into EditorCommand values. The
 * constructor walks kButtons in order and starts a new group widget at each separator. FlowLayout
 * wraps those groups into rows, and paintEvent draws a rule between neighbouring groups of one
 * row. Every command leaves through commandRequested, which bindTo forwards to an HtmlEditorView.
 * Dialogs are reached only through askLinkAddress, askColour and askPictureFile, which the
 * constructor sets last and which can be replaced. Each hint keeps its English text in a property,
 * so applyHints can translate it again at any time.
 */
#include "calendar/htmleditorbar.h"

#include "app/localization.h"
#include "calendar/htmleditoricons.h"
#include "calendar/htmleditorview.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLayout>
#include <QPainter>
#include <QToolButton>

using HtmlEditorIcons::Glyph;

namespace {

// The property that keeps a control's English hint, the fallback for every translation.
const char kEnglishHint[] = "englishHint";

// A number above 0 gives the button its object name, -1 stands for the colour pair, and 0 for a
// separator. A separator's glyph is never used.
struct ButtonEntry {
    int number; // SpeedButton<number>
    Glyph glyph;
    const char *hint;
    const char *command; // null: the button does more than send one fixed command
};

// In the order they stand on the bar; an entry of number 0 is a separator.
const ButtonEntry kButtons[] = {
    {8, Glyph::Bold, "Bold", "bold"},
    {9, Glyph::Italic, "Italic", "italic"},
    {10, Glyph::Underline, "Underline", "underline"},
    {13, Glyph::Strikethrough, "Strikethrough", "strikethrough"},
    {0, Glyph::Bold, nullptr, nullptr},
    {11, Glyph::Grow, "Increase font", nullptr},
    {12, Glyph::Shrink, "Decrease font", nullptr},
    {0, Glyph::Bold, nullptr, nullptr},
    {-1, Glyph::TextColour, nullptr, nullptr}, // the two colour buttons stand here
    {0, Glyph::Bold, nullptr, nullptr},
    {27, Glyph::RemoveFormat, "Remove format", "removeFormat"},
    {0, Glyph::Bold, nullptr, nullptr},
    {23, Glyph::NumberedList, "List with Numbers", "insertorderedlist"},
    {24, Glyph::BulletList, "List with Dots", "insertunorderedlist"},
    {25, Glyph::Indent, "Indent", "indent"},
    {26, Glyph::Outdent, "Outdent", "outdent"},
    {0, Glyph::Bold, nullptr, nullptr},
    {15, Glyph::Undo, "Undo", "undo"},
    {16, Glyph::Redo, "Redo", "redo"},
    {0, Glyph::Bold, nullptr, nullptr},
    {17, Glyph::Subscript, "Subscript", "subscript"},
    {18, Glyph::Superscript, "Superscript", "superscript"},
    {0, Glyph::Bold, nullptr, nullptr},
    {19, Glyph::JustifyLeft, "Justify left", "justifyleft"},
    {20, Glyph::JustifyCenter, "Justify center", "justifycenter"},
    {21, Glyph::JustifyRight, "Justify right", "justifyright"},
    {22, Glyph::JustifyFull, "Justify full", "justifyfull"},
    {0, Glyph::Bold, nullptr, nullptr},
    {28, Glyph::Link, "Insert hyperlink", nullptr},
    {29, Glyph::Unlink, "Remove hyperlink", "UnLink"},
    {14, Glyph::Image, "Insert image", nullptr}, // message editor only
};

// For example, 8 gives "SpeedButton8"; button() finds buttons by this name.
QString buttonName(int number) {
    return QStringLiteral("SpeedButton") + QString::number(number);
}

// The tooltip shows the English text at first; the property keeps it for later translation.
void setHint(QWidget *w, const QString &hint) {
    w->setToolTip(hint);
    w->setProperty(kEnglishHint, hint);
}

// Lays the bar's groups of controls out in a row, and in further rows when the window is too narrow for one,
// each row's groups centred on the row's height.
class FlowLayout : public QLayout {
public:
    // `gap` is the space between groups in a row, `rowGap` the space between rows.
    FlowLayout(QWidget *parent, int gap, int rowGap) : QLayout(parent), m_gap(gap), m_rowGap(rowGap) {}
    // The layout owns its items, so each one left in it is deleted here.
    ~FlowLayout() override {
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem *item) override { m_items << item; }
    int count() const override { return int(m_items.size()); }
    // QList::value gives nullptr for an index out of range, as QLayout expects.
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // Only measures: arrange with `apply` false places nothing.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect &rect) override {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }
    // All groups in one row: widths plus one gap between each pair, and the tallest height. For
    // example, widths 40, 60 and 30 with gap 9 give 148 before the margins.
    QSize sizeHint() const override {
        int width = 0;
        int height = 0;
        for (const QLayoutItem *item : m_items) {
            width += item->sizeHint().width() + (width ? m_gap : 0);
            height = qMax(height, item->sizeHint().height());
        }
        const QMargins m = contentsMargins();
        return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
    }
    // The widest single group, so the layout can shrink down to one group per row.
    QSize minimumSize() const override {
        QSize size;
        for (const QLayoutItem *item : m_items)
            size = size.expandedTo(item->minimumSize());
        const QMargins m = contentsMargins();
        return size + QSize(m.left() + m.right(), m.top() + m.bottom());
    }

private:
    // Returns the height the items need in `rect`'s width; places them when `apply`.
    int arrange(const QRect &rect, bool apply) const {
        const QRect area = rect.marginsRemoved(contentsMargins());
        int y = area.y();
        for (qsizetype first = 0; first < m_items.size();) {
            qsizetype end = first;
            int width = 0;
            int height = 0;
            // Groups are packed greedily; the first group of a row always goes in, even when it is
            // wider than the area, so the loop always moves on.
            while (end < m_items.size()) {
                const QSize size = m_items.at(end)->sizeHint();
                const int needed = width + (end > first ? m_gap : 0) + size.width();
                if (end > first && needed > area.width())
                    break;
                width = needed;
                height = qMax(height, size.height());
                ++end;
            }
            if (apply) {
                int x = area.x();
                for (qsizetype i = first; i < end; ++i) {
                    const QSize size = m_items.at(i)->sizeHint();
                    // Each group is centred in its row: in a row 26 high, a group 20 high goes 3
                    // down.
                    m_items.at(i)->setGeometry(QRect(QPoint(x, y + (height - size.height()) / 2), size));
                    x += size.width() + m_gap;
                }
            }
            y += height + m_rowGap;
            first = end;
        }
        // The last row gap is taken off and the bottom margin added. For example, margins of 2 and
        // one row 26 high give y 2, then 30, and the result 30 - 2 - 0 + 2 = 30.
        return y - m_rowGap - rect.y() + contentsMargins().bottom();
    }

    QList<QLayoutItem *> m_items;
    int m_gap;
    int m_rowGap;
};

// Also used by paintEvent to place the rule in the middle of the gap.
constexpr int kGroupGap = 9;

} // namespace

HtmlEditorBar::HtmlEditorBar(Kind kind, QWidget *parent) : QWidget(parent), m_kind(kind) {
    setObjectName(QStringLiteral("Panel1"));
    auto *flow = new FlowLayout(this, kGroupGap, 2);
    flow->setContentsMargins(2, 2, 2, 2);
    const auto newGroup = [this, flow] {
        auto *group = new QWidget(this);
        auto *row = new QHBoxLayout(group);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(1);
        flow->addWidget(group);
        m_groups << group;
        return row;
    };

    const bool message = kind == Kind::Message;
    QHBoxLayout *row = newGroup();
    m_fontBox = new QComboBox(this);
    // Each kind of bar names its boxes differently; applyTranslation maps both names back to the
    // message editor's.
    m_fontBox->setObjectName(message ? QStringLiteral("ComboBox1") : QStringLiteral("ComboBox9"));
    m_fontBox->setMaxVisibleItems(20);
    m_fontBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_fontBox->setMinimumContentsLength(14);
    setHint(m_fontBox, QStringLiteral("Font"));
    row->addWidget(m_fontBox);

    m_sizeBox = new QComboBox(this);
    m_sizeBox->setObjectName(message ? QStringLiteral("ComboBox2") : QStringLiteral("ComboBox10"));
    // Sizes 1 to 7; index 2 selects "3".
    for (int size = 1; size <= 7; ++size)
        m_sizeBox->addItem(QString::number(size));
    m_sizeBox->setMaxVisibleItems(7);
    m_sizeBox->setCurrentIndex(2);
    setHint(m_sizeBox, QStringLiteral("Font size"));
    row->addSpacing(2);
    row->addWidget(m_sizeBox);

    // textActivated fires only on the user's choice, so stepSize's setCurrentIndex sends no second
    // command.
    connect(m_fontBox, &QComboBox::textActivated, this, [this](const QString &font) { send("fontname", font); });
    connect(m_sizeBox, &QComboBox::textActivated, this, [this](const QString &size) { send("FontSize", size); });

    row = newGroup();
    for (const ButtonEntry &entry : kButtons) {
        if (entry.number == 0) {
            row = newGroup();
            continue;
        }
        // Made with -1, so addButton gives them no SpeedButton name; they get their ColorButton
        // names instead.
        if (entry.number < 0) {
            m_textColourButton = addButton(-1, int(Glyph::TextColour), QStringLiteral("Text color"));
            m_textColourButton->setObjectName(QStringLiteral("ColorButton1"));
            m_markingColourButton = addButton(-1, int(Glyph::MarkingColour), QStringLiteral("Marking text color"));
            m_markingColourButton->setObjectName(QStringLiteral("ColorButton2"));
            row->addWidget(m_textColourButton);
            row->addWidget(m_markingColourButton);
            connect(m_textColourButton, &QToolButton::clicked, this, [this] { chooseColour(false); });
            connect(m_markingColourButton, &QToolButton::clicked, this, [this] { chooseColour(true); });
            continue;
        }
        // The picture button exists only in the message bar, so button(14) is null elsewhere; this
        // is why it is checked below.
        if (entry.number == 14 && !message)
            continue;
        QToolButton *b = addButton(entry.number, int(entry.glyph), QString::fromLatin1(entry.hint));
        row->addWidget(b);
        // Entries with no command get their handlers after the loop.
        if (entry.command) {
            const QString command = QString::fromLatin1(entry.command);
            connect(b, &QToolButton::clicked, this, [this, command] { send(command); });
        }
    }
    // Must come after both colour buttons exist, since it sets both of their icons.
    paintColourButtons();

    // Buttons 11 and 12 are never skipped, so button() finds them. They send the command and move
    // the size box one step, within its range.
    connect(button(11), &QToolButton::clicked, this, [this] {
        send("increasefontsize");
        stepSize(1);
    });
    connect(button(12), &QToolButton::clicked, this, [this] {
        send("decreasefontsize");
        stepSize(-1);
    });
    connect(button(28), &QToolButton::clicked, this, &HtmlEditorBar::insertLink);
    if (QToolButton *image = button(14))
        connect(image, &QToolButton::clicked, this, &HtmlEditorBar::insertPicture);

    // The dialogs are called only through these functions, so each one can be replaced.
    askLinkAddress = [this] {
        return QInputDialog::getText(this, QStringLiteral("Create Link"), QStringLiteral("Input a link URL please"));
    };
    askColour = [this](const QColor &current) { return QColorDialog::getColor(current, this); };
    askPictureFile = [this] {
        return QFileDialog::getOpenFileName(
            this, QString(), QString(),
            QStringLiteral("Pictures (*.png *.jpg *.jpeg *.jpe *.jfif *.gif *.bmp *.ico *.webp *.svg);;All files (*)"));
    };
}

// A number of 0 or less leaves the object name unset.
QToolButton *HtmlEditorBar::addButton(int number, int glyph, const QString &hint) {
    auto *b = new QToolButton(this);
    if (number > 0)
        b->setObjectName(buttonName(number));
    b->setIcon(HtmlEditorIcons::icon(Glyph(glyph)));
    b->setIconSize(QSize(20, 20));
    b->setAutoRaise(true);
    // Like speed buttons, the bar never takes the focus, so the document keeps its selection and caret.
    b->setFocusPolicy(Qt::NoFocus);
    setHint(b, hint);
    return b;
}

QToolButton *HtmlEditorBar::button(int number) const {
    return findChild<QToolButton *>(buttonName(number));
}

// The second family is chosen when there are at least two; with one family it is the only one, and
// with none the index is -1.
void HtmlEditorBar::fillFontBox() {
    m_fontBox->clear();
    m_fontBox->addItems(QFontDatabase::families(QFontDatabase::Any));
    m_fontBox->setCurrentIndex(m_fontBox->count() > 1 ? 1 : m_fontBox->count() - 1);
}

// After each command, the focus goes back to the view so typing goes on in the document.
void HtmlEditorBar::bindTo(HtmlEditorView *view) {
    connect(this, &HtmlEditorBar::commandRequested, view, [view](const EditorCommand &command) {
        view->sendCommand(command);
        view->setFocus(Qt::OtherFocusReason);
    });
}

// Only widgets that carry the English property are touched; `lookup` gets the object name and the
// English text.
void HtmlEditorBar::applyHints(const std::function<QString(const QString &, const QString &)> &lookup) {
    for (QWidget *w : findChildren<QWidget *>()) {
        const QVariant english = w->property(kEnglishHint);
        if (english.isValid())
            w->setToolTip(lookup(w->objectName(), english.toString()));
    }
}

// The key is "form12", then the lowered control name, then "hint". For example, SpeedButton8 gives
// "form12speedbutton8hint", and ComboBox9 becomes "combobox1". When there is no key, the English
// text stays.
void HtmlEditorBar::applyTranslation() {
    applyHints([this](const QString &name, const QString &english) {
        // The table names the controls as the message editor does.
        QString control = name.toLower();
        if (name == m_fontBox->objectName())
            control = QStringLiteral("combobox1");
        else if (name == m_sizeBox->objectName())
            control = QStringLiteral("combobox2");
        const auto key = L10n::keyFromName(QStringLiteral("form12") + control + QStringLiteral("hint"));
        return key ? L10n::str(*key) : english;
    });
}

void HtmlEditorBar::send(const QString &name) {
    emit commandRequested(EditorCommand(name));
}

void HtmlEditorBar::send(const QString &name, const QString &value) {
    emit commandRequested(EditorCommand(name, value));
}

void HtmlEditorBar::stepSize(int step) {
    // Held to the list's range: at index 6, a step of +1 stays 6.
    const int last = m_sizeBox->count() - 1;
    m_sizeBox->setCurrentIndex(qBound(0, m_sizeBox->currentIndex() + step, last));
}

void HtmlEditorBar::chooseColour(bool marking) {
    // A reference, so storing the chosen colour updates the member this button shows.
    QColor &colour = marking ? m_markingColour : m_textColour;
    const QColor chosen = askColour(colour);
    // Only a cancel sends nothing: the colour confirmed is applied to the selection also when it is the one
    // the button holds already (the yellow offered at first, the colour of the last marking).
    if (!chosen.isValid())
        return;
    colour = chosen;
    paintColourButtons();
    send(marking ? QStringLiteral("hiliteColor") : QStringLiteral("forecolor"), EditorCommand::colourText(colour));
}

void HtmlEditorBar::insertLink() {
    // Sent also after a cancel, then with an empty address (the page ignores it).
    send(QStringLiteral("createLink"), askLinkAddress());
}

void HtmlEditorBar::insertPicture() {
    // An empty path is a cancel: nothing is emitted or sent.
    const QString path = askPictureFile();
    if (path.isEmpty())
        return;
    // Listeners learn the picture's path before the page is told to insert it.
    emit pictureInserted(path);
    send(QStringLiteral("insertimage"), EditorCommand::imageAddress(path));
}

void HtmlEditorBar::paintColourButtons() {
    m_textColourButton->setIcon(HtmlEditorIcons::icon(Glyph::TextColour, m_textColour));
    m_markingColourButton->setIcon(HtmlEditorIcons::icon(Glyph::MarkingColour, m_markingColour));
}

void HtmlEditorBar::paintEvent(QPaintEvent *event) {
    QWidget::paintEvent(event);
    // A rule between neighbouring groups of a row; a group that begins a row has none.
    QPainter p(this);
    p.setPen(palette().color(QPalette::Mid));
    // Only neighbours whose boxes do not meet get a rule, so the first group of each row gets
    // none.
    for (qsizetype i = 1; i < m_groups.size(); ++i) {
        const QRect g = m_groups.at(i)->geometry();
        const QRect before = m_groups.at(i - 1)->geometry();
        if (before.right() < g.left()) { // else g begins a new row
            // Half the gap left of the group: with a gap of 9, the rule is (9 + 1) / 2 = 5 pixels
            // before it, and 3 pixels shorter at each end.
            const int x = g.left() - (kGroupGap + 1) / 2;
            p.drawLine(x, g.top() + 3, x, g.bottom() - 3);
        }
    }
}
