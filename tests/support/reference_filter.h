#pragma once

// The scan of FilterNumText written the plain way, removing from a QString in
// place.  The randomized test and the fuzz target hold the product's filter
// against it.

#include <QString>

namespace vellox::testing {

inline QString referenceFilter(QString work, qint16 mode)
{
    const qsizetype n = work.size();
    bool pointFlag = mode > 0;
    for (qsizetype i = 1; i <= n; ++i) {
        if (i > work.size())
            continue;
        const char16_t c = work.at(i - 1).unicode();
        bool remove = false;
        if (c == u'-' && (i != 1 || mode == 2))
            remove = true;
        else if ((c >= 32 && c < 45) || c > 57 || c == 47)
            remove = true;
        else if (c == u'.') {
            if (i == 1 || pointFlag)
                remove = true;
            else
                pointFlag = true;
        }
        if (remove) {
            work.remove(i - 1, 1);
            --i;
        }
    }
    return work;
}

// Where the caret of a box stands after FilterNumText: an unchanged text is
// not written back, so the caret stays; a changed one is set, and a set puts
// the caret at the end.
inline int referenceCaret(const QString& before, const QString& after, int caret)
{
    return after == before ? caret : int(after.size());
}

} // namespace vellox::testing
