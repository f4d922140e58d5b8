#pragma once
// A panel that rolls its contents up under a caption bar and down again on a click on the bar; its state is a
// stored property ("RollMode": "Expanded" or "Collapsed").

#include <QString>
#include <QWidget>

class QToolButton;

class RollPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString RollMode READ rollMode WRITE setRollMode)
public:
    explicit RollPanel(QWidget *parent = nullptr);

    // The widget rolled up and down; the panel takes it over.
    void setContents(QWidget *contents);
    QWidget *contents() const { return m_contents; }

    void setCaption(const QString &caption);
    QString caption() const;

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QString rollMode() const;
    void setRollMode(const QString &mode);

signals:
    void rolled(bool expanded);

private:
    QToolButton *m_bar;
    QWidget *m_contents = nullptr;
    bool m_expanded = false;
};
