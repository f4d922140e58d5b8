#pragma once
// The contacts page's "Details" group box: the current contact's name, its addresses and numbers on three
// pages (PageControl4), six further pages (PageControl2: notes, appointments, files, categories, photos,
// celebrations) and, on the right, the roll-out panel MyRollOut1 with the contact's picture and its Skype,
// Facebook, Twitter and YouTube buttons. Everything is read again at every move of the contacts list
// (EPAFESAfterScroll, from the main window's one-contact dataset EPAFES); nothing here is stored.

#include <QDateTime>
#include <QGroupBox>
#include <QHash>
#include <QImage>
#include <QStringList>

#include <functional>

class Dataset;
class MainData;
class QLabel;
class QListWidget;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
namespace L10n {
enum class Key : unsigned short;
}

// A value of the current contact: one line of plain text (a stored "<b>x</b>" reads as typed), cut with "…"
// where it does not fit. A new value repaints the line only; the panel's layout stays as it is.
class DetailValue : public QWidget {
    Q_OBJECT
public:
    explicit DetailValue(QWidget *parent = nullptr);
    QString text() const { return m_text; }
    void setText(const QString &text);
    void clear() { setText(QString()); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

// The roll-out panel: its contents slide away beside a side button that reads "<" while they show and ">"
// while they are hidden. Its state is a stored property ("Collapsed": "1" or "0").
class RollOutPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Collapsed READ collapsedText WRITE setCollapsedText)
public:
    explicit RollOutPanel(QWidget *contents, QWidget *parent = nullptr);

    bool isCollapsed() const { return m_collapsed; }
    void setCollapsed(bool collapsed);
    QString collapsedText() const { return m_collapsed ? QStringLiteral("1") : QStringLiteral("0"); }
    void setCollapsedText(const QString &value);

    QToolButton *button() const { return m_button; }
    void MyRollOut1ButtonClick() { setCollapsed(!m_collapsed); }

private:
    QWidget *m_contents;
    QToolButton *m_button;
    bool m_collapsed = false;
};

class ContactDetails : public QGroupBox {
    Q_OBJECT
public:
    explicit ContactDetails(QWidget *parent = nullptr);

    // The data object whose EPAFES the panel shows (the contacts page's, once it has opened the contacts).
    // Connection1AfterConnect, for a connection opened again (a restore): with "Appointments" shown, its list is
    // read again.
    void setData(MainData *data);

    // Every move of the contacts list and every open with rows: the panel reads the current contact of EPAFES
    // (when EPAFES holds none, clearContact()). Throws DbError; what was loaded before the failure stays.
    void EPAFESAfterScroll();
    // The list became empty: no name, no ticks, empty lists, link buttons off, the default picture.
    void clearContact();
    // Refills "Appointments" with the current contact's "App." rows. Throws DbError.
    void RefreshContactAppointments();
    void ListView4DblClick();
    void SpeedButton10Click(); // Skype
    void SpeedButton11Click(); // Facebook
    void SpeedButton12Click(); // Twitter
    void SpeedButton13Click(); // YouTube
    void applyTranslation();

    // What a page of PageControl2 loads when a contact becomes current while that page is shown; the pages of
    // files, photos and notes register theirs with the page widget. "Appointments" has its own.
    void setPageFill(QWidget *page, std::function<void()> fill);
    // The roll-out panel's picture: the photo with that FILES key, else no_picture.jpg.
    void showPicture(const QVariant &picAa);

    // The value labels, named after their EPAFES fields ("ONOMA", "ADDR_HOME", "BIRTHDAY", ...).
    DetailValue *valueLabel(const QString &field) const { return m_values.value(field); }

    DetailValue *ONOMA;
    QTabWidget *PageControl4;
    QWidget *TabSheet14, *TabSheet15, *TabSheet11; // Home, Business, Tax data
    QTabWidget *PageControl2;
    QWidget *TabSheet5, *TabSheet6, *TabSheet7, *TabSheet8, *TabSheet9, *TabSheet10;
    QListWidget *CheckListBox1; // categories, ticks shown and never stored
    QTreeWidget *ListView4;     // START, SUBJECT, hidden APP_AA
    RollOutPanel *MyRollOut1;
    QLabel *Image3;
    QToolButton *SpeedButton10, *SpeedButton11, *SpeedButton12, *SpeedButton13;

signals:
    // A double click on an appointment whose row still exists: the main window opens it in the editor.
    void appointmentChosen(qint64 appAa, const QDateTime &creTime);

private:
    void buildAddressPages();
    void buildDetailPages();
    void buildRollOut();
    DetailValue *addValue(const QString &field, QWidget *parent);
    QLabel *caption(QWidget *parent, L10n::Key text);
    void showCategories(qint64 contact);
    // The appointment list again when its page is shown (a failure is shown, not thrown).
    void refreshShownAppointments();
    void openWebLink(const QString &field);
    QString currentText(const QString &field) const;
    bool hasContact() const;

    MainData *m_data = nullptr;
    QHash<QString, DetailValue *> m_values;
    QList<std::function<void()>> m_translations; // the texts, set again at a language switch
    QHash<QWidget *, std::function<void()>> m_pageFills;
    QStringList m_categoryNames;
    bool m_categoriesStale = true;
    QImage m_defaultPicture; // no_picture.jpg at the size of Image3
};
