#pragma once
// The message list's model: the entries (TCustRec) of the list's selection in the list's order, read from the
// database a page at a time (MessageQuery), shown in the list's nine columns, unread entries in bold. The next page
// is read when the list asks for it (fetchNextPage, as the view is scrolled to its end), never by the view's own
// layout, which would read a second page at every reload.

#include "mail/messagequery.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QIcon>
#include <QList>
#include <QString>

#include <array>

class MessageListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Entries read at a time: more than a screen holds.
    static constexpr int PageSize = 200;

    explicit MessageListModel(QObject *parent = nullptr);

    // Runs the selection in that order and shows its first page (on the connection, the main one by default).
    // Throws DbError; the list is then empty.
    void reload(const MessageQuery::Selection &selection, const MessageQuery::Sort &sort);
    void reload() { reload(m_selection, m_sort); }
    void setConnectionName(const QString &name) { m_connection = name; }
    const MessageQuery::Selection &selection() const { return m_selection; }
    const MessageQuery::Sort &sort() const { return m_sort; }
    // The folder the selection names, without reading again (the folder took another name).
    void renameSelectedFolder(const QString &name) { m_selection.folder = name; }
    void clear();

    [[nodiscard]] const TCustRec &entry(int row) const { return m_rows.at(row); }
    [[nodiscard]] int rowOfKey(qint64 msgaa) const; // -1 when not read in
    // Reads the entry of that message again (its read state changed); false when it is not in the list.
    bool refreshEntry(qint64 msgaa);
    // Takes these rows out of the list.
    void removeEntries(QList<int> rows);

    // ImageList2: 0 low priority, 1 high priority, 2 attachment.
    [[nodiscard]] QIcon image(int index) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;
    // Whether there are entries beyond those read; reads the next page of them.
    bool hasMore() const { return !m_complete; }
    void fetchNextPage();

signals:
    // Reading a further page failed; the list keeps what it has.
    void fetchFailed(const QString &message);

private:
    QString m_connection;
    MessageQuery::Selection m_selection;
    MessageQuery::Sort m_sort;
    QList<TCustRec> m_rows;
    bool m_complete = true;
    std::array<QString, MessageQuery::ColumnCount> m_titles;
    std::array<QIcon, 3> m_images;
    QFont m_bold;
};
