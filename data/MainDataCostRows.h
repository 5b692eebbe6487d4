#pragma once
// Rows of the cost-unit book as the cost stores read them in bulk, and the small rules both the
// cost-unit and the cost-group files share. Internal to the data module's files.
#include "base/SqlUtil.h"

#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <exception>
#include <vector>

namespace MainDataCostRows {


inline QString errorText(const std::exception &e) { return QString::fromUtf8(e.what()); }

inline QString separator(bool Space) { return Space ? QStringLiteral("/ ") : QStringLiteral("/"); }

// Parent 0 (made here) and -1 (received) both mean the top level, and so does NULL.
inline qint64 topOrParent(const QVariant &parent)
{
    if (parent.isNull())
        return 0;
    const qint64 p = parent.toLongLong();
    return p <= 0 ? 0 : p;
}

struct GroupRow {
    qint64 id = 0;
    QString name;
    QVariant parent; // as stored
};

// All groups in id order and their position by id, for the operations that walk many paths.
struct GroupMap {
    std::vector<GroupRow> rows;
    QHash<qint64, int> index;

    const GroupRow *find(qint64 id) const
    {
        const auto it = index.constFind(id);
        return it == index.constEnd() ? nullptr : &rows[it.value()];
    }

    // The names from the top; a chain that runs in a circle ends where it would repeat.
    QString path(qint64 id, bool Space) const
    {
        QString text;
        QSet<qint64> seen;
        for (qint64 cur = id; !seen.contains(cur);) {
            seen.insert(cur);
            const GroupRow *g = find(cur);
            if (!g)
                break;
            text = text.isEmpty() ? g->name : g->name + separator(Space) + text;
            if (g->parent.isNull())
                break;
            cur = g->parent.toLongLong();
        }
        return text;
    }
};

inline GroupMap loadGroups(const QSqlDatabase &db)
{
    GroupMap map;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    RunSql(q, QStringLiteral("SELECT GroupID, GroupName, Parent FROM CostGrp ORDER BY GroupID"), {});
    while (q.next()) {
        map.index.insert(q.value(0).toLongLong(), static_cast<int>(map.rows.size()));
        map.rows.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2)});
    }
    return map;
}

struct CostRow {
    qint64 id = 0;
    QString name;
    qint64 group = 0;
    int attrib = 0;
};

inline std::vector<CostRow> loadCosts(const QSqlDatabase &db)
{
    std::vector<CostRow> rows;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    RunSql(q, QStringLiteral("SELECT CostId, CostName, GroupID, Attrib FROM Cost ORDER BY CostId"), {});
    while (q.next())
        rows.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toLongLong(), q.value(3).toInt()});
    return rows;
}

// Bit 1 of Attrib marks a cost unit that is no longer offered for new entries.
inline bool isActive(int attrib) { return (attrib & 2) == 0; }

// The "A/B/Name" of the import and the path search: the name after the last "/", the path
// before it (empty when less than two characters remain).
inline void splitFullPath(const QString &text, QString &path, QString &name)
{
    const int slash = text.lastIndexOf(QLatin1Char('/'));
    name = text.mid(slash + 1);
    path = text.size() - name.size() < 2 ? QString() : text.left(slash);
}

inline bool groupExists(const QSqlDatabase &db, qint64 id)
{
    QSqlQuery q(db);
    RunSql(q, QStringLiteral("SELECT 1 FROM CostGrp WHERE GroupID = :id"), {{":id", id}});
    return q.next();
}

} // namespace MainDataCostRows
