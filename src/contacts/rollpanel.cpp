/*
 * A collapsible panel. A flat tool button shows the caption and flips the state on each click.
 * setExpanded shows or hides the contents widget and emits rolled only when the state really
 * changes. The RollMode property maps that state to and from "Expanded" and "Collapsed".
 */
#include "contacts/rollpanel.h"

#include <QToolButton>
#include <QVBoxLayout>

RollPanel::RollPanel(QWidget *parent) : QWidget(parent), m_bar(new QToolButton(this))
{
    m_bar->setObjectName(QStringLiteral("RollBar"));
    m_bar->setAutoRaise(true);
    m_bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_bar->setCursor(Qt::PointingHandCursor);
    m_bar->setStyleSheet(QStringLiteral("QToolButton { color: #1f4e8c; padding: 1px 4px; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_bar, 0, Qt::AlignLeft);
    connect(m_bar, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
}

void RollPanel::setContents(QWidget *contents)
{
    m_contents = contents;
    contents->setParent(this);
    layout()->addWidget(contents);
    // Contents set later take the current state. A new panel is collapsed, so they start hidden.
    contents->setVisible(m_expanded);
}

void RollPanel::setCaption(const QString &caption)
{
    m_bar->setText(caption);
}

QString RollPanel::caption() const
{
    return m_bar->text();
}

void RollPanel::setExpanded(bool expanded)
{
    // Setting the same state does nothing and emits no signal.
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    if (m_contents)
        m_contents->setVisible(expanded);
    emit rolled(expanded);
}

QString RollPanel::rollMode() const
{
    return m_expanded ? QStringLiteral("Expanded") : QStringLiteral("Collapsed");
}

void RollPanel::setRollMode(const QString &mode)
{
    // The compare ignores case, and any other text collapses. For example, "expanded" expands,
    // while "" or "open" collapses.
    setExpanded(mode.compare(QLatin1String("Expanded"), Qt::CaseInsensitive) == 0);
}
