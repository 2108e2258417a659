/*
 * Orders names case-insensitively, breaking ties case-sensitively, so that std::sort gets a
 * strict, repeatable order.
 */
#include "base/nameorder.h"

#include <algorithm>

namespace kelbo {

bool EntryLess(const QString &a, const QString &b)
{
    const int folded = QString::compare(a, b, Qt::CaseInsensitive);
    if (folded != 0)
        return folded < 0;
    return QString::compare(a, b, Qt::CaseSensitive) < 0;
}

void SortEntries(QStringList &entries)
{
    std::sort(entries.begin(), entries.end(), EntryLess);
}

} // namespace kelbo
