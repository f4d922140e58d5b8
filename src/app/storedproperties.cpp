/*
 * Saves named widget states of a window to one section of an ini file and puts them back. Each
 * entry is "Component.Property": the part before the first dot finds the child widget by object
 * name, and the rest selects how readValue turns the widget's state into text and how writeValue
 * turns that text back into state. Gradient buttons, buttons, combo boxes, stacked widgets and tab
 * widgets have their own handling; any other property goes through the Qt property system. A
 * component the window lacks is skipped on both paths.
 */
#include "app/storedproperties.h"

#include "app/gradbutton.h"
#include "app/layoutstore.h"
#include "platform/inifile.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>

#include <optional>

namespace {

// Every entry lives in this one section, whichever window is passed in.
const QString section = QStringLiteral("Form2");

QString readValue(QWidget *w, const QString &property)
{
    // A GradButton answers its four own properties first; any other property name falls through to
    // the general cases below.
    if (auto *g = qobject_cast<GradButton *>(w)) {
        if (property == QLatin1String("BaseColor"))
            return g->baseColor().name();
        // The stored border list is one of two fixed strings; writeValue only looks for "bsBottom"
        // in it.
        if (property == QLatin1String("BorderSides"))
            return g->bottomBorder() ? QStringLiteral("[bsTop,bsLeft,bsRight,bsBottom]") : QStringLiteral("[bsTop,bsLeft,bsRight]");
        // The Font entry holds only the caption colour, as a "#rrggbb" colour name.
        if (property == QLatin1String("Font"))
            return g->captionColor().name();
        if (property == QLatin1String("Height"))
            return QString::number(g->height());
    }
    if (property == QLatin1String("Checked"))
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            return b->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    if (property == QLatin1String("ItemIndex"))
        if (auto *c = qobject_cast<QComboBox *>(w))
            return QString::number(c->currentIndex());
    if (property == QLatin1String("ActivePage")) {
        if (auto *s = qobject_cast<QStackedWidget *>(w))
            return QString::number(s->currentIndex());
        if (auto *t = qobject_cast<QTabWidget *>(w))
            return QString::number(t->currentIndex());
    }
    // Roll panels and roll-outs keep their state in a property of the same name.
    const QVariant v = w->property(property.toLatin1().constData());
    // A property the widget does not have gives an empty string, and save still writes that empty
    // value.
    return v.isValid() ? v.toString() : QString();
}

// A page button is at least as high as its picture and at most as high as the header that holds it.
std::optional<int> storedHeight(const GradButton *button, const QString &value)
{
    const QWidget *header = button->parentWidget();
    // With a 24-pixel icon inside a header whose maximum height is 40, a stored "30" is accepted
    // and a stored "50" is not; a button without a parent has QWIDGETSIZE_MAX as its upper bound.
    return LayoutStore::wholeNumberIn(value, button->iconSize().height(),
                                      header ? header->maximumHeight() : QWIDGETSIZE_MAX);
}

// Stored values the controls cannot take (a page or item that does not exist, a height the header has no room
// for, no colour) leave the control as it is: one bad value costs that value only.
void writeValue(QWidget *w, const QString &property, const QString &value)
{
    if (auto *g = qobject_cast<GradButton *>(w)) {
        // Parsed once for both colour properties; an invalid colour leaves the button's colour
        // unchanged.
        const QColor colour(value);
        if (property == QLatin1String("BaseColor") && colour.isValid())
            g->setBaseColor(colour);
        else if (property == QLatin1String("BorderSides"))
            g->setBottomBorder(value.contains(QLatin1String("bsBottom")));
        else if (property == QLatin1String("Font") && colour.isValid())
            g->setCaptionColor(colour);
        else if (property == QLatin1String("Height")) {
            if (const std::optional<int> height = storedHeight(g, value))
                g->setFixedHeight(*height);
        }
        // A GradButton takes no other stored property, not even Checked from its button base.
        return;
    }
    if (property == QLatin1String("Checked")) {
        if (auto *b = qobject_cast<QAbstractButton *>(w)) {
            // Restoring is not the user's doing: no handler may run a search for it.
            const bool blocked = b->blockSignals(true);
            // Only "1" or any casing of "true" checks the button; every other value, the empty one
            // included, unchecks it.
            b->setChecked(value == QLatin1String("1") || value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
            b->blockSignals(blocked);
        }
        return;
    }
    // Indexes are accepted from 0 to count − 1, so a page or item number past the end is ignored.
    const auto index = [&value](int count) { return LayoutStore::wholeNumberIn(value, 0, count - 1); };
    if (property == QLatin1String("ItemIndex")) {
        if (auto *c = qobject_cast<QComboBox *>(w)) {
            if (const std::optional<int> n = index(c->count())) {
                // As with the buttons, the earlier blocking state is put back instead of being
                // forced off.
                const bool blocked = c->blockSignals(true);
                c->setCurrentIndex(*n);
                c->blockSignals(blocked);
            }
        }
        return;
    }
    if (property == QLatin1String("ActivePage")) {
        // Page changes are not blocked, so the page-change signals fire just as they do when the
        // user turns the page.
        if (auto *s = qobject_cast<QStackedWidget *>(w)) {
            if (const std::optional<int> n = index(s->count()))
                s->setCurrentIndex(*n);
        } else if (auto *t = qobject_cast<QTabWidget *>(w)) {
            if (const std::optional<int> n = index(t->count()))
                t->setCurrentIndex(*n);
        }
        return;
    }
    // A roll-out's Collapsed or a roll panel's RollMode is set from the string; a name the widget
    // does not declare becomes a dynamic property.
    w->setProperty(property.toLatin1().constData(), value);
}

QWidget *component(QWidget *window, const QString &name)
{
    // Searches all descendants and returns the first widget with that object name, or null when
    // there is none.
    return window->findChild<QWidget *>(name);
}

} // namespace

namespace StoredProperties {

QStringList mainWindowProperties()
{
    QStringList out;
    // The list is fixed at 35 entries: five check boxes, five index and page entries, eight radio
    // buttons, one roll panel and four properties each for GradButton22 to GradButton25.
    for (int i = 1; i <= 5; ++i)
        out << QStringLiteral("CheckBox%1.Checked").arg(i);
    out << QStringLiteral("ComboBox2.ItemIndex") << QStringLiteral("MyRollOut1.Collapsed")
        << QStringLiteral("PageControl1.ActivePage") << QStringLiteral("PageControl2.ActivePage")
        << QStringLiteral("PageControl4.ActivePage");
    for (int i : {2, 3, 8, 9, 10, 11, 12, 13})
        out << QStringLiteral("RadioButton%1.Checked").arg(i);
    out << QStringLiteral("SpkRollPanel3.RollMode");
    for (int i = 22; i <= 25; ++i)
        for (const char *p : {"BaseColor", "BorderSides", "Font", "Height"})
            out << QStringLiteral("GradButton%1.%2").arg(i).arg(QLatin1String(p));
    return out;
}

void restore(QWidget *window, const QString &file, const QStringList &properties)
{
    const IniFile ini(file);
    for (const QString &p : properties) {
        // Only keys present in the file are applied; a missing key leaves the control in its
        // current state.
        if (!ini.hasKey(section, p))
            continue;
        // Split at the first dot: "GradButton22.Height" finds GradButton22 and sets its Height.
        if (QWidget *w = component(window, p.section(QLatin1Char('.'), 0, 0)))
            writeValue(w, p.section(QLatin1Char('.'), 1), ini.readString(section, p));
    }
}

bool save(QWidget *window, const QString &file, const QStringList &properties, FileError *error)
{
    QList<IniFile::Entry> entries;
    for (const QString &p : properties)
        if (QWidget *w = component(window, p.section(QLatin1Char('.'), 0, 0)))
            entries.append({section, p, readValue(w, p.section(QLatin1Char('.'), 1))});
    IniFile ini(file);
    // All entries go in one write; on failure the ini's last error is passed back through error,
    // which must not be null then.
    if (ini.writeMany(entries))
        return true;
    *error = ini.lastError();
    return false;
}

} // namespace StoredProperties
